// Both engines find the same documents among the real seeded texts (fortunes-es) for the same
// query: accents and case ignored, every word required, punctuation and query syntax read as
// text. The order may differ (each ranks in its own way); the set of hits may not.
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "seed/fortune_files.h"
#include "storage/postgres/pg_store.h"
#include "storage/sqlite/sqlite_store.h"
#include "support/pg_test_cluster.h"

using namespace delivery;

namespace {

// More than any query here can find: the whole set of hits is compared.
constexpr int kEverything = 1'000'000;

std::set<std::string> hitSet(Stores& store, const std::string& text) {
    const auto hits = store.documents().searchDocuments(text, kEverything);
    return {hits.begin(), hits.end()};
}

// The first few documents that one engine finds and the other does not, for the failure message.
QString difference(const std::set<std::string>& from, const std::set<std::string>& to) {
    QStringList lines;
    for (const auto& document : from) {
        if (to.contains(document)) continue;
        lines << QString::fromStdString(document).left(120).replace('\n', ' ');
        if (lines.size() == 3) break;
    }
    return lines.join(" | ");
}

}  // namespace

class SearchParityTest : public QObject {
    Q_OBJECT

    QTemporaryDir sqliteDir_;
    std::unique_ptr<PgTestDatabase> pgDatabase_;
    std::unique_ptr<Stores> sqlite_;
    std::unique_ptr<Stores> postgresql_;

private slots:
    void initTestCase() {
        const auto documents = readFortuneFolder(DELIVERY_SERVER_DOCUMENTS_DIR);
        QVERIFY2(documents.size() > 1000, "fortunes-es is not installed");
        sqlite_ = std::make_unique<sqlite::SqliteStore>(
            sqliteDir_.filePath("parity.sqlite3").toStdString(), 2);
        pgDatabase_ = std::make_unique<PgTestDatabase>();
        postgresql_ =
            std::make_unique<postgres::PgStore>(pgDatabase_->conninfo(), postgres::PoolSettings{});
        QVERIFY(sqlite_->documents().insertDocuments(documents));
        QVERIFY(postgresql_->documents().insertDocuments(documents));
    }

    void cleanupTestCase() {
        postgresql_.reset();
        pgDatabase_.reset();
    }

    void accentAndCaseVariantsFindTheSameDocuments() {
        const auto nino = hitSet(*sqlite_, "nino");
        QVERIFY(nino.size() > 5);
        for (const char* variant : {"nino", "niño", "NIÑO", "Niño"}) {
            QVERIFY2(hitSet(*sqlite_, variant) == nino, variant);
            QVERIFY2(hitSet(*postgresql_, variant) == nino, variant);
        }
    }

    void sameHitsOnBothEngines_data() {
        QTest::addColumn<QString>("text");
        for (const char* text :
             {// accents and case
              "corazon", "CORAZÓN", "pingüino", "pinguino", "año", "ano", "mañana", "papá", "él",
              "Dios", "AMOR",
              // several words, all required; a word is a phrase of its tokens
              "amor vida", "el amor", "la vida es", "dijo el", "no-se", "hombre-mujer",
              // punctuation around words
              "¿qué?", "¡Ay!", "dijo:", "(amor)", "«vida»", "amor,", "vida...", "l'amour",
              // numbers
              "1", "2000", "siglo XX",
              // some engine's query syntax, read as text
              "amor OR odio", "amor NOT odio", "amor AND odio", "NEAR(amor odio, 2)", "\"amor\"",
              "amor*", "-amor", "+amor ^vida", "body:amor", "amor & !odio", "amor | odio",
              "amor <-> vida", "amor:*", "'); DROP TABLE documents; --",
              // nothing searchable, or nothing found
              "¿", "… —", "😀 amor", "zzyzx", ""}) {
            QTest::newRow(text) << QString::fromUtf8(text);
        }
    }

    void sameHitsOnBothEngines() {
        QFETCH(QString, text);
        const std::string query = text.toStdString();
        const auto onSqlite = hitSet(*sqlite_, query);
        const auto onPostgresql = hitSet(*postgresql_, query);
        QVERIFY2(onSqlite == onPostgresql,
                 qPrintable(QString("%1 on SQLite, %2 on PostgreSQL; only on SQLite: %3; only on "
                                    "PostgreSQL: %4")
                                .arg(onSqlite.size())
                                .arg(onPostgresql.size())
                                .arg(difference(onSqlite, onPostgresql),
                                     difference(onPostgresql, onSqlite))));
    }

    void bothStopAtTheLimit() {
        QCOMPARE(sqlite_->documents().searchDocuments("de", 100).size(), size_t(100));
        QCOMPARE(postgresql_->documents().searchDocuments("de", 100).size(), size_t(100));
    }
};

QTEST_GUILESS_MAIN(SearchParityTest)
#include "test_search_parity.moc"
