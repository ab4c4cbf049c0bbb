// The chrome every page wears, checked on the built widgets.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "recording_navigation.h"
#include "utils/chrome/button_outline.h"
#include "utils/chrome/header_bar.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/colors.h"
#include "utils/components.h"
#include "utils/menu.h"
#include "utils/shell/page_context.h"

using namespace delivery;

namespace {

// findChildren returns the buttons in object-tree order, so they are sorted by top edge to give
// the order a person sees. The tops are only meaningful once the drawer has been laid out, so show
// it before calling this.
QList<chrome::StyledButton*> drawerButtons(QWidget* drawer) {
    auto buttons = drawer->findChildren<chrome::StyledButton*>();
    std::sort(buttons.begin(), buttons.end(),
              [](auto* a, auto* b) { return a->geometry().top() < b->geometry().top(); });
    return buttons;
}

}  // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// rest. A slot whose name ends in _data supplies the rows for the slot of the same name. Widgets
// are built without a parent, so each test owns its own through a unique_ptr.
class TestChrome : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme is set on the application, not on a widget, so one call serves every test here.
    // The font, locale and palette checks below read application-wide state.
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void paletteValues() {
        // rgba() packs the colour as 0xAARRGGBB. Blue alone is translucent, with alpha 0xAC, or
        // 172 of 255; the header test relies on that when it works out the blended title colour.
        QCOMPARE(MyColors::blue.rgba(), 0xAC2004F6u);
        QCOMPARE(MyColors::yellow.rgba(), 0xFFF8E801u);
        QCOMPARE(MyColors::red.rgba(), 0xFFF60C04u);
        QCOMPARE(MyColors::light.rgba(), 0xFFF3F5F7u);
        QCOMPARE(MyColors::orange.rgba(), 0xFFB79108u);
        QCOMPARE(MyColors::dark.rgba(), 0xFF011224u);
    }

    void themeFontIsArial() {
        QCOMPARE(QApplication::font().family(), QStringLiteral("Arial"));
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight).rgba(), 0xFFFF0554u);
    }

    void headerBar() {
        std::unique_ptr<QWidget> header(Components().appbar(Components::appbarOptions("IMAGES")));
        header->resize(800, 50);
        header->show();
        QVERIFY(QTest::qWaitForWindowExposed(header.get()));

        QCOMPARE(header->height(), 50);
        auto* title = header->findChild<QLabel*>("appbarTitle");
        QCOMPARE(title->text(), QStringLiteral("IMAGES"));
        QCOMPARE(title->font().family(), QStringLiteral("Roboto"));
        QCOMPARE(title->font().pixelSize(), 22);
        QCOMPARE(title->font().weight(), QFont::Bold);
        // The palette still holds the translucent blue. Blending happens only in painting, which
        // is why the pixels are examined separately below.
        QCOMPARE(title->palette().color(QPalette::WindowText).rgba(), MyColors::blue.rgba());

        // The leading slot holds only the menu button, 80 wide; no back control anywhere.
        const auto buttons = header->findChildren<QAbstractButton*>();
        QCOMPARE(buttons.size(), 1);
        QCOMPARE(buttons[0]->width(), 80);
        QCOMPARE(buttons[0]->accessibleName(), QStringLiteral("menu"));
        QCOMPARE(buttons[0]->geometry().left(), 0);

        const QImage shot = header->grab().toImage();
        // Five pixels in from the right and bottom edges of the 800 by 50 bar, clear of the menu
        // button and the title, so this reads the plain background.
        QCOMPARE(shot.pixelColor(shot.width() - 5, 45).rgba(), MyColors::yellow.rgba());

        // The title is drawn about two thirds opaque: where a glyph covers a pixel whole, the
        // blue is blended into the yellow, never shown pure.
        auto blend = [](int fg, int bg) { return (0xAC * fg + (0xFF - 0xAC) * bg + 127) / 255; };
        // Adding 127 before dividing by 255 rounds to nearest. For red, (172 * 32 + 83 * 248 +
        // 127) / 255 = 102; green gives 78 and blue 166, so the expected colour is (102, 78, 166).
        const QColor blended(blend(0x20, 0xF8), blend(0x04, 0xE8), blend(0xF6, 0x01));
        // A tolerance of 3 per channel absorbs rounding in the painter. The blended and pure
        // colours are at least 70 apart in each channel, so no pixel can count as both.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
                   std::abs(a.blue() - b.blue()) <= 3;
        };
        int blendedPixels = 0;
        int pureBluePixels = 0;
        const QRect area = title->geometry();
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence <=
        // in both loops.
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor pixel = shot.pixelColor(x, y);
                if (near(pixel, blended)) ++blendedPixels;
                if (near(pixel, QColor(0x20, 0x04, 0xF6))) ++pureBluePixels;
            }
        }
        // Glyph edges are antialiased to other shades, so only fully covered pixels count.
        // Requiring more than 20 shows that the title was really drawn; without it, the zero count
        // of pure blue would also pass on an empty bar.
        QVERIFY2(blendedPixels > 20, qPrintable(QString::number(blendedPixels)));
        QCOMPARE(pureBluePixels, 0);
    }

    void headerLeadingWidthDefaultsWhenNotGiven() {
        chrome::Options options = Components::appbarOptions("X");
        options.remove("leadingWidth");
        std::unique_ptr<QWidget> header(Components().appbar(options));
        // Only the upper bound is checked: without the option the button must be narrower than the
        // 80 that appbarOptions gives. The default width itself is not pinned.
        QVERIFY(header->findChild<QToolButton*>()->width() < 80);
    }

    void pageButton() {
        // The callback captures this counter by reference, so it is declared before the button and
        // outlives it.
        int presses = 0;
        std::unique_ptr<chrome::StyledButton> button(
            Components().buttonPage(Components::pageButtonOptions("BUSCAR", [&] { ++presses; })));
        const chrome::ButtonStyle& style = button->buttonStyle();
        QCOMPARE(button->label(), QStringLiteral("BUSCAR"));
        QCOMPARE(button->accessibleName(), QStringLiteral("BUSCAR"));
        QCOMPARE(style.fill.normal, MyColors::light);
        QCOMPARE(style.label.pressed, MyColors::blue);
        // The border is optional. QVERIFY leaves the test when it is absent, so the lines below
        // never dereference an empty one.
        QVERIFY(style.border);
        QCOMPARE(style.border->color, MyColors::red);
        QCOMPARE(style.border->width, 1.0);
        QCOMPARE(style.border->style, Qt::SolidLine);
        QCOMPARE(style.radius, 5.0);
        QCOMPARE(button->font().family(), QStringLiteral("Arial"));
        QVERIFY(button->isEnabled());

        button->show();
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QTest::mouseClick(button.get(), Qt::LeftButton);
        QCOMPARE(presses, 2);
    }

    // The outline is drawn from a picture stretched across the button's width; it must give the
    // pixels that painting it directly gives, at every width (20 is too narrow to stretch),
    // state and screen density.
    void buttonOutlineStretchedIsTheOutlinePainted_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("bordered");
        // Four widths, two ratios and two focus states give 16 bordered rows; the two rows after
        // the loops add the borderless case and a ratio that is not whole.
        for (const int width : {20, 64, 133, 517}) {
            for (const qreal ratio : {1.0, 2.0}) {
                for (const bool focused : {false, true}) {
                    QTest::addRow("width %d, ratio %g, %s", width, ratio,
                                  focused ? "focused" : "plain")
                        << width << ratio << focused << true;
                }
            }
        }
        QTest::newRow("no border") << 200 << 1.0 << false << false;
        QTest::newRow("fractional ratio") << 200 << 1.5 << true << true;
    }
    void buttonOutlineStretchedIsTheOutlinePainted() {
        QFETCH(int, width);
        QFETCH(qreal, ratio);
        QFETCH(bool, focused);
        QFETCH(bool, bordered);
        chrome::OutlineLook look;
        look.fill = MyColors::light;
        look.tint = focused ? QColor(0x20, 0x04, 0xF6, 31) : QColor(Qt::transparent);
        if (bordered) look.border = chrome::BorderSide::solid(MyColors::red);
        look.focusRing = focused ? MyColors::blue : QColor(Qt::transparent);
        const QRect area(0, 0, width, 40);
        auto render = [&](auto draw) {
            // The image is sized in device pixels while the drawing uses logical ones: width 133
            // at ratio 2 makes a 266 by 80 image. The ratio must be set before the painter is
            // opened, so that the painter scales to it.
            QImage image(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter p(&image);
            draw(p);
            p.end();
            return image;
        };
        // Twice, so that the second is drawn from the kept picture.
        for (int i = 0; i < 2; ++i) {
            const QImage stretched =
                render([&](QPainter& p) { chrome::drawButtonOutline(p, area, look); });
            const QImage painted =
                render([&](QPainter& p) { chrome::paintButtonOutline(p, area, look); });
            // The loops below take their bounds from one image and index both, so the sizes must
            // match first.
            QCOMPARE(stretched.size(), painted.size());
            // Blended over transparency first and then over the page, an antialiased pixel
            // may round one step apart from one blended over the page at once.
            int worst = 0;
            for (int y = 0; y < painted.height(); ++y) {
                for (int x = 0; x < painted.width(); ++x) {
                    const QRgb a = stretched.pixel(x, y);
                    const QRgb b = painted.pixel(x, y);
                    // Keeps the largest difference in any single channel, not a sum: (200, 10, 10)
                    // against (201, 12, 10) gives 2, which still passes. Alpha is left out because
                    // both images start as opaque white.
                    worst =
                        std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                }
            }
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("a pixel %1 apart").arg(worst)));
        }
    }

    void missingOrMistypedOptionIsAProgrammingError() {
        // Each case starts from a valid set of options and spoils one entry, so the exception can
        // only come from that entry.
        chrome::Options noAction = Components::pageButtonOptions("X", [] {});
        noAction.remove("onPressed");
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Components().buttonPage(noAction));

        chrome::Options wrongKind = Components::pageButtonOptions("X", [] {});
        wrongKind["borderColor"] = QColor(Qt::red);  // a colour, not a border side
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Components().buttonPage(wrongKind));

        QVERIFY_THROWS_EXCEPTION(std::logic_error,
                                 Components().appbar(chrome::Options{{"title", "T"}}));
    }

    void drawerButtonsInOrderWithTheirFixedLook() {
        testing::RecordingNavigation navigation;
        // The drawer's context points at the navigation recorder, which is declared first so that
        // it outlives the drawer.
        std::unique_ptr<QWidget> drawer(
            Menu::getDrawer(shell::PageContext{nullptr, &navigation, {}}));
        drawer->resize(304, 700);
        drawer->show();
        QVERIFY(QTest::qWaitForWindowExposed(drawer.get()));

        const auto buttons = drawerButtons(drawer.get());
        QStringList labels;
        for (auto* b : buttons) labels << b->label();
        QCOMPARE(labels,
                 (QStringList{"INICIO", "LOGIN", "PROVINCIAS", "REGISTRO", "BUSCADOR", "IMAGES"}));

        for (auto* b : buttons) {
            const chrome::ButtonStyle& style = b->buttonStyle();
            QCOMPARE(style.fill.normal.rgba(), 0xFFFEC802u);
            QCOMPARE(style.label.normal.rgba(), 0xFF060BA9u);
            QCOMPARE(style.padding, QMargins(20, 20, 20, 20));
            QCOMPARE(style.minimumSize, QSize(88, 36));
            QCOMPARE(style.radius, 5.0);
            QVERIFY(!style.border);
            QVERIFY(b->width() >= 88 && b->height() >= 36);
        }

        // Equal free space above the first, between each pair and below the last.
        QList<int> gaps{buttons.first()->geometry().top()};
        for (int i = 1; i < buttons.size(); ++i) {
            // bottom() is the last row inside a button, so the extra 1 is needed. With a bottom of
            // 109 and the next top at 150, rows 110 to 149 are free: 150 - 109 - 1 = 40.
            gaps << buttons[i]->geometry().top() - buttons[i - 1]->geometry().bottom() - 1;
        }
        gaps << drawer->height() - buttons.last()->geometry().bottom() - 1;
        const auto [lo, hi] = std::minmax_element(gaps.begin(), gaps.end());
        // Six buttons leave seven gaps, and the free height rarely divides evenly. If 340 pixels
        // were left, the gaps would be 48 or 49, so a spread of up to 2 is accepted.
        QVERIFY2(*hi - *lo <= 2,
                 qPrintable(QStringLiteral("gaps %1").arg(QString::number(*hi - *lo))));

        // Clicking from top to bottom pairs each label checked above with its route. A missing,
        // repeated or swapped push would change the recorded list.
        for (auto* b : buttons) QTest::mouseClick(b, Qt::LeftButton);
        QCOMPARE(navigation.pushed,
                 (QStringList{"inicio", "login", "provincias", "registro", "buscador", "images"}));
    }

    void longLabelWidensTheDrawerButton() {
        std::unique_ptr<chrome::StyledButton> shortOne(Components().buttonMenu(
            {{"textButton", "A"},
             {"onPressed", QVariant::fromValue(chrome::VoidCallback([] {}))}}));
        std::unique_ptr<chrome::StyledButton> longOne(Components().buttonMenu(
            {{"textButton", "A VERY LONG LABEL INDEED"},
             {"onPressed", QVariant::fromValue(chrome::VoidCallback([] {}))}}));
        // A single letter with its side padding needs less than the minimum width, so the minimum
        // of 88 decides. The long label must ask for more than 188, which shows that the minimum
        // is not a fixed width. sizeHint() needs no shown window.
        QCOMPARE(shortOne->sizeHint().width(), 88);
        QVERIFY(longOne->sizeHint().width() > 88 + 100);
    }
};

// QTEST_MAIN creates the QApplication that the widgets and qApp need. The moc output is included
// after it because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestChrome)
#include "tst_chrome.moc"
