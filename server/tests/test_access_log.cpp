// The access log writes one line per request and never a secret: no token, password, or value
// of the "Authorization", "provincia" and "foto" headers, in the text form and in JSON. Each
// line carries the request's id, which the reply carries too.
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

namespace {

const QRegularExpression kTextLine(
    R"(^\S+ (api|images) 127\.0\.0\.1 "[A-Z]+ \S+" \d{3} \d+B [\d.]+ms ([0-9a-f]{32})$)",
    QRegularExpression::MultilineOption);

// The JSON access lines of the server's output (its other lines, such as the one saying it
// listens, are text).
std::vector<nlohmann::json> jsonLines(const QString& output) {
    std::vector<nlohmann::json> lines;
    for (const QString& line : output.split('\n', Qt::SkipEmptyParts)) {
        if (!line.startsWith('{')) continue;
        // With exceptions turned off, a broken line becomes a discarded value instead of throwing.
        // It stays in the list, so the caller's is_object() check fails on it rather than the line
        // going unnoticed.
        lines.push_back(nlohmann::json::parse(line.toStdString(), nullptr, false));
    }
    return lines;
}

}  // namespace

class AccessLogTest : public QObject {
    Q_OBJECT

private slots:
    void logsEveryRequestAndNoSecret_data() {
        QTest::addColumn<QString>("format");
        QTest::newRow("text") << "text";
        QTest::newRow("json") << "json";
    }
    void logsEveryRequestAndNoSecret() {
        QFETCH(QString, format);
        ServerProcess server({"--log-format", format});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();

        const std::string password = "Clave-Muy-Secreta-42";
        const std::string token = registerAndLogIn(api, "log@example.com", password);  // 2 requests
        QVERIFY(!token.empty());
        const Headers auth = {{"Authorization", token}};
        httpPost(api, "/login", R"({"email":"log@example.com","password":"Otra-Clave-Mala"})");
        httpGet(api, "/provincias", auth);
        Headers rename = auth;
        rename.emplace("provincia", R"({"co_provincia":"33","nombre":"Nombre-En-Cabecera"})");
        httpGet(api, "/provincias", rename);
        httpPost(api, "/buscador", R"({"doc":"Texto-Buscado"})", auth);
        uploadImage(api, "foto-en-cabecera.png", samples::png());
        httpGet(api, "/getimages", {{"foto", R"({"name":"foto-en-cabecera.png"})"}});
        httpGet(api, "/provincias?token=" + token);  // a token in a query string, too
        const Reply last = httpGet(server.imagePort(), "/a%0aFORGED%20LINE.png");
        const int requests = 10;

        QVERIFY(server.stop());
        const QString log = server.output();
        for (const std::string& secret :
             {token, password, std::string("Otra-Clave-Mala"), std::string("Nombre-En-Cabecera"),
              std::string("Texto-Buscado"), std::string("foto-en-cabecera"),
              std::string("$argon2id")}) {
            QVERIFY2(!log.contains(QString::fromStdString(secret)), secret.c_str());
        }
        QVERIFY(!log.contains("\nFORGED LINE"));
        const QString lastId = QString::fromStdString(last.header("x-request-id"));
        QVERIFY(!lastId.isEmpty());
        if (format == "text") {
            QVERIFY2(log.count(kTextLine) == requests, qPrintable(log));
            QVERIFY(log.contains("ms " + lastId + "\n"));
            return;
        }
        const auto lines = jsonLines(log);
        QCOMPARE(lines.size(), size_t(requests));
        for (const auto& line : lines) {
            QVERIFY2(line.is_object(), qPrintable(log));
            for (const char* key : {"time", "level", "listener", "request_id", "client", "method",
                                    "route", "path", "status", "bytes", "duration_ms"}) {
                QVERIFY2(line.contains(key), key);
            }
            QCOMPARE(line["client"].get<std::string>(), "127.0.0.1");
            QVERIFY(line["status"].is_number_integer());
            QVERIFY(line["duration_ms"].is_number());
        }
        // A line is written once its reply has gone out, so under load the next request's line
        // may come first: lines are found by what they hold, not by their place.
        QVERIFY(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
            return line["route"].template get<std::string>() == "/registro";
        }));
        const auto lastLine = std::find_if(lines.begin(), lines.end(), [&](const auto& line) {
            return line["request_id"].template get<std::string>() == lastId.toStdString();
        });
        QVERIFY(lastLine != lines.end());
        QCOMPARE(QString::fromStdString((*lastLine)["route"].get<std::string>()),
                 QStringLiteral("/{name}"));
        // The path as the text form shows it: escaped, never decoded.
        QCOMPARE(QString::fromStdString((*lastLine)["path"].get<std::string>()),
                 QStringLiteral("/a%0aFORGED%20LINE.png"));
    }

    // The id is the trusted proxy's when it is a plain token, else one the server makes; it is
    // in the reply and in the log line.
    void requestIdsFromTrustedProxiesOnly_data() {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("kept");
        QTest::newRow("trusted proxy") << true << "0f3c9a7e5b21d84c6a0e9f1b2d3c4a5b" << true;
        QTest::newRow("trusted, any token") << true << "edge-7.req_42" << true;
        // The same id as in the first row, so only the trust in the peer differs.
        QTest::newRow("untrusted peer") << false << "0f3c9a7e5b21d84c6a0e9f1b2d3c4a5b" << false;
        QTest::newRow("trusted, a blank") << true << "two words" << false;
        QTest::newRow("trusted, a quote") << true << "id\"x" << false;
        QTest::newRow("trusted, too long") << true << QString(65, 'a') << false;
        QTest::newRow("trusted, none") << true << QString() << false;
    }
    void requestIdsFromTrustedProxiesOnly() {
        QFETCH(bool, trusted);
        QFETCH(QString, given);
        QFETCH(bool, kept);
        ServerProcess server(trusted ? QStringList{"--trusted-proxy", "127.0.0.1"} : QStringList{});
        QVERIFY2(server.start(), qPrintable(server.output()));
        Headers headers;
        // The row with an empty value sends no header at all, rather than a blank one.
        if (!given.isEmpty()) headers.emplace("X-Request-ID", given.toStdString());
        const Reply reply = httpGet(server.apiPort(), "/health", headers);
        QCOMPARE(reply.status, 200);
        const QString id = QString::fromStdString(reply.header("x-request-id"));
        if (kept) {
            QCOMPARE(id, given);
        } else {
            QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch(), qPrintable(id));
        }
        QVERIFY(server.stop());
        // The log must end the line with the very id the reply carried, whether it was kept or
        // made by the server.
        QVERIFY2(server.output().contains("ms " + id + "\n"), qPrintable(server.output()));
    }

    // Collects ids in a set, where a repeated one would not add to the size.
    void eachRequestHasItsOwnId() {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        std::set<std::string> ids;
        for (int i = 0; i < 20; ++i)
            ids.insert(httpGet(server.apiPort(), "/health").header("x-request-id"));
        // A refusal before the request could be read gets one too.
        TestConnection connection(server.apiPort());
        // Written over a raw connection; the 20000-byte header makes the server answer 431
        // (Request Header Fields Too Large).
        QVERIFY(connection.send("GET /health HTTP/1.1\r\nX-Long: " + std::string(20000, 'x') +
                                "\r\n\r\n"));
        const Reply refused = connection.readReply();
        QCOMPARE(refused.status, 431);
        ids.insert(refused.header("x-request-id"));
        // 20 health checks and one refusal; a single duplicate would make it 20.
        QCOMPARE(ids.size(), size_t(21));
        // One missing id would be stored as a single empty string and still give 21, so it needs a
        // check of its own.
        QVERIFY(!ids.contains(""));
    }
};

// Supplies main() with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(AccessLogTest)
#include "test_access_log.moc"
