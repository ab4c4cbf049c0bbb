// The whole user journey through the client's own services and controllers against the real
// reference back end: register, log in, read and rename the catalogue, search, upload, show
// and delete a picture. Afterwards nothing either side wrote may hold the password or the
// token in clear.

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "pages/images/images_state.h"
#include "pages/login/login_controller.h"
#include "providers/buscador_provider.h"
#include "providers/getstates_provider.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/multipart_upload.h"
#include "providers/images_provider.h"
#include "providers/navigation/navigation.h"
#include "providers/provincias_provider.h"
#include "providers/service/service_call.h"
#include "providers/user_provider.h"
#include "recording_navigation.h"
#include "support/http_client.h"
#include "support/pg_test_cluster.h"
#include "support/server_process.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

constexpr const char* kPassword = "Sup3r-Secr3t-Pw!";
constexpr const char* kEmail = "ana.garcia@ejemplo.es";

Json form(std::initializer_list<std::pair<const char*, const char*>> entries) {
    Json object = Json::object();
    for (const auto& [key, value] : entries) object[key] = value;
    return object;
}

bool containsName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether any file under the folder holds the text (a SQLite database and its journal).
bool dataFilesHold(const QString& folder, const char* text) {
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
    }
    return false;
}

}  // namespace

class TestBackendJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        // A stand-in named by the environment runs in place of the server: several instances
        // behind nginx, for instance.
        backend.launchThrough(qEnvironmentVariable("DELIVERY_E2E_BACKEND_LAUNCHER"));
        // The build names the binary; a missing one is a failure, never a reason to skip.
        QVERIFY2(backend.start(), qPrintable(backend.output()));
        env = testing::serviceEnv(&http, &store,
                                  "http://127.0.0.1:" + std::to_string(backend.apiPort()),
                                  "http://127.0.0.1:" + std::to_string(backend.imagePort()));
    }

    void accountsAndSession() {
        UserProvider users(env);
        const Json registered = await(users.registroMap(form({{"email", kEmail},
                                                              {"password", kPassword},
                                                              {"nombre", "Ana"},
                                                              {"apellido", "García"},
                                                              {"tel", "600123123"}})));
        QCOMPARE(registered.value("email", ""), std::string(kEmail));
        QCOMPARE(registered.value("apellido", ""), std::string("García"));
        QVERIFY(registered["mensaje"].is_string());

        const Json duplicate = await(users.registroMap(form({{"email", kEmail},
                                                             {"password", "x"},
                                                             {"nombre", "A"},
                                                             {"apellido", "B"},
                                                             {"tel", "1"}})));
        QCOMPARE(duplicate.size(), std::size_t(1));
        QVERIFY(duplicate.contains("mensaje"));

        LoginController login(env);
        store.value = QStringLiteral("vacio");
        const Json refused =
            await(login.loginRes(form({{"email", kEmail}, {"password", "wrong"}})));
        QVERIFY(!refused.contains("token"));
        QVERIFY(!store.value);  // a refused login removes the entry

        const Json accepted =
            await(login.loginRes(form({{"email", kEmail}, {"password", kPassword}})));
        QVERIFY(accepted["token"].is_string());
        QVERIFY(store.value && store.value->size() >= 32);
        token = *store.value;
    }

    void catalogueAndRename() {
        GetStatesProvider states(env);
        const Json catalogue = await(states.getstatesprovider()).toJson();
        QCOMPARE(catalogue.size(), std::size_t(52));
        std::size_t towns = 0;
        for (const auto& state : catalogue) towns += state["towns"].size();
        QCOMPARE(towns, std::size_t(8131));

        RecordingNavigation navigation;
        ProvinciasProvider provincias(env);
        provincias.context = &navigation;
        const Json list = await(provincias.leerProvincias());
        QCOMPARE(list.size(), std::size_t(52));
        QVERIFY(list[0]["co_provincia"].is_string());
        const Json municipios = await(provincias.getMunicipios(Json{{"co_provincia", "01"}}));
        QVERIFY(!municipios.empty());
        QCOMPARE(municipios[0]["co_municipio"].get<std::string>().size(), std::size_t(3));

        const Json renamed = await(provincias.actualizarProvincia(
            Json{{"co_provincia", "01"}, {"nombre", "Araba - Alava"}}));
        QCOMPARE(renamed["nombre"].get<std::string>(), std::string("Araba - Alava"));
        const Json reloaded = await(provincias.leerProvincias());
        QCOMPARE(reloaded[0]["nombre"].get<std::string>(), std::string("Araba - Alava"));
        // A name outside ASCII travels escaped in its header and is read back as it was.
        const Json accented = await(
            provincias.actualizarProvincia(Json{{"co_provincia", "01"}, {"nombre", "Ávila"}}));
        QCOMPARE(accented["nombre"].get<std::string>(), std::string("Ávila"));
        QCOMPARE(await(provincias.leerProvincias())[0]["nombre"].get<std::string>(),
                 std::string("Ávila"));
        QVERIFY(navigation.pushed.isEmpty());

        // Without a valid token the list is refused: login is pushed and the list is empty.
        store.value = QString();
        QVERIFY(await(provincias.leerProvincias()).empty());
        QCOMPARE(navigation.pushed, QStringList{"login"});
        store.value = token;
    }

    void documentSearch() {
        BuscadorProvider buscador(env);
        const Json hits = await(buscador.buscarEnZelmora(Json{{"doc", "niño"}}));
        QVERIFY(!hits.empty());
        QVERIFY(hits[0]["doc"].is_string());
        // The back end ignores accents and query syntax is searched as text.
        QVERIFY(!await(buscador.buscarEnZelmora(Json{{"doc", "nino"}})).empty());
        (void)await(buscador.buscarEnZelmora(Json{{"doc", "\"niño\" OR * NEAR("}}));

        store.value = QStringLiteral("vacio");
        const Json refused = await(buscador.buscarEnZelmora(Json{{"doc", "niño"}}));
        QVERIFY(refused == Json::array({Json{{"doc", "no hay resultados"}}}));
        store.value = token;
    }

    void imagesUploadShowDelete() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("viaje.png"));
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(path));

        QCOMPARE(await(uploadFile(env, path)), 200);
        ImagesProvider images(env);
        QVERIFY(containsName(await(images.getImages()), "viaje.png"));

        http::HttpRequest get;
        get.url = env.imageBaseUrl + "/viaje.png";
        const http::HttpResponse served = await(http.send(get));
        QCOMPARE(served.status, 200);
        QImage decoded;
        QVERIFY(decoded.loadFromData(QByteArray::fromStdString(served.body)));
        QCOMPARE(decoded.size(), QSize(64, 48));

        QVERIFY(!containsName(await(images.delFoto(Json{{"name", "viaje.png"}})), "viaje.png"));

        // A name outside ASCII: uploaded, listed, and deleted through its escaped header.
        const QString accented = folder.filePath(QStringLiteral("niño.png"));
        QVERIFY(picture.save(accented));
        QCOMPARE(await(uploadFile(env, accented)), 200);
        QVERIFY(containsName(await(images.getImages()), "niño.png"));
        const std::vector<std::string> left = await(images.delFoto(Json{{"name", "niño.png"}}));
        QVERIFY(!containsName(left, "niño.png"));
        QVERIFY(!containsName(await(images.getImages()), "niño.png"));
    }

    // After a refused list the images page shows the fallback row "img.jpg", which names no
    // file the server listed: pressing it sends nothing, so a real "img.jpg" stays. The page
    // talks to a stand-in that refuses the list and passes every delete on to the back end, as
    // a back end refusing now and then would see it.
    void fallbackRowLeavesARealImgJpgAlone() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("img.jpg"));
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        QVERIFY(picture.save(path, "JPG"));
        QCOMPARE(await(uploadFile(env, path)), 200);
        ImagesProvider images(env);
        QVERIFY(containsName(await(images.getImages()), "img.jpg"));

        FakeHttpServer refusing;
        refusing.setHandler([&](const FakeHttpServer::Request& request) {
            const std::optional<QByteArray> foto = request.header("foto");
            if (!foto) return FakeHttpServer::Reply::json(R"({"status":"error"})");
            const ::Reply passed =
                httpGet(backend.apiPort(), "/getimages", {{"foto", foto->toStdString()}});
            return FakeHttpServer::Reply::json(QByteArray::fromStdString(passed.body),
                                               passed.status);
        });
        shell::AppEnv pageEnv;
        pageEnv.services = testing::serviceEnv(&http, &store, refusing.baseUrl(), env.imageBaseUrl);
        ImagesState page(pageEnv);
        page.getImages();
        QTRY_VERIFY(page.images() == std::vector<std::string>{"img.jpg"});

        page.delFoto("img.jpg");  // what the row's button does
        // A delete would be under way now.
        QCOMPARE(http.transfersUnderWay(), 0);
        QCOMPARE(refusing.requests().size(), 1);
        QVERIFY(containsName(await(images.getImages()), "img.jpg"));
        QVERIFY(!containsName(await(images.delFoto(Json{{"name", "img.jpg"}})), "img.jpg"));
    }

    // What served the journey, judged from what it left behind: the engine that holds its
    // account, and whether nginx stood in front (its own "Server" header on the replies).
    void servedByTheSetUpAsked() {
        const QString asked = qEnvironmentVariable("DELIVERY_E2E_SERVED_BY");
        QVERIFY2(!asked.isEmpty(), "DELIVERY_E2E_SERVED_BY names the set-up under test");
        QString found = backend.engineInUse();
        if (found == "postgresql") {
            const std::string query =
                std::string("SELECT count(*) FROM accounts WHERE email = '") + kEmail + "'";
            QCOMPARE(pgFirstNumber(backend.databaseConninfo(), query.c_str()), 1LL);
        } else if (found == "sqlite") {
            QVERIFY2(dataFilesHold(backend.dataDir(), kEmail), "the account is not in SQLite");
        }
        http::HttpRequest health;
        health.url = env.apiBaseUrl + "/health";
        const http::HttpResponse reply = await(http.send(health));
        QCOMPARE(reply.status, 200);
        if (reply.headers.get("server").value_or("").starts_with("nginx")) {
            found += " behind nginx";
        }
        QCOMPARE(found, asked);
    }

    void nothingWrittenHoldsTheSecrets() {
        QVERIFY(!token.isEmpty());
        QStringList places;
        auto scan = [&](const QString& where, const QByteArray& bytes) {
            if (bytes.contains(kPassword)) places << where + QStringLiteral(": password");
            if (bytes.contains(token.toUtf8())) places << where + QStringLiteral(": token");
        };
        scan(QStringLiteral("client output"), trace.all().join(u'\n').toUtf8());
        scan(QStringLiteral("server output"), backend.output().toUtf8());
        QDirIterator files(backend.dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            scan(file.fileName(), file.readAll());
        }
        QVERIFY2(places.isEmpty(), qPrintable(places.join(QStringLiteral("; "))));
        // The scan looked at something: the journey did write lines on both sides.
        QVERIFY(!trace.stdoutLines.isEmpty());
        QVERIFY(!backend.output().isEmpty());
    }

private:
    TraceRecorder trace;
    ServerProcess backend;
    http::CurlHttpClient http;
    session::MemoryTokenStore store;
    service::ServiceEnv env;
    QString token;
};

QTEST_MAIN(TestBackendJourney)
#include "tst_backend_journey.moc"
