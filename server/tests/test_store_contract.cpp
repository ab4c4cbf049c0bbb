// What the stores of every engine must do, checked on the engine named by DELIVERY_STORE
// ("sqlite" or "postgresql"; CTest runs both), each test on a fresh, empty database.
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <memory>
#include <set>

#include "storage/postgres/pg_store.h"
#include "storage/sqlite/sqlite_store.h"
#include "support/pg_test_cluster.h"

using namespace delivery;

namespace {

// Only the address and first name vary between tests; the surname and telephone are fixed, so a
// test that cares about those builds its own UserProfile.
UserProfile profile(std::string email, std::string nombre = "Ana") {
    return {std::move(email), std::move(nombre), "Pérez", "+34 600 000 000"};
}

// Joins code and name in the order received, so that one comparison checks the order, the codes
// and the names together.
std::vector<std::string> names(const std::vector<Province>& provinces) {
    std::vector<std::string> result;
    for (const auto& province : provinces) result.push_back(province.code + " " + province.name);
    return result;
}

// Does for one province's towns what names() does for provinces; the province's own code is left
// out.
std::vector<std::string> towns(const ProvinceTowns& province) {
    std::vector<std::string> result;
    for (const auto& town : province.towns) result.push_back(town.code + " " + town.name);
    return result;
}

// Tests name these texts by index, so a new one belongs at the end. Adding a word can change
// expected hits: "pan" is in 0, 3 and 5, "niño" or "nino" in 0, 1, 2 and 4, "amor" in 6 and 7.
// Keep the texts distinct, since results are compared as sets.
const std::vector<std::string> kDocuments = {
    "El niño come pan",                  // 0
    "La NIÑA y el niño juegan",          // 1
    "Un nino escrito sin tilde",         // 2
    "Agua y pan para todos",             // 3
    "El niño-feliz corre",               // 4
    "pan, pan, pan y más pan",           // 5
    "El amor y el odio (dijo él)",       // 6
    "\"amor\" OR odio NOT NEAR body:x",  // 7
};

}  // namespace

// Each test function, and each data row of one, runs between its own init() and cleanup(), so
// nothing stored by one is seen by the next. Only one of the two database holders is filled,
// depending on the engine.
class StoreContractTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> sqliteDir_;
    std::unique_ptr<PgTestDatabase> pgDatabase_;
    std::unique_ptr<Stores> store_;

    // Returns a set, which drops the ranking, so tests of order must call searchDocuments()
    // directly. The default limit of 100 exceeds the eight sample texts and cuts nothing off.
    std::set<std::string> search(std::string_view text, int limit = 100) {
        const auto hits = store_->documents().searchDocuments(text, limit);
        return {hits.begin(), hits.end()};
    }

    // Turns indexes into the texts a search should return; an empty list gives the empty set,
    // meaning no hits.
    static std::set<std::string> documents(std::initializer_list<int> indexes) {
        std::set<std::string> result;
        for (const int index : indexes) result.insert(kDocuments[static_cast<size_t>(index)]);
        return result;
    }

private slots:
    // An unset or empty DELIVERY_STORE selects SQLite, so the program can be run by hand without
    // any setup. A failure here makes Qt Test skip the test function, which therefore never meets
    // a null store_.
    void init() {
        const QByteArray engine = qgetenv("DELIVERY_STORE");
        if (engine == "postgresql") {
            // The database has to exist before the store, which takes its connection string from
            // it.
            pgDatabase_ = std::make_unique<PgTestDatabase>();
            store_ = std::make_unique<postgres::PgStore>(
                pgDatabase_->conninfo(), postgres::PoolSettings{.maxConnections = 4});
        } else {
            // A misspelt engine name must fail, with the name as the message, instead of quietly
            // testing SQLite.
            QVERIFY2(engine == "sqlite" || engine.isEmpty(), engine.constData());
            sqliteDir_ = std::make_unique<QTemporaryDir>();
            store_ = std::make_unique<sqlite::SqliteStore>(
                sqliteDir_->filePath("store.sqlite3").toStdString(), 4);
        }
    }

    // The store goes first because it was opened on the database or folder released after it.
    // Resetting the holder of the engine not in use does nothing.
    void cleanup() {
        store_.reset();
        pgDatabase_.reset();
        sqliteDir_.reset();
    }

    // The second address differs from the first only in ASCII case, so it is refused, and the
    // lookups that follow show that the refused attempt changed neither the name nor the password
    // hash.
    void emailsAreUniqueWithoutRegardToAsciiCase() {
        QCOMPARE(store_->accounts().createAccount(profile("Ana@Example.com"), "hash-1"),
                 CreateAccountResult::Created);
        QCOMPARE(store_->accounts().createAccount(profile("ana@example.COM", "Otra"), "hash-2"),
                 CreateAccountResult::EmailTaken);

        const auto found = store_->accounts().findAccount("ANA@EXAMPLE.COM");
        QVERIFY(found);
        // Folding applies to comparison only: the address comes back in the spelling it was
        // registered with.
        QCOMPARE(found->profile.email, std::string("Ana@Example.com"));
        QCOMPARE(found->profile.nombre, std::string("Ana"));
        QCOMPARE(found->passwordHash, std::string("hash-1"));

        // Only ASCII letters fold: these are two different addresses.
        QCOMPARE(store_->accounts().createAccount(profile("ñu@example.com"), "h"),
                 CreateAccountResult::Created);
        // A store that folded case by full Unicode rules would turn Ñ into ñ and answer EmailTaken
        // here.
        QCOMPARE(store_->accounts().createAccount(profile("Ñu@example.com"), "h"),
                 CreateAccountResult::Created);
        // With both accounts present, the returned spelling shows which of the two was matched.
        QCOMPARE(store_->accounts().findAccount("Ñu@example.com")->profile.email,
                 std::string("Ñu@example.com"));
    }

    // The values hold an apostrophe, SQL text, double quotes, a backslash, a four-byte UTF-8
    // character and the LIKE wildcards; each must come back unchanged.
    void accountTextIsStoredAndMatchedVerbatim() {
        const UserProfile tricky{"o'brien@example.com", "Robert'); DROP TABLE accounts;--",
                                 "Núñez \"el\" \\ 😀", "%_*"};
        QCOMPARE(store_->accounts().createAccount(tricky, "$argon2id$v=19$..."),
                 CreateAccountResult::Created);
        // The capitals O and B differ from the stored address, so case folding has to work beside
        // the apostrophe too.
        const auto found = store_->accounts().findAccount("O'Brien@example.com");
        QVERIFY(found);
        QCOMPARE(found->profile.nombre, tricky.nombre);
        QCOMPARE(found->profile.apellido, tricky.apellido);
        QCOMPARE(found->profile.tel, tricky.tel);
        QCOMPARE(found->passwordHash, std::string("$argon2id$v=19$..."));
        QVERIFY(found->id > 0);

        // Lookups compare whole addresses: no pattern characters, no prefixes, no odd bytes.
        QVERIFY(!store_->accounts().findAccount("o'brien@%"));
        // In a LIKE pattern the underscore matches any one character, here the apostrophe, and
        // would find the account.
        QVERIFY(!store_->accounts().findAccount("o_brien@example.com"));
        QVERIFY(!store_->accounts().findAccount("o'brien@example.co"));
        // The length 21 is the 19 bytes of the stored address, a NUL and an x. Code that read it
        // as a C string would stop at the NUL and find the account.
        QVERIFY(!store_->accounts().findAccount(std::string_view("o'brien@example.com\0x", 21)));
        // The byte 0xff never occurs in UTF-8. PostgreSQL rejects such text, yet the lookup must
        // still answer "no account" and not fail.
        QVERIFY(!store_->accounts().findAccount("o'brien@example.com\xff"));
        QVERIFY(!store_->accounts().findAccount(""));
    }

    // The times are plain numbers passed in by the test, so nothing here waits or depends on the
    // clock.
    void sessionsLiveUntilTheirExpiry() {
        store_->accounts().createAccount(profile("s@example.com"), "h");
        const std::int64_t account = store_->accounts().findAccount("s@example.com")->id;
        // Digests are raw bytes: NULs and bytes that are not UTF-8 must survive.
        const std::string digest("\x00\xff\x01session\x80", 11);
        // Differs from digest in the last byte only, so a store that stopped at the first NUL or
        // replaced invalid bytes would confuse the two. The explicit length, 3 + 7 + 1 = 11, is
        // needed because the literal starts with a NUL.
        const std::string other("\x00\xff\x01session\x81", 11);
        store_->sessions().createSession(digest, account, 1000);
        store_->sessions().createSession(other, account, 2000);

        QCOMPARE(store_->sessions().findLiveSession(digest, 999),
                 std::optional<std::int64_t>(account));
        // The expiry itself is already too late: a session expiring at 1000 is live at 999 and not
        // at 1000.
        QCOMPARE(store_->sessions().findLiveSession(digest, 1000), std::nullopt);
        // The first 10 of the 11 bytes must not match. Time 0 rules out expiry as the reason for
        // the miss.
        QCOMPARE(store_->sessions().findLiveSession(std::string_view(digest.data(), 10), 0),
                 std::nullopt);

        // Removes sessions whose expiry is 1000 or earlier. Looking up digest at time 0 then
        // proves that it is gone, since expiry alone would not hide it at that time.
        store_->sessions().deleteExpiredSessions(1000);
        QCOMPARE(store_->sessions().findLiveSession(digest, 0), std::nullopt);
        QCOMPARE(store_->sessions().findLiveSession(other, 1999),
                 std::optional<std::int64_t>(account));
    }

    // Provinces go in as 50, 01, 08, 99 and the towns of 08 as 019, 001, so that insertion order
    // cannot pass for code order.
    void catalogueComesInCodeOrder() {
        QVERIFY(!store_->catalogue().hasCatalogue());
        QVERIFY(store_->catalogue().catalogue().provinces.empty());
        // A town row holds its province's code, its own code and its name. Province 99 is given no
        // towns on purpose.
        QVERIFY(store_->catalogue().insertCatalogue(
            {{"50", "Zaragoza"}, {"01", "Araba/Álava"}, {"08", "Barcelona"}, {"99", "Vacía"}},
            {{"08", "019", "Barcelona"},
             {"01", "059", "Vitoria-Gasteiz"},
             {"08", "001", "Abrera"},
             {"50", "297", "Zaragoza"}}));
        QVERIFY(store_->catalogue().hasCatalogue());

        QCOMPARE(names(store_->catalogue().provinces()),
                 (std::vector<std::string>{"01 Araba/Álava", "08 Barcelona", "50 Zaragoza",
                                           "99 Vacía"}));

        const auto all = store_->catalogue().catalogue();
        // The revision delivered with the whole catalogue must equal the one read separately while
        // nothing changes in between.
        QCOMPARE(all.revision, store_->catalogue().catalogueRevision());
        QCOMPARE(all.provinces.size(), size_t(4));
        QCOMPARE(all.provinces[1].code, std::string("08"));
        QCOMPARE(all.provinces[1].name, std::string("Barcelona"));
        QCOMPARE(towns(all.provinces[1]),
                 (std::vector<std::string>{"001 Abrera", "019 Barcelona"}));
        QCOMPARE(towns(all.provinces[0]), std::vector<std::string>{"059 Vitoria-Gasteiz"});
        QCOMPARE(all.provinces[3].name, std::string("Vacía"));
        // A province without towns stays in the catalogue with an empty list; a plain inner join
        // of the two tables would lose it.
        QVERIFY(all.provinces[3].towns.empty());
    }

    void renameChangesOneProvince() {
        store_->catalogue().insertCatalogue({{"08", "Barcelona"}, {"50", "Zaragoza"}}, {});
        const auto revision = store_->catalogue().catalogueRevision();
        // The apostrophe and the SQL comment marks in the new name must be stored as text.
        const auto renamed = store_->catalogue().renameProvince("08", "Barcelona «nova»'; --");
        QVERIFY(renamed);
        QCOMPARE(renamed->code, std::string("08"));
        QCOMPARE(renamed->name, std::string("Barcelona «nova»'; --"));
        QCOMPARE(names(store_->catalogue().provinces()),
                 (std::vector<std::string>{"08 Barcelona «nova»'; --", "50 Zaragoza"}));
        const auto renamedRevision = store_->catalogue().catalogueRevision();
        QVERIFY(renamedRevision != revision);
        // The rename reports the revision it produced, which must be the one in force afterwards,
        // not the one before.
        QCOMPARE(renamed->revision, renamedRevision);
        const auto all = store_->catalogue().catalogue();
        QCOMPARE(all.revision, renamedRevision);
        QCOMPARE(all.provinces[0].name, renamed->name);
        // An unknown code gives no value, and "%" is a code like any other, not a wildcard
        // matching every province. Neither attempt may move the revision, as the last comparison
        // checks.
        QCOMPARE(store_->catalogue().renameProvince("98", "Nada"), std::nullopt);
        QCOMPARE(store_->catalogue().renameProvince("%", "Nada"), std::nullopt);
        QCOMPARE(store_->catalogue().catalogueRevision(), renamedRevision);
    }

    // The second insert brings different data, so a merge or a replacement would show. It must
    // return false and leave both provinces and towns as they were; the same holds for documents.
    void seedingIsDoneOnce() {
        QVERIFY(
            store_->catalogue().insertCatalogue({{"08", "Barcelona"}}, {{"08", "001", "Abrera"}}));
        QVERIFY(!store_->catalogue().insertCatalogue({{"50", "Zaragoza"}},
                                                     {{"50", "297", "Zaragoza"}}));
        QCOMPARE(names(store_->catalogue().provinces()), std::vector<std::string>{"08 Barcelona"});
        const auto all = store_->catalogue().catalogue();
        QCOMPARE(all.provinces.size(), size_t(1));
        QCOMPARE(towns(all.provinces[0]), std::vector<std::string>{"001 Abrera"});

        QVERIFY(!store_->documents().hasDocuments());
        QVERIFY(store_->documents().insertDocuments({"uno"}));
        QVERIFY(store_->documents().hasDocuments());
        QVERIFY(!store_->documents().insertDocuments({"dos"}));
        QCOMPARE(search("uno").size(), size_t(1));
        QVERIFY(search("dos").empty());
    }

    void searchIgnoresAccentsAndCaseAndWantsEveryWord() {
        QVERIFY(store_->documents().insertDocuments(kDocuments));
        // The texts that contain the word with or without its tilde, in either case; in 4 it is
        // found because the hyphen separates tokens.
        const auto nino = documents({0, 1, 2, 4});
        QCOMPARE(search("nino"), nino);
        QCOMPARE(search("niño"), nino);
        QCOMPARE(search("NIÑO"), nino);
        // Words are combined with AND: "niño" is in 0, 1, 2 and 4 and "pan" in 0, 3 and 5, which
        // leaves 0.
        QCOMPARE(search("niño pan"), documents({0}));
        QCOMPARE(search("pan niño agua"), documents({}));
        // A word is a phrase of the tokens in it.
        QCOMPARE(search("niño-feliz"), documents({4}));
        // Words split by a space may occur in any order; only tokens joined within one word must
        // be adjacent and in sequence.
        QCOMPARE(search("feliz niño"), documents({4}));
        QCOMPARE(search("come-pan"), documents({0}));
        // Text 0 has "come pan", so the reversed phrase finds nothing although both tokens are
        // there.
        QCOMPARE(search("pan-come"), documents({}));
        QCOMPARE(search("¿dijo?"), documents({6}));
    }

    // In text 5 "pan" is four of the six words, against one of four in text 0 and one of five in
    // text 3, so it must rank first. Limits of 1, 2 and 100 then give 1, 2 and all 3 hits, and 0
    // gives none.
    void searchRanksBestFirstWithinTheLimit() {
        QVERIFY(store_->documents().insertDocuments(kDocuments));
        const auto best = store_->documents().searchDocuments("pan", 1);
        QCOMPARE(best, std::vector<std::string>{kDocuments[5]});
        QCOMPARE(store_->documents().searchDocuments("pan", 2).size(), size_t(2));
        QCOMPARE(store_->documents().searchDocuments("pan", 100).size(), size_t(3));
        QVERIFY(store_->documents().searchDocuments("pan", 0).empty());
    }

    // Each row is text full of some engine's query syntax; it must be searched for as words.
    void searchReadsNoQuerySyntax_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("hits");
        // Text 6 has both "amor" and "odio" but no "or". Read as an operator, OR would let it in;
        // read as a word, it leaves only 7.
        QTest::newRow("OR") << QByteArray("amor OR odio") << QList<int>{7};
        QTest::newRow("NOT") << QByteArray("amor NOT") << QList<int>{7};
        // The signs carry no token and drop out, leaving "amor", "odio" and "x"; only text 7 has
        // all three.
        QTest::newRow("| and &") << QByteArray("amor | odio & !x") << QList<int>{7};
        // As PostgreSQL's operator this would demand adjacent words and find nothing, since other
        // words stand between the two in both texts.
        QTest::newRow("followed by") << QByteArray("amor <-> odio") << QList<int>{6, 7};
        // Prefix matching would find "amor" in 6 and 7; as whole words, "amo" and "am" occur
        // nowhere.
        QTest::newRow("prefix") << QByteArray("amo* am:*") << QList<int>{};
        QTest::newRow("weights") << QByteArray("amor:A odio:*B") << QList<int>{};
        // SQLite's FTS5 reads this as a column filter; here it is the phrase "body x", which text
        // 7 contains.
        QTest::newRow("column") << QByteArray("body:x") << QList<int>{7};
        QTest::newRow("quotes") << QByteArray("\"amor\" \"") << QList<int>{6, 7};
        // The quote sits inside one word, making the phrase "amor odio", which no text has side by
        // side.
        QTest::newRow("unbalanced") << QByteArray("amor\"odio ('") << QList<int>{};
        QTest::newRow("minus") << QByteArray("-amor") << QList<int>{6, 7};
        QTest::newRow("parentheses") << QByteArray("(dijo él)") << QList<int>{6};
        QTest::newRow("SQL") << QByteArray("'); DROP TABLE documents; --") << QList<int>{};
        QTest::newRow("backslashes") << QByteArray("\\amor\\ \\\\") << QList<int>{6, 7};
        // The length 11 keeps the bytes after the NUL. Texts 6 and 7 match because the tab makes
        // two words; a single phrase would match neither.
        QTest::newRow("NUL and control") << QByteArray("amor\0\t\x01odio", 11) << QList<int>{6, 7};
        // A search without a single token finds nothing, rather than everything.
        QTest::newRow("only punctuation") << QByteArray("¿ ¡ « » … —") << QList<int>{};
        QTest::newRow("emoji") << QByteArray("amor 😀") << QList<int>{6, 7};
        // The lone byte 0xf1 is ñ in Latin-1, but it must not be guessed to be that: invalid UTF-8
        // gives no hits and no failure.
        QTest::newRow("not UTF-8") << QByteArray("ni\xf1o") << QList<int>{};
        QTest::newRow("empty") << QByteArray("") << QList<int>{};
        QTest::newRow("many words") << QByteArray("amor ").repeated(200) << QList<int>{6, 7};
        QTest::newRow("long word") << QByteArray(900, 'a') << QList<int>{};
        // Longer than any word a PostgreSQL text search index holds (2047 bytes): still a word
        // that every hit must contain.
        QTest::newRow("longer word") << QByteArray(5000, 'a') + " amor" << QList<int>{};
    }

    void searchReadsNoQuerySyntax() {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, hits);
        QVERIFY(store_->documents().insertDocuments(kDocuments));
        std::set<std::string> expected;
        for (const int index : hits) expected.insert(kDocuments[static_cast<size_t>(index)]);
        // The size is passed along because a row may contain a NUL, at which a plain C string
        // would end.
        QCOMPARE(search(std::string_view(text.constData(), static_cast<size_t>(text.size()))),
                 expected);
    }
};

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(StoreContractTest)
#include "test_store_contract.moc"
