// "/buscador" over the seeded documents: accents and case are ignored, every word must match,
// and nothing the user types is read as query syntax.
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// The document text folded the way the index folds it, for the accents these tests use.
QString folded(const std::string& text) {
    QString result = QString::fromStdString(text).toLower();
    const QString from = QStringLiteral("áéíóúüñ");
    const QString to = QStringLiteral("aeiouun");
    for (int i = 0; i < from.size(); ++i) result.replace(from[i], to[i]);
    return result;
}

bool holdsWord(const std::string& document, const QString& word) {
    static const QRegularExpression nonWord(QStringLiteral("[^\\w]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return folded(document).split(nonWord).contains(word);
}

}  // namespace

class SearchApiTest : public QObject {
    Q_OBJECT

    ServerProcess server_;
    std::string token_;

    Reply search(const Json& query) {
        return httpPost(server_.apiPort(), "/buscador", query.dump(), {{"Authorization", token_}});
    }

private slots:
    void initTestCase() {
        QVERIFY2(server_.start(), qPrintable(server_.output()));
        token_ = registerAndLogIn(server_.apiPort(), "buscador@example.com");
        QVERIFY(!token_.empty());
    }

    void cleanupTestCase() { QVERIFY(server_.stop()); }

    void accentsAndLetterCaseAreIgnored() {
        const Reply plain = search({{"doc", "nino"}});
        QCOMPARE(plain.status, 200);
        QCOMPARE(plain.contentType, std::string("application/json; charset=utf-8"));
        const Json& hits = plain.json["resultado"];
        QVERIFY(hits.size() > 5);
        for (const auto& hit : hits) {
            QCOMPARE(hit.size(), size_t(1));
            QVERIFY2(holdsWord(hit["doc"], "nino"), hit["doc"].get<std::string>().c_str());
        }
        QCOMPARE_JSON(search({{"doc", "niño"}}).json["resultado"], hits);
        QCOMPARE_JSON(search({{"doc", "NIÑO"}}).json["resultado"], hits);
    }

    void everyWordMustMatch() {
        const Json hits = search({{"doc", "niño  agua"}}).json["resultado"];
        QVERIFY(!hits.empty());
        for (const auto& hit : hits) {
            QVERIFY(holdsWord(hit["doc"], "nino") && holdsWord(hit["doc"], "agua"));
        }
    }

    void atMostOneHundredHits() {
        QCOMPARE(search({{"doc", "de"}}).json["resultado"].size(), size_t(100));
    }

    // Each row is a text full of query syntax; `required` lists the words every hit must then
    // hold, which fails if an operator was obeyed (OR and NOT widen or narrow the hits), and
    // `hits` says whether the seeded documents hold those words at all: rows that must find
    // something prove the text was searched, not turned into an empty answer, and rows that
    // must find nothing prove an operator did not widen the search.
    void querySyntaxIsSearchedAsText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("required");
        QTest::addColumn<bool>("hits");

        QTest::newRow("OR") << "amor OR odio" << QStringList{"amor", "odio", "or"} << false;
        QTest::newRow("NOT") << "amor NOT odio" << QStringList{"amor", "odio", "not"} << false;
        QTest::newRow("AND") << "amor AND odio" << QStringList{"amor", "odio", "and"} << false;
        QTest::newRow("NEAR") << "NEAR(amor odio, 2)" << QStringList{"near", "amor", "odio"}
                              << false;
        QTest::newRow("quotes") << "\"amor\" \"" << QStringList{"amor"} << true;
        QTest::newRow("unbalanced quote") << "amor\"odio" << QStringList{"amor", "odio"} << false;
        QTest::newRow("star prefix") << "amo*" << QStringList{"amo"} << true;
        QTest::newRow("parentheses") << "(amor) (" << QStringList{"amor"} << true;
        QTest::newRow("column filter") << "body:amor" << QStringList{"body", "amor"} << false;
        QTest::newRow("column set") << "{body}: amor" << QStringList{"body", "amor"} << false;
        QTest::newRow("minus") << "-amor" << QStringList{"amor"} << true;
        QTest::newRow("plus and caret") << "+amor ^vida" << QStringList{"amor", "vida"} << true;
        QTest::newRow("only syntax") << "\" * ( ) : - ^ + { } AND OR NOT" << QStringList{} << false;
        QTest::newRow("SQL") << "'); DROP TABLE documents; --" << QStringList{} << false;
        QTest::newRow("NUL and control characters")
            << QString::fromUtf8("amor\0\t\n\x01odio", 12) << QStringList{"amor", "odio"} << true;
        QTest::newRow("backslashes") << "\\amor\\" << QStringList{"amor"} << true;
        QTest::newRow("inverted marks") << "¿amor? ¡vida!" << QStringList{"amor", "vida"} << true;
        QTest::newRow("emoji") << "amor 😀" << QStringList{"amor"} << true;
        QTest::newRow("empty") << "" << QStringList{} << false;
        QTest::newRow("blanks") << "   \t " << QStringList{} << false;
        QTest::newRow("many words")
            << QString("amor ").repeated(200) << QStringList{"amor"} << true;
        QTest::newRow("long word") << QString("a").repeated(900) << QStringList{} << false;
        QTest::newRow("long hyphenated word")
            << QString("a-").repeated(499) + "a" << QStringList{"a"} << false;
        QTest::newRow("32 tokens, then more")
            << QString("de ").repeated(31) + "amor-" + QString("x-").repeated(300)
            << QStringList{"de", "amor"} << true;
    }

    void querySyntaxIsSearchedAsText() {
        QFETCH(QString, text);
        QFETCH(QStringList, required);
        QFETCH(bool, hits);

        const Reply reply = search({{"doc", text.toStdString()}});
        QCOMPARE(reply.status, 200);
        QVERIFY2(reply.isSuccess(), reply.body.c_str());
        QVERIFY(reply.json["resultado"].is_array());
        QCOMPARE(!reply.json["resultado"].empty(), hits);
        for (const auto& hit : reply.json["resultado"]) {
            for (const auto& word : required) QVERIFY(holdsWord(hit["doc"], word));
        }
    }

    // A word that splits into hundreds of tokens ("a-a-a-...", 999 bytes) once took 60-90 ms a
    // search against 1 ms for "amor" and, looped by a few clients, held /health up for a third
    // of a second; cut at 32 tokens it costs what a search of its one word does. Both bounds
    // compare with that search on the same server (the same hits to rank), so that a slow
    // build or a loaded machine moves both sides.
    void longPunctuatedWordsCostLittle() {
        const std::string word = (QString("a-").repeated(499) + "a").toStdString();
        const auto bestOf = [&](const std::function<int()>& call) {
            qint64 best = std::numeric_limits<qint64>::max();
            for (int i = 0; i < 7; ++i) {
                QElapsedTimer timer;
                timer.start();
                const bool answered = call() == 200;
                best = std::min(best, answered ? timer.elapsed() : 1'000'000);
            }
            return best;
        };
        const qint64 shortSearch = bestOf([&] { return search({{"doc", "a"}}).status; });
        const qint64 longSearch = bestOf([&] { return search({{"doc", word}}).status; });
        QVERIFY2(longSearch <= 3 * shortSearch + 10,
                 qPrintable(QString("%1 ms against %2 ms").arg(longSearch).arg(shortSearch)));

        std::atomic<bool> looping = true;
        std::vector<std::thread> clients;
        for (int i = 0; i < 8; ++i) {
            clients.emplace_back([&] {
                while (looping) search({{"doc", word}});
            });
        }
        std::vector<qint64> health;
        for (int i = 0; i < 60; ++i) {
            QElapsedTimer timer;
            timer.start();
            const int status = httpGet(server_.apiPort(), "/health").status;
            health.push_back(status == 200 ? timer.elapsed() : 1'000'000);
            QTest::qWait(10);
        }
        looping = false;
        for (auto& client : clients) client.join();
        std::sort(health.begin(), health.end());
        const qint64 p90 = health[health.size() * 9 / 10];
        // /health waits on no search; what it may wait for is a core, which 8 looping clients
        // keep busy. Held behind the searches, its p90 was several whole searches.
        QVERIFY2(p90 < std::max<qint64>(150, 8 * shortSearch),
                 qPrintable(QString("/health p90 %1 ms").arg(p90)));
    }

    void malformedRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no doc") << QByteArray(R"({"texto":"amor"})");
        QTest::newRow("doc as number") << QByteArray(R"({"doc":7})");
        QTest::newRow("not JSON") << QByteArray("doc=amor");
        QTest::newRow("invalid UTF-8") << QByteArray("{\"doc\":\"ni\xf1o\"}");
        QTest::newRow("too long") << QByteArray::fromStdString(
            Json{{"doc", std::string(5000, 'a')}}.dump());
    }

    void malformedRequestsAreRefused() {
        QFETCH(QByteArray, body);
        const Reply reply = httpPost(server_.apiPort(), "/buscador", body.toStdString(),
                                     {{"Authorization", token_}});
        QCOMPARE(reply.status, 400);
        QVERIFY(reply.isError());
    }
};

QTEST_GUILESS_MAIN(SearchApiTest)
#include "test_search_api.moc"
