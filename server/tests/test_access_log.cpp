// The access log writes one line per request and never a secret: no token, password, or value
// of the "Authorization", "provincia" and "foto" headers.
#include <QRegularExpression>
#include <QTest>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

class AccessLogTest : public QObject {
    Q_OBJECT

private slots:
    void logsEveryRequestAndNoSecret() {
        ServerProcess server;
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
        httpGet(server.imagePort(), "/a%0aFORGED%20LINE.png");
        const int requests = 10;

        QVERIFY(server.stop());
        const QString log = server.output();
        for (const std::string& secret :
             {token, password, std::string("Otra-Clave-Mala"), std::string("Nombre-En-Cabecera"),
              std::string("Texto-Buscado"), std::string("foto-en-cabecera"),
              std::string("$argon2id")}) {
            QVERIFY2(!log.contains(QString::fromStdString(secret)), secret.c_str());
        }
        static const QRegularExpression requestLine(
            R"(^\S+ (api|images) 127\.0\.0\.1 "[A-Z]+ \S+" \d{3} \d+B [\d.]+ms$)",
            QRegularExpression::MultilineOption);
        QVERIFY2(log.count(requestLine) == requests, qPrintable(log));
        QVERIFY(!log.contains("\nFORGED LINE"));
    }
};

QTEST_GUILESS_MAIN(AccessLogTest)
#include "test_access_log.moc"
