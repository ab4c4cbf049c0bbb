// The provinces page: every state rule of loading, choosing and renaming, on a scripted server.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "pages/provincias/provincias.h"
#include "providers/navigation/credentials_notice.h"
#include "territory_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/literal_text.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;
using Request = FakeHttpServer::Request;

namespace {

// A small back end: the provinces (texts or numbers as codes) and their municipalities.
struct Backend {
    // The codes are texts whose leading zero counts: "01" and "1" are different provinces to
    // everything that compares them.
    Json provincias =
        Json::parse(jqs("[{'co_provincia':'01','nombre':'Araba/Alava'},"
                        "{'co_provincia':'02','nombre':'Albacete'},"
                        "{'co_provincia':'42','nombre':'Soria'}]"));
    // Keyed by the code exactly as a request sends it. "1" answers the test whose province code is
    // the number 1, which goes out as the text "1". "42" has no entry, so Soria is the province
    // without municipalities.
    Json municipios =
        Json::parse(jqs("{'01':[{'co_municipio':'001','nombre':'Alegria'},"
                        "{'co_municipio':'002','nombre':'Amurrio'}],"
                        "'02':[{'co_municipio':'003','nombre':'Alborea'},"
                        "{'co_municipio':'004','nombre':'Alcadozo'}],"
                        "'1':[{'co_municipio':'009','nombre':'Uno'}]}"));
    // Turns every kind of reply into an error. The data is still sent along, so a page that
    // empties or keeps its lists does so because of the status and not for want of data.
    bool refuse = false;

    // Tells three requests apart: the target marks a municipality query, the presence of a
    // "provincia" header marks a rename, and the rest are loads. A rename is echoed back in an
    // array but not stored, so a later load still gives the old name unless the test changes
    // provincias itself.
    Reply answer(const Request& r) const {
        Json reply = Json::object();
        reply["status"] = refuse ? "error" : "success";
        if (r.target == "/municipios") {
            const std::string code = Json::parse(r.body.toStdString())["co_provincia"];
            // An unknown code is a success with an empty array, not an error.
            reply["municipios"] = municipios.value(code, Json::array());
        } else if (auto header = r.header("provincia")) {
            reply["provincia"] = Json::array({Json::parse(header->toStdString())});
        } else {
            reply["provincias"] = provincias;
        }
        return Reply::json(QByteArray::fromStdString(json::text(reply)));
    }
};

template <typename T>
T* find(QWidget* page, const char* name) {
    return page->findChild<T*>(QString::fromLatin1(name));
}

// Buttons of the page share one object name, so the label has to tell them apart. Gives null when
// no button carries it.
chrome::StyledButton* button(QWidget* page, const QString& label) {
    for (auto* b : page->findChildren<chrome::StyledButton*>("buttonPage")) {
        if (b->label() == label) return b;
    }
    return nullptr;
}

QString line(Provincias* page) { return find<QLabel>(page, "provinciaActual")->text(); }
// A hidden caption reads as an empty text, so a comparison with QString() means that no label is
// on screen.
QString labelOf(Provincias* page) {
    auto* label = find<widgets::FieldCaption>(page, "nombreLabel");
    return label->isVisibleTo(page) ? label->caption() : QString();
}
// Several labels may carry the same object name, such as the two "necesitaAuth" notices.
// Visibility is taken relative to the page, so the result also holds while a login page covers it.
QStringList shownTexts(Provincias* page, const char* name) {
    QStringList out;
    for (auto* l : page->findChildren<QLabel*>(QString::fromLatin1(name))) {
        if (l->isVisibleTo(page)) out << l->text();
    }
    return out;
}

// The user opens the selector and picks an entry of its list, with the mouse or with Enter on
// the highlighted entry.
void choose(QComboBox* box, int row, bool byMouse = false) {
    box->showPopup();
    QAbstractItemView* list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QModelIndex entry = list->model()->index(row, box->modelColumn());
    // An entry outside the visible part has its rectangle outside the viewport, where a click
    // would miss it.
    list->scrollTo(entry);
    if (byMouse) {
        // The list ignores clicks for a moment after it opened, so that the press which
        // opened it cannot pick; the user clicks until it takes one.
        const QPoint at(list->viewport()->width() / 2, list->visualRect(entry).center().y());
        QTest::mouseMove(list->viewport(), at);
        // The comma expression is evaluated anew on each try: it clicks first and then looks
        // whether the list has closed.
        QTRY_VERIFY(
            (QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at), !list->isVisible()));
    } else {
        // Setting the current index only highlights the entry. The choice is made by the Enter
        // key, and the list closes within that key press, so no retry is needed.
        list->setCurrentIndex(entry);
        QTest::keyClick(list, Qt::Key_Return);
        QVERIFY(!list->isVisible());
    }
}

// One opened provinces page with its back end. The server's handler keeps a pointer to this
// object, so it has to stay where it was built; each test holds it as a local variable.
struct Page {
    TerritoryFixture app;
    Backend backend;
    Provincias* page = nullptr;

    Page() {
        app.tokenStore.value = "tok-1";
        // The back end is asked at each request, so a test can change its records or set refuse
        // between two steps and the next reply follows.
        app.server.setHandler([this](const Request& r) { return backend.answer(r); });
        page = app.open<Provincias>("provincias");
    }
    int requests() const { return static_cast<int>(app.server.requests().size()); }
    const Request& lastRequest() const { return app.server.requests().last(); }
    // Waits for the request and then for a list that differs from the one before. A load that
    // brings the same provinces again would run into the timeout, so a test that loads twice has
    // to change the records or refuse in between.
    void load() {
        const int before = requests();
        const auto shown = page->state().provinciasList();
        QTest::mouseClick(button(page, "provincias mongo node apache"), Qt::LeftButton);
        QVERIFY(app.server.waitForRequests(before + 1));
        QTRY_VERIFY(page->state().provinciasList() != shown);
    }
    // The selector on screen, or null while its area shows something else.
    QComboBox* shownBox(const char* name) const {
        auto* box = find<QComboBox>(page, name);
        return box && box->isVisibleTo(page) ? box : nullptr;
    }
    QComboBox* provinceSelector() const { return shownBox("provinciaSelector"); }
    QComboBox* municipalitySelector() const { return shownBox("municipioSelector"); }
    // Needs a loaded page, as the selector is null before. It waits for the exchange to end but
    // not for success, so tests with a refused or malformed reply use it too, and check the
    // outcome themselves.
    void chooseProvince(int row) {
        // Counted before the pick, because the choice may send its request before choose()
        // returns.
        const int before = requests();
        choose(provinceSelector(), row);
        QVERIFY(app.server.waitForRequests(before + 1));
        QCOMPARE(lastRequest().target, QByteArray("/municipios"));
        // Once nothing is under way, the reply has been applied (or has failed).
        QTRY_COMPARE(app.http.transfersUnderWay(), 0);
    }
    // Replaces whatever was typed and presses the button, then returns without waiting, so a test
    // can look at the page before the reply and has to wait for the request itself.
    void rename(const QString& name) {
        find<QLineEdit>(page, "nombre")->setText(name);
        QTest::mouseClick(button(page, "ACTUALIZAR PROVINCIA"), Qt::LeftButton);
    }
};

}  // namespace

// Every test builds its own Page, so each starts with an empty page, "tok-1" in the store and a
// back end that accepts.
class TestProvinciasPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensEmptyAndSendsNothing() {
        Page p;
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: , nombre: }"));
        QCOMPARE(labelOf(p.page), QString());
        QCOMPARE(find<QLineEdit>(p.page, "nombre")->text(), QString());
        // Two notices, one for the selector and one for the list; a load that brings provinces
        // removes both.
        QCOMPARE(shownTexts(p.page, "necesitaAuth"),
                 (QStringList{"necesita autenticarse", "necesita autenticarse"}));
        QCOMPARE(shownTexts(p.page, "noMunicipios"), QStringList{"no municipios"});
        // The first frame's steps have run: a load would have read the token by now.
        QCOMPARE(p.app.tokenStore.operations, 0);
        QCOMPARE(p.app.http.transfersUnderWay(), 0);
        QCOMPARE(p.requests(), 0);
    }

    void loadChooseAndRename() {
        Page p;
        // Created before the load, whose lines are compared from the first one on.
        TraceRecorder trace;
        p.load();
        QCOMPARE(p.lastRequest().header("Authorization"), QByteArray("tok-1"));
        QCOMPARE(trace.stdoutLines,
                 (QStringList{"provincias recibidas",
                              "[{co_provincia: 01, nombre: Araba/Alava}, {co_provincia: 02, "
                              "nombre: Albacete}, {co_provincia: 42, nombre: Soria}]"}));
        QComboBox* provinces = p.provinceSelector();
        QCOMPARE(provinces->count(), 3);
        QCOMPARE(provinces->currentText(), QString("Araba/Alava"));  // "01" is marked at first
        auto* list = find<widgets::FullHeightListView>(p.page, "listaProvincias");
        QCOMPARE(list->model()->rowCount(), 3);
        QCOMPARE(list->model()->index(1, 0).data().toString(), QString("Albacete"));
        QVERIFY(shownTexts(p.page, "necesitaAuth").isEmpty());
        QCOMPARE(shownTexts(p.page, "noMunicipios"), QStringList{"no municipios"});

        // Choosing keeps the typed name, relabels the field and loads the municipalities.
        QTest::keyClicks(find<QLineEdit>(p.page, "nombre"), "typed");
        p.chooseProvince(1);
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 02, nombre: Albacete}"));
        QCOMPARE(labelOf(p.page), QString("Albacete"));
        QCOMPARE(find<QLineEdit>(p.page, "nombre")->text(), QString("typed"));
        QCOMPARE(p.lastRequest().body, jq("{'co_provincia':'02'}"));
        QTRY_VERIFY(p.municipalitySelector());
        // The first municipality of the reply is chosen without any pick, and its code "003" is
        // stored with it.
        QCOMPARE(p.municipalitySelector()->currentText(), QString("Alborea"));
        QCOMPARE(p.page->state().municipioSeleccionado(), "003");

        // Choosing a municipality writes its code and sends nothing.
        const int sent = p.requests();
        // Both counts are taken before the pick, so the checks after it do not depend on how many
        // steps came earlier.
        const int storeOperations = p.app.tokenStore.operations;
        // Drops the lines of the load and of the first choice, so that the whole list can be
        // compared with the one code.
        trace.stdoutLines.clear();
        choose(p.municipalitySelector(), 1);
        QCOMPARE(trace.stdoutLines, QStringList{"004"});
        QCOMPARE(p.page->state().municipioSeleccionado(), "004");
        QCOMPARE(p.municipalitySelector()->currentText(), QString("Alcadozo"));
        // A request would have begun with a read of the token, at once.
        QCOMPARE(p.app.tokenStore.operations, storeOperations);
        QCOMPARE(p.app.http.transfersUnderWay(), 0);
        QCOMPARE(p.requests(), sent);

        // Renaming sends the edited province with the token of the last read; the selector and
        // the list keep the old name until the next load.
        p.rename("Nuevo");
        // Compared before waiting for the request: the line shows the edited name without the
        // server's consent.
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 02, nombre: Nuevo}"));
        QVERIFY(p.app.server.waitForRequests(sent + 1));
        QCOMPARE(p.lastRequest().header("provincia"), jq("{'co_provincia':'02','nombre':'Nuevo'}"));
        QCOMPARE(p.lastRequest().header("Authorization"), QByteArray("tok-1"));
        QTRY_COMPARE(p.app.http.transfersUnderWay(), 0);  // the update's reply is in
        QCOMPARE(p.provinceSelector()->itemText(1), QString("Albacete"));
        QCOMPARE(list->model()->index(1, 0).data().toString(), QString("Albacete"));

        // A new load shows the new name and keeps the choice, the typed name and the
        // municipality selector.
        p.backend.provincias[1]["nombre"] = "Nuevo";
        p.load();
        // The choice is kept as a code, and "02" is found again under its new name.
        QCOMPARE(p.provinceSelector()->currentText(), QString("Nuevo"));
        QCOMPARE(find<QLineEdit>(p.page, "nombre")->text(), QString("Nuevo"));
        QCOMPARE(p.municipalitySelector()->currentText(), QString("Alcadozo"));
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 02, nombre: Nuevo}"));
    }

    // A choice is made only by a pick from the open list. Closed, a selector leaves the wheel
    // to the page, opens its list on the arrow keys and ignores typed letters.
    void closedSelectorChoosesNothing() {
        Page p;
        p.load();
        QComboBox* selector = p.provinceSelector();
        const QPoint centre = selector->rect().center();
        QWheelEvent wheel(centre, selector->mapToGlobal(centre), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        // Delivered straight to the selector, so the accepted flag afterwards is the selector's
        // own answer.
        QApplication::sendEvent(selector, &wheel);
        QVERIFY(!wheel.isAccepted());  // so it goes on to the scrolling page

        selector->setFocus();
        // On a closed combo box of the plain kind this key would move to the next entry at once.
        // Here it opens the list, and Escape closes it again with nothing chosen.
        QTest::keyClick(selector, Qt::Key_Down);
        QTRY_VERIFY(selector->view()->isVisible());
        QTest::keyClick(selector->view(), Qt::Key_Escape);
        QTRY_VERIFY(!selector->view()->isVisible());
        QTest::keyClick(selector, Qt::Key_End);
        QTRY_VERIFY(selector->view()->isVisible());
        QTest::keyClick(selector->view(), Qt::Key_Escape);
        QTRY_VERIFY(!selector->view()->isVisible());
        // A plain combo box would jump to Soria, the entry that begins with this letter.
        QTest::keyClicks(selector, "S");

        // Each of these would have chosen synchronously, before any request.
        QCOMPARE(selector->currentIndex(), 0);
        QCOMPARE(p.page->state().provinciaSeleccionada(), "01");
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: , nombre: }"));
        QCOMPARE(p.requests(), 1);
    }

    void pickFromTheOpenList_data() {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("click on an entry") << false;
        QTest::newRow("Enter on the highlighted entry") << true;
    }
    void pickFromTheOpenList() {
        QFETCH(bool, byKeyboard);
        Page p;
        p.load();
        QComboBox* selector = p.provinceSelector();
        if (byKeyboard) {
            selector->setFocus();
            QTest::keyClick(selector, Qt::Key_Space);
            QTRY_VERIFY(selector->view()->isVisible());
            // Two steps down from the marked entry 0 highlight entry 2, code "42", the same entry
            // that the mouse row picks.
            QTest::keyClick(selector->view(), Qt::Key_Down);
            QTest::keyClick(selector->view(), Qt::Key_Down);
            QCOMPARE(p.page->state().provinciaSeleccionada(), "01");  // moving is not choosing
            QTest::keyClick(selector->view(), Qt::Key_Return);
        } else {
            choose(selector, 2, true);
        }
        QCOMPARE(p.page->state().provinciaSeleccionada(), "42");
        // The load was the first request, so the second is the one for the municipalities of the
        // choice.
        QVERIFY(p.app.server.waitForRequests(2));
        QCOMPARE(p.lastRequest().body, jq("{'co_provincia':'42'}"));
    }

    void choosingTheMarkedProvinceAgainRunsTheWholeChoice() {
        Page p;
        p.load();
        // "01" is already marked after the load, yet picking it counts as a choice and fetches its
        // municipalities.
        p.chooseProvince(0);
        QTRY_VERIFY(p.municipalitySelector());
        // Moves away from the first municipality, so that the return to "001" below can come only
        // from the repeated choice.
        choose(p.municipalitySelector(), 1);
        QCOMPARE(p.page->state().municipioSeleccionado(), "002");
        const int before = p.requests();
        p.chooseProvince(0);
        QCOMPARE(p.requests(), before + 1);
        QTRY_COMPARE(p.page->state().municipioSeleccionado(), "001");
        QCOMPARE(p.municipalitySelector()->currentText(), QString("Alegria"));
    }

    // Codes are compared as JSON values: the stored choice is always a text.
    void numericCodesNeverMatchTheStoredText() {
        Page p;
        p.backend.provincias =
            Json::parse(jqs("[{'co_provincia':1,'nombre':'Uno'},"
                            "{'co_provincia':2,'nombre':'Dos'}]"));
        p.load();
        // The stored choice is the text "01" and the codes are the numbers 1 and 2, so no entry is
        // marked.
        QCOMPARE(p.provinceSelector()->currentIndex(), -1);
        // Picking works by row and does not need a marked entry. The number 1 is stored and sent
        // as the text "1".
        p.chooseProvince(0);
        QCOMPARE(p.page->state().provinciaSeleccionada(), "1");
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 1, nombre: Uno}"));
        QCOMPARE(p.lastRequest().body, jq("{'co_provincia':'1'}"));
        // Still unmarked after the choice: the stored text "1" and the record's number 1 are
        // different JSON values.
        QCOMPARE(p.provinceSelector()->currentIndex(), -1);
    }

    void provinceWithoutMunicipalities() {
        Page p;
        p.load();
        // Municipalities are shown first, because the notice checked below is also there on a page
        // where nothing was ever chosen.
        p.chooseProvince(0);
        QTRY_VERIFY(p.municipalitySelector());
        p.chooseProvince(2);
        QTRY_COMPARE(shownTexts(p.page, "noMunicipios"), QStringList{"no municipios"});
        // The code of the earlier municipality is cleared, not left behind with the new province.
        QCOMPARE(p.page->state().municipioSeleccionado(), "");
        QVERIFY(!p.municipalitySelector());
    }

    void renameBeforeChoosingSendsAnEmptyCode_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("typed name") << "Nueva";
        QTest::newRow("empty name") << "";
    }
    void renameBeforeChoosingSendsAnEmptyCode() {
        QFETCH(QString, name);
        Page p;
        // No load comes first: the rename works on the empty province the page opens with, and an
        // empty name is sent as well.
        p.rename(name);
        QCOMPARE(line(p.page), "provincia:{co_provincia: , nombre: " + name + "}");
        QVERIFY(p.app.server.waitForRequests(1));
        QCOMPARE(p.lastRequest().header("provincia"),
                 "{\"co_provincia\":\"\",\"nombre\":\"" + name.toUtf8() + "\"}");
        // The store holds "tok-1", but a rename sends the token of the last read and nothing has
        // read it yet. The header is empty for that reason.
        QCOMPARE(p.lastRequest().header("Authorization"), QByteArray(""));
    }

    // A name outside ASCII travels escaped in the header, and the rename goes through.
    void renameWithAnAccentReachesTheServer() {
        Page p;
        p.load();
        TraceRecorder trace;
        // Loaded but nothing chosen, so the code is empty although the selector marks "01".
        p.rename("Logroño");
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: , nombre: Logroño}"));
        QVERIFY(p.app.server.waitForRequests(2));
        QCOMPARE(p.lastRequest().header("provincia"),
                 QByteArray(R"({"co_provincia":"","nombre":"Logro\u00f1o"})"));
        // Waits for the number of lines first, since they are written after the reply and not when
        // the request arrives.
        QTRY_COMPARE(trace.stdoutLines.size(), 4);
        QCOMPARE(trace.stdoutLines, (QStringList{"Status code: 200", "nodeProvincias 43",
                                                 R"({"co_provincia":"","nombre":"Logro\u00f1o"})",
                                                 "{co_provincia: , nombre: Logroño}"}));
        QCOMPARE(p.app.navigator->depth(), 1);
    }

    void refusedRenameOpensLoginWithoutNotice() {
        Page p;
        p.backend.refuse = true;
        TraceRecorder trace;
        p.rename("Otra");
        QTRY_COMPARE(p.app.navigator->depth(), 2);
        QCOMPARE(p.app.navigator->routeAt(1), QString("login"));
        // The login page is pushed without an argument here, whereas a refused load passes the
        // credentials notice.
        QVERIFY(!p.app.loginArgs.at(0).has_value());
        QTRY_VERIFY(trace.stdoutLines.contains(
            "Unhandled error: ServiceError: Error al obtener la provincia"));
        // The refusal does not undo the edit: the new name stays in the line.
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: , nombre: Otra}"));
    }

    void refusedReloadEmptiesTheProvincesOnly() {
        Page p;
        p.load();
        p.chooseProvince(1);
        QTRY_VERIFY(p.municipalitySelector());
        p.backend.refuse = true;
        TraceRecorder trace;
        // The refused reply still carries the three provinces. The list that load() waits for is
        // the empty one that the page puts in their place.
        p.load();
        QTRY_COMPARE(p.app.navigator->depth(), 2);
        QCOMPARE(p.app.navigator->routeAt(1), QString("login"));
        QVERIFY(p.app.loginArgs.at(0) == navigation::credentialsNotice());
        QTRY_COMPARE(trace.stdoutLines, (QStringList{"provincias recibidas", "[]"}));
        QCOMPARE(shownTexts(p.page, "necesitaAuth"),
                 (QStringList{"necesita autenticarse", "necesita autenticarse"}));
        // Municipalities and the chosen province survive the refusal. The page lies beneath the
        // login page now, which the selector lookup allows for.
        QVERIFY(p.municipalitySelector());
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 02, nombre: Albacete}"));
    }

    void refusedMunicipalitiesKeepThePreviousOnes() {
        Page p;
        p.load();
        p.chooseProvince(0);
        QTRY_VERIFY(p.municipalitySelector());
        p.backend.refuse = true;
        TraceRecorder trace;
        p.chooseProvince(1);
        QTRY_VERIFY(trace.stdoutLines.contains(
            "Unhandled error: ServiceError: Error al obtener las provincias"));
        // A refused municipality query is reported as an unhandled error and opens no login page,
        // unlike a refused load.
        QCOMPARE(p.app.navigator->depth(), 1);
        // The choice takes effect before its reply arrives. After the refusal the page therefore
        // shows province "02" together with the municipalities of "01".
        QCOMPARE(line(p.page), QString("provincia:{co_provincia: 02, nombre: Albacete}"));
        QCOMPARE(p.municipalitySelector()->currentText(), QString("Alegria"));
        QCOMPARE(p.page->state().municipioSeleccionado(), "001");
    }

    void firstMunicipalityCodeMustBeAText() {
        Page p;
        p.load();
        p.chooseProvince(0);
        QTRY_VERIFY(p.municipalitySelector());
        // Changed after the first choice, so that a valid code "001" is in place when the numeric
        // one arrives.
        p.backend.municipios["02"] = Json::parse(jqs("[{'co_municipio':3,'nombre':'Tres'}]"));
        TraceRecorder trace;
        p.chooseProvince(1);
        // The new list is applied before its first code is read. The count goes from 2 to 1 and
        // the entry shows Tres, while the failed read leaves the stored code at "001".
        QTRY_COMPARE(p.page->state().municipios().size(), 1u);
        QTRY_VERIFY(!trace.stdoutLines.filter("Unhandled error: TypeError").isEmpty());
        QCOMPARE(p.page->state().municipioSeleccionado(), "001");
        QCOMPARE(p.municipalitySelector()->itemText(0), QString("Tres"));
    }

    // A record that cannot be shown spoils its whole selector but only its own list row.
    void malformedNameSpoilsTheSelectorNotTheList() {
        Page p;
        p.backend.provincias =
            Json::parse(jqs("[{'co_provincia':'01','nombre':'Uno'},"
                            "{'co_provincia':'02','nombre':null}]"));
        p.load();
        // One null name is enough: the whole selector gives way to a label under the same object
        // name, although the first province is valid.
        QVERIFY(!p.provinceSelector());
        QCOMPARE(shownTexts(p.page, "provinciaSelector"), QStringList{"(registro no válido)"});
        auto* list = find<widgets::FullHeightListView>(p.page, "listaProvincias");
        QCOMPARE(list->model()->index(0, 0).data().toString(), QString("Uno"));
        QCOMPARE(list->model()->index(1, 0).data().toString(), QString("(registro no válido)"));
    }
};

QTEST_MAIN(TestProvinciasPage)
#include "tst_provincias_page.moc"
