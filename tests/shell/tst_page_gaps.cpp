// The gaps the four pages with a laid-out form or column set between their parts, measured on
// screen: a gap of 20 is 20 pixels from the bottom of one part to the top of the next.

#include <QTest>

#include "app_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/shell/page_frame.h"

using namespace delivery;
using namespace delivery::testing;

namespace {

shell::PageFrame* frameOf(QWidget* page) {
    if (auto* frame = qobject_cast<shell::PageFrame*>(page)) return frame;
    return page->findChild<shell::PageFrame*>();
}

// "top" is the top of the page's body, "button:<label>" a page button, anything else an object
// name. Yields the part's place in body coordinates.
QRect placeOf(shell::PageFrame* frame, const QString& part) {
    QWidget* body = frame->body();
    if (part == "top") return QRect(0, -1, body->width(), 1);  // so its bottom is -1 + 1 = 0
    QWidget* widget = nullptr;
    if (part.startsWith("button:")) {
        for (auto* b : body->findChildren<chrome::StyledButton*>()) {
            if (b->label() == part.mid(7)) widget = b;
        }
    } else {
        widget = body->findChild<QWidget*>(part);
    }
    if (!widget) return {};
    return QRect(widget->mapTo(body, QPoint(0, 0)), widget->size());
}

}  // namespace

class TestPageGaps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void gapsAreExact_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("upper");
        QTest::addColumn<QString>("lower");
        QTest::addColumn<int>("gap");
        // Login and registration: a margin of 20 around the body, gaps of 20 inside.
        QTest::newRow("login: margin and gap above the notice line") << "login"
                                                                     << "top"
                                                                     << "noticeLine" << 40;
        QTest::newRow("login: fields to button") << "login"
                                                 << "password"
                                                 << "button:Entrar" << 20;
        QTest::newRow("registro: margin above the form") << "registro"
                                                         << "top"
                                                         << "email" << 20;
        QTest::newRow("registro: fields to button") << "registro"
                                                    << "tel"
                                                    << "button:Registro mongodb" << 20;
        QTest::newRow("registro: two gaps to the result block") << "registro"
                                                                << "button:Registro mongodb"
                                                                << "resultBlock" << 40;
        // Home page: results and states stand 20 apart.
        QTest::newRow("inicio: results to states") << "inicio"
                                                   << "resultadosArea"
                                                   << "estadosArea" << 20;
        // Provinces page: four gaps of 20.
        QTest::newRow("provincias: above the caption") << "provincias"
                                                       << "top"
                                                       << "caption" << 20;
        QTest::newRow("provincias: caption to the province line") << "provincias"
                                                                  << "caption"
                                                                  << "provinciaActual" << 20;
        QTest::newRow("provincias: update button to load button")
            << "provincias"
            << "button:ACTUALIZAR PROVINCIA"
            << "button:provincias mongo node apache" << 20;
        QTest::newRow("provincias: load button to the province area")
            << "provincias"
            << "button:provincias mongo node apache"
            << "provinciasArea" << 20;
    }
    void gapsAreExact() {
        QFETCH(QString, route);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(int, gap);
        AppFixture app;
        app.start();
        app.navigator()->pushNamed(route);
        app.settleTopPage();
        shell::PageFrame* frame = frameOf(app.topPage());
        const QRect above = placeOf(frame, upper);
        const QRect below = placeOf(frame, lower);
        QVERIFY2(above.isValid() && below.isValid(), "part not found");
        QCOMPARE(below.top() - (above.bottom() + 1), gap);
    }
};

QTEST_MAIN(TestPageGaps)
#include "tst_page_gaps.moc"
