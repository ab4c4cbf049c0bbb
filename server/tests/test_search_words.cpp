// How a search's text becomes the words the engines look for: blanks separate words, and no
// text, however its words split into tokens, asks an index for more than 32 tokens.
#include <QTest>

#include "storage/search_words.h"

// Feeds byte strings to searchWords and compares the words it gives back, in order, with the list
// in each row. Qt Test calls the _data function first, then runs the test once per row. The limit
// counts tokens, not words: a run of letters or digits is one token, so "uno-dos" spends two.
class SearchWordsTest : public QObject {
    Q_OBJECT

private slots:
    void wordsUpToThirtyTwoTokens_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("words");

        const auto repeated = [](const QByteArray& unit, int times) {
            QByteArray text;
            for (int i = 0; i < times; ++i) text += unit;
            return text;
        };
        QTest::newRow("blanks and controls separate")
            << QByteArray("amor \t vida\x01odio\x7f", 17) << QByteArrayList{"amor", "vida", "odio"};
        QTest::newRow("punctuation only is dropped")
            << QByteArray("- * amor ¿?") << QByteArrayList{"amor"};
        QTest::newRow("a word keeps its inner punctuation")
            << QByteArray("niño-feliz 3.14") << QByteArrayList{"niño-feliz", "3.14"};
        QTest::newRow("32 words") << repeated("a ", 40).trimmed() << QByteArrayList(32, "a");
        // 499 repeats and the last "a" make 500 tokens in one word; what is kept has 32 of them,
        // 31 hyphens between, and no hyphen at its end.
        QTest::newRow("hyphenated word cut at 32 tokens")
            << repeated("a-", 499) + "a" << QByteArrayList{repeated("a-", 31) + "a"};
        QTest::newRow("non-ASCII punctuation splits too")
            << repeated("b¿", 100) << QByteArrayList{repeated("b¿", 31) + "b"};
        // A hundred two-byte letters are a single token, so nothing is cut.
        QTest::newRow("non-ASCII letters join")
            << repeated("ñ", 100) << QByteArrayList{repeated("ñ", 100)};
        // The x's spend 30 tokens, "uno" and "dos" are the 31st and 32nd, so "-tres" is cut off
        // and "cuatro" is dropped.
        QTest::newRow("the word past the limit is cut")
            << repeated("x ", 30) + "uno-dos-tres cuatro"
            << QByteArrayList(30, "x") + QByteArrayList{"uno-dos"};
        QTest::newRow("a word ends at its last letter or digit")
            << repeated("x ", 31) + "fin!!! otra"
            << QByteArrayList(31, "x") + QByteArrayList{"fin"};
    }

    void wordsUpToThirtyTwoTokens() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, words);
        QByteArrayList found;
        for (const auto word : delivery::searchWords(std::string_view(text.data(), text.size()))) {
            found.append(QByteArray(word.data(), qsizetype(word.size())));
        }
        QCOMPARE(found, words);
    }
};

QTEST_APPLESS_MAIN(SearchWordsTest)
#include "test_search_words.moc"
