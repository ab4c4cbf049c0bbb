// Which endpoints need a session token, and which tokens they accept.
#include <QTest>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// Crosses three protected endpoints with seven kinds of token, 21 rows in all, and expects 200 for
// a valid token and 401 for the rest. The two enums are the axes of that table: the test turns a
// Token into a header and a port, and call() turns an Endpoint into a request. Two servers run for
// the whole class, the second only to issue expired tokens, and both are started and logged into
// once, before the first row.
enum class Endpoint { ListProvinces, RenameProvince, Search };
enum class Token { Valid, Missing, Empty, Placeholder, Unknown, Expired, Suffixed };

// Listing and renaming share one path and method; only the "provincia" header, added to a copy of
// the caller's headers, makes the request a rename.
Reply call(Endpoint endpoint, int port, const Headers& headers) {
    switch (endpoint) {
        case Endpoint::ListProvinces:
            return httpGet(port, "/provincias", headers);
        case Endpoint::RenameProvince: {
            Headers withChange = headers;
            withChange.emplace("provincia", R"({"co_provincia":"28","nombre":"Madrid"})");
            return httpGet(port, "/provincias", withChange);
        }
        case Endpoint::Search:
            return httpPost(port, "/buscador", R"({"doc":"amor"})", headers);
    }
    return {};
}

}  // namespace

// QFETCH and addColumn carry these enums through QVariant, which needs them declared as metatypes,
// and the macro has to stand at global scope, outside the namespace above.
Q_DECLARE_METATYPE(Endpoint)
Q_DECLARE_METATYPE(Token)

class SessionApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    // Issues tokens that are already expired when they reach the client.
    ServerProcess expiringServer_{{"--token-ttl", "0"}};
    std::string validToken_;
    std::string expiredToken_;

private slots:
    void initTestCase() {
        QVERIFY2(server_.start(), qPrintable(server_.output()));
        QVERIFY2(expiringServer_.start(), qPrintable(expiringServer_.output()));
        validToken_ = registerAndLogIn(server_.apiPort(), "sesion@example.com");
        expiredToken_ = registerAndLogIn(expiringServer_.apiPort(), "sesion@example.com");
        // An empty token here would turn the valid and expired rows into copies of the empty one,
        // so the run stops before them.
        QVERIFY(!validToken_.empty());
        QVERIFY(!expiredToken_.empty());
    }

    void cleanupTestCase() {
        QVERIFY(server_.stop());
        QVERIFY(expiringServer_.stop());
    }

    void protectedEndpointsCheckTheToken_data() {
        QTest::addColumn<Endpoint>("endpoint");
        QTest::addColumn<Token>("token");
        QTest::addColumn<bool>("accepted");

        const std::pair<const char*, Endpoint> endpoints[] = {
            {"list provinces", Endpoint::ListProvinces},
            {"rename province", Endpoint::RenameProvince},
            {"search", Endpoint::Search}};
        // The expected outcome belongs to the token alone: every endpoint must treat the same
        // token alike.
        const std::tuple<const char*, Token, bool> tokens[] = {
            {"valid", Token::Valid, true},
            {"missing", Token::Missing, false},
            {"empty", Token::Empty, false},
            {"vacio", Token::Placeholder, false},
            {"unknown", Token::Unknown, false},
            {"expired", Token::Expired, false},
            {"valid followed by %00", Token::Suffixed, false}};
        for (const auto& [endpointName, endpoint] : endpoints) {
            for (const auto& [tokenName, token, accepted] : tokens) {
                QTest::newRow(qPrintable(QString("%1, %2 token").arg(endpointName, tokenName)))
                    << endpoint << token << accepted;
            }
        }
    }

    void protectedEndpointsCheckTheToken() {
        QFETCH(Endpoint, endpoint);
        QFETCH(Token, token);
        QFETCH(bool, accepted);

        int port = server_.apiPort();
        Headers headers;
        switch (token) {
            case Token::Valid:
                headers.emplace("Authorization", validToken_);
                break;
            // No header at all, unlike the next case, which sends the header with an empty value.
            case Token::Missing:
                break;
            case Token::Empty:
                headers.emplace("Authorization", "");
                break;
            case Token::Placeholder:
                headers.emplace("Authorization", "vacio");
                break;
            case Token::Unknown:
                headers.emplace("Authorization", std::string(64, 'a'));
                break;
            case Token::Suffixed:
                // Three literal characters, not a NUL byte: the row fails if the server decodes
                // them and cuts the token there, or compares only a prefix.
                headers.emplace("Authorization", validToken_ + "%00");
                break;
            case Token::Expired:
                headers.emplace("Authorization", expiredToken_);
                // The token must go back to the server that issued it. The other one never issued
                // it, so a 401 from there would say nothing about expiry.
                port = expiringServer_.apiPort();
                break;
        }
        const Reply reply = call(endpoint, port, headers);
        if (accepted) {
            QCOMPARE(reply.status, 200);
            QVERIFY(reply.isSuccess());
        } else {
            QCOMPARE(reply.status, 401);
            QVERIFY(reply.isError());
        }
    }

    // None of these requests is given an Authorization header, the upload included.
    void publicEndpointsNeedNoToken() {
        const int port = server_.apiPort();
        QVERIFY(httpGet(port, "/getstates", {{"Content-Type", "application/json"}}).isSuccess());
        QVERIFY(httpPost(port, "/municipios", R"({"co_provincia":"28"})").isSuccess());
        QVERIFY(httpGet(port, "/getimages").isSuccess());
        QCOMPARE(uploadImage(port, "publica.png", samples::png()).status, 200);
    }
};

QTEST_GUILESS_MAIN(SessionApiTest)
#include "test_session_api.moc"
