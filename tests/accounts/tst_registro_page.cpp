// The registration page: five fields validated together on a press, the form map in the
// developer log without the password, and the result block built from the server's record.

#include <QTest>

#include "accounts_fixture.h"
#include "pages/registro/registro.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

// Each test builds its own AccountsFixture, opens the page in it and works the form by field key
// and button text, then reads back what the page shows, what was logged and what the scripted
// server received. Effects of the press itself, such as messages, the notice and the form map
// line, are checked straight after it. Effects of a reply need the event loop, so those checks go
// through QTRY_COMPARE. A TraceRecorder sees what is written after it is made, so where it is
// constructed decides which lines a test counts.
const char* const kKeys[] = {"email", "password", "nombre", "apellido", "tel"};

// Gives the exact text expected on the page, which is compared whole, so the white space counts as
// well. The message follows 14 spaces, the next three lines are indented by 30, the tel line by
// tabs and 16 spaces, and four lines of blanks close the block without a final line break.
QString block(const QString& mensaje, const QString& email, const QString& nombre,
              const QString& apellido, const QString& tel) {
    const QString sp30(30, ' ');
    return QString(14, ' ') + mensaje + "\n" + sp30 + "email: " + email + "\n" + sp30 +
           "nombre: " + nombre + "\n" + sp30 + "apellido: " + apellido + "\n\t\t\t\t\t\t\t" +
           QString(16, ' ') + "tel: " + tel + "\n" + QString(27, ' ') + "\n" + QString(31, ' ') +
           "\n" + QString(30, ' ') + "\n" + QString(29, ' ');
}

// Expects untouched fields: typing adds to what a field already holds, so a second call on the
// same page would double every value. The order of the calls is also the order of the keys in the
// form map.
void fillAll(const AccountsFixture& app) {
    app.type("email", "ana@correo.es");
    app.type("password", "pw");
    app.type("nombre", "Ana");
    app.type("apellido", "Ruiz");
    app.type("tel", "600");
}

}  // namespace

class TestRegistroPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyFormShowsAllFiveMessagesAndSendsNothing() {
        AccountsFixture app;
        app.open<Registro>();
        TraceRecorder trace;
        app.press("Registro mongodb");
        QCOMPARE(app.messageOf("email"), QStringLiteral("Escribe un email válido"));
        QCOMPARE(app.messageOf("password"), QStringLiteral("Escribe la contraseña"));
        QCOMPARE(app.messageOf("nombre"), QStringLiteral("Escribe tu nombre"));
        QCOMPARE(app.messageOf("apellido"), QStringLiteral("Escribe tu apellido"));
        QCOMPARE(app.messageOf("tel"), QStringLiteral("Escribe tu teléfono"));
        // Both sides are asked, because a call that had just been started might not have reached
        // the server yet.
        QCOMPARE(app.http.transfersUnderWay(), 0);
        QCOMPARE(app.server.connectionsAccepted(), 0);
        QCOMPARE(app.notices()->requested(), 0);
        QVERIFY(trace.all().isEmpty());
        QVERIFY(!app.tokenStore.value && app.tokenStore.operations == 0);
    }

    void fieldsLookAndMasking() {
        AccountsFixture app;
        app.open<Registro>();
        // Listed in the order of kKeys, since the loop pairs the two by index; index 1 is the
        // password, the one field expected to be masked.
        const QStringList hints{"Correo electrónico", "Contraseña", "Nombre", "Apellido",
                                "Teléfono"};
        for (int i = 0; i < 5; ++i) {
            QLineEdit* edit = app.field(kKeys[i])->edit();
            QCOMPARE(edit->placeholderText(), hints[i]);
            QCOMPARE(edit->accessibleName(), hints[i]);
            QCOMPARE(edit->actions().size(), 1);
            QCOMPARE(edit->echoMode(), i == 1 ? QLineEdit::Password : QLineEdit::Normal);
        }
    }

    void spacesPassExceptInTheEmailField() {
        AccountsFixture app;
        app.open<Registro>();
        for (const char* key : kKeys) app.type(key, " ");
        app.press("Registro mongodb");
        QCOMPARE(app.messageOf("email"), QStringLiteral("Escribe un email válido"));
        for (const char* key : {"password", "nombre", "apellido", "tel"}) {
            QCOMPARE(app.messageOf(key), QString());
        }
        // Letters in the telephone field are fine.
        app.type("email", "ana@correo.es");
        // Typing appends, so the fields now hold the earlier space followed by the new text. The
        // email message still clears, which shows that an address after a blank is accepted.
        app.type("tel", "seis");
        app.press("Registro mongodb");
        QCOMPARE(app.messageOf("email"), QString());
        QVERIFY(app.server.waitForRequests(1));
    }

    void sendingNoticeLastsFourSeconds() {
        AccountsFixture app;
        // A handler answers however many requests come, where enqueue supplies one reply at a
        // time.
        app.server.setHandler([](const auto&) { return Reply::json("{\"status\":\"error\"}"); });
        app.open<Registro>();
        for (const char* key : {"email", "password", "nombre", "apellido", "tel"}) {
            // The std::string makes this a comparison of text; two const char pointers would be
            // compared by address.
            app.type(key, key == std::string("email") ? "ana@correo.es" : "x");
        }
        app.verifyNoticeLife("Registro mongodb");
    }

    void formMapFollowsFirstEditsAndLeavesOutThePassword() {
        AccountsFixture app;
        app.open<Registro>();
        TraceRecorder trace;
        app.type("tel", "600");
        app.type("password", "pw");
        app.type("nombre", "Ana");
        app.type("email", "ana@correo.es");
        app.type("apellido", "Ruiz");
        app.type("tel", "1");
        app.press("Registro mongodb");
        QCOMPARE(app.notices()->current(), QStringLiteral("Enviando datos"));
        // A key takes its place at the first edit and keeps it: tel was typed first as "600", and
        // the later "1" turns it into "6001" without moving it to the end. The password is missing
        // here but stands second in the body that is sent.
        QCOMPARE(trace.devLogLines,
                 QStringList{"{tel: 6001, nombre: Ana, email: ana@correo.es, apellido: Ruiz}"});
        QVERIFY(app.server.waitForRequests(1));
        const auto& request = app.server.requests().at(0);
        QCOMPARE(request.target, QByteArray("/registro"));
        QCOMPARE(request.body, jq("{'tel':'6001','password':'pw','nombre':'Ana',"
                                  "'email':'ana@correo.es','apellido':'Ruiz'}"));
    }

    // The first row's record differs from everything fillAll types, so a block built from the form
    // instead of the reply would not match.
    void resultBlockShowsTheServerRecord_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("accepted")
            << jq("{'status':'success','mensaje':'Usuario creado','user':[{'email':'srv@b.es',"
                  "'password':'hash','nombre':'Eva','apellido':'Gil','tel':'911'}]}")
            << block("Usuario creado", "srv@b.es", "Eva", "Gil", "911");
        QTest::newRow("numeric tel")
            << jq("{'status':'success','mensaje':'Hecho','user':[{'email':'a@b.es',"
                  "'nombre':'Eva','apellido':'Gil','tel':600123123}]}")
            << block("Hecho", "a@b.es", "Eva", "Gil", "600123123");
        // A field the record lacks is shown as the word "null", not as an empty string.
        QTest::newRow("missing apellido")
            << jq("{'status':'success','mensaje':'Hecho','user':[{'email':'a@b.es',"
                  "'nombre':'Eva','tel':'1'}]}")
            << block("Hecho", "a@b.es", "Eva", "null", "1");
        QTest::newRow("accepted with a token")
            << jq("{'status':'success','mensaje':'Hecho','user':[{'email':'a@b.es',"
                  "'nombre':'Eva','apellido':'Gil','tel':'1','token':'tok-nuevo'}]}")
            << block("Hecho", "a@b.es", "Eva", "Gil", "1");
        // A refusal yields a record with nothing but the message, hence "null" in the four other
        // places.
        QTest::newRow("refused with a message")
            << jq("{'status':'error','mensaje':'El usuario ya existe'}")
            << block("El usuario ya existe", "null", "null", "null", "null");
        // With an empty message the whole block stays empty, although the reply is handled and
        // logged like the others.
        QTest::newRow("refused with an empty message")
            << jq("{'status':'error','mensaje':''}") << QString();
    }
    void resultBlockShowsTheServerRecord() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, expected);
        AccountsFixture app;
        // Set directly on the fake, which does not count as an operation, so the zero expected
        // below still holds.
        app.tokenStore.value = "tok-1";
        app.server.enqueue(Reply::json(reply, 201));
        app.open<Registro>();
        fillAll(app);
        TraceRecorder trace;
        app.press("Registro mongodb");
        // The three lines are the form map written at the press, "registro 43", and the record
        // from the server. Waiting for the third means the reply has been handled before the block
        // is read.
        QTRY_COMPARE(trace.devLogLines.size(), 3);
        QCOMPARE(app.resultBlock(), expected);
        QCOMPARE(trace.devLogLines.at(1), QStringLiteral("registro 43"));
        QVERIFY(!trace.devLogLines.at(2).contains("hash"));
        // A registration neither reads nor writes the session token, whatever comes back.
        QCOMPARE(app.server.requests().at(0).header("Authorization"), QByteArray(""));
        QCOMPARE(app.tokenStore.operations, 0);
        QCOMPARE(app.tokenStore.value, std::optional<QString>("tok-1"));
    }

    void refusalWithoutTextMessageKeepsThePreviousMessage() {
        AccountsFixture app;
        app.server.enqueue(
            Reply::json(jq("{'status':'success','mensaje':'Hecho','user':"
                           "[{'email':'a@b.es','nombre':'Eva','apellido':'Gil',"
                           "'tel':'1'}]}")));
        app.server.enqueue(Reply::json(jq("{'status':'error'}"), 400));
        auto* page = app.open<Registro>();
        fillAll(app);
        app.press("Registro mongodb");
        QTRY_COMPARE(app.resultBlock(), block("Hecho", "a@b.es", "Eva", "Gil", "1"));

        // Made only after the first answer is on the page, so the line counts below belong to the
        // second press alone.
        TraceRecorder trace;
        app.press("Registro mongodb");
        QTRY_COMPARE(trace.stdoutLines.size(), 2);
        QCOMPARE(trace.stdoutLines.at(1),
                 QStringLiteral("Unhandled error: TypeError: The registration record holds no "
                                "text under \"mensaje\""));
        // The record was stored and shown with the earlier message.
        QVERIFY(page->state().userRegister() == Json::parse(jqs("{'mensaje':null}")));
        // The block mixes two replies: the message is left over from the first, while the fields
        // come from the new record, which has none of them.
        QCOMPARE(app.resultBlock(), block("Hecho", "null", "null", "null", "null"));
        QCOMPARE(trace.devLogLines.size(), 1);  // the form map only
    }

    void transportFailureLeavesThePageAlone() {
        AccountsFixture app;
        Reply dropped;
        dropped.ending = Reply::Ending::CloseAtOnce;
        app.server.enqueue(dropped);
        app.open<Registro>();
        fillAll(app);
        TraceRecorder trace;
        app.press("Registro mongodb");
        // A single line, because without a reply there is no status line before the error.
        QTRY_COMPARE(trace.stdoutLines.size(), 1);
        QVERIFY(trace.stdoutLines.at(0).startsWith("Unhandled error: TransportError"));
        QCOMPARE(trace.devLogLines.size(), 1);
        // The notice was requested at the press, before the call could fail.
        QCOMPARE(app.notices()->requested(), 1);
        QCOMPARE(app.resultBlock(), QString());
    }

    void twoQuickPressesGiveTwoRequestsAndTwoUpdates() {
        AccountsFixture app;
        app.open<Registro>();
        fillAll(app);
        TraceRecorder trace;
        app.press("Registro mongodb");
        app.press("Registro mongodb");
        QCOMPARE(app.notices()->requested(), 2);
        QCOMPARE(trace.devLogLines.size(), 2);
        QVERIFY(app.server.waitForRequests(2));
        // The second request is answered first. The block follows the order in which replies
        // arrive, not the order of the presses, so the late answer to request 0 then replaces
        // "segunda" with "primera".
        app.server.respond(1, Reply::json(jq("{'status':'error','mensaje':'segunda'}")));
        QTRY_COMPARE(app.resultBlock(), block("segunda", "null", "null", "null", "null"));
        app.server.respond(0, Reply::json(jq("{'status':'error','mensaje':'primera'}")));
        QTRY_COMPARE(app.resultBlock(), block("primera", "null", "null", "null", "null"));
        QCOMPARE(trace.devLogLines.count("registro 43"), 2);
    }
};

// The page's fields are widgets and need the application object this macro creates; the guiless
// variant makes only a QCoreApplication.
QTEST_MAIN(TestRegistroPage)
#include "tst_registro_page.moc"
