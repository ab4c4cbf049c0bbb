// The login page: opening resets the stored token, the form validates only on a press, and
// each reply updates the store and the page in the order the replies arrive.

#include <QTest>

#include "accounts_fixture.h"
#include "pages/login/login.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

const QString kEmail = QStringLiteral("ana@correo.es");

// Builds the block character for character: the message line indented by 31 spaces, then three
// lines of 31, 30 and 29 spaces, the last without a line break. QCOMPARE is exact, so a changed
// indent in the page fails the tests that compare a full block.
QString expectedBlock(const QString& mensaje) {
    return QString(31, ' ') + "mensaje: " + mensaje + "\n" + QString(31, ' ') + "\n" +
           QString(30, ' ') + "\n" + QString(29, ' ');
}

// The token goes in as raw JSON, so a caller passes "\"tok-1\"" with its quotes for a text. The
// message is placed between quotes unescaped and must therefore hold no quote or backslash of its
// own.
Reply accepted(const char* token, const char* mensaje) {
    return Reply::json(QByteArray("{\"status\":\"success\",\"mensaje\":\"") + mensaje +
                       "\",\"user\":[{\"email\":\"ana@correo.es\",\"token\":" + token + "}]}");
}

}  // namespace

// Each test builds its own fixture, so server, store and page start fresh and the tests do not
// depend on their order. Replies come in three ways: enqueue prepares them one by one, setHandler
// answers whatever arrives, and respond answers a chosen pending request, which lets a test decide
// the order.
class TestLoginPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openingStoresVacioAndSendsNothing_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("token stored") << std::optional<QString>("abc");
        // An empty store must end up with "vacio" too: opening writes it whether or not there was
        // a token to replace.
        QTest::newRow("nothing stored") << std::optional<QString>();
    }
    void openingStoresVacioAndSendsNothing() {
        QFETCH(std::optional<QString>, stored);
        AccountsFixture app;
        app.tokenStore.value = stored;
        app.open<Login>();
        // The store is polled because the write need not be finished when open returns. The checks
        // below it then run at a point where the page's opening work has shown its effect.
        QTRY_COMPARE(app.tokenStore.value, std::optional<QString>("vacio"));
        QCOMPARE(app.http.transfersUnderWay(), 0);
        // The count of accepted connections also catches a request that had already ended, which
        // the count of running transfers would miss.
        QCOMPARE(app.server.connectionsAccepted(), 0);
        QCOMPARE(app.resultBlock(), QString());
    }

    void noticeLineComesFromTheRouteArguments_data() {
        QTest::addColumn<std::optional<navigation::RouteArgs>>("args");
        QTest::addColumn<QString>("notice");
        const QString aviso = "NECESITA CREDENCIALES PARA ACCEDER AL RECURSO !!";
        QTest::newRow("credentials notice")
            << std::optional<navigation::RouteArgs>(navigation::RouteArgs{{"aviso", aviso}})
            << aviso;
        // No arguments at all and arguments without the key are separate rows, since the page has
        // to cope with an absent map as well as an absent entry. Both give an empty line.
        QTest::newRow("from the drawer") << std::optional<navigation::RouteArgs>() << QString();
        QTest::newRow("arguments without aviso")
            << std::optional<navigation::RouteArgs>(navigation::RouteArgs{{"otro", "x"}})
            << QString();
    }
    void noticeLineComesFromTheRouteArguments() {
        QFETCH(std::optional<navigation::RouteArgs>, args);
        QFETCH(QString, notice);
        AccountsFixture app;
        app.open<Login>(args);
        auto* line = app.page->findChild<QLabel*>("noticeLine");
        QCOMPARE(line->text(), notice);
        // The top byte is the alpha value, which fromRgba keeps. The style is checked in the rows
        // with an empty notice too, so it may not depend on there being a text.
        QCOMPARE(line->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF9D0909));
        QCOMPARE(line->font().weight(), QFont::Bold);
        QCOMPARE(line->font().pixelSize(), 12);
    }

    void fieldsShowHintIconAndMasking() {
        AccountsFixture app("Usuario de prueba: demo@correo.es");
        app.open<Login>();
        QLineEdit* email = app.field("email")->edit();
        QLineEdit* password = app.field("password")->edit();
        QCOMPARE(email->placeholderText(), QStringLiteral("Correo electrónico"));
        QCOMPARE(password->placeholderText(), QStringLiteral("Contraseña"));
        // A placeholder disappears once the field has text, so the accessible name has to carry
        // the same words for a screen reader.
        QCOMPARE(email->accessibleName(), email->placeholderText());
        QCOMPARE(email->palette().color(QPalette::PlaceholderText), QColor(0xFF011224));
        QCOMPARE(email->actions().size(), 1);
        QCOMPARE(email->echoMode(), QLineEdit::Normal);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(app.page->findChild<QLabel*>("hintLine")->text(),
                 QStringLiteral("Usuario de prueba: demo@correo.es"));
    }

    void validationRunsOnlyOnPress_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("emailMessage");
        QTest::addColumn<QString>("passwordMessage");
        const QString badEmail = QStringLiteral("Escribe un email válido");
        const QString noPassword = QStringLiteral("Escribe la contraseña");
        QTest::newRow("both empty") << ""
                                    << "" << badEmail << noPassword;
        // Only the faulty field gets a message: the "x" is enough for the password, whose message
        // stays empty.
        QTest::newRow("no at sign") << "ana.correo.es"
                                    << "x" << badEmail << "";
        QTest::newRow("capital before the at sign") << "anA@correo.es"
                                                    << "x" << badEmail << "";
        QTest::newRow("empty password") << kEmail << ""
                                        << "" << noPassword;
        // One space counts as content: the password is not trimmed before it is judged empty, so
        // this row goes on to send a request.
        QTest::newRow("password of one space passes") << kEmail << " "
                                                      << ""
                                                      << "";
    }
    void validationRunsOnlyOnPress() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, emailMessage);
        QFETCH(QString, passwordMessage);
        AccountsFixture app;
        // The handler serves the row that passes validation; in the others no request may reach
        // it.
        app.server.setHandler([](const auto&) { return Reply::json("{\"status\":\"error\"}"); });
        app.open<Login>();
        TraceRecorder trace;
        app.type("email", email);
        app.type("password", password);
        QCOMPARE(app.messageOf("email"), QString());  // nothing while typing
        app.press("Entrar");
        QCOMPARE(app.messageOf("email"), emailMessage);
        QCOMPARE(app.messageOf("password"), passwordMessage);

        // The row's expected messages also decide what must follow the press: with both empty, one
        // notice and one request, otherwise neither of them, nor a trace line.
        const bool valid = emailMessage.isEmpty() && passwordMessage.isEmpty();
        QCOMPARE(app.notices()->requested(), valid ? 1 : 0);
        if (valid) {
            QCOMPARE(app.notices()->current(), QStringLiteral("Enviando datos"));
            QVERIFY(app.server.waitForRequests(1));
        } else {
            QCOMPARE(app.http.transfersUnderWay(), 0);
            QCOMPARE(app.server.connectionsAccepted(), 0);
            QVERIFY(trace.all().isEmpty());
        }
    }

    void sendingNoticeLastsFourSeconds() {
        AccountsFixture app;
        app.server.setHandler([](const auto&) { return Reply::json("{\"status\":\"error\"}"); });
        app.open<Login>();
        app.type("email", "ana@correo.es");
        app.type("password", "pw");
        // This runs in real time, so the test takes at least the four seconds that the notice
        // stays.
        app.verifyNoticeLife("Entrar");
    }

    void messageStaysUntilTheNextPress() {
        AccountsFixture app;
        app.server.setHandler([](const auto&) { return Reply::json("{\"status\":\"error\"}"); });
        app.open<Login>();
        // Pressing with both fields empty raises both messages. The typing that follows makes both
        // texts valid, yet the e-mail message has to stay until the second press validates again.
        app.press("Entrar");
        app.type("email", kEmail);
        app.type("password", "x");
        QCOMPARE(app.messageOf("email"), QStringLiteral("Escribe un email válido"));
        app.press("Entrar");
        QCOMPARE(app.messageOf("email"), QString());
        QCOMPARE(app.messageOf("password"), QString());
    }

    void bodyFollowsTheOrderOfFirstEdits() {
        AccountsFixture app;
        app.server.setHandler([](const auto&) { return Reply::json("{\"status\":\"error\"}"); });
        app.open<Login>();
        app.type("password", "p");
        app.type("email", "x@correo.es");
        app.type("password", "w");  // a later edit keeps the key where it was
        app.field("email")->edit()->setCursorPosition(0);
        app.type("email", "an");
        app.press("Entrar");
        QVERIFY(app.server.waitForRequests(1));
        const auto& request = app.server.requests().at(0);
        QCOMPARE(request.target, QByteArray("/login"));
        // The body is compared as bytes, so the order of the keys counts: the password was edited
        // first and comes first, with "p" and the later "w" joined.
        QCOMPARE(request.body, jq("{'password':'pw','email':'anx@correo.es'}"));
        QCOMPARE(request.header("Authorization"), QByteArray(""));
    }

    void acceptedLoginStoresTheTokenAndShowsTheMessage() {
        AccountsFixture app;
        app.server.enqueue(accepted("\"tok-1\"", "Bienvenida Ana"));
        app.open<Login>();
        // Waiting for the opening write keeps it from landing after the login's token and
        // overwriting it.
        QTRY_COMPARE(app.tokenStore.value, std::optional<QString>("vacio"));
        TraceRecorder trace;
        app.submitLogin(kEmail, "pw");
        // This log line is the last step of an accepted login. Once it is there, the store, the
        // block and the printed lines are final and can be compared without polling.
        QTRY_COMPARE(trace.devLogLines, QStringList{"login 39"});

        QCOMPARE(app.tokenStore.value, std::optional<QString>("tok-1"));
        QCOMPARE(app.resultBlock(), expectedBlock("Bienvenida Ana"));
        const QString record = "{email: ana@correo.es, mensaje: Bienvenida Ana}";
        // The exact list also shows that the token is gone from the printed record, although the
        // reply carried it.
        QCOMPARE(trace.stdoutLines,
                 QStringList({"Status code: 200", "userprovider34", jq("{'email':'ana@correo.es'}"),
                              record, "loginController 21 22", record}));
    }

    void acceptedLoginWithAnEmptyTokenKeepsTheBlockEmpty() {
        AccountsFixture app;
        app.server.enqueue(accepted("\"\"", "Sin sesión"));
        auto* page = app.open<Login>();
        QTRY_COMPARE(app.tokenStore.value, std::optional<QString>("vacio"));
        TraceRecorder trace;
        app.submitLogin(kEmail, "pw");
        QTRY_COMPARE(trace.devLogLines, QStringList{"login 39"});
        // An empty token is still a text, so it is stored as such and replaces "vacio"; the entry
        // is not removed.
        QCOMPARE(app.tokenStore.value, std::optional<QString>(""));
        // The message did reach the page's state. Only the block stays empty, so what it shows
        // depends on the token and not on the message alone.
        QCOMPARE(page->state().mensaje(), QStringLiteral("Sin sesión"));
        QCOMPARE(app.resultBlock(), QString());
    }

    // After one accepted login, a refused one removes the entry and with it the earlier
    // success, showing nothing of the refusal; a token that is not a text leaves both the store
    // and the page alone.
    void laterRepliesThatCarryNoTextToken_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<QString>>("storedAfter");
        QTest::addColumn<QString>("errorLine");
        // The number of printed lines before the error line, which shows how far the reply got: 6
        // is the full run of an accepted login, 3 a refusal, 1 a body that could not be parsed.
        QTest::addColumn<int>("traceLines");
        QTest::addColumn<QString>("blockAfter");
        QTest::newRow("refused") << jq("{'status':'error','mensaje':'Clave incorrecta'}")
                                 << std::optional<QString>()
                                 << "Unhandled error: TypeError: The login record holds no text "
                                    "under \"token\""
                                 << 3 << QString();
        // A null token acts like a missing one: the entry is removed and the block cleared. The
        // numeric token in the next row is of the wrong type and changes nothing.
        QTest::newRow("accepted with a null token")
            << jq("{'status':'success','mensaje':'m2','user':[{'token':null}]}")
            << std::optional<QString>()
            << "Unhandled error: TypeError: The login record "
               "holds no text under \"token\""
            << 6 << QString();
        QTest::newRow("accepted with a numeric token")
            << jq("{'status':'success','mensaje':'m2','user':[{'token':42}]}")
            << std::optional<QString>("tok-1")
            << "Unhandled error: TypeError: \"token\" of the login record is of type "
               "number, not a text"
            << 6 << expectedBlock("Hola");
        // The error line is given only up to its prefix, because the rest is the parser's own
        // account of the place and cause. The comparison below uses startsWith for this reason.
        QTest::newRow("not JSON") << QByteArray("<html></html>") << std::optional<QString>("tok-1")
                                  << "Unhandled error: FormatError: " << 1 << expectedBlock("Hola");
    }
    void laterRepliesThatCarryNoTextToken() {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<QString>, storedAfter);
        QFETCH(QString, errorLine);
        QFETCH(int, traceLines);
        QFETCH(QString, blockAfter);
        AccountsFixture app;
        app.server.enqueue(accepted("\"tok-1\"", "Hola"));
        // The status is 401 for each row, also for bodies that say "success". The differing
        // results therefore come from the body, not from the HTTP status.
        app.server.enqueue(Reply::json(reply, 401));
        app.open<Login>();
        app.submitLogin(kEmail, "pw");
        QTRY_COMPARE(app.tokenStore.value, std::optional<QString>("tok-1"));
        // Both the store and the block must show the first login before recording starts, or its
        // lines would be counted with those of the second.
        QTRY_COMPARE(app.resultBlock(), expectedBlock("Hola"));

        TraceRecorder trace;
        // The fields still hold the first login's texts, so a press alone sends them again.
        app.press("Entrar");
        QTRY_VERIFY(!trace.stdoutLines.isEmpty() &&
                    trace.stdoutLines.last().startsWith("Unhandled error"));
        QVERIFY2(trace.stdoutLines.last().startsWith(errorLine),
                 qPrintable(trace.stdoutLines.last()));
        // One more than the row's number, for the error line itself.
        QCOMPARE(trace.stdoutLines.size(), traceLines + 1);
        QCOMPARE(app.tokenStore.value, storedAfter);
        QCOMPARE(app.resultBlock(), blockAfter);  // the refusal itself is never shown
        QVERIFY(trace.devLogLines.isEmpty());
    }

    void twoQuickPressesGiveTwoRequestsAndTwoUpdates() {
        AccountsFixture app;
        app.open<Login>();
        QTRY_COMPARE(app.tokenStore.value, std::optional<QString>("vacio"));
        TraceRecorder trace;
        app.submitLogin(kEmail, "pw");
        app.press("Entrar");
        // The second press is not blocked by the request still under way, and it raises a notice
        // of its own.
        QCOMPARE(app.notices()->requested(), 2);
        QVERIFY(app.server.waitForRequests(2));

        // The second request is answered first; the reply that arrives last wins.
        app.server.respond(1, accepted("\"second\"", "Segunda"));
        QTRY_COMPARE(app.resultBlock(), expectedBlock("Segunda"));
        QCOMPARE(app.tokenStore.value, std::optional<QString>("second"));
        app.server.respond(0, accepted("\"first\"", "Primera"));
        // The block and the store are compared after both updates are logged. The older request's
        // late reply is not dropped: it replaces "second" with "first" in the store and on the
        // page, so the two stay in step.
        QTRY_COMPARE(trace.devLogLines, QStringList({"login 39", "login 39"}));
        QCOMPARE(app.resultBlock(), expectedBlock("Primera"));
        QCOMPARE(app.tokenStore.value, std::optional<QString>("first"));
    }

    void replyReachesThePageBeneathAnother() {
        AccountsFixture app;
        app.open<Login>();
        app.submitLogin(kEmail, "pw");
        QVERIFY(app.server.waitForRequests(1));
        // Hiding leaves the page alive with its request pending, so the reply must still update it
        // while it is out of sight. The block is read from the label's text, which does not need
        // the page to be visible.
        app.page->hide();  // what the navigation stack does when a page covers it
        app.server.respond(0, accepted("\"t\"", "Oculta"));
        QTRY_COMPARE(app.resultBlock(), expectedBlock("Oculta"));
    }
};

// The page is made of widgets, so this test needs the full application object that the guiless
// variant does not create.
QTEST_MAIN(TestLoginPage)
#include "tst_login_page.moc"
