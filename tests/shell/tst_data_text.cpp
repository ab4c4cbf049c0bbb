// Texts that come from data (file names, province and town names, hits, result blocks) are
// shown as they are: an "&" in them is an "&", never a keyboard shortcut. A button labelled
// "Tom&Jerry.png" once took Alt+J for the whole window and deleted that file with no question.

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/forms/form_field.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

// One name everywhere; Alt+J would be its shortcut.
Reply answer(const Request& r) {
    // Targets are compared whole, and whatever matches none of them falls through to the login and
    // registration reply. A page that asks for a route not listed here therefore gets a success
    // with a user in it, not an error.
    if (r.target == "/getimages")
        return Reply::json(jq("{'status':'success','images':['Tom&Jerry.png']}"));
    if (r.target == "/provincias")
        return Reply::json(
            jq("{'status':'success','provincias':[{'co_provincia':'01','nombre':'Tom&Jerry'}]}"));
    if (r.target == "/municipios")
        return Reply::json(
            jq("{'status':'success','municipios':[{'co_municipio':'001','nombre':'Tom&Jerry'}]}"));
    if (r.target == "/getstates")
        return Reply::json(
            jq("{'status':'success','states':[{'nombre':'Tom&Jerry','towns':[{'nombre':'Tom&Jerry'}"
               "]}]}"));
    if (r.target == "/buscador")
        return Reply::json(jq("{'status':'success','resultado':[{'doc':'Tom&Jerry'}]}"));
    // "/login" and "/registro"
    return Reply::json(jq(
        "{'status':'success','mensaje':'Tom&Jerry','user':[{'nombre':'Tom&Jerry','token':'t'}]}"));
}

// The search goes through all descendants and needs both the type and the object name to match;
// otherwise the result is null. type() and the result block checks use the result unchecked, so
// those widgets must exist as soon as the page does.
template <typename T>
T* find(QWidget* page, const char* name) {
    return page->findChild<T*>(QString::fromLatin1(name));
}

// A missing widget counts as not shown, so QTRY_VERIFY can poll this before the page has built the
// part.
bool shownWidget(QWidget* page, const char* name) {
    const auto* widget = find<QWidget>(page, name);
    return widget && widget->isVisible();
}

// Matches label(), the plain text, because text() holds the escaped form. It returns right after
// the click, since the click may change the page whose buttons are being walked.
void press(QWidget* page, const QString& label) {
    for (auto* button : page->findChildren<chrome::StyledButton*>()) {
        if (button->label() == label && button->isVisible()) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    // QFAIL leaves only this function; showTheName() carries on, and the test function notices
    // through currentTestFailed().
    QFAIL(qPrintable("no button " + label));
}

void type(QWidget* page, const char* field, const QString& text) {
    QTest::keyClicks(find<forms::FormField>(page, field)->edit(), text);
}

// Drives the page of the route until the name is on screen.
void showTheName(AppFixture& app, const QString& route) {
    QWidget* page = app.topPage();
    if (route == "provincias") {
        press(page, "provincias mongo node apache");
        QTRY_VERIFY(shownWidget(page, "provinciaSelector"));
        auto* selector = find<QComboBox>(page, "provinciaSelector");
        selector->setCurrentIndex(0);
        // QComboBox emits activated() for a user's choice only, not for setCurrentIndex(), so the
        // signal is sent by hand. Index 0 is the one province in the reply.
        Q_EMIT selector->activated(0);
        QTRY_VERIFY(shownWidget(page, "municipioSelector"));
    } else if (route == "inicio") {
        QTest::keyClicks(find<QLineEdit>(page, "buscar"), "Tom");
        // The catalogue must be on screen before the search starts, because names are collected
        // once, at the end, and should include both the town and the hit.
        QTRY_VERIFY(shownWidget(page, "estados"));
        press(page, "BUSCAR");
        QTRY_VERIFY(shownWidget(page, "resultados"));
    } else if (route == "buscador") {
        press(page, "BUSCAR");
        QTRY_VERIFY(shownWidget(page, "resultados"));
    } else if (route == "registro") {
        // No typed value contains "Tom&Jerry", so finding that name later proves it came from the
        // server's reply.
        type(page, "email", "ana@correo.es");
        type(page, "password", "pw");
        type(page, "nombre", "Ana");
        type(page, "apellido", "Ruiz");
        type(page, "tel", "600");
        press(page, "Registro mongodb");
        QTRY_VERIFY(!find<QLabel>(page, "resultBlock")->text().isEmpty());
    } else if (route == "login") {
        type(page, "email", "ana@correo.es");
        type(page, "password", "pw");
        press(page, "Entrar");
        QTRY_VERIFY(!find<QLabel>(page, "resultBlock")->text().isEmpty());
    } else {
        // The images page is already on top after start(), so nothing is pressed; the delete
        // button appears once the image list has been answered.
        QTRY_VERIFY(page->findChild<chrome::StyledButton*>("buttonPage") &&
                    page->findChild<chrome::StyledButton*>("buttonPage")->isVisible());
    }
}

// What the page offers assistive technology: every name, and every key binding (a shortcut
// made from an "&" reads "Alt+J").
void collect(QAccessibleInterface* node, QStringList& names, QStringList& keys, int depth = 0) {
    // Nodes at depths 0 to 40 are read and deeper ones dropped, which bounds the recursion.
    if (!node || depth > 40) return;
    if (!node->state().invisible) {
        names << node->text(QAccessible::Name);
        if (const QString key = node->text(QAccessible::Accelerator); !key.isEmpty()) keys << key;
    }
    // Children are visited even when their parent is invisible; each node is judged by its own
    // state.
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), names, keys, depth + 1);
}

}  // namespace

// Each data row gets a fresh application whose servers answer with the same name, drives one page
// until that name is visible, then checks the accessibility tree and finally the keyboard.
class TestDataText : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void shownAsItIsWithoutShortcut_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("image file name on its delete button") << "images";
        QTest::newRow("province name captioning the name field") << "provincias";
        QTest::newRow("town in the catalogue and the results") << "inicio";
        QTest::newRow("search hit") << "buscador";
        QTest::newRow("registration result block") << "registro";
        QTest::newRow("login result block") << "login";
    }
    void shownAsItIsWithoutShortcut() {
        QFETCH(QString, route);
        AppFixture app;
        // Both handlers go in before start(), so the first page's requests already meet them. The
        // pictures themselves may fail with 404, since the file name comes from "/getimages".
        app.server.setHandler(answer);
        app.imageServer.setHandler([](const Request&) { return Reply::json("", 404); });
        app.start();
        if (route != "images") {
            app.navigator()->pushNamed(route);
            app.settleTopPage();
        }
        showTheName(app, route);
        // The QTRY and QFAIL macros in the helper return from the helper alone; without this line
        // the checks below would run on a page that never showed the name.
        if (QTest::currentTestFailed()) return;
        QWidget* page = app.topPage();

        // Shown, and read out, with its "&".
        QStringList names;
        QStringList keys;
        collect(QAccessible::queryAccessibleInterface(page), names, keys);
        QVERIFY2(!names.filter("Tom&Jerry").isEmpty(), qPrintable(names.join(" | ")));
        // "TomJerry" is what remains when the "&" is taken as a shortcut marker and stripped.
        QCOMPARE(names.filter("TomJerry"), QStringList());
        // No Alt binding of any letter is accepted on the page, not just Alt+J.
        QCOMPARE(keys.filter("Alt+"), QStringList());

        // Alt+J does nothing: a shortcut would move the focus to its button or field at once.
        app.frame->activateWindow();
        // Shortcuts fire only in the active window. Without this wait the key press could do
        // nothing simply because the window was inactive, and the checks would prove nothing.
        QVERIFY(QTest::qWaitForWindowActive(app.frame.get()));
        // Read after activation, which can itself move the focus. The request count is likewise a
        // baseline, as loading the page has already sent some.
        QWidget* focused = QApplication::focusWidget();
        const auto requests = app.server.requests().size();
        QTest::keyClick(app.frame.get(), Qt::Key_J, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), focused);
        // A button triggered by its shortcut is held down briefly before it clicks, so its request
        // would come later than the count below; the pressed state shows at once.
        for (auto* button : page->findChildren<QAbstractButton*>()) QVERIFY(!button->isDown());
        QCOMPARE(app.server.requests().size(), requests);
    }

    // The label is painted and measured as it is; text() carries it in Qt's escaped form.
    void buttonLabelIsMeasuredWithItsAmpersand() {
        chrome::StyledButton button(QStringLiteral("Tom&Jerry.png"), chrome::ButtonStyle{});
        QCOMPARE(button.label(), QStringLiteral("Tom&Jerry.png"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Tom&Jerry.png"));
        const QFontMetrics metrics(button.font());
        const chrome::ButtonStyle style;
        // The raw label has 13 characters, the escaped "Tom&&Jerry.png" 14 and a stripped one 12,
        // so measuring the wrong form gives another width. The style's minimum width is the floor.
        QCOMPARE(button.sizeHint().width(),
                 std::max(metrics.horizontalAdvance(QStringLiteral("Tom&Jerry.png")) +
                              style.padding.left() + style.padding.right(),
                          style.minimumSize.width()));
    }
};

// Creates the QApplication that initTestCase() needs through qApp. The moc include below is
// required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(TestDataText)
#include "tst_data_text.moc"
