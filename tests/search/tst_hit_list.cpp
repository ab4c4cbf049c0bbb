// The list of hits: as tall as its rows inside the page's scrolling body, and safe with texts
// of any length.

#include <QtTest/qtestspontaneevent.h>
#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "search_fixture.h"
#include "test_support.h"
#include "utils/chrome/theme.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

QByteArray replyWithDocs(const QList<QByteArray>& docs) {
    Json hits = Json::array();
    for (const auto& doc : docs) hits.push_back(Json{{"doc", doc.toStdString()}});
    return QByteArray::fromStdString(json::text(Json{{"status", "success"}, {"resultado", hits}}));
}

}  // namespace

class TestHitList : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void listIsAsTallAsItsRowsAndScrollsWithThePage() {
        SearchFixture app;
        app.open();
        app.search(replyWithDocs(QList<QByteArray>(200, "Más vale tarde que nunca")));
        HitList* list = app.hitList();
        QTRY_VERIFY(list->rowHeight(0) > list->fontMetrics().height());
        QCOMPARE(list->rowHeight(199), list->rowHeight(0));
        QCOMPARE(list->height(), 200 * list->rowHeight(0));
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);

        // A wheel turn over the rows scrolls the page, not the list.
        QScrollBar* pageBar = app.page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(pageBar->maximum() > 0);
        QCOMPARE(pageBar->value(), 0);
        const QPoint at = list->viewport()->rect().center();
        QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered as the window system's events are: those alone travel up to the parents.
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        qApp->notify(list->viewport(), &wheel);
        QVERIFY(pageBar->value() > 0);
    }

    void rowsSpanTheWidthOfThePage() {
        SearchFixture app;
        app.open();
        app.search(replyWithDocs({"uno", "dos"}));
        HitList* list = app.hitList();
        QTRY_COMPARE(list->visualRect(list->model()->index(1, 0)).width(),
                     list->viewport()->width());
        app.page->resize(900, 700);
        QTRY_COMPARE(list->visualRect(list->model()->index(1, 0)).width(),
                     list->viewport()->width());
        QVERIFY(list->viewport()->width() > 800);
    }

    // A row shows its hit's whole text as written: line breaks and blanks kept, markup as
    // text, wrapped to the row's width; each row as tall as its lines.
    void rowsShowTheWholeTextWrappedWithItsBreaks() {
        const QByteArray poem = "Al potro y al niño,\n\tcon cariño.\r\n  <i>x</i> & y";
        const QByteArray paragraph = QByteArray("palabra ").repeated(120).trimmed();
        SearchFixture app;
        app.open();
        app.search(replyWithDocs({"una línea", poem, paragraph}));
        HitList* list = app.hitList();
        QTRY_VERIFY(list->rowsMeasured());
        const auto text = [&](int row) { return list->model()->index(row, 0).data().toString(); };
        QCOMPARE(text(1), QString::fromUtf8(poem));
        QCOMPARE(text(2), QString::fromUtf8(paragraph));

        const int oneLine = list->rowHeight(0);
        const int lineHeight = list->fontMetrics().height();
        QVERIFY(list->rowHeight(1) >= oneLine + 2 * lineHeight);  // three lines
        QVERIFY(list->rowHeight(2) >= oneLine + 2 * lineHeight);  // wrapped
        QCOMPARE(list->height(), list->rowHeight(0) + list->rowHeight(1) + list->rowHeight(2));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list->visualRect(list->model()->index(row, 0)).height(), list->rowHeight(row));
        }

        // A narrower page wraps the paragraph into more lines; the poem keeps its own.
        const int wide = list->rowHeight(2);
        const int poemHeight = list->rowHeight(1);
        app.page->resize(400, 700);
        QTRY_VERIFY(list->rowsMeasured() && list->rowHeight(2) > wide);
        QCOMPARE(list->rowHeight(1), poemHeight);
        app.page->grab();  // paints every row
    }

    // A hostile reply costs a bounded row: its first 10,000 characters, then "…".
    void hugeTextsAreBounded() {
        QByteArray huge;
        for (int i = 0; i < 20000; ++i) huge += "línea <b>" + QByteArray::number(i) + "</b>\n";
        SearchFixture app;
        app.open();
        app.search(replyWithDocs({huge, "corto"}));
        const QString row = app.hitList()->model()->index(0, 0).data().toString();
        QVERIFY(row.startsWith("línea <b>0</b>\nlínea <b>1</b>\n"));
        QCOMPARE(row.size(), HitListModel::kMaxShownChars + 1);
        QVERIFY(row.endsWith(QChar(0x2026)));
        QCOMPARE(app.hitList()->model()->index(1, 0).data().toString(), QStringLiteral("corto"));
        app.page->grab();
    }

    void cutNeverSplitsACharacter_data() {
        QTest::addColumn<QByteArray>("character");
        QTest::addColumn<int>("units");
        QTest::newRow("two bytes") << QByteArray("ñ") << 1;
        QTest::newRow("four bytes, two UTF-16 units") << QByteArray("\xF0\x9F\x98\x80") << 2;
    }
    void cutNeverSplitsACharacter() {
        QFETCH(QByteArray, character);
        QFETCH(int, units);
        const int max = int(HitListModel::kMaxShownChars);
        const QString one = QString::fromUtf8(character);
        // The cut falling at each offset within a character.
        for (int lead = 0; lead < 4; ++lead) {
            const QByteArray doc = QByteArray(lead, 'a') + character.repeated(max + 10);
            SearchFixture app;
            app.open();
            app.search(replyWithDocs({doc}));
            const QString row = app.hitList()->model()->index(0, 0).data().toString();
            const int whole = (max - lead) / units;
            QCOMPARE(row, QString(lead, 'a') + one.repeated(whole) + QChar(0x2026));
        }
    }

    // Tab reaches the rows, the arrow keys move through them and bring each into sight, and a
    // screen reader reads each row's whole text.
    void rowsAreReachableByKeyboardAndScreenReader() {
        QList<QByteArray> docs;
        for (int i = 0; i < 30; ++i)
            docs << "Documento " + QByteArray::number(i) + "\nsegunda línea";
        SearchFixture app;
        app.open();
        app.search(replyWithDocs(docs));
        HitList* list = app.hitList();
        // Measured, and the page laid out around the measured list.
        QTRY_VERIFY(list->rowsMeasured());
        QTRY_VERIFY(app.page->scrollArea()->widget()->height() > list->height());

        app.button()->setFocus();
        QTest::keyClick(app.button(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), list);
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < 29; ++i) QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 29);
        const QRect last = list->visualRect(list->currentIndex());
        const QWidget* sight = app.page->scrollArea()->viewport();
        const QRect shown(list->viewport()->mapTo(sight, last.topLeft()), last.size());
        QVERIFY2(sight->rect().contains(shown), "the current row is out of sight");

        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(list);
        QVERIFY(reader && reader->childCount() >= 30);
        QStringList read;
        for (int i = 0; i < reader->childCount(); ++i)
            read << reader->child(i)->text(QAccessible::Name);
        QVERIFY(read.contains(QStringLiteral("Documento 29\nsegunda línea")));
    }
};

QTEST_MAIN(TestHitList)
#include "tst_hit_list.moc"
