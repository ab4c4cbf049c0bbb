// The window, its push-only navigation stack and the drawer that drives it.

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include "app_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/platform/platform_services.h"
#include "utils/shell/page_frame.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

// Accepts a page that is itself a frame or one that holds a frame somewhere inside. Null comes
// back when there is neither, and the helpers below dereference the result without checking.
shell::PageFrame* frameOf(QWidget* page) {
    if (auto* frame = qobject_cast<shell::PageFrame*>(page)) return frame;
    return page->findChild<shell::PageFrame*>();
}

QString titleOf(QWidget* page) {
    return frameOf(page)->header()->findChild<QLabel*>("appbarTitle")->text();
}

// Searches the drawer only, so a button in the page body with the same label is not picked up. The
// first match wins, and null means no such label.
chrome::StyledButton* drawerButton(QWidget* page, const QString& label) {
    for (auto* b : frameOf(page)->drawer()->findChildren<chrome::StyledButton*>()) {
        if (b->label() == label) return b;
    }
    return nullptr;
}

// Goes through the header's real menu button, so each test using it also exercises the link
// between header and drawer.
void openDrawer(QWidget* page) {
    QTest::mouseClick(frameOf(page)->header()->findChild<QToolButton*>("menuButton"),
                      Qt::LeftButton);
}

}  // namespace

// Each test builds its own AppFixture, so every stack starts again with the images page at index 0
// and depth 1. A push adds one page on top, which makes topPage() return a different widget after
// each drawer press.
class TestNavigation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void startsOnTheImagesPageAlone() {
        AppFixture app;
        app.start();
        QCOMPARE(app.navigator()->depth(), 1);
        QCOMPARE(app.navigator()->routeAt(0), QStringLiteral("images"));
        QCOMPARE(titleOf(app.topPage()), QStringLiteral("IMAGES"));
        QCOMPARE(app.frame->windowTitle(), QStringLiteral("Delivery app title"));
        QVERIFY(!frameOf(app.topPage())->isDrawerOpen());
    }

    void eachDrawerPressPushesExactlyOneNewPage() {
        AppFixture app;
        app.start();
        // The three lists run in parallel: entry i gives the label to press, the route expected
        // and the title expected. A new drawer entry needs a value at the same position in all
        // three.
        const QStringList labels{"INICIO", "LOGIN", "PROVINCIAS", "REGISTRO", "BUSCADOR", "IMAGES"};
        const QStringList routes{"inicio", "login", "provincias", "registro", "buscador", "images"};
        const QStringList titles{"INICIO",   "LOGIN",    "provincias y poblaciones",
                                 "REGISTRO", "BUSCADOR", "IMAGES"};
        for (int i = 0; i < labels.size(); ++i) {
            // Kept before the press, because topPage() names the new page afterwards and the old
            // one still has to be checked.
            QWidget* below = app.topPage();
            openDrawer(below);
            QVERIFY(frameOf(below)->isDrawerOpen());
            QTest::mouseClick(drawerButton(below, labels[i]), Qt::LeftButton);

            // With i = 0 the press on "INICIO" gives depth 2 and the new route at index 1; with i
            // = 5 "IMAGES" gives depth 7 and index 6. The depth is compared without waiting, so
            // the push has to happen within the click.
            QCOMPARE(app.navigator()->depth(), i + 2);
            QCOMPARE(app.navigator()->routeAt(i + 1), routes[i]);
            QVERIFY(app.topPage() != below);
            QCOMPARE(titleOf(app.topPage()), titles[i]);
            // The page beneath stays alive, its drawer still open.
            QVERIFY(frameOf(below)->isDrawerOpen());
            app.settleTopPage();
        }
        // "IMAGES" on an images page pushed a second, separate images page.
        QCOMPARE(app.navigator()->routeAt(0), QStringLiteral("images"));
        // Index 6 is the page from the sixth and last press.
        QVERIFY(app.navigator()->widget(0) != app.navigator()->widget(6));
    }

    void pagesBeneathKeepTheirState() {
        AppFixture app;
        app.start();
        QWidget* first = app.topPage();
        // The page body owns the marker, so the marker lives only as long as that body. Text still
        // readable after two pushes, together with the same widget at index 0, shows the page was
        // neither rebuilt nor replaced.
        auto* marker = new QLineEdit(frameOf(first)->body());
        marker->setText("kept");
        openDrawer(first);
        QTest::mouseClick(drawerButton(first, "BUSCADOR"), Qt::LeftButton);
        openDrawer(app.topPage());
        QTest::mouseClick(drawerButton(app.topPage(), "INICIO"), Qt::LeftButton);
        QCOMPARE(app.navigator()->depth(), 3);
        QCOMPARE(marker->text(), QStringLiteral("kept"));
        QCOMPARE(app.navigator()->widget(0), first);
    }

    void unknownRouteFailsThePush() {
        AppFixture app;
        app.start();
        // The depth check after the throw matters as well: a rejected route must leave the stack
        // as it was, with no half-added page.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, app.navigator()->pushNamed("inexistente"));
        QCOMPARE(app.navigator()->depth(), 1);
    }

    void drawerWorksFromTheKeyboard() {
        AppFixture app;
        app.start();
        // QApplication::focusWidget() reports a widget only while one of the application's windows
        // is active.
        app.frame->activateWindow();
        auto* menu = frameOf(app.topPage())->header()->findChild<QToolButton*>("menuButton");
        menu->setFocus();
        QTest::keyClick(menu, Qt::Key_Return);
        // Focus is read only once the drawer is open; before that it would still be on the menu
        // button.
        QTRY_VERIFY(frameOf(app.topPage())->isDrawerOpen());

        // Focus lands on the first drawer button; Tab moves on; Enter presses.
        auto* focused = qobject_cast<chrome::StyledButton*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->label(), QStringLiteral("INICIO"));
        QTest::keyClick(focused, Qt::Key_Tab);
        // Read again after Tab, since the old pointer still names "INICIO".
        focused = qobject_cast<chrome::StyledButton*>(QApplication::focusWidget());
        QVERIFY(focused);
        QCOMPARE(focused->label(), QStringLiteral("LOGIN"));
        // Key_Enter is the keypad key, while Key_Return above is the main one, so the test covers
        // both.
        QTest::keyClick(focused, Qt::Key_Enter);
        QTRY_COMPARE(app.navigator()->depth(), 2);
        QCOMPARE(app.navigator()->routeAt(1), QStringLiteral("login"));

        // Escape closes an open drawer.
        openDrawer(app.topPage());
        // Sent to the frame itself rather than to the focused drawer button.
        QTest::keyClick(frameOf(app.topPage()), Qt::Key_Escape);
        QVERIFY(!frameOf(app.topPage())->isDrawerOpen());
    }

    void tappingOutsideClosesTheDrawer() {
        AppFixture app;
        app.start();
        shell::PageFrame* frame = frameOf(app.topPage());
        openDrawer(app.topPage());
        // Ten pixels in from the right edge at half height: a frame of 400 by 800 gives (390,
        // 400). The drawer must leave that strip free for the point to count as outside.
        const QPoint outside(frame->width() - 10, frame->height() / 2);
        QWidget* target = frame->childAt(outside);
        QVERIFY(target);
        // QTest delivers the click straight to the widget it is given, so the widget really lying
        // at that point is looked up first. The point is then converted to its coordinates: for a
        // target at (0, 100) in the frame, (390, 400) becomes (390, 300).
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(frame, outside));
        QVERIFY(!frame->isDrawerOpen());
    }

    void failingPlatformServiceIsReportedAndSkipped() {
        // Must exist before the registration call, or the line reported there would not be
        // recorded.
        TraceRecorder trace;
        platform::PlatformFactories factories = platform::PlatformFactories::native();
        // Only this factory is replaced; the others stay native. The return type is spelled out
        // because a lambda that only throws would be deduced as returning void.
        factories.tokenStore = []() -> std::unique_ptr<session::TokenStore> {
            throw std::runtime_error("no secret service");
        };
        platform::PlatformServices services = platform::registerPlatformServices(factories);
        // The whole list is compared, so the other services must report nothing.
        QCOMPARE(trace.stdoutLines,
                 QStringList{"Failed to register the secure store: \"no secret service\""});
        QVERIFY(services.fileDialog);
        QVERIFY(!services.tokenStore);
        QVERIFY(services.imagePicker);
        QVERIFY(services.directories);

        // The window still opens on the images page without it.
        AppFixture app;
        // Set before start(), so the application comes up with the same null store that a failed
        // registration leaves behind.
        app.env.services.tokenStore = nullptr;
        app.start();
        QCOMPARE(titleOf(app.topPage()), QStringLiteral("IMAGES"));
    }

    void everyControlHasAnAccessibleName() {
        AppFixture app;
        app.start();
        // "IMAGES" is left out because the start page already covers it; the stack ends with six
        // pages, all walked below.
        for (const char* label : {"INICIO", "LOGIN", "PROVINCIAS", "REGISTRO", "BUSCADOR"}) {
            openDrawer(app.topPage());
            QTest::mouseClick(drawerButton(app.topPage(), label), Qt::LeftButton);
            app.settleTopPage();
        }
        for (int i = 0; i < app.navigator()->depth(); ++i) {
            for (auto* w : app.navigator()->widget(i)->findChildren<QWidget*>()) {
                if (!w->focusPolicy() || w->focusPolicy() == Qt::NoFocus) continue;
                // Scroll areas are exempt, and with them every class derived from
                // QAbstractScrollArea, such as item views and text edits.
                if (qobject_cast<QAbstractScrollArea*>(w)) continue;
                // A button may rely on its text, which Qt offers as the accessible name when none
                // is set. Other focusable widgets need an explicit one.
                QVERIFY2(!w->accessibleName().isEmpty() ||
                             (qobject_cast<QAbstractButton*>(w) &&
                              !qobject_cast<QAbstractButton*>(w)->text().isEmpty()),
                         qPrintable(QStringLiteral("%1 on %2 has no accessible name")
                                        .arg(QString::fromLatin1(w->metaObject()->className()),
                                             app.navigator()->routeAt(i))));
            }
        }
    }
};

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
