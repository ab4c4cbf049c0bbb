// The user's journey over https:// only: the client's services, controllers and picture loader
// against the several-instance back end behind nginx, through the repository's TLS servers with
// a certificate from an authority the test makes. Log in, read and rename the catalogue,
// search, upload, list, show and delete a picture; every request nginx saw came over TLS.

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "client_env.h"
#include "memory_token_store.h"
#include "pages/login/login_controller.h"
#include "providers/buscador_provider.h"
#include "providers/getstates_provider.h"
#include "providers/http/curl_http_client.h"
#include "providers/images_provider.h"
#include "providers/provincias_provider.h"
#include "providers/user_provider.h"
#include "recording_navigation.h"
#include "support/balanced_deployment.h"
#include "test_ca.h"
#include "test_support.h"
#include "utils/pictures/picture_loader.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

constexpr const char* kEmail = "luis.tls@ejemplo.es";
constexpr const char* kPassword = "Tr4nsp0rt-Secr3t!";

bool containsName(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// The slots run in the order declared and share one deployment, client and token store.
// everyRequestCameOverTls() counts what the others sent, so it has to stay last and cannot pass
// when run alone.
class TestTlsJourney : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each step needs the one before: nginx is started with the issued certificate, and its ports
    // are asked for once it runs. A failed check here keeps the test slots from running.
    void initTestCase() {
        QVERIFY2(authority.ok(), qPrintable(authority.failure()));
        const auto certificate = authority.issueForLoopback();
        QVERIFY2(!certificate.certificate.isEmpty(), qPrintable(authority.failure()));
        BalancedDeployment::Settings settings;
        settings.tls = NginxProcess::Tls{certificate.certificate, certificate.key, {}};
        deployment = std::make_unique<BalancedDeployment>(settings);
        QVERIFY2(deployment->start(), qPrintable(deployment->failure()));
        env = serviceEnv(&http, &store,
                         "https://127.0.0.1:" + std::to_string(deployment->nginx().tlsApiPort()),
                         "https://127.0.0.1:" + std::to_string(deployment->nginx().tlsImagePort()));
    }

    // Runs even when initTestCase() failed before making the deployment, hence the null check.
    void cleanupTestCase() {
        if (deployment) deployment->stop();
    }

    void registerAndLogIn() {
        UserProvider users(env);
        const Json registered = await(users.registroMap(Json{{"email", kEmail},
                                                             {"password", kPassword},
                                                             {"nombre", "Luis"},
                                                             {"apellido", "Núñez"},
                                                             {"tel", "600000001"}}));
        // The accented name shows that non-ASCII text survives the round trip; a missing field
        // reads as "" and fails the comparison.
        QCOMPARE(registered.value("apellido", ""), std::string("Núñez"));
        LoginController login(env);
        const Json accepted =
            await(login.loginRes(Json{{"email", kEmail}, {"password", kPassword}}));
        QVERIFY(accepted["token"].is_string());
        QVERIFY(store.value && !store.value->isEmpty());
    }

    void provincesAndRename() {
        QCOMPARE(await(GetStatesProvider(env).getstatesprovider()).toJson().size(),
                 std::size_t(52));
        RecordingNavigation navigation;
        ProvinciasProvider provincias(env);
        // Records any page the provider would open; the last check wants none. It is declared
        // before the provider that points to it, so it is destroyed after it.
        provincias.context = &navigation;
        QCOMPARE(await(provincias.leerProvincias()).size(), std::size_t(52));
        QVERIFY(!await(provincias.getMunicipios(Json{{"co_provincia", "33"}})).empty());
        const Json renamed = await(provincias.actualizarProvincia(
            Json{{"co_provincia", "33"}, {"nombre", "Asturias (TLS)"}}));
        QCOMPARE(renamed["nombre"].get<std::string>(), std::string("Asturias (TLS)"));
        QVERIFY(navigation.pushed.isEmpty());
    }

    void search() {
        const Json hits = await(BuscadorProvider(env).buscarEnZelmora(Json{{"doc", "amor"}}));
        // Has to come before hits[0], which is undefined on an empty constant array.
        QVERIFY(!hits.empty());
        QVERIFY(hits[0]["doc"].is_string());
    }

    void imagesUploadListShowDelete() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("cifrada.png"));
        QImage original(40, 30, QImage::Format_RGB32);
        original.fill(Qt::darkMagenta);
        QVERIFY(original.save(path));

        QCOMPARE(await(uploadFile(env, path)), 200);
        ImagesProvider images(env);
        QVERIFY(containsName(await(images.getImages()), "cifrada.png"));
        pictures::PictureLoader pictures(http);
        // The loader gets the client rather than env, so the full address is built here. A null
        // image has size 0x0 and would fail the comparison below.
        const QImage shown =
            await(pictures.load(env.imageBaseUrl + "/cifrada.png", QSize(40, 30), 1.0));
        QCOMPARE(shown.size(), QSize(40, 30));
        QVERIFY(!containsName(await(images.delFoto(Json{{"name", "cifrada.png"}})), "cifrada.png"));
    }

    // Eleven is one request for each client call above: 2 to register and log in, 4 for provinces,
    // 1 to search, 4 for the picture.
    void everyRequestCameOverTls() {
        const QString logPath = deployment->nginx().accessLogPath();
        // Reads the whole log afresh on every call, as the retrying check needs; a log that cannot
        // be opened counts as no lines yet.
        auto logged = [&] {
            QFile log(logPath);
            return log.open(QIODevice::ReadOnly)
                       ? QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts)
                       : QStringList();
        };
        // A line is written once its reply is out: the journey's eleven requests are waited for.
        QTRY_VERIFY_WITH_TIMEOUT(logged().size() >= 11, 5000);
        for (const QString& line : logged()) {
            // Fields count from 0, so this is the third: "<address> 7 TLSv1.3 ..." gives
            // "TLSv1.3".
            const QString protocol = line.section(' ', 2, 2);
            QVERIFY2(protocol == "TLSv1.3" || protocol == "TLSv1.2", qPrintable(line));
        }
    }

private:
    // Has to stay above http, whose initializer asks it for the certificate path: members are
    // built in this order and destroyed in reverse. That also keeps the folder with the
    // certificate and key until the deployment and the client are gone.
    TestCertificateAuthority authority;
    std::unique_ptr<BalancedDeployment> deployment;
    http::CurlHttpClient http{http::TransferLimits{},
                              http::TlsSettings{authority.certificate().toStdString()}};
    session::MemoryTokenStore store;
    // Set in initTestCase() with pointers to http and store, so both are declared before it.
    service::ServiceEnv env;
};

// The Q_OBJECT class lives in a .cpp file, so moc's output for it is included below; without that
// the program would not link.
QTEST_MAIN(TestTlsJourney)
#include "tst_tls_journey.moc"
