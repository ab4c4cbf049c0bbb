// No password and no session token ever reaches standard output, the developer log or the
// screen, on any road a login or a registration can take.

#include <QTest>

#include "accounts_fixture.h"
#include "pages/login/login.h"
#include "pages/registro/registro.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

const QString kPassword = QStringLiteral("Pw-7f3k-SECRETO");
const QString kToken = QStringLiteral("TK-91c2-SESION");

QByteArray withSecrets(const char* singleQuoted) {
    return jq(singleQuoted)
        .replace("PASSWORD", kPassword.toUtf8())
        .replace("TOKEN", kToken.toUtf8());
}

// Each half counts: a reply cut off inside a secret carries only its start.
void verifyNothingLeaks(const TraceRecorder& trace, const QWidget* page) {
    const QStringList written = trace.all() + textsOnScreen(page);
    for (const QString& secret : {kPassword, kToken}) {
        for (const QString& part :
             {secret.left(secret.size() / 2), secret.mid(secret.size() / 2)}) {
            for (const QString& text : written) QVERIFY2(!text.contains(part), qPrintable(text));
        }
    }
}

}  // namespace

class TestAccountsSecrets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Replies that echo the secrets back, on every road: accepted, refused, malformed.
    void loginWritesNeitherPasswordNorToken_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("lastStdoutLine");
        QTest::newRow("accepted")
            << withSecrets(
                   "{'status':'success','mensaje':'Hola','user':[{'email':'ana@correo.es',"
                   "'password':'PASSWORD','token':'TOKEN','perfil':{'token':'TOKEN'}}]}")
            << "{email: ana@correo.es, perfil: {}, mensaje: Hola}";
        QTest::newRow("refused") << withSecrets("{'status':'error','mensaje':'No','token':'TOKEN'}")
                                 << "Unhandled error: TypeError: The login record holds no text "
                                    "under \"token\"";
        QTest::newRow("token of the wrong type")
            << withSecrets("{'status':'success','mensaje':'Hola','user':[{'token':['TOKEN']}]}")
            << "Unhandled error: TypeError: \"token\" of the login record is of type array, not a "
               "text";
        // The JSON parser's own message quotes what it read last; the error keeps the place.
        QTest::newRow("reply cut off inside the token")
            << withSecrets("{'status':'success','mensaje':'Hola','user':[{'token':'TOKEN")
                   .chopped(4)
            << "Unhandled error: FormatError: Invalid JSON at line 1, column 66 (byte 66): syntax "
               "error while parsing value - invalid string: missing closing quote";
        QTest::newRow("control character inside the token")
            << withSecrets("{'status':'success','mensaje':'Hola','user':[{'token':'TOKEN'}]}")
                   .replace("-SESION", "\x01-SESION")
            << "Unhandled error: FormatError: Invalid JSON at line 1, column 63 (byte 63): syntax "
               "error while parsing value - invalid string: control character U+0001 (SOH) must "
               "be escaped to \\u0001";
    }
    void loginWritesNeitherPasswordNorToken() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, lastStdoutLine);
        AccountsFixture app;
        app.server.enqueue(Reply::json(reply));
        app.open<Login>();
        TraceRecorder trace;
        app.type("password", kPassword);
        app.type("email", "ana@correo.es");
        app.press("Entrar");
        QTRY_COMPARE(trace.stdoutLines.isEmpty() ? QString() : trace.stdoutLines.last(),
                     lastStdoutLine);
        // The road's last step: an accepted login updates the page and says so on the
        // developer log; on the others the error line was the last thing to happen.
        const bool accepted = !lastStdoutLine.startsWith("Unhandled error");
        QTRY_COMPARE(trace.devLogLines, accepted ? QStringList{"login 39"} : QStringList{});
        // The secret did travel where it belongs.
        QVERIFY(app.server.requests().at(0).body.contains(kPassword.toUtf8()));
        verifyNothingLeaks(trace, app.page.get());
    }

    void registrationWritesNoPassword() {
        AccountsFixture app;
        app.server.enqueue(Reply::json(
            withSecrets("{'status':'success','mensaje':'Creado','user':[{'email':'ana@correo.es',"
                        "'password':'PASSWORD','nombre':'Ana','apellido':'Ruiz','tel':'600',"
                        "'token':'TOKEN'}]}")));
        app.open<Registro>();
        TraceRecorder trace;
        app.type("email", "ana@correo.es");
        app.type("password", kPassword);
        app.type("nombre", "Ana");
        app.type("apellido", "Ruiz");
        app.type("tel", "600");
        app.press("Registro mongodb");
        QTRY_COMPARE(trace.devLogLines.size(), 3);
        QVERIFY(app.resultBlock().contains("Creado"));
        QVERIFY(app.server.requests().at(0).body.contains(kPassword.toUtf8()));
        verifyNothingLeaks(trace, app.page.get());
    }
};

QTEST_MAIN(TestAccountsSecrets)
#include "tst_accounts_secrets.moc"
