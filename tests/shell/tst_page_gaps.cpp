// The gaps the four pages with a laid-out form or column set between their parts, measured on
// screen between what a person sees: a gap of 20 is 20 pixels from the bottom of one visible
// part (a text box, a field's message, a button, a label) to the top of the next.

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/forms/form_field.h"
#include "utils/shell/page_frame.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

shell::PageFrame* frameOf(QWidget* page) {
    if (auto* frame = qobject_cast<shell::PageFrame*>(page)) return frame;
    return page->findChild<shell::PageFrame*>();
}

// "top" is the top of the page's body, "button:<label>" a page button, "box:<key>" the text box
// a person sees of a form field (not the field around it), "message:<key>" the message shown
// under it, anything else an object name. Yields the part's place in body coordinates; an
// invalid rectangle when the part is not there or not shown.
QRect placeOf(shell::PageFrame* frame, const QString& part) {
    QWidget* body = frame->body();
    if (part == "top") return QRect(0, -1, body->width(), 1);  // so its bottom is -1 + 1 = 0
    QWidget* widget = nullptr;
    if (part.startsWith("button:")) {
        for (auto* b : body->findChildren<chrome::StyledButton*>()) {
            if (b->label() == part.mid(7)) widget = b;
        }
    } else if (part.startsWith("box:") || part.startsWith("message:")) {
        const QString key = part.section(u':', 1);
        if (auto* field = body->findChild<forms::FormField*>(key)) {
            widget = part.startsWith("box:") ? static_cast<QWidget*>(field->edit())
                                             : static_cast<QWidget*>(field->message());
        }
    } else {
        widget = body->findChild<QWidget*>(part);
    }
    if (!widget || !widget->isVisibleTo(body)) return {};
    return QRect(widget->mapTo(body, QPoint(0, 0)), widget->size());
}

void pressButton(shell::PageFrame* frame, const QString& label) {
    for (auto* b : frame->body()->findChildren<chrome::StyledButton*>()) {
        if (b->label() == label) QTest::mouseClick(b, Qt::LeftButton);
    }
}

}  // namespace

class TestPageGaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void gapsAreExact_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("press");  // a button pressed first, to show the messages
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<int>("gap");
        // Login and registration: a margin of 20 around the body, gaps of 20 inside.
        QTest::newRow("login: margin and gap above the notice line") << "login"
                                                                     << ""
                                                                     << "top"
                                                                     << "noticeLine" << 40;
        QTest::newRow("login: text boxes to button") << "login"
                                                     << ""
                                                     << "box:password"
                                                     << "button:Entrar" << 20;
        QTest::newRow("login: last field's message to button") << "login"
                                                               << "Entrar"
                                                               << "message:password"
                                                               << "button:Entrar" << 20;
        QTest::newRow("registro: margin above the first text box") << "registro"
                                                                   << ""
                                                                   << "top"
                                                                   << "box:email" << 20;
        QTest::newRow("registro: text boxes to button") << "registro"
                                                        << ""
                                                        << "box:tel"
                                                        << "button:Registro mongodb" << 20;
        QTest::newRow("registro: last field's message to button")
            << "registro"
            << "Registro mongodb"
            << "message:tel"
            << "button:Registro mongodb" << 20;
        QTest::newRow("registro: two gaps to the result block") << "registro"
                                                                << ""
                                                                << "button:Registro mongodb"
                                                                << "resultBlock" << 40;
        // Home page: results and states stand 20 apart.
        QTest::newRow("inicio: results to states") << "inicio"
                                                   << ""
                                                   << "resultadosArea"
                                                   << "estadosArea" << 20;
        // Provinces page: four gaps of 20.
        QTest::newRow("provincias: above the caption") << "provincias"
                                                       << ""
                                                       << "top"
                                                       << "caption" << 20;
        QTest::newRow("provincias: caption to the province line") << "provincias"
                                                                  << ""
                                                                  << "caption"
                                                                  << "provinciaActual" << 20;
        QTest::newRow("provincias: update button to load button")
            << "provincias"
            << ""
            << "button:ACTUALIZAR PROVINCIA"
            << "button:provincias mongo node apache" << 20;
        QTest::newRow("provincias: load button to the province area")
            << "provincias"
            << ""
            << "button:provincias mongo node apache"
            << "provinciasArea" << 20;
    }
    void gapsAreExact() {
        QFETCH(QString, route);
        QFETCH(QString, press);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(int, gap);
        AppFixture app;
        app.start();
        app.navigator()->pushNamed(route);
        app.settleTopPage();
        shell::PageFrame* frame = frameOf(app.topPage());
        if (!press.isEmpty()) {
            pressButton(frame, press);  // the form is empty: every field shows its message
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        const QRect above = placeOf(frame, upper);
        const QRect below = placeOf(frame, lower);
        QVERIFY2(above.isValid() && below.isValid(), "part not found or not shown");
        QCOMPARE(below.top() - (above.bottom() + 1), gap);
    }
};

QTEST_MAIN(TestPageGaps)
#include "tst_page_gaps.moc"
