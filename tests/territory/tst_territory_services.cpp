// The two territory services on the wire: exact request bytes, which calls read and send the
// token, the refusal paths with their trace lines, navigation and errors.

#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "providers/errors/errors.h"
#include "providers/getstates_provider.h"
#include "providers/http/curl_http_client.h"
#include "providers/navigation/credentials_notice.h"
#include "providers/provincias_provider.h"
#include "recording_navigation.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

// The text has no spaces and puts co_provincia before nombre because its jq form is compared byte
// for byte with the "provincia" header and with a trace line. The same text, parsed through jqs,
// is the argument of the update, so a change here alters both sides together.
const char* kProvincia = "{'co_provincia':'26','nombre':'La Rioja'}";

}  // namespace

// Qt Test runs init and cleanup around every data row, so each row starts with its own server,
// token store and services. Request indexes therefore start at 0 in each row, and a token read in
// one row cannot reach the update of another.
class TestTerritoryServices : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The order matters: the environment takes raw pointers to the HTTP client and the store and
    // the server's base URL, so those three must exist before it, and it must exist before the two
    // services built from it.
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        store = std::make_unique<session::MemoryTokenStore>();
        env = testing::serviceEnv(http.get(), store.get(), server->baseUrl());
        // Assigning a fresh value clears the pushes of the previous row while the member keeps its
        // address, which is what both services receive as their context.
        navigation = RecordingNavigation();
        states = std::make_unique<GetStatesProvider>(env);
        states->context = &navigation;
        provincias = std::make_unique<ProvinciasProvider>(env);
        provincias->context = &navigation;
    }
    // A failed QCOMPARE or QVERIFY returns from the test function at once, so aborting what is
    // still pending belongs here, where it runs after failures too.
    void cleanup() {
        http->abortAll();
        store->abortAll();
    }

    // The update goes before any read, so it carries the empty "Authorization" even though a
    // token is stored; "/municipios" reads the token but does not send it.
    void wireBytes_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("expected");
        // The Content-Length below is computed from this body: {"co_provincia":"01"} is 21 bytes,
        // so the header reads "Content-Length: 21".
        const QByteArray municipiosBody = jq("{'co_provincia':'01'}");
        // HOST is a placeholder, since the port is known only once the server runs. The row has no
        // "Authorization" line although wireBytes stores a token, so sending one would fail the
        // comparison.
        QTest::newRow("getstates") << "getstates"
                                   << QByteArray(
                                          "GET /getstates HTTP/1.1\r\n"
                                          "Host: HOST\r\n"
                                          "Content-Type: application/json\r\n"
                                          "\r\n");
        // This read sends the stored token as it is, with no scheme word in front of it.
        QTest::newRow("leerProvincias") << "leerProvincias"
                                        << QByteArray(
                                               "GET /provincias HTTP/1.1\r\n"
                                               "Host: HOST\r\n"
                                               "Content-Type: application/json\r\n"
                                               "Authorization: tok-1\r\n"
                                               "\r\n");
        QTest::newRow("getMunicipios")
            << "getMunicipios"
            << "POST /municipios HTTP/1.1\r\n"
               "Host: HOST\r\n"
               "Content-Type: application/json; charset=utf-8\r\n"
               "Content-Length: " +
                   QByteArray::number(municipiosBody.size()) + "\r\n\r\n" + municipiosBody;
        // The comparison is on raw bytes, so the small "c" of "content-Type" and the missing space
        // after "Authorization:" are part of the expectation. The record travels in a header
        // because the request is a GET without a body.
        QTest::newRow("actualizarProvincia") << "actualizarProvincia"
                                             << "GET /provincias HTTP/1.1\r\n"
                                                "Host: HOST\r\n"
                                                "content-Type: application/json\r\n"
                                                "Authorization:\r\n"
                                                "provincia: " +
                                                    jq(kProvincia) + "\r\n\r\n";
    }
    void wireBytes() {
        QFETCH(QString, call);
        QFETCH(QByteArray, expected);
        store->value = "tok-1";
        // One reply serves all four calls, as each finds its own list in it. "provincia" needs at
        // least one record, because the update raises a RangeError on an empty list.
        server->setHandler([](const FakeHttpServer::Request&) {
            return Reply::json(
                jq("{'status':'success','states':[],'provincias':[],"
                   "'municipios':[],'provincia':[{'co_provincia':'26'}]}"));
        });
        // The row's call name selects one of the four branches. A misspelt name would send nothing
        // and fail at the request count below.
        if (call == "getstates") await(states->getstatesprovider());
        if (call == "leerProvincias") await(provincias->leerProvincias());
        if (call == "getMunicipios") await(provincias->getMunicipios(Json{{"co_provincia", "01"}}));
        if (call == "actualizarProvincia") {
            await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia))));
        }
        // Checked before at(0) is used: on a wrong count the test returns here instead of indexing
        // an empty list.
        QCOMPARE(server->requests().size(), 1);
        // The replacement is case-sensitive, so it changes the placeholder and leaves the header
        // name "Host" alone.
        expected.replace("HOST", "127.0.0.1:" + QByteArray::number(server->port()));
        QCOMPARE(server->requests().at(0).raw, expected);
        QVERIFY(navigation.pushed.isEmpty());
    }

    // The update sends what the last read on the same service left, not what the store holds.
    void updateSendsTheTokenOfTheLastRead() {
        server->setHandler([](const FakeHttpServer::Request&) {
            return Reply::json(jq("{'status':'success','municipios':[],'provincia':[{}]}"));
        });
        // The word goes through like any other token: the read leaves it in the service's
        // authorization field, and the next update sends it.
        store->value = "vacio";
        await(provincias->getMunicipios(Json{{"co_provincia", "01"}}));
        QCOMPARE(json::qstr(provincias->authorization), QString("vacio"));
        // The store changes with no read in between, so the update must still send "vacio". Seeing
        // "tok-2" in request 1 would mean that the update had gone to the store itself.
        store->value = "tok-2";
        await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia))));
        QCOMPARE(server->requests().at(1).header("Authorization"), QByteArray("vacio"));

        // With the store emptied, the next read must also clear what the service kept. The calls
        // alternate read and update, so the updates are requests 1 and 3.
        store->value.reset();
        await(provincias->getMunicipios(Json{{"co_provincia", "01"}}));
        await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia))));
        QCOMPARE(server->requests().at(3).header("Authorization"), QByteArray(""));
    }

    // The trace column holds the exact standard output lines in order, including empty ones. An
    // empty error column means that the call must return an empty list instead of raising.
    void refusals_data() {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("trace");
        QTest::addColumn<QString>("pushed");  // "notice", "plain" or "none"
        QTest::addColumn<QString>("error");   // the message raised, or empty
        QTest::newRow("getstates")
            << "getstates" << jq("{'status':'error','mensaje':'no'}")
            << QStringList{"nodeProvincias_provider 50 noProvincias",
                           "{status: error, mensaje: no}", "error", "", "error"}
            << "notice"
            << "";
        // The trace must show the status as it came, capital letter included, and the states in
        // the reply must not reach the caller: the result is still an empty list.
        QTest::newRow("getstates, status in other letter case")
            << "getstates" << jq("{'status':'Success','states':[{'nombre':'x'}]}")
            << QStringList{"nodeProvincias_provider 50 noProvincias",
                           "{status: Success, states: [{nombre: x}]}", "Success", "", "error"}
            << "notice"
            << "";
        // Both fields of the reply are dropped from the printed body, which leaves "{}", and the
        // absent status prints as "null".
        QTest::newRow("getstates, no status, secrets left out")
            << "getstates" << jq("{'token':'tok-1','password':'pw'}")
            << QStringList{"nodeProvincias_provider 50 noProvincias", "{}", "null", "", "error"}
            << "notice"
            << "";
        // This refusal writes no trace line at all, yet it navigates and returns an empty list
        // just as getstates does.
        QTest::newRow("leerProvincias")
            << "leerProvincias" << jq("{'status':'error'}") << QStringList{} << "notice"
            << "";
        // Here the caller learns of the refusal by the exception alone, with no navigation. The
        // first trace line is not part of the refusal: an accepted reply prints it too.
        QTest::newRow("getMunicipios")
            << "getMunicipios" << jq("{'status':'error','mensaje':'no'}")
            << QStringList{"token 55 prov provider", "nodeProvincias_provider 52 no municipios",
                           "{status: error, mensaje: no}", "error", "error"}
            << "none"
            << "Error al obtener las provincias";
        // This call does both: it opens the login page without arguments and then raises. The 401
        // in the first trace line is the HTTP status set by the handler in refusals.
        QTest::newRow("actualizarProvincia")
            << "actualizarProvincia" << jq("{'status':'error','mensaje':'no'}")
            << QStringList{"Status code: 401", "nodeProvincias_provider 48 no provincia",
                           "{status: error, mensaje: no}", "error", "error"}
            << "plain"
            << "Error al obtener la provincia";
    }
    void refusals() {
        QFETCH(QString, call);
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, trace);
        QFETCH(QString, pushed);
        QFETCH(QString, error);
        store->value = "tok-1";
        // The handler borrows the reply by reference, which holds because every await finishes
        // before this function returns. All rows answer with HTTP 401, so they differ by call and
        // body alone.
        server->setHandler([&](const FakeHttpServer::Request&) { return Reply::json(reply, 401); });
        TraceRecorder recorder;
        // Stays empty when the call raises, so the check below can tell an empty list that was
        // returned from no result at all.
        std::optional<Json> result;
        QString raised;
        try {
            // The states come back as a json::Document, unlike the plain Json of the other calls,
            // so they are converted before the common comparison.
            if (call == "getstates") result = await(states->getstatesprovider()).toJson();
            if (call == "leerProvincias") result = await(provincias->leerProvincias());
            if (call == "getMunicipios") {
                result = await(provincias->getMunicipios(Json{{"co_provincia", "01"}}));
            }
            if (call == "actualizarProvincia") {
                result = await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia))));
            }
        } catch (const errors::ServiceError& e) {
            raised = e.what();
        }
        QCOMPARE(recorder.stdoutLines, trace);
        QCOMPARE(raised, error);
        if (error.isEmpty()) QVERIFY(result && *result == Json::array());
        if (pushed == "none") {
            QVERIFY(navigation.pushed.isEmpty());
        } else {
            QCOMPARE(navigation.pushed.size(), 1);
            QCOMPARE(navigation.pushed[0], QString("login"));
            // The optional keeps "no arguments" apart from "arguments present": a plain push must
            // record nullopt, and a notice push must record the credentials notice.
            const std::optional<navigation::RouteArgs> expectedArgs =
                pushed == "notice" ? std::optional(navigation::credentialsNotice()) : std::nullopt;
            QVERIFY(navigation.arguments[0] == expectedArgs);
        }
        // The comparison above uses credentialsNotice() on both sides in effect, so it would
        // follow a change of wording. This one pins the text itself.
        if (pushed == "notice") {
            QCOMPARE(navigation.arguments[0]->value("aviso"),
                     QString("NECESITA CREDENCIALES PARA ACCEDER AL RECURSO !!"));
        }
    }

    void acceptedRepliesAndTheirTraces() {
        store->value = "tok-1";
        // One recorder spans all four calls, so its lines accumulate: the two catalogue reads must
        // add none, and the final list covers just the last two calls.
        TraceRecorder recorder;
        server->enqueue(
            Reply::json(jq("{'status':'success','states':[{'nombre':'A','towns':[]}]}")));
        const json::Document catalogue = await(states->getstatesprovider());
        QVERIFY(catalogue.readWhereItLies());  // not built into values
        QVERIFY(catalogue.toJson() == Json::parse(jqs("[{'nombre':'A','towns':[]}]")));
        server->enqueue(Reply::json(jq("{'status':'success','provincias':[{'co_provincia':1}]}")));
        QVERIFY(await(provincias->leerProvincias()) == Json::parse(jqs("[{'co_provincia':1}]")));
        QCOMPARE(recorder.stdoutLines, QStringList{});

        server->enqueue(Reply::json(
            jq("{'status':'success','municipios':[{'co_municipio':'001','nombre':'Ñ'}]}")));
        await(provincias->getMunicipios(Json{{"co_provincia", "01"}}));
        server->enqueue(
            Reply::json(jq("{'status':'success','provincia':["
                           "{'co_provincia':'26','nombre':'La Rioja'},"
                           "{'co_provincia':'27','nombre':'Lugo'}]}")));
        // The reply holds two records, 26 and 27, and the update must return the first one.
        const Json updated = await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia))));
        QVERIFY(updated == Json::parse(jqs(kProvincia)));
        // The first three lines come from the towns call and the other four from the update. The
        // record appears twice: once as the JSON text that was sent, then in the unquoted form of
        // the record received.
        QCOMPARE(recorder.stdoutLines,
                 (QStringList{"token 55 prov provider", "nodeProvincias 46",
                              "[{co_municipio: 001, nombre: Ñ}]", "Status code: 200",
                              "nodeProvincias 43", QString::fromUtf8(jq(kProvincia)),
                              "{co_provincia: 26, nombre: La Rioja}"}));
        // The token was sent with leerProvincias and read for getMunicipios, so a trace of either
        // request's credentials would show up here.
        for (const QString& line : recorder.all()) QVERIFY(!line.contains("tok-1"));
    }

    // A success status is not enough, since the update returns the first record of the list. The
    // trace ends after the status line, which shows that the error comes before the record lines
    // are printed.
    void emptyUpdateReplyIsARangeError() {
        server->enqueue(Reply::json(jq("{'status':'success','provincia':[]}")));
        TraceRecorder recorder;
        QVERIFY_THROWS_EXCEPTION(
            errors::RangeError,
            await(provincias->actualizarProvincia(Json::parse(jqs(kProvincia)))));
        QCOMPARE(recorder.stdoutLines, QStringList{"Status code: 200"});
    }

    // A header carries ASCII alone: a name outside it travels escaped, the trace line shows
    // what the header carried, and the record the server answers with is read as UTF-8.
    void accentedNameTravelsEscaped_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QByteArray>("header");
        QTest::newRow("a with accent")
            << "Málaga" << QByteArray(R"({"co_provincia":"26","nombre":"M\u00e1laga"})");
        QTest::newRow("eñe") << "Logroño"
                             << QByteArray(R"({"co_provincia":"26","nombre":"Logro\u00f1o"})");
        QTest::newRow("euro sign")
            << "Zona €" << QByteArray(R"({"co_provincia":"26","nombre":"Zona \u20ac"})");
    }
    void accentedNameTravelsEscaped() {
        QFETCH(QString, nombre);
        QFETCH(QByteArray, header);
        Json provincia = Json::object();
        provincia["co_provincia"] = "26";
        provincia["nombre"] = json::utf8(nombre);
        server->enqueue(Reply::json("{\"status\":\"success\",\"provincia\":[" +
                                    QByteArray::fromStdString(json::text(provincia)) + "]}"));
        TraceRecorder recorder;
        QVERIFY(await(provincias->actualizarProvincia(provincia)) == provincia);
        QCOMPARE(server->requests().at(0).header("provincia"), header);
        // The third line repeats the escaped header, while the fourth shows the name as read back
        // from the reply, with its accent or sign restored.
        QCOMPARE(recorder.stdoutLines,
                 (QStringList{"Status code: 200", "nodeProvincias 43", QString::fromUtf8(header),
                              "{co_provincia: 26, nombre: " + nombre + "}"}));
        QVERIFY(navigation.pushed.isEmpty());
    }

    // Failures below the envelope take the error road: no navigation, no fallback value.
    void payloadAndStoreFailures() {
        // The status is success but the states are an object, so the payload's type is what
        // raises.
        server->enqueue(Reply::json(jq("{'status':'success','states':{}}")));
        QVERIFY_THROWS_EXCEPTION(errors::TypeError, await(states->getstatesprovider()));
        // The body is HTML and cannot be parsed as JSON, so this is a FormatError and not a
        // refusal: it must not open the login page, even with status 500.
        server->enqueue(Reply::json("<html>500</html>", 500, "text/html"));
        QVERIFY_THROWS_EXCEPTION(errors::FormatError, await(provincias->leerProvincias()));
        QVERIFY(navigation.pushed.isEmpty());

        // The towns call reads the token before it sends, so a failing store must stop it early:
        // the request count stays at the 2 made above.
        store->failWith = "locked";
        QVERIFY_THROWS_EXCEPTION(errors::StoreError,
                                 await(provincias->getMunicipios(Json::object())));
        QCOMPARE(server->requests().size(), 2);
    }

private:
    // Members are destroyed in reverse order, so the two services go first and the navigation,
    // store, client and server they were set up with go after them. Keep the services declared
    // last.
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<http::CurlHttpClient> http;
    std::unique_ptr<session::MemoryTokenStore> store;
    service::ServiceEnv env;
    RecordingNavigation navigation;
    std::unique_ptr<GetStatesProvider> states;
    std::unique_ptr<ProvinciasProvider> provincias;
};

// Runs on a QCoreApplication, so no display is needed. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTerritoryServices)
#include "tst_territory_services.moc"
