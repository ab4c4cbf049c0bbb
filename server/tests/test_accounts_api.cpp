// "/registro" and "/login" over HTTP against the real server.
#include <QTest>
#include <functional>

#include "support/http_client.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Builds a registration that the server accepts as it stands. Tests that expect a refusal change
// one field of it, so that field alone explains the refusal. The default password "clave" is also
// what the later login checks send and what the leak check searches for.
Json form(const std::string& email, const std::string& password = "clave") {
    return {{"email", email},
            {"password", password},
            {"nombre", "Lucía"},
            {"apellido", "Núñez"},
            {"tel", "600 111 222"}};
}

}  // namespace

// Tests share server_ and the accounts left in it, so each keeps to e-mail addresses no other test
// relies on. Only the control character test talks to strict_, because one registration per hour
// would starve the others.
class AccountsApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    int port() const { return server_.apiPort(); }
    // One registration per address and hour, so that a registration spent shows.
    ServerProcess strict_{{"--registrations-per-hour", "1"}};

private slots:
    void initTestCase() {
        QVERIFY2(server_.start(), qPrintable(server_.output()));
        QVERIFY2(strict_.start(), qPrintable(strict_.output()));
    }
    void cleanupTestCase() {
        QVERIFY2(server_.stop(), qPrintable(server_.output()));
        QVERIFY2(strict_.stop(), qPrintable(strict_.output()));
    }

    void registrationReturnsTheUserRecordOnly() {
        const Reply reply = httpPost(port(), "/registro", form("lucia@example.com").dump());
        QCOMPARE(reply.status, 201);
        QCOMPARE(reply.contentType, std::string("application/json; charset=utf-8"));
        QVERIFY(reply.isSuccess());
        QVERIFY(reply.json["mensaje"].is_string());
        // The record is compared as a whole, inside its one-element array, so an extra field such
        // as a token or a hash fails the test as surely as a missing one.
        const Json expected = {{"email", "lucia@example.com"},
                               {"nombre", "Lucía"},
                               {"apellido", "Núñez"},
                               {"tel", "600 111 222"}};
        QCOMPARE_JSON(reply.json["user"], Json::array({expected}));
        // The raw body is searched, not the parsed fields, so a leak anywhere in the reply shows.
        // "clave" is the password form() sent, and "argon2" begins the usual text form of an
        // Argon2 hash.
        QVERIFY(reply.body.find("clave") == std::string::npos);
        QVERIFY(reply.body.find("argon2") == std::string::npos);
    }

    void duplicateEmailIsRefused_data() {
        QTest::addColumn<QString>("email");
        QTest::newRow("same text") << "dup@example.com";
        // Expecting 409 here means two things: addresses are matched without regard to letter
        // case, and a capital at the start is not itself a reason for a 400.
        QTest::newRow("other letter case") << "Dup@example.com";
    }

    void duplicateEmailIsRefused() {
        QFETCH(QString, email);
        // This reply is not checked on purpose. The first row creates the account, the second
        // finds it already there, and either way the address is taken before the request under
        // test. Each row can therefore run alone.
        httpPost(port(), "/registro", form("dup@example.com").dump());
        const Reply reply = httpPost(port(), "/registro", form(email.toStdString()).dump());
        QCOMPARE(reply.status, 409);
        QVERIFY(reply.isError());
    }

    void invalidRegistrationsAreRefused_data() {
        // The body is kept as raw bytes because some rows are not a JSON object. The e-mail
        // travels in its own column, since it cannot always be read back from the body.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("email");
        // Each row uses an address of its own, so the login check below is not throttled.
        int row = 0;
        const auto add = [&row](const QString& name, const std::function<void(Json&)>& change) {
            const std::string email = "row" + std::to_string(++row) + "@example.com";
            Json f = form(email);
            change(f);
            QTest::newRow(qPrintable(name))
                << QByteArray::fromStdString(f.dump()) << QString::fromStdString(email);
        };
        // These two rows share one address, which costs it two failed logins. That stays below the
        // five after which an account has to wait, so both checks still get 401.
        QTest::newRow("not JSON") << QByteArray("email=x@example.com") << "x@example.com";
        QTest::newRow("JSON array") << QByteArray("[]") << "x@example.com";
        for (const char* key : {"email", "password", "nombre", "apellido", "tel"}) {
            add(QString("missing %1").arg(key), [key](Json& f) { f.erase(key); });
            add(QString("empty %1").arg(key), [key](Json& f) { f[key] = ""; });
        }
        add("number as tel", [](Json& f) { f["tel"] = 600111222; });
        add("e-mail failing the rule", [](Json& f) { f["email"] = "x@localhost"; });
        add("capital before @", [](Json& f) { f["email"] = "luiS@example.com"; });
    }

    void invalidRegistrationsAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(QString, email);
        const Reply reply = httpPost(port(), "/registro", body.toStdString());
        QCOMPARE(reply.status, 400);
        QVERIFY2(reply.isError(), reply.body.c_str());

        // Uses the default password of form(), so an account stored with it in spite of the 400
        // would let this login through.
        const Json login = {{"email", email.toStdString()}, {"password", "clave"}};
        QCOMPARE(httpPost(port(), "/login", login.dump()).status, 401);  // nothing was stored
    }

    // A control character in any text field but the password is refused before anything is
    // spent: no hash, no registration allowance, no account (a NUL once made "x@example.com\0"
    // an account apart from "x@example.com"). Each row comes from an address of its own.
    void controlCharactersAreRefusedFirst_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<QString>("from");
        int row = 0;
        for (const char* field : {"email", "nombre", "apellido", "tel"}) {
            // The NUL needs the constructor with a length: QByteArray("\0") would stop at the
            // terminator and be empty. The others include both ends of the range below the space,
            // and DEL.
            for (const QByteArray& c : {QByteArray(1, '\0'), QByteArray("\x01"), QByteArray("\n"),
                                        QByteArray("\x1f"), QByteArray("\x7f")}) {
                QTest::addRow("%s U+%04X", field, unsigned(c[0]))
                    << field << c << QString("127.0.3.%1").arg(++row);
            }
        }
    }

    void controlCharactersAreRefusedFirst() {
        QFETCH(QString, field);
        QFETCH(QByteArray, character);
        QFETCH(QString, from);
        const int port = strict_.apiPort();
        const std::string email = "ctl-" + from.toStdString() + "@example.com";
        const std::string address = from.toStdString();
        // Every request of a row leaves from that row's address, so the refused and the clean
        // registration draw on the same allowance of one.
        const auto post = [&](const char* path, const Json& body) {
            return httpRequest(port, "POST", path, {{"Content-Type", "application/json"}},
                               body.dump(), address);
        };

        // The password carries control characters too, in the refused form and in the clean one,
        // so the 201 further down shows that they were not the cause of the 400.
        Json bad = form(email, "clave\x01con\ncontrol");
        // A reference into the form, so the insertion below changes what is sent.
        std::string& text = bad[field.toStdString()].get_ref<std::string&>();
        // In the e-mail the character goes at the very end, the place where a cut at NUL would
        // yield the clean address. Elsewhere it goes after the first byte, which is ASCII in each
        // of these values ("L", "N", "6"), so no UTF-8 sequence is split and dump() does not
        // throw.
        text.insert(field == "email" ? text.size() : 1, character.toStdString());
        const Reply refused = post("/registro", bad);
        QCOMPARE(refused.status, 400);
        QVERIFY2(refused.isError(), refused.body.c_str());
        // Login takes only the e-mail and the password, so the other fields have nothing to check
        // here. The 400 shows the address is refused as malformed, not looked up and answered 401.
        if (field == "email") {
            const Reply login = post("/login", {{"email", bad["email"]}, {"password", "clave"}});
            QCOMPARE(login.status, 400);
        }

        // The allowance of one is still there, and the address was free.
        const Reply clean = post("/registro", form(email, "clave\x01con\ncontrol"));
        QCOMPARE(clean.status, 201);
        // Passwords keep every character (once is enough).
        if (from == "127.0.3.1") {
            const Json login = {{"email", email}, {"password", "clave\x01con\ncontrol"}};
            QCOMPARE(post("/login", login).status, 200);
        }
    }

    void loginWithTheRightPasswordReturnsAFreshToken() {
        httpPost(port(), "/registro", form("token@example.com", "buena clave").dump());
        const Json credentials = {{"email", "token@example.com"}, {"password", "buena clave"}};

        const Reply first = httpPost(port(), "/login", credentials.dump());
        const Reply second = httpPost(port(), "/login", credentials.dump());
        QCOMPARE(first.status, 200);
        QVERIFY(first.isSuccess());
        QVERIFY(first.json["mensaje"].is_string());
        const Json& user = first.json["user"][0];
        QCOMPARE_JSON(user["email"], Json("token@example.com"));
        QCOMPARE_JSON(user["nombre"], Json("Lucía"));
        QVERIFY(!user.contains("password"));

        const std::string token = user["token"].get<std::string>();
        QCOMPARE(token.size(), size_t(64));  // 32 random bytes in hex
        QVERIFY(token.find_first_not_of("0123456789abcdef") == std::string::npos);
        // A second login must issue a new token and not hand out the first one again.
        QVERIFY(token != second.json["user"][0]["token"].get<std::string>());
    }

    void unknownEmailAndWrongPasswordLookTheSame() {
        httpPost(port(), "/registro", form("same@example.com", "la buena").dump());
        const Reply wrongPassword = httpPost(
            port(), "/login", Json{{"email", "same@example.com"}, {"password", "la mala"}}.dump());
        const Reply unknownEmail = httpPost(
            port(), "/login", Json{{"email", "nadie@example.com"}, {"password", "la mala"}}.dump());
        QCOMPARE(wrongPassword.status, 401);
        QVERIFY(wrongPassword.isError());
        QCOMPARE(unknownEmail.status, wrongPassword.status);
        // The bodies are compared byte for byte: any difference in wording would tell a stranger
        // which addresses have an account.
        QCOMPARE(unknownEmail.body, wrongPassword.body);
    }

    void repeatedFailuresSlowDownThatAccountOnly() {
        httpPost(port(), "/registro", form("victima@example.com", "correcta").dump());
        httpPost(port(), "/registro", form("vecina@example.com", "correcta").dump());
        const auto attempt = [&](const char* email, const char* password) {
            return httpPost(port(), "/login",
                            Json{{"email", email}, {"password", password}}.dump());
        };
        // Each of the five is still answered 401. The wait begins with the sixth attempt, whatever
        // its password.
        for (int i = 0; i < 5; ++i) QCOMPARE(attempt("victima@example.com", "adivina").status, 401);

        // Even the right password waits now, so a guesser learns nothing from the answer.
        const Reply blocked = attempt("victima@example.com", "correcta");
        QCOMPARE(blocked.status, 429);
        QVERIFY(blocked.isError());
        // Both accounts are tried from the same client, so this success shows that failures are
        // counted by account and not by client address.
        QVERIFY(attempt("vecina@example.com", "correcta").isSuccess());

        QTest::qWait(1100);  // the first delay is one second
        // Also shows that the attempt answered 429 did not lengthen the wait: 1100 ms covers the
        // first delay of one second and little more.
        QVERIFY(attempt("victima@example.com", "correcta").isSuccess());
    }
};

// Provides a QCoreApplication without a GUI. The .moc include that follows is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(AccountsApiTest)
#include "test_accounts_api.moc"
