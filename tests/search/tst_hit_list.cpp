// The list of hits: as tall as its rows inside the page's scrolling body, and safe with texts
// of any length.

#include <QtTest/qtestspontaneevent.h>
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
        QVERIFY(list->rowHeight() > list->fontMetrics().height());
        QCOMPARE(list->height(), 200 * list->rowHeight());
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
        QCOMPARE(list->visualRect(list->model()->index(1, 0)).width(), list->viewport()->width());
        app.page->resize(900, 700);
        QTRY_COMPARE(list->visualRect(list->model()->index(1, 0)).width(),
                     list->viewport()->width());
        QVERIFY(list->viewport()->width() > 800);
    }

    void longTextsAreCutForTheRowAndTheTip() {
        QByteArray huge;
        for (int i = 0; i < 20000; ++i) huge += "línea <b>" + QByteArray::number(i) + "</b>\n";
        SearchFixture app;
        app.open();
        app.search(replyWithDocs({huge, "corto"}));
        const QModelIndex first = app.hitList()->model()->index(0, 0);
        const QString row = first.data().toString();
        QVERIFY(row.startsWith("línea <b>0</b> línea <b>1</b> "));
        QVERIFY(row.size() <= 601);
        QVERIFY(row.endsWith(QChar(0x2026)));
        const QString tip = first.data(Qt::ToolTipRole).toString();
        QVERIFY(tip.contains("línea &lt;b&gt;0&lt;/b&gt;\nlínea"));  // own breaks, markup as text
        QVERIFY(tip.size() < 10000);
        QCOMPARE(app.hitList()->model()->index(1, 0).data().toString(), QStringLiteral("corto"));
        app.page->grab();
    }

    void toolTipShowsTheWholeTextWithItsBreaks() {
        SearchFixture app;
        app.open();
        app.search(replyWithDocs({"Al potro y al niño,\n\tcon cariño.", "<i>x</i> & y\nz"}));
        const auto tip = [&](int row) {
            return app.hitList()->model()->index(row, 0).data(Qt::ToolTipRole).toString();
        };
        QCOMPARE(tip(0), QStringLiteral("Al potro y al niño,\n\tcon cariño."));
        // Text that looks like markup is shown as written.
        QCOMPARE(tip(1), QStringLiteral("<p style='white-space:pre-wrap'>&lt;i&gt;x&lt;/i&gt; "
                                        "&amp; y\nz</p>"));
    }

    void cutNeverSplitsACharacter() {
        // 600 shown characters, the cut falling inside a two-byte letter at several offsets.
        for (int lead = 0; lead < 4; ++lead) {
            const QByteArray doc = QByteArray(lead, 'a') + QByteArray("ñ").repeated(2000);
            SearchFixture app;
            app.open();
            app.search(replyWithDocs({doc}));
            const QString row = app.hitList()->model()->index(0, 0).data().toString();
            QCOMPARE(row, QString(lead, 'a') + QString(600 - lead, QChar(0xF1)) + QChar(0x2026));
        }
    }
};

QTEST_MAIN(TestHitList)
#include "tst_hit_list.moc"
