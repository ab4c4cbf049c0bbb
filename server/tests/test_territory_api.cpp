// "/getstates", "/provincias" (list and rename) and "/municipios" on the seeded catalogue.
#include <QTest>

#include "support/http_client.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

// One server and one catalogue serve all the tests, which Qt Test runs in the order declared.
// Renames therefore last: 07, 16 and 52 change along the way, while 28 must stay "Madrid" for the
// refusal tests.
class TerritoryApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::string token_;

    // Asked of the server at each call, so it stays right after the restart in the last test.
    int port() const { return server_.apiPort(); }
    Headers auth() const { return {{"Authorization", token_}}; }

    // A rename is a GET on the same path as the list; the "provincia" header, holding JSON, is
    // what sets it apart. The text is passed on untouched so that tests can send malformed values.
    Reply rename(const std::string& provinciaHeader) {
        Headers headers = auth();
        headers.emplace("content-Type", "application/json");
        headers.emplace("provincia", provinciaHeader);
        return httpGet(port(), "/provincias", headers);
    }

    // Reads the name back through the list, in a request of its own. An absent code gives
    // "<missing>", which equals no expected name and so shows up in the failure message.
    QString provinceName(const std::string& code) {
        const Reply reply = httpGet(port(), "/provincias", auth());
        for (const auto& province : reply.json["provincias"]) {
            if (province["co_provincia"] == code) {
                return QString::fromStdString(province["nombre"].get<std::string>());
            }
        }
        return "<missing>";
    }

private slots:
    void initTestCase() {
        // On failure the server's own output becomes the test message.
        QVERIFY2(server_.start(), qPrintable(server_.output()));
        token_ = registerAndLogIn(port(), "territorio@example.com");
        QVERIFY(!token_.empty());
    }

    void cleanupTestCase() { QVERIFY(server_.stop()); }

    void catalogueHoldsEveryProvinceWithItsTowns() {
        // Sent without a token: the full catalogue is open, unlike the "/provincias" calls, which
        // carry one.
        const Reply reply = httpGet(port(), "/getstates", {{"Content-Type", "application/json"}});
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, std::string("application/json; charset=utf-8"));
        const Json& states = reply.json["states"];
        QCOMPARE(states.size(), size_t(52));
        size_t towns = 0;
        for (const auto& state : states) {
            QVERIFY(state["nombre"].is_string());
            QVERIFY(!state["towns"].empty());
            for (const auto& town : state["towns"]) QVERIFY(town["nombre"].is_string());
            // Summed over all provinces, so that towns lost from any one of them show in the
            // total.
            towns += state["towns"].size();
        }
        QCOMPARE(towns, size_t(8131));
        QCOMPARE_JSON(states[0]["nombre"], Json("Araba/Álava"));
        // Compares the whole object: a town here has its name and no code.
        QCOMPARE_JSON(states[0]["towns"][0], Json({{"nombre", "Alegría-Dulantzi"}}));
    }

    void provincesCarryTheirCodesAsText() {
        // Copied, not bound by reference, because the reply is a temporary that is gone after this
        // statement.
        const Json provinces = httpGet(port(), "/provincias", auth()).json["provincias"];
        QCOMPARE(provinces.size(), size_t(52));
        // As a number the code would lose its leading zero, "01" becoming 1.
        QCOMPARE_JSON(provinces[0], Json({{"co_provincia", "01"}, {"nombre", "Araba/Álava"}}));
        QCOMPARE_JSON(provinces[51]["co_provincia"], Json("52"));
    }

    void municipalitiesOfOneProvince() {
        const Reply reply = httpPost(port(), "/municipios", R"({"co_provincia":"01"})");
        QCOMPARE(reply.status, 200);
        const Json& towns = reply.json["municipios"];
        QCOMPARE(towns.size(), size_t(51));
        QCOMPARE_JSON(towns[0], Json({{"co_municipio", "001"}, {"nombre", "Alegría-Dulantzi"}}));
    }

    // A readable body naming no existing province gives 404; one without a code in text form gives
    // 400.
    void municipalitiesRefusals_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("unknown province") << QByteArray(R"({"co_provincia":"99"})") << 404;
        QTest::newRow("code as number") << QByteArray(R"({"co_provincia":1})") << 400;
        QTest::newRow("no code") << QByteArray(R"({"provincia":"01"})") << 400;
        QTest::newRow("not JSON") << QByteArray("co_provincia=01") << 400;
        QTest::newRow("empty body") << QByteArray() << 400;
    }

    void municipalitiesRefusals() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        const Reply reply = httpPost(port(), "/municipios", body.toStdString());
        QCOMPARE(reply.status, status);
        QVERIFY(reply.isError());
    }

    // Changes the name once and checks it in three places: the reply, the province list and the
    // full catalogue. Index 6 is province 07, since codes start at 01 and come in order.
    void renameIsStoredAndShownEverywhere() {
        // Warm the catalogue first: the rename must not be hidden behind an old copy of it.
        QCOMPARE_JSON(httpGet(port(), "/getstates").json["states"][6]["nombre"],
                      Json("Balears, Illes"));

        const Reply reply = rename(R"({"co_provincia":"07","nombre":"Illes Balears"})");
        QCOMPARE(reply.status, 200);
        // The reply wraps the one changed province in an array.
        QCOMPARE_JSON(reply.json["provincia"],
                      Json::array({{{"co_provincia", "07"}, {"nombre", "Illes Balears"}}}));
        QCOMPARE(provinceName("07"), QString("Illes Balears"));
        QCOMPARE_JSON(httpGet(port(), "/getstates").json["states"][6]["nombre"],
                      Json("Illes Balears"));
    }

    // The header value is read exactly as sent: no percent-decoding.
    void renameKeepsPercentSigns() {
        // Decoding would turn %41 into A, %2e into a full stop and %00 into a NUL byte.
        const Reply reply = rename(R"({"co_provincia":"16","nombre":"100%41 %2e%00"})");
        QCOMPARE(reply.status, 200);
        QCOMPARE(provinceName("16"), QString("100%41 %2e%00"));
    }

    void renameRefusals_data() {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<int>("status");
        QTest::newRow("empty name") << QByteArray(R"({"co_provincia":"28","nombre":""})") << 400;
        QTest::newRow("blank name") << QByteArray(R"({"co_provincia":"28","nombre":"   "})") << 400;
        // In a raw literal the \n stays a backslash and an n, so the header is a single line and
        // the break appears only once the JSON is parsed.
        QTest::newRow("line break in name")
            << QByteArray(R"({"co_provincia":"28","nombre":"Ma\ndrid"})") << 400;
        QTest::newRow("unknown code") << QByteArray(R"({"co_provincia":"99","nombre":"X"})") << 404;
        // An empty code is still text, so it counts as an unknown province and not as a malformed
        // request.
        QTest::newRow("empty code") << QByteArray(R"({"co_provincia":"","nombre":"X"})") << 404;
        QTest::newRow("no name") << QByteArray(R"({"co_provincia":"28"})") << 400;
        QTest::newRow("not JSON") << QByteArray("28=Madrid") << 400;
    }

    void renameRefusals() {
        QFETCH(QByteArray, header);
        QFETCH(int, status);
        const Reply reply = rename(header.toStdString());
        QCOMPARE(reply.status, status);
        QVERIFY(reply.isError());
        // Checked after every row, including those aimed at other codes: a refused rename must
        // leave 28 as it was.
        QCOMPARE(provinceName("28"), QString("Madrid"));
    }

    // Runs last: restarts the server on the same data folder.
    void dataSurvivesARestartWithoutReseeding() {
        // The json delimiter is needed because the name ends in a parenthesis followed by a quote,
        // which would close a plain raw literal.
        QVERIFY(
            rename(R"json({"co_provincia":"52","nombre":"Melilla (renombrada)"})json").isSuccess());
        QVERIFY(server_.stop());
        QVERIFY2(server_.start(), qPrintable(server_.output()));

        token_ = registerAndLogIn(port(), "territorio@example.com");  // the account is kept
        QVERIFY(!token_.empty());
        // Seeding again would have brought the old name back; the count of 52 that follows shows
        // that no province was added twice.
        QCOMPARE(provinceName("52"), QString("Melilla (renombrada)"));
        QCOMPARE(httpGet(port(), "/getstates").json["states"].size(), size_t(52));
    }
};

QTEST_GUILESS_MAIN(TerritoryApiTest)
#include "test_territory_api.moc"
