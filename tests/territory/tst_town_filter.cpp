// The home page's town filter: what it lower-cases, what it matches, and where it stops.

#include <QTest>

#include "catalogue_data.h"
#include "pages/inicio/town_filter.h"
#include "providers/errors/errors.h"
#include "providers/json/json_document.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::jq;
using delivery::testing::jqs;
using delivery::testing::RealCatalogue;

namespace {

// Two states share a town name, one has no towns, names carry accents and spaces.
const Json& smallCatalogue() {
    // Parsed on the first call and then shared by every row, so it is const. The states hold 3, 3,
    // 0 and 2 towns, which gives the 8 rows that an empty query must return.
    static const Json catalogue = Json::parse(jqs(
        "[{'nombre':'Ávila','towns':[{'nombre':'Ávila'},{'nombre':'Arenas de San Pedro'},"
        "{'nombre':'Adanero'}]},"
        "{'nombre':'Madrid','towns':[{'nombre':'Madrid'},{'nombre':'Alcalá de Henares'},"
        "{'nombre':'Villanueva de la Cañada'}]},"
        "{'nombre':'Soria','towns':[]},"
        "{'nombre':'Araba/Álava','towns':[{'nombre':'Vitoria-Gasteiz'},{'nombre':'Madrid'}]}]"));
    return catalogue;
}

// The catalogue as the service hands it on: read where it lies in the reply's text. Names that
// are not valid UTF-8 cannot come from a reply; those catalogues stay built trees.
json::Document asRead(const Json& estados) {
    // Only a FormatError leads to the built tree. Any other error leaves the helper and fails the
    // test that called it.
    try {
        return json::readDocument(json::text(estados));
    } catch (const errors::FormatError&) {
        return json::Document(estados);
    }
}

// Each call makes its own document, so reading the catalogue and searching it form one expression
// that the exception checks can wrap.
Json findIn(const Json& estados, const QString& query) { return findTowns(asRead(estados), query); }

// Result rows as "provincia|municipio".
QStringList rowsOf(const Json& rows) {
    // The state name goes through textForm, which also accepts values that are not text, while the
    // town name is taken as a string and raises if it is anything else.
    QStringList out;
    for (const Json& row : rows) {
        out << json::qstr(json::textForm(row["provincia"])) + "|" +
                   json::qstr(row["municipio"].get<std::string>());
    }
    return out;
}

}  // namespace

// The searches go through findIn and so cover reading, indexing and matching together. Only the
// lower-casing and stop tests call lowerCased and TownIndex directly.
class TestTownFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matchesTownNamesOnly_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        // The order is that of the catalogue, states first and towns within them. Soria has no
        // towns and so gives no row.
        const QStringList all{"Ávila|Ávila",
                              "Ávila|Arenas de San Pedro",
                              "Ávila|Adanero",
                              "Madrid|Madrid",
                              "Madrid|Alcalá de Henares",
                              "Madrid|Villanueva de la Cañada",
                              "Araba/Álava|Vitoria-Gasteiz",
                              "Araba/Álava|Madrid"};
        // Shared by the queries " " and " de": the three names with a space all have "de" as their
        // second word, so both queries select the same rows.
        const QStringList withSpace{"Ávila|Arenas de San Pedro", "Madrid|Alcalá de Henares",
                                    "Madrid|Villanueva de la Cañada"};
        QTest::newRow("empty query matches every town in order") << "" << all;
        // The town Madrid is listed under two states, and each occurrence must give its own row.
        QTest::newRow("capitals, every occurrence")
            << "MADRID" << QStringList{"Madrid|Madrid", "Araba/Álava|Madrid"};
        // The query becomes "ada", which starts "adanero" and ends "cañada": a match may lie
        // anywhere in the name.
        QTest::newRow("mixed case")
            << "aDa" << QStringList{"Ávila|Adanero", "Madrid|Villanueva de la Cañada"};
        QTest::newRow("accent not folded away") << "avila" << QStringList{};
        QTest::newRow("accented query") << "ávila" << QStringList{"Ávila|Ávila"};
        QTest::newRow("accented query in capitals") << "ÁVILA" << QStringList{"Ávila|Ávila"};
        QTest::newRow("eñe is its own letter") << "canada" << QStringList{};
        QTest::newRow("eñe in capitals")
            << "CAÑADA" << QStringList{"Madrid|Villanueva de la Cañada"};
        QTest::newRow("one space") << " " << withSpace;
        QTest::newRow("leading space counts") << " de" << withSpace;
        // The name ends at the "s", so the query must not be trimmed before matching.
        QTest::newRow("trailing space counts") << "Henares " << QStringList{};
        QTest::newRow("a state's name alone matches nothing") << "Araba" << QStringList{};
        // One row and not three: the state's name does not bring in its other towns.
        QTest::newRow("a state named like a town") << "Ávila" << QStringList{"Ávila|Ávila"};
        QTest::newRow("nothing found") << "xyz" << QStringList{};
    }

    // A sigma typed on its own finds the word that ends in a capital one.
    void sigmaFindsTheWordItEnds_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("found");
        // The town "ΟΔΟΣ" is lowered to "οδοσ", so "σ" finds it, and "Σ" does too once lowered. A
        // "ς" is already small and stays as it is, so it finds nothing.
        QTest::newRow("small sigma") << "σ" << 1;
        QTest::newRow("capital sigma") << "Σ" << 1;
        QTest::newRow("whole word in small letters") << "οδοσ" << 1;
        QTest::newRow("final sigma") << "ς" << 0;
    }
    void sigmaFindsTheWordItEnds() {
        QFETCH(QString, query);
        QFETCH(int, found);
        const Json greek = Json::parse(jqs("[{'nombre':'Ελλάδα','towns':[{'nombre':'ΟΔΟΣ'}]}]"));
        // The cast is needed because QCOMPARE wants both sides to have the same type, and size()
        // does not return an int.
        QCOMPARE(findIn(greek, query).size(), std::size_t(found));
    }
    void matchesTownNamesOnly() {
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(rowsOf(findIn(smallCatalogue(), query)), expected);
        // A second search over the same catalogue gives the same list, not a longer one.
        QCOMPARE(rowsOf(findIn(smallCatalogue(), query)), expected);
    }

    void resultRowsKeepTheirKeyOrderAndValues() {
        // Compared as text so that the key order counts: "provincia" must come before "municipio",
        // which is not alphabetical order.
        const Json rows = findIn(smallCatalogue(), "gasteiz");
        QCOMPARE(json::qstr(json::text(rows)),
                 json::qstr(jqs("[{'provincia':'Araba/Álava','municipio':'Vitoria-Gasteiz'}]")));
        QCOMPARE(json::qstr(json::textForm(rows)),
                 QString("[{provincia: Araba/Álava, municipio: Vitoria-Gasteiz}]"));
        // No match must still give an empty list, not null.
        QCOMPARE(json::qstr(json::textForm(findIn(smallCatalogue(), "xyz"))), QString("[]"));
    }

    // Each character by its own lower-case mapping, whatever the language: no rule looks at
    // its neighbours, so a capital sigma ending a word is "σ", not "ς".
    void lowerCasingIsPerCharacterAndLanguageIndependent_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lowered");
        QTest::newRow("Spanish capitals") << "ÀÉÎÕÜ Ñ"
                                          << "àéîõü ñ";
        // This mapping lengthens the text: the 8 characters of "İstanbul" become 9, so positions
        // in the lowered text no longer line up with the original.
        QTest::newRow("dotted capital I grows a combining dot") << "İstanbul"
                                                                << "i\u0307stanbul";
        QTest::newRow("dotless I as in English, not Turkish") << "I"
                                                              << "i";
        QTest::newRow("capital sharp s") << "ẞ"
                                         << "ß";
        QTest::newRow("sigma ending a word") << "ΟΔΟΣ"
                                             << "οδοσ";
        QTest::newRow("lone sigma") << "Σ"
                                    << "σ";
        QTest::newRow("sigma before a space") << "ΑΣ Β"
                                              << "ασ β";
        // The combining accent follows the sigma directly, so a rule that skipped marks to look
        // for the end of the word would give "ς" here.
        QTest::newRow("sigma before a combining mark") << "ΑΣ\u0301"
                                                       << "ασ\u0301";
        QTest::newRow("final sigma stays final") << "οδος"
                                                 << "οδος";
        QTest::newRow("full-width letters") << "ＡＢ"
                                            << "ａｂ";
        // The capital U+10400 maps to U+10428, and both take two UTF-16 units. Lowering unit by
        // unit would leave the letter unchanged.
        QTest::newRow("outside the basic plane") << "𐐀"
                                                 << "𐐨";
        QTest::newRow("Cherokee") << "Ꭰ"
                                  << "ꭰ";
        QTest::newRow("title-case digraph") << "ǅ"
                                            << "ǆ";
        // U+FEFF stands in the middle of the text here, and must be neither dropped nor allowed to
        // affect the letters around it.
        QTest::newRow("byte order mark stays") << "A\uFEFFΣ"
                                               << "a\uFEFFσ";
    }
    void lowerCasingIsPerCharacterAndLanguageIndependent() {
        QFETCH(QString, text);
        QFETCH(QString, lowered);
        QCOMPARE(lowerCased(text), lowered);
    }

    // Names are lower-cased all together when that gives what one by one would; a name that
    // grows, or one that is not valid UTF-8 on its own, must not move or join the others.
    void eachNameMatchesOnItsOwn_data() {
        QTest::addColumn<QByteArrayList>("names");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QByteArrayList>("expected");
        // "İ" becomes two characters when lowered, so every name after it would be found one place
        // off if positions were taken from the unlowered names.
        const QByteArrayList grows{"İSTANBUL", "ÁVILA", "SORIA"};
        QTest::newRow("after a name that grows") << grows << "ávila" << QByteArrayList{"ÁVILA"};
        QTest::newRow("the name that grows") << grows << "i\u0307s" << QByteArrayList{"İSTANBUL"};
        // The first name ends in "l" and the second begins with "á", so "lá" would turn up if the
        // names were searched as one run of text.
        QTest::newRow("never across two names") << grows << "lá" << QByteArrayList{};
        // The bytes C3 A1 together are "á" in UTF-8. The literal is broken before "BC" because a
        // hex escape takes in every hex digit that follows, and B and C are hex digits.
        const QByteArrayList split{"\xC3", QByteArray("\xA1") + "BC"};  // "á" cut in two
        QTest::newRow("a character cut across names is no character")
            << split << "á" << QByteArrayList{};
        // Alone, each half is invalid and reads as U+FFFD, so this query finds both names. The
        // rows must still return the original bytes, not the replacement.
        QTest::newRow("each half is a replacement character") << split << "\uFFFD" << split;
        const QByteArrayList astral{"\xF0\x90\x90\x80X", "Ab"};  // a capital beyond 16 bits
        // The first name holds a letter of two UTF-16 units, so counting characters instead of
        // units would misplace the name after it.
        QTest::newRow("after two-unit characters") << astral << "ab" << QByteArrayList{"Ab"};
        QTest::newRow("two-unit character lower-cased")
            << astral << "\xF0\x90\x90\xA8x" << QByteArrayList{astral[0]};
    }
    void eachNameMatchesOnItsOwn() {
        QFETCH(QByteArrayList, names);
        QFETCH(QString, query);
        QFETCH(QByteArrayList, expected);
        Json towns = Json::array();
        // The names go in as raw bytes and are read back the same way below. Passing them through
        // QString would replace the invalid bytes before the search saw them.
        for (const QByteArray& name : names) towns.push_back(Json{{"nombre", name.toStdString()}});
        const Json catalogue = Json::array({Json{{"nombre", "S"}, {"towns", towns}}});
        QByteArrayList found;
        for (const Json& row : findIn(catalogue, query)) {
            found << QByteArray::fromStdString(row["municipio"].get<std::string>());
        }
        QCOMPARE(found, expected);
    }

    void indexStopsWhenAsked() {
        std::stop_source stop;
        // The stop is requested before the index is built, so the result does not depend on
        // timing. Because the constructor raises, no half-built index can be used.
        stop.request_stop();
        QVERIFY_THROWS_EXCEPTION(TownIndex::Stopped,
                                 TownIndex(asRead(RealCatalogue::states()), stop.get_token()));
    }

    void malformedCatalogueStopsTheSearch_data() {
        QTest::addColumn<QByteArray>("catalogue");
        QTest::newRow("towns not a list") << jq("[{'nombre':'A','towns':'x'}]");
        QTest::newRow("towns missing") << jq("[{'nombre':'A'}]");
        QTest::newRow("town not a record") << jq("[{'nombre':'A','towns':['B']}]");
        QTest::newRow("town name not a text") << jq("[{'nombre':'A','towns':[{'nombre':7}]}]");
        QTest::newRow("town without a name") << jq("[{'nombre':'A','towns':[{'name':'B'}]}]");
        // The first state is sound and its town would match, but the error must win over the rows
        // already found. An empty object is not accepted as an empty list of towns.
        QTest::newRow("after good towns")
            << jq("[{'nombre':'A','towns':[{'nombre':'B'}]},{'nombre':'C','towns':{}}]");
    }
    void malformedCatalogueStopsTheSearch() {
        QFETCH(QByteArray, catalogue);
        // The empty query matches every town, so a bad entry cannot be passed over as a mere
        // mismatch.
        QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                 findIn(Json::parse(catalogue.toStdString()), ""));
    }

    // State names are not held to the rule for town names: a 5 is carried over and a missing name
    // becomes null, and neither raises a TypeError.
    void stateNameIsCopiedAsItIs() {
        const Json rows = findIn(Json::parse(jqs("[{'nombre':5,'towns':[{'nombre':'B'}]},"
                                                 "{'towns':[{'nombre':'C'}]}]")),
                                 "");
        QCOMPARE(json::qstr(json::textForm(rows)),
                 QString("[{provincia: 5, municipio: B}, {provincia: null, municipio: C}]"));
    }

    void realCatalogue() {
        const Json& states = RealCatalogue::states();
        QCOMPARE(states.size(), 52u);
        // Confirms that the catalogue is read from its text, so the counts below are not measured
        // on the fallback tree.
        QVERIFY(asRead(states).readWhereItLies());
        const Json all = findIn(states, "");
        QCOMPARE(all.size(), 8131u);
        std::size_t i = 0;
        // The seed lists its towns in one flat list, and the search must return them in that same
        // order across all the states.
        for (const Json& m : RealCatalogue::seed()["municipios"]) {
            QVERIFY(all[i++]["municipio"] == m["nombre"]);
        }
        // Counts from lower-casing each character and a substring search over the same names.
        QCOMPARE(findIn(states, "a").size(), 7003u);
        // A capital query must give the same count as the small one above, since both are lowered
        // to "a". The accented "á" is counted apart, with 360 names.
        QCOMPARE(findIn(states, "A").size(), 7003u);
        QCOMPARE(findIn(states, " ").size(), 3455u);
        QCOMPARE(findIn(states, "ñ").size(), 408u);
        QCOMPARE(findIn(states, "á").size(), 360u);
        // No name has two spaces in a row, so a count of 0 shows that the query's spaces are not
        // collapsed into one, which would give 3455.
        QCOMPARE(findIn(states, "  ").size(), 0u);
    }
};

QTEST_GUILESS_MAIN(TestTownFilter)
#include "tst_town_filter.moc"
