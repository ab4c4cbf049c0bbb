// The images page on the whole application: its rows, deletions, the chosen image, uploads and
// the pictures of each row.

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "pages/images/image_list.h"
#include "pages/images/images.h"
#include "pages/images/picture_view.h"
#include "test_pictures.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

// The page may be the top widget itself or sit somewhere inside it, so both are tried. `top` must
// not be null; the result is null when neither holds an Images.
Images* imagesPage(QWidget* top) {
    if (auto* page = qobject_cast<Images*>(top)) return page;
    return top->findChild<Images*>();
}

// Reads the labels from row widgets, not from names(). In a long list the rows far from the screen
// have no widget, so the result is then just a part of the list.
QStringList rowLabels(Images* page) {
    QStringList labels;
    auto* list = page->body()->findChild<ImageList*>();
    for (auto* button : list->findChildren<chrome::StyledButton*>("buttonPage"))
        labels << button->label();
    return labels;
}

// Covers made rows only, like rowLabels(). An index here matches a list row while the list is
// short enough for all its rows to be made.
QList<PictureView*> rowPictures(Images* page) {
    return page->body()->findChild<ImageList*>()->findChildren<PictureView*>("picture");
}

ImageList* imageList(Images* page) { return page->body()->findChild<ImageList*>(); }

// The picture of a made row.
PictureView* pictureOf(ImageList* list, std::size_t row) {
    // A row that is not made gives null, so a caller that uses the result directly must know that
    // the row exists.
    QWidget* made = list->madeRow(row);
    return made ? made->findChild<PictureView*>("picture") : nullptr;
}

// Whether every row in sight shows its picture (rows out of sight load theirs when painted).
bool rowsInSightShown(Images* page, ImageList* list) {
    // Rows are placed in the viewport's coordinates, where the part in sight starts at (0, 0)
    // whatever the scroll position is.
    const QWidget* sight = page->scrollArea()->viewport();
    for (std::size_t row = 0; row < list->names().size(); ++row) {
        const QWidget* made = list->madeRow(row);
        // Rows not made are passed over, so a true result says nothing about them. A test that
        // needs a certain row to exist checks madeRow() itself.
        if (!made || !made->isVisible()) continue;
        const QRect place(made->mapTo(sight, QPoint(0, 0)), made->size());
        // For example, a row 200 high mapped to y = -300 ends above the viewport's top edge at 0
        // and is skipped, while one at y = -100 still shows its lower half and counts.
        if (!place.intersects(sight->rect())) continue;
        const PictureView* picture = pictureOf(list, row);
        if (!picture || picture->status() != PictureView::Status::Shown) return false;
    }
    return true;
}

// "['ok0.png', ..., 'ok<count - 1>.png']"
QByteArray manyNames(int count) {
    // The names are single-quoted because listBody() passes them through jq(). A count of 2 gives
    // "['ok0.png','ok1.png']": the comma goes before each name but the first. A count of 0 gives
    // "[]".
    QByteArray names = "[";
    for (int i = 0; i < count; ++i) names += (i ? ",'ok" : "'ok") + QByteArray::number(i) + ".png'";
    return names + "]";
}

// The click is delivered before this returns, so what the button's handler does straight away can
// be checked on the next line. What depends on a reply has to be waited for. The named button must
// exist in the page.
void press(Images* page, const QString& objectName) {
    QTest::mouseClick(page->body()->findChild<chrome::StyledButton*>(objectName), Qt::LeftButton);
}

// `row` counts the made row buttons, so it equals the list's own index only in a list short enough
// to be made from its start. It must be below the number of made rows.
void pressRow(Images* page, int row) {
    auto* list = page->body()->findChild<ImageList*>();
    QTest::mouseClick(list->findChildren<chrome::StyledButton*>("buttonPage").at(row),
                      Qt::LeftButton);
}

// Takes the names as a single-quoted array, such as "['ok.png']", and wraps it in the reply of an
// accepted request. A refusal is written out by the tests as {'status':'error'} instead.
QByteArray listBody(const char* names) {
    return QByteArray("{\"status\":\"success\",\"images\":") + jq(names) + "}";
}

Reply listReply(const char* names) { return Reply::json(listBody(names)); }

// The image server: "ok*" names are pictures, anything else is not.
FakeHttpServer::Reply pictureFor(const FakeHttpServer::Request& request) {
    Reply reply;
    // The target starts with a slash, so "ok1.png" arrives as "/ok1.png". The status is the same
    // in both branches: a name such as "broken.png" fails because its body is no picture, not
    // because of an HTTP error.
    if (request.target.startsWith("/ok")) {
        reply.body = encodedPicture({300, 200}, "PNG");
    } else {
        reply.body = "broken";
    }
    return reply;
}

}  // namespace

// Drives the images page of a running application against two fake servers: `server` takes the
// list, delete and upload requests, `imageServer` the pictures. A test either queues a reply
// before the request goes out or leaves the request held and answers it by index with respond().
// Request 0 is the first page's list, so what a test sends itself starts at index 1 when there is
// one page. Lines written to stdout are part of the behaviour checked, through a TraceRecorder
// that must exist before the action it watches.
class TestImagesPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One application object serves the whole run, so the theme is applied once, before a page is
    // built.
    void initTestCase() { chrome::Theme::apply(*qApp); }

    // Runs before each test and each data row, so request counts, queued replies and the picture
    // cache start afresh. The handler is set here because pictures are asked for as soon as a
    // started page shows its rows.
    void init() {
        app = std::make_unique<AppFixture>();
        app->imageServer.setHandler(pictureFor);
        QVERIFY(files.isValid());
    }
    // Runs after a failed test as well, so one test's pages and held requests do not reach the
    // next.
    void cleanup() { app.reset(); }

    void firstLoadShowsTheRowsAndTracesTheList_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("lines");
        // An accepted list writes three lines, the names twice among them. openWith() relies on
        // that number to know that the page has taken its reply.
        QTest::newRow("two names")
            << listBody("['ok-a.png','ok b.jpg']") << QStringList{"ok-a.png", "ok b.jpg"}
            << QStringList{"imagesprovider 33", "[ok-a.png, ok b.jpg]", "[ok-a.png, ok b.jpg]"};
        QTest::newRow("empty list")
            << listBody("[]") << QStringList{} << QStringList{"imagesprovider 33", "[]", "[]"};
        // A refusal writes one line, not three, so a test starting with a refused list cannot wait
        // the way openWith() does.
        QTest::newRow("refused: the fallback row")
            << jq("{'status':'error'}") << QStringList{"img.jpg"} << QStringList{"[img.jpg]"};
        // Equal names are not merged: two entries give two rows.
        QTest::newRow("same name twice")
            << listBody("['ok.png','ok.png']") << QStringList{"ok.png", "ok.png"}
            << QStringList{"imagesprovider 33", "[ok.png, ok.png]", "[ok.png, ok.png]"};
    }
    void firstLoadShowsTheRowsAndTracesTheList() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lines);
        app->server.enqueue(Reply::json(reply));
        // Set up before start(), so that the lines of the very first load are caught.
        TraceRecorder trace;
        app->start();
        Images* page = imagesPage(app->topPage());
        QTRY_COMPARE(trace.stdoutLines, lines);
        // Not waited for: the rows must already stand when the last line has been written.
        QCOMPARE(rowLabels(page), rows);
        QCOMPARE(app->server.requests().at(0).target, QByteArray("/getimages"));
        // The buttons below the list are there whatever the list holds.
        QVERIFY(page->body()->findChild<chrome::StyledButton*>("seleccionarImagen")->isVisible());
        QVERIFY(page->body()->findChild<chrome::StyledButton*>("subirImagen")->isVisible());
    }

    void deleteRepliesReplaceTheListInArrivalOrder() {
        Images* page = openWith("['ok1.png','ok2.png','ok3.png']");
        QVERIFY(page);

        // Neither delete has a reply queued, so both stay under way together and can be answered
        // in either order. They become requests 1 and 2.
        pressRow(page, 0);
        pressRow(page, 1);
        QVERIFY(app->server.waitForRequests(3));
        QCOMPARE(app->server.requests().at(1).header("foto"), QByteArray(jq("{'name':'ok1.png'}")));
        QCOMPARE(app->server.requests().at(2).header("foto"), QByteArray(jq("{'name':'ok2.png'}")));

        // The second delete is answered first; the reply that arrives last decides.
        app->server.respond(2, listReply("['ok1.png','ok3.png']"));
        QTRY_COMPARE(rowLabels(page), QStringList({"ok1.png", "ok3.png"}));
        // This reply belongs to the first delete and still lists "ok2.png", which the second reply
        // had left out. The row comes back, because replies are applied as they arrive and are not
        // sorted by when they were asked for.
        app->server.respond(1, listReply("['ok2.png','ok3.png']"));
        QTRY_COMPARE(rowLabels(page), QStringList({"ok2.png", "ok3.png"}));
    }

    // The fallback row of a refusal sends a delete only when the last reply the server
    // accepted listed "img.jpg" too: otherwise it would delete a file nobody was shown.
    void fallbackRowDeletesOnlyAListedName_data() {
        QTest::addColumn<QByteArray>("firstList");
        QTest::addColumn<bool>("refusedDeleteFirst");
        QTest::addColumn<bool>("sent");
        QTest::newRow("refused list") << jq("{'status':'error'}") << false << false;
        // The accepted list holds "ok1.png" alone. Its delete is refused and the fallback row
        // appears, but "img.jpg" was not in the last accepted list, so pressing it must send
        // nothing.
        QTest::newRow("refused delete, img.jpg never listed")
            << listBody("['ok1.png']") << true << false;
        // Row 0 is "ok1.png". Its refused delete brings the fallback row, and the last accepted
        // list did hold "img.jpg", so this time the press stands for a real file and is sent.
        QTest::newRow("refused delete, img.jpg listed before")
            << listBody("['ok1.png','img.jpg']") << true << true;
    }
    void fallbackRowDeletesOnlyAListedName() {
        QFETCH(QByteArray, firstList);
        QFETCH(bool, refusedDeleteFirst);
        QFETCH(bool, sent);
        app->server.enqueue(Reply::json(firstList));
        app->start();
        Images* page = imagesPage(app->topPage());
        // Waits for rows of whatever kind, since depending on the data the first reply gives real
        // names or the fallback row.
        QTRY_VERIFY(!rowLabels(page).isEmpty());
        if (refusedDeleteFirst) {
            app->server.enqueue(Reply::json(jq("{'status':'error'}")));
            pressRow(page, 0);
            QTRY_COMPARE(rowLabels(page), QStringList{"img.jpg"});
        }
        QCOMPARE(rowLabels(page), QStringList{"img.jpg"});
        // The check after the press counts transfers of every kind, so a picture still loading
        // would be taken for a delete.
        QTRY_COMPARE(app->http.transfersUnderWay(), 0);  // pictures included
        const qsizetype before = app->server.requests().size();
        // Queued in both cases; when no delete is sent, the reply simply stays in the queue.
        app->server.enqueue(listReply("['ok1.png']"));

        pressRow(page, 0);
        // The press has run to its end: a delete would be under way now.
        QCOMPARE(app->http.transfersUnderWay(), sent ? 1 : 0);
        if (sent) {
            QVERIFY(app->server.waitForRequests(before + 1));
            QCOMPARE(app->server.requests().last().header("foto"),
                     QByteArray(jq("{'name':'img.jpg'}")));
        } else {
            // A request that has not reached the server yet would be missing from this count,
            // which is why the transfers under way are checked first.
            QCOMPARE(app->server.requests().size(), before);
            QCOMPARE(rowLabels(page), QStringList{"img.jpg"});
        }
    }

    // Two rows of one name are two rows, and each sends the same delete.
    void rowsOfTheSameNameSendTheSameDelete() {
        Images* page = openWith("['ok.png','ok.png']");
        QVERIFY(page);
        // The lower row is pressed first, so the test does not depend on the order of the presses.
        pressRow(page, 1);
        pressRow(page, 0);
        QVERIFY(app->server.waitForRequests(3));
        for (int i : {1, 2}) {
            const auto& sent = app->server.requests().at(i);
            QCOMPARE(sent.method + " " + sent.target, QByteArray("GET /getimages"));
            QCOMPARE(sent.header("foto"), QByteArray(jq("{'name':'ok.png'}")));
        }
        // Compares the requests byte for byte: nothing in them tells which of the two rows was
        // pressed.
        QCOMPARE(app->server.requests().at(1).raw, app->server.requests().at(2).raw);
    }

    void brokenPictureLeavesItsRowUsable() {
        Images* page = openWith("['ok.png','broken.png']");
        QVERIFY(page);
        QCOMPARE(rowPictures(page).size(), 2);
        QTRY_COMPARE(rowPictures(page).at(1)->status(), PictureView::Status::Failed);
        QTRY_COMPARE(rowPictures(page).at(0)->status(), PictureView::Status::Shown);
        // Both sides are scaled by 0.75, which keeps the 3:2 proportions: 300 * 0.75 = 225 and 200
        // * 0.75 = 150.
        QCOMPARE(rowPictures(page).at(0)->sizeHint(), QSize(225, 150));  // 300x200 fitted
        const auto& fetched = app->imageServer.requests();
        // One request for each row: the picture that failed has not been asked for a second time.
        QCOMPARE(fetched.size(), 2);
        QVERIFY(!fetched.at(0).header("Content-Type") && !fetched.at(0).header("Authorization"));

        pressRow(page, 1);
        QVERIFY(app->server.waitForRequests(2));
        QCOMPARE(app->server.requests().at(1).header("foto"),
                 QByteArray(jq("{'name':'broken.png'}")));
    }

    void secondPageShowsCachedPicturesWithoutRefetching() {
        // Two replies, because the second page asks for its own list instead of taking over the
        // first page's.
        app->server.enqueue(listReply("['ok.png']"));
        app->server.enqueue(listReply("['ok.png']"));
        app->start();
        Images* first = imagesPage(app->topPage());
        QTRY_VERIFY(!rowPictures(first).isEmpty());
        QTRY_COMPARE(rowPictures(first).at(0)->status(), PictureView::Status::Shown);

        app->navigator()->pushNamed("images");
        app->settleTopPage();
        Images* second = imagesPage(app->topPage());
        // Pushing the same route builds a new page on top; without this check the test could be
        // looking at the first page twice.
        QVERIFY(second != first);
        QTRY_COMPARE(rowLabels(second), QStringList{"ok.png"});
        // Not waited for: a cached picture must be there as soon as its row is.
        QCOMPARE(rowPictures(second).at(0)->status(), PictureView::Status::Shown);
        QCOMPARE(app->imageServer.requests().size(), 1);
    }

    // A long list makes only the rows near the screen. Scrolled to its end, the rows far out
    // of sight go; scrolled back, they are made again at once, their pictures from the shared
    // cache without fetching them again.
    void farRowsGoAndComeBackWithTheirPictures() {
        Images* page = openWith(manyNames(40));
        QVERIFY(page);
        ImageList* list = imageList(page);
        QVERIFY(list->madeRow(0));
        QVERIFY(!list->madeRow(39));
        QTRY_COMPARE(pictureOf(list, 0)->status(), PictureView::Status::Shown);

        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(list->madeRow(39));  // before the next paint: no row shows blank
        QTRY_COMPARE(pictureOf(list, 39)->status(), PictureView::Status::Shown);
        QTRY_VERIFY(!list->madeRow(0));
        // The counts taken next must stand still. A fetch from the scroll down that ended later
        // would look like one caused by scrolling back.
        QTRY_COMPARE(app->http.transfersUnderWay(), 0);

        // Two counts are kept because they see different things: requests that have reached the
        // image server, and fetches the cache has begun, which show at once.
        const qsizetype fetched = app->imageServer.requests().size();
        const int fetchesStarted = app->pictures.fetchesStarted();
        bar->setValue(0);
        QVERIFY(list->madeRow(0));
        // Checked without waiting, since the remade row has to take its picture from the cache at
        // once.
        QCOMPARE(pictureOf(list, 0)->status(), PictureView::Status::Shown);
        QCOMPARE(rowLabels(page).first(), QStringLiteral("ok0.png"));
        // Every row in sight shows its picture again; none was fetched to do so.
        QTRY_VERIFY(rowsInSightShown(page, list));
        QCOMPARE(app->pictures.fetchesStarted(), fetchesStarted);
        QCOMPARE(app->http.transfersUnderWay(), 0);
        QCOMPARE(app->imageServer.requests().size(), fetched);
    }

    // A list of any length costs about a screenful of rows, each where the whole list would
    // have it, across the list's width: those in sight at once, those near them right after.
    void longListMakesOnlyTheRowsNearTheScreen() {
        Images* page = openWith(manyNames(1000));
        QVERIFY(page);
        ImageList* list = imageList(page);
        // The list is as high as if all 1000 rows were made, which gives the scroll bar its full
        // range although few widgets exist.
        QTRY_COMPARE(list->height(), 1000 * ImageList::kRowHeight);
        // The added row stands for one partly in sight. With a viewport of 600 and rows of 250,
        // 600 / 250 gives 2 and the result is 3: rows 0, 1 and the top of row 2.
        const int screenful = page->scrollArea()->viewport()->height() / ImageList::kRowHeight + 1;
        QVERIFY(list->madeRow(0) && list->madeRow(screenful - 1));
        // Those within half a screen of it come once the rows in sight are drawn.
        const int viewport = page->scrollArea()->viewport()->height();
        // Picks a row that reaches into the half screen below the viewport. With the same 600 and
        // 250, 900 / 250 gives row 3, which starts at 750: out of sight, but before the limit at
        // 900.
        QTRY_VERIFY(list->madeRow(std::size_t(viewport * 3 / 2 / ImageList::kRowHeight)));
        // One screen in sight plus half a screen above and below makes two screens, hence the
        // bound. The count is printed on failure.
        QVERIFY2(list->madeRowCount() <= std::size_t(2 * screenful),
                 qPrintable(QString::number(list->madeRowCount())));
        QVERIFY(!list->madeRow(999));

        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        QVERIFY(list->madeRow(999));
        // Making the rows in sight is immediate, while dropping the far ones may come later, so
        // only the second is waited for.
        QTRY_VERIFY(!list->madeRow(0));
        QVERIFY(list->madeRowCount() <= std::size_t(2 * screenful));
        QCOMPARE(rowLabels(page).last(), QStringLiteral("ok999.png"));

        app->frame->resize(900, 600);
        // Rows are placed by index, not stacked under made neighbours: row 999 sits at 999 row
        // heights and takes the list's new width after the resize.
        QTRY_COMPARE(list->madeRow(999)->geometry(),
                     QRect(0, 999 * ImageList::kRowHeight, list->width(), ImageList::kRowHeight));
        // The side inset applies on the left and on the right, so it is taken off the width twice:
        // a list 900 wide with an inset of 20 would leave a box of 860.
        QCOMPARE(list->madeRow(999)->findChild<QWidget*>("imageBox")->geometry(),
                 QRect(ImageList::kSideInset, ImageList::kRowVerticalInset,
                       list->width() - 2 * ImageList::kSideInset, ImageList::kBoxHeight));
    }

    // Tab runs through the rows' buttons in the order shown, the page scrolling along and the
    // list making the rows it reaches, and goes on to "Seleccionar Imagen" after the last row.
    // The row holding the focus stays while the list scrolls away from it.
    void tabRunsThroughTheRowsInOrder() {
        Images* page = openWith(manyNames(30));
        QVERIFY(page);
        app->frame->activateWindow();
        // Without an active window there is no focus widget, and the key presses below would have
        // nowhere to go.
        QVERIFY(QTest::qWaitForWindowActive(app->frame.get()));
        ImageList* list = imageList(page);
        // A QPointer turns null when its widget is destroyed, so the later check can tell the same
        // button kept alive from a new one made in its place.
        QPointer first = list->madeRow(0)->findChild<chrome::StyledButton*>("buttonPage");
        first->setFocus(Qt::TabFocusReason);
        // Before the list: the header's menu button.
        QTest::keyClick(first, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("menuButton"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), first.data());

        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Row 1 going shows that far rows really were dropped, which gives meaning to row 0 still
        // being there.
        QTRY_VERIFY(!list->madeRow(1));
        QVERIFY(first);
        QVERIFY(list->madeRow(0)->isAncestorOf(first));
        QCOMPARE(QApplication::focusWidget(), first.data());
        bar->setValue(0);

        for (int row = 1; row < 30; ++row) {
            // The key goes to whichever widget has the focus now, because each Tab moves it one
            // row on.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            auto* focused = qobject_cast<chrome::StyledButton*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->label(), QStringLiteral("ok%1.png").arg(row));
            // A focused button that is scrolled out of view has an empty visible region, so this
            // shows that the page followed the focus.
            QVERIFY(!focused->visibleRegion().isEmpty());
            QTest::qWait(10);  // rows far behind go meanwhile
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("seleccionarImagen"));
        // Going back must land on row 29 itself, so the way out of the list also works in reverse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        auto* back = qobject_cast<chrome::StyledButton*>(QApplication::focusWidget());
        QVERIFY(back);
        QCOMPARE(back->label(), QStringLiteral("ok29.png"));
    }

    void pageBeneathOthersStillTakesItsReply() {
        app->start();  // the first list request stays unanswered
        Images* first = imagesPage(app->topPage());
        QVERIFY(app->server.waitForRequests(1));
        app->navigator()->pushNamed("images");
        app->settleTopPage();
        QVERIFY(app->server.waitForRequests(2));
        // Answers the request of the covered page while the one on top still waits for its own
        // reply.
        app->server.respond(0, listReply("['ok.png']"));
        QTRY_COMPARE(rowLabels(first), QStringList{"ok.png"});
        // The reply reaches the page that asked for it; the page on top shows no rows from it.
        QCOMPARE(rowLabels(imagesPage(app->topPage())), QStringList{});
    }

    void choosingAnImage() {
        const QString a = writePicture("a.png", {40, 30});
        const QString b = writePicture("b.jpg", {800, 900});
        Images* page = openWith("[]");
        QVERIFY(page);
        ImagesState* state = &page->state();
        // Created after openWith(), so the lines of the list load stay out of it and the test can
        // end by requiring none.
        TraceRecorder trace;

        press(page, "seleccionarImagen");  // cancelled
        QTRY_COMPARE(app->fileDialog.opened, 1);
        QCOMPARE(app->fileDialog.lastFilters,
                 QStringList{"Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif *.tif *.tiff *.apng)"});
        QVERIFY(!state->imageFile());
        // Before a first choice the picture view may be absent or merely hidden; both are
        // accepted.
        const auto* none = page->body()->findChild<PictureView*>("chosenImage");
        QVERIFY(!none || !none->isVisibleTo(page));

        app->fileDialog.nextAnswer = a;
        press(page, "seleccionarImagen");
        QTRY_COMPARE(state->imageFile(), std::optional<QString>(a));
        auto* chosen = page->body()->findChild<PictureView*>("chosenImage");
        QVERIFY(chosen);
        QTRY_COMPARE(chosen->status(), PictureView::Status::Shown);
        QCOMPARE(chosen->sizeHint(), QSize(40, 30));

        app->fileDialog.nextAnswer.reset();
        press(page, "seleccionarImagen");  // cancelling keeps the earlier choice
        // A cancelled dialog changes nothing that could be waited for, so the test waits for the
        // third opening instead.
        QTRY_COMPARE(app->fileDialog.opened, 3);
        QCOMPARE(state->imageFile(), std::optional<QString>(a));
        // The same widget, not an equal one: cancelling must not rebuild the view.
        QCOMPARE(page->body()->findChild<PictureView*>("chosenImage"), chosen);

        app->fileDialog.nextAnswer = b;
        press(page, "seleccionarImagen");
        QTRY_COMPARE(state->imageFile(), std::optional<QString>(b));
        const auto shown = page->body()->findChildren<PictureView*>("chosenImage");
        QCOMPARE(shown.size(), 1);
        QTRY_COMPARE(shown.at(0)->status(), PictureView::Status::Shown);
        // The picture is fitted by its tighter side. In a visible page of 1000 x 600 the height
        // decides, 600 / 900, and the view would be 533 x 600.
        QCOMPARE(shown.at(0)->sizeHint(),
                 QSize(800, 900).scaled(page->visiblePage(), Qt::KeepAspectRatio));
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    // The chosen image shows at its natural size; only one larger than the visible page is
    // scaled down, keeping its proportions, and it follows the page when that changes size.
    void chosenImageKeepsItsNaturalSizeUpToThePage_data() {
        QTest::addColumn<QSize>("natural");
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QSize>("shown");  // empty: fitted into the visible page
        QTest::newRow("small") << QSize(40, 30) << QSize(1280, 720) << QSize(40, 30);
        QTest::newRow("larger than the old fixed box")
            << QSize(900, 500) << QSize(1280, 720) << QSize(900, 500);
        // The width decides here: in a visible page 1280 wide, 3000 x 300 would become 1280 x 128.
        QTest::newRow("wider than the page") << QSize(3000, 300) << QSize(1280, 720) << QSize();
        QTest::newRow("taller than the page") << QSize(400, 2000) << QSize(1280, 720) << QSize();
        // The picture is first shown in the fixture's own window; the resize to a width of 700
        // then leaves less than its natural 900, so it must shrink.
        QTest::newRow("fits until the window narrows")
            << QSize(900, 500) << QSize(700, 720) << QSize();
    }
    void chosenImageKeepsItsNaturalSizeUpToThePage() {
        QFETCH(QSize, natural);
        QFETCH(QSize, window);
        QFETCH(QSize, shown);
        const QString path = writePicture("grande.png", natural);
        Images* page = openWith("[]");
        QVERIFY(page);
        app->fileDialog.nextAnswer = path;
        press(page, "seleccionarImagen");
        QTRY_VERIFY(page->body()->findChild<PictureView*>("chosenImage"));
        auto* chosen = page->body()->findChild<PictureView*>("chosenImage");
        // The picture has to be shown before the resize, so that the test covers a view adapting
        // to a new page size and not just its first layout.
        QTRY_COMPARE(chosen->status(), PictureView::Status::Shown);

        app->frame->resize(window);
        // Worked out after the resize and just once, so it rests on visiblePage() giving the new
        // size at this point.
        const QSize expected =
            shown.isEmpty() ? natural.scaled(page->visiblePage(), Qt::KeepAspectRatio) : shown;
        // Checks the test data: a natural size expected unscaled must really fit the page.
        QVERIFY(expected.width() <= page->visiblePage().width() &&
                expected.height() <= page->visiblePage().height());
        QTRY_COMPARE(chosen->size(), expected);
    }

    // Choosing the same file again reads it again: it may have changed since.
    void choosingTheSamePathAgainShowsTheFileAsItIsNow() {
        const QString path = writePicture("cambia.png", {40, 30});
        Images* page = openWith("[]");
        QVERIFY(page);
        app->fileDialog.nextAnswer = path;
        press(page, "seleccionarImagen");
        QTRY_VERIFY(page->body()->findChild<PictureView*>("chosenImage"));
        QTRY_COMPARE(page->body()->findChild<PictureView*>("chosenImage")->status(),
                     PictureView::Status::Shown);

        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Size and colour both differ from the first file, so an old picture kept from the earlier
        // choice would show up in the checks below.
        file.write(encodedPicture({60, 50}, "PNG", Qt::darkMagenta));
        // Closing writes out what is buffered; the file must be complete before it is read again.
        file.close();
        press(page, "seleccionarImagen");
        // The path is the same as before, so imageFile() cannot show that the second choice was
        // taken; the number of choices can.
        QTRY_COMPARE(page->state().choicesMade(), 2);
        const auto views = page->body()->findChildren<PictureView*>("chosenImage");
        QCOMPARE(views.size(), 1);
        QTRY_COMPARE(views.at(0)->status(), PictureView::Status::Shown);
        QCOMPARE(views.at(0)->image().size(), QSize(60, 50));
        // encodedPicture() paints the top left 30 x 25 of a 60 x 50 picture yellow, so (50, 40)
        // has the background colour. PNG is lossless, so the colour can be compared exactly.
        QCOMPARE(views.at(0)->image().pixelColor(50, 40), QColor(Qt::darkMagenta));
    }

    void uploadCountsOnly200AsSuccess_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::newRow("200") << 200 << "Archivo subido";
        // 201 and 204 are successes in HTTP, yet the page reports them as errors: the rule is the
        // number 200, not the 2xx range.
        QTest::newRow("201") << 201 << "Error al subir archivo";
        QTest::newRow("204") << 204 << "Error al subir archivo";
        QTest::newRow("500") << 500 << "Error al subir archivo";
    }
    void uploadCountsOnly200AsSuccess() {
        QFETCH(int, status);
        QFETCH(QString, line);
        const QString path = writePicture("sube.png", {10, 10});
        Images* page = openWith("['ok.png']");
        QVERIFY(page);
        app->fileDialog.nextAnswer = path;
        press(page, "seleccionarImagen");
        QTRY_VERIFY(page->state().imageFile());

        TraceRecorder trace;
        Reply reply = Reply::json("{}", status);
        app->server.enqueue(reply);
        press(page, "subirImagen");
        QTRY_COMPARE(trace.stdoutLines, QStringList{line});
        const auto& upload = app->server.requests().at(1);
        QCOMPARE(upload.method + " " + upload.target, QByteArray("POST /upload"));
        QVERIFY(upload.body.contains("filename=\"sube.png\""));
        // Nothing else changes: no new list request (it would be under way as the line is
        // written), the choice stays.
        QCOMPARE(app->http.transfersUnderWay(), 0);
        QCOMPARE(app->server.requests().size(), 2);
        QCOMPARE(page->state().imageFile(), std::optional<QString>(path));
        QCOMPARE(rowLabels(page), QStringList{"ok.png"});
    }

    // Nothing holds "Subir Imagen" back while an upload is under way: a second press sends the
    // file again, and each reply writes its own line.
    void pressingUploadTwiceSendsTheFileTwice() {
        const QString path = writePicture("dos.png", {10, 10});
        Images* page = openWith("[]");
        QVERIFY(page);
        app->fileDialog.nextAnswer = path;
        press(page, "seleccionarImagen");
        QTRY_VERIFY(page->state().imageFile());

        TraceRecorder trace;
        press(page, "subirImagen");
        press(page, "subirImagen");
        QVERIFY(app->server.waitForRequests(3));  // both held: no reply queued
        const auto& first = app->server.requests().at(1);
        const auto& second = app->server.requests().at(2);
        QCOMPARE(first.target, QByteArray("/upload"));
        QCOMPARE(second.target, QByteArray("/upload"));
        // The file was written by the same helper with the same arguments, so these are its bytes.
        // Finding them in both bodies shows that the second upload read the file in full as well.
        const QByteArray content = encodedPicture({10, 10}, "PNG");
        QVERIFY(first.body.contains(content) && second.body.contains(content));
        // The second upload is answered first and fails. The lines follow the order of the
        // replies, and the later success neither removes nor changes the error line.
        app->server.respond(2, Reply::json("{}", 500));
        QTRY_COMPARE(trace.stdoutLines, QStringList{"Error al subir archivo"});
        app->server.respond(1, Reply::json("{}"));
        QTRY_COMPARE(trace.stdoutLines, (QStringList{"Error al subir archivo", "Archivo subido"}));
    }

    void uploadWithNothingChosenSendsNothing() {
        Images* page = openWith("[]");
        QVERIFY(page);
        TraceRecorder trace;
        press(page, "subirImagen");
        // The press has run to its end: an upload would be under way now.
        QCOMPARE(app->http.transfersUnderWay(), 0);
        QCOMPARE(app->server.requests().size(), 1);
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    void uploadOfAFileDeletedAfterChoosingFailsOnTheFailureRoad() {
        const QString path = writePicture("se-va.png", {10, 10});
        Images* page = openWith("[]");
        QVERIFY(page);
        app->fileDialog.nextAnswer = path;
        press(page, "seleccionarImagen");
        QTRY_VERIFY(page->state().imageFile());
        // The file goes after the choice and before the upload, so the failure has to come from
        // reading it at the moment of the press.
        QVERIFY(QFile::remove(path));

        TraceRecorder trace;
        press(page, "subirImagen");
        QTRY_COMPARE(trace.stdoutLines.size(), 1);
        // Only the start of the line is fixed; what follows the error's name is left open.
        QVERIFY2(trace.stdoutLines.at(0).startsWith("Unhandled error: FileError"),
                 qPrintable(trace.stdoutLines.at(0)));
        QCOMPARE(app->http.transfersUnderWay(), 0);  // failed before anything went out
        QCOMPARE(app->server.requests().size(), 1);
        QCOMPARE(page->state().imageFile(), std::optional<QString>(path));
    }

private:
    // Starts the application on a list reply and waits until the page has shown it.
    Images* openWith(const QByteArray& names) {
        app->server.enqueue(listReply(names.constData()));
        TraceRecorder trace;
        app->start();
        // Three lines are what an accepted list writes, so `names` must be a list the page
        // accepts. On a timeout the result is null, which callers check before using the page. The
        // recorder ends with this function, so a test's own recorder starts empty.
        if (!QTest::qWaitFor([&] { return trace.stdoutLines.size() == 3; })) return nullptr;
        return imagesPage(app->topPage());
    }

    // Returns the full path, or an empty string when the file cannot be opened. A name ending in
    // ".png" is written as PNG and others as JPEG; an existing file of that name is replaced.
    QString writePicture(const QString& name, QSize size) {
        QFile file(files.filePath(name));
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(encodedPicture(size, name.endsWith(".png") ? "PNG" : "JPG"));
        return file.fileName();
    }

    // The folder lasts for the whole run, so files from earlier tests are still there, whereas
    // `app` is replaced for each test.
    QTemporaryDir files;
    std::unique_ptr<AppFixture> app;
};

// The tests use widgets and qApp, so they need the macro that creates a QApplication.
QTEST_MAIN(TestImagesPage)
#include "tst_images_page.moc"
