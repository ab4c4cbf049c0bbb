// The home page: token clearing, the catalogue as expandable states, the town filter on screen.

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "catalogue_data.h"
#include "pages/inicio/inicio.h"
#include "pages/provincias/provincias.h"
#include "providers/async/deferred.h"
#include "providers/navigation/credentials_notice.h"
#include "providers/session/token_store.h"
#include "territory_fixture.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/spinner.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

// The town Madrid lies in two states and Soria has no towns. A search for "madrid" therefore gives
// two rows from different states, and one for "soria", the name of a state only, gives none.
const char* kSmallCatalogue =
    "{'status':'success','states':["
    "{'nombre':'Madrid','towns':[{'nombre':'Madrid'},{'nombre':'Alcalá de Henares'}]},"
    "{'nombre':'Soria','towns':[]},"
    "{'nombre':'Araba/Álava','towns':[{'nombre':'Vitoria-Gasteiz'},{'nombre':'Madrid'}]}]}";

// Builds the shape that state().busqueda() is compared with. doc("") is its value before the first
// search.
Json doc(const char* text) {
    Json busqueda = Json::object();
    busqueda["doc"] = text;
    return busqueda;
}

template <typename T>
T* find(QWidget* page, const char* name) {
    return page->findChild<T*>(QString::fromLatin1(name));
}

// False for a missing widget as well as for a hidden one. isVisible() also needs the whole chain
// of parents on screen, so a page covered by another has to be asked with isVisibleTo(page)
// instead.
bool shown(QWidget* page, const char* name) {
    auto* w = find<QWidget>(page, name);
    return w && w->isVisible();
}

// Reads the model and not the screen, so closed branches, rows scrolled away and hidden pages give
// their texts too. Without a parent it lists the top level, with one the children of that row.
QStringList rowsOf(QAbstractItemView* view, const QModelIndex& parent = {}) {
    QStringList rows;
    for (int r = 0; r < view->model()->rowCount(parent); ++r) {
        rows << view->model()->index(r, 0, parent).data().toString();
    }
    return rows;
}

// Works through the field and the button as a user would. The field is cleared first because
// keyClicks() types into the text already there; an empty text comes down to pressing the button.
void search(Inicio* page, const QString& text) {
    auto* field = find<QLineEdit>(page, "buscar");
    field->clear();
    QTest::keyClicks(field, text);
    QTest::mouseClick(find<chrome::StyledButton>(page, "buttonPage"), Qt::LeftButton);
}

// Opens a home page whose catalogue request gets `reply`, and waits for it to be applied.
Inicio* openWithCatalogue(TerritoryFixture& app, const QByteArray& reply) {
    // Queued before the page opens, because the request goes out right after the first frame and
    // would be held without a reply.
    app.server.enqueue(Reply::json(reply));
    auto* page = app.open<Inicio>("inicio");
    // An accepted reply fills the states; a refused one leaves them empty and pushes the login
    // page, which the depth shows. A timeout only warns, so the page is returned in either case
    // and the caller's own checks have to fail.
    const bool applied = QTest::qWaitFor(
        [&] { return !page->state().estados().empty() || app.navigator->depth() > 1; });
    if (!applied) qWarning("The catalogue reply was not applied");
    return page;
}

// A store that answers nothing until the test lets it; from then on it answers at once.
class LateTokenStore final : public session::TokenStore {
public:
    // Looked up when a read is answered, not when it is asked for, so a queued read sees the
    // writes answered before it.
    std::optional<QString> value;
    int answered = 0;
    int waiting() const { return static_cast<int>(queue_.size()); }
    // The flag drops before the queued answers run, so an operation that starts as a result of one
    // is answered through the timer and not queued again. Moving the queue out leaves waiting() at
    // 0. Calling this a second time does nothing, as the queue stays empty.
    void answerNow() {
        late_ = false;
        auto queued = std::move(queue_);
        for (auto& answer : queued) answer();
    }

    QCoro::Task<std::optional<QString>> read() override {
        async::Deferred<std::optional<QString>> done;
        settle([this, done]() mutable { done.resolve(value); });
        co_return co_await done;
    }
    // The value changes only when the answer runs. Until then a write that waits in the queue
    // leaves the stored token as it was.
    QCoro::Task<> write(QString token) override {
        async::Deferred<async::Unit> done;
        settle([this, done, token]() mutable {
            value = token;
            done.resolve(async::Unit{});
        });
        co_await done;
    }
    QCoro::Task<> remove() override {
        async::Deferred<async::Unit> done;
        settle([this, done]() mutable {
            value.reset();
            done.resolve(async::Unit{});
        });
        co_await done;
    }

private:
    // Each operation passes through here once. While the store is late its answer waits in call
    // order; later a zero timer delivers it from the event loop, so that it never completes inside
    // the call that asked for it. The clearing of a stored token shows both ways: its first read
    // comes from the queue, and the write and the read back that follow come from timers, which
    // brings answered to 3.
    void settle(std::function<void()> answer) {
        // The capture copies the original function before the assignment takes place, so the
        // wrapper calls the caller's answer and not itself.
        answer = [this, answer] {
            ++answered;
            answer();
        };
        if (late_) {
            queue_.push_back(std::move(answer));
        } else {
            QTimer::singleShot(0, std::move(answer));
        }
    }
    // Goes from true to false once, in answerNow(), and never back.
    bool late_ = true;
    std::vector<std::function<void()>> queue_;
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the one it is named after. Every test builds its own fixture, so no token, reply or page is
// carried from one to the next.
class TestInicioPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void opensWithSpinnersAndRequestsTheCatalogueAfterTheFirstFrame() {
        TerritoryFixture app;
        app.tokenStore.value = "tok-1";
        // Pushed directly because open() waits for the first frame, and the checks below need the
        // page before it.
        app.navigator->pushNamed("inicio");
        auto* page = qobject_cast<Inicio*>(app.navigator->topPage());
        QVERIFY(page);
        // Built, not yet drawn: nothing has started.
        QVERIFY(!page->firstFrameShown());
        QCOMPARE(app.tokenStore.operations, 0);
        bool drawnBeforeTheRequest = false;
        // Samples the flag at the moment the request arrives. Read after the wait, it would also
        // be true if the frame had been drawn second.
        connect(&app.server, &FakeHttpServer::requestReceived, page,
                [&] { drawnBeforeTheRequest = page->firstFrameShown(); });
        QVERIFY(app.server.waitForRequests(1));
        QVERIFY(drawnBeforeTheRequest);
        QVERIFY(app.tokenStore.operations >= 1);  // the token clearing started with it
        QCOMPARE(app.server.requests().at(0).target, QByteArray("/getstates"));
        // No reply is queued, so the request stays open and the page can be examined while it
        // loads.
        QVERIFY(shown(page, "resultadosSpinner"));
        QVERIFY(shown(page, "estadosSpinner"));
        QVERIFY(!shown(page, "estados"));
        QCOMPARE(find<QLineEdit>(page, "buscar")->text(), QString());
        QVERIFY(shown(page, "borradoToken"));
        QCOMPARE(find<QLabel>(page, "borradoToken")->text(), QString("BORRADO TOKEN DE STORAGE"));

        // A second page is a separate instance with its own request.
        app.open<Inicio>("inicio");
        QVERIFY(app.server.waitForRequests(2));
        QCOMPARE(app.navigator->depth(), 2);
    }

    // Only an absent token ends the clearing after its first read. The other three rows are
    // overwritten with "", the one that is already empty included, and so take three operations.
    void clearsTheStoredToken_data() {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("vacio") << std::optional<QString>("vacio");
        QTest::newRow("token") << std::optional<QString>("tok-1");
        QTest::newRow("already empty") << std::optional<QString>("");
    }
    void clearsTheStoredToken() {
        QFETCH(std::optional<QString>, stored);
        TerritoryFixture app;
        app.tokenStore.value = stored;
        // Recording starts before the page opens, since the line is written while the page starts
        // up.
        TraceRecorder trace;
        app.open<Inicio>("inicio");
        const QString absentLine("El valor del token en el almacenamiento es nulo.");
        // Tests whether there is a value at all: an optional that holds "" counts as stored.
        if (stored) {
            QTRY_COMPARE(app.tokenStore.operations, 3);  // read, write "", read back
            QVERIFY(app.tokenStore.value == QString(""));
        } else {
            QTRY_VERIFY(trace.stdoutLines.contains(absentLine));
            QCOMPARE(app.tokenStore.operations, 1);
            QVERIFY(!app.tokenStore.value);
        }
        // The line follows the first read at once, and that read is long answered.
        QCOMPARE(trace.stdoutLines.contains(absentLine), !stored);
    }

    // The catalogue request goes out and is applied while the token clearing still waits for
    // the store; the clearing finishes on its own afterwards.
    void catalogueDoesNotWaitForTheTokenClearing() {
        LateTokenStore store;  // outlives the page
        TerritoryFixture app;
        store.value = "tok-1";
        // Swapped before the page opens, because the clearing begins with the first frame and
        // would otherwise reach the fixture's own store.
        app.env.services.tokenStore = &store;
        app.server.enqueue(Reply::json(jq(kSmallCatalogue)));
        auto* page = app.open<Inicio>("inicio");
        QTRY_COMPARE(page->state().estados().size(), 3u);
        QVERIFY(find<QWidget>(page, "estados"));
        // One waiting operation, not three: the write is asked for only after the read has been
        // answered.
        QCOMPARE(store.waiting(), 1);  // the clearing's first read, unanswered
        QCOMPARE(store.value, std::optional<QString>("tok-1"));

        store.answerNow();
        QTRY_COMPARE(store.answered, 3);  // read, write "", read back
        QCOMPARE(store.value, std::optional<QString>(""));
        QCOMPARE(app.server.requests().size(), 1);
    }

    // A reply is applied to the page it belongs to, also while another page covers it.
    void catalogueReachesAHomePageBeneathAnother() {
        TerritoryFixture app;
        auto* page = app.open<Inicio>("inicio");
        QVERIFY(app.server.waitForRequests(1));  // held: no reply queued
        app.open<Provincias>("provincias");
        QCOMPARE(app.navigator->topPage() == page, false);
        QVERIFY(!page->isVisible());

        // Index 0 is the home page's request. The provinces page on top sends nothing when it
        // opens, so the order is not in doubt.
        app.server.respond(0, Reply::json(jq(kSmallCatalogue)));
        QTRY_COMPARE(page->state().estados().size(), 3u);
        auto* tree = find<widgets::FullHeightTreeView>(page, "estados");
        QVERIFY(tree);
        QCOMPARE(rowsOf(tree), (QStringList{"Madrid", "Soria", "Araba/Álava"}));
        // The page is covered, so isVisible() would be false even for a spinner that is still
        // switched on. isVisibleTo(page) leaves the covering out of the answer.
        QVERIFY(!find<widgets::Spinner>(page, "estadosSpinner")->isVisibleTo(page));
        QCOMPARE(app.navigator->depth(), 2);
    }

    // A page beneath others writes its line within the search all the same.
    void searchOnAHiddenPageStillWritesItsLine() {
        TerritoryFixture app;
        auto* page = openWithCatalogue(app, jq(kSmallCatalogue));
        page->hide();
        TraceRecorder trace;
        // Called on the state, as a hidden page offers no button to press.
        page->state().buscarEnEstados("madrid");
        // The match ignores case and looks at the names of towns: Alcalá de Henares is left out
        // although its state is called Madrid.
        QCOMPARE(trace.stdoutLines, QStringList{"[{provincia: Madrid, municipio: Madrid}, "
                                                "{provincia: Araba/Álava, municipio: Madrid}]"});
    }

    void showsTheRealCatalogueAsExpandableStates() {
        TerritoryFixture app;
        auto* page = openWithCatalogue(app, RealCatalogue::statesReply());
        auto* tree = find<widgets::FullHeightTreeView>(page, "estados");
        QVERIFY(tree && tree->isVisible());
        QVERIFY(!shown(page, "estadosSpinner"));
        QCOMPARE(tree->model()->rowCount(), 52);
        QCOMPARE(rowsOf(tree).first(), QString("Araba/Álava"));

        // Opening a state shows its towns in order; the list grows instead of scrolling.
        const int collapsedHeight = tree->height();
        // Rows count from zero in seed order, so this is the twenty-eighth province.
        const QModelIndex madrid = tree->model()->index(27, 0);
        QCOMPARE(madrid.data().toString(), QString("Madrid"));
        tree->expand(madrid);
        const QStringList towns = rowsOf(tree, madrid);
        QCOMPARE(towns.size(), 179);
        QCOMPARE(towns.first(), QString("Acebeda, La"));
        QVERIFY(tree->model()->flags(tree->model()->index(0, 0, madrid)) &
                Qt::ItemNeverHasChildren);
        // All rows are equally high and the height holds nothing else, or the ratio would not come
        // out exactly. With rows of 20 pixels, 52 rows take 1040, and 1040 * 231 / 52 gives 4620,
        // which is 231 rows. The multiplication comes first so that the integer division loses
        // nothing.
        QCOMPARE(tree->height(), collapsedHeight * (52 + 179) / 52);
        QVERIFY(tree->viewport()->height() >= tree->visualRect(madrid).height() * (52 + 179));

        // The page scrolls as a whole: the list leaves wheel turns to it.
        QScrollBar* pageBar = page->scrollArea()->verticalScrollBar();
        // Retried because the page lays itself out again only after the tree has changed its
        // height.
        QTRY_VERIFY(pageBar->maximum() > tree->height() / 2);
        const QPoint at = tree->viewport()->rect().center();
        // One notch downwards. sendEvent() returns after the event was handled, so its accepted
        // flag then tells whether the list used the turn itself.
        QWheelEvent wheel(at, tree->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(tree->viewport(), &wheel);
        QVERIFY(!wheel.isAccepted());

        // A press on a state's row closes and opens it.
        const QRect row = tree->visualRect(madrid);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(!tree->isExpanded(madrid));
        QCOMPARE(tree->height(), collapsedHeight);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, row.center());
        QVERIFY(tree->isExpanded(madrid));
    }

    void searchListsMatchingTownsAndWritesThem() {
        TerritoryFixture app;
        auto* page = openWithCatalogue(app, jq(kSmallCatalogue));
        // Recording starts once the catalogue is in, because the comparison below takes the whole
        // list of lines and start-up lines would spoil it.
        TraceRecorder trace;

        // Typing alone changes nothing.
        QTest::keyClicks(find<QLineEdit>(page, "buscar"), "madrid");
        // The term reaches the state with the press of the button, not with the keys.
        QVERIFY(page->state().busqueda() == doc(""));
        QVERIFY(shown(page, "resultadosSpinner"));

        QTest::mouseClick(find<chrome::StyledButton>(page, "buttonPage"), Qt::LeftButton);
        // The search runs to its end within the press, its line included, so that every line
        // written after the press comes after it.
        trace::line("after the press");
        QCOMPARE(trace.stdoutLines, (QStringList{"[{provincia: Madrid, municipio: Madrid}, "
                                                 "{provincia: Araba/Álava, municipio: Madrid}]",
                                                 "after the press"}));
        QVERIFY(page->state().busqueda() == doc("madrid"));
        auto* results = find<widgets::FullHeightListView>(page, "resultados");
        QVERIFY(results && results->isVisible());
        QVERIFY(!shown(page, "resultadosSpinner"));
        const QStringList expected{"Madrid : Madrid", "Araba/Álava : Madrid"};
        QCOMPARE(rowsOf(results), expected);

        // The same search again gives the same rows, not twice as many.
        QTest::mouseClick(find<chrome::StyledButton>(page, "buttonPage"), Qt::LeftButton);
        // Looked up again, so the check holds whether the list widget was kept or replaced by the
        // second search.
        QCOMPARE(rowsOf(find<widgets::FullHeightListView>(page, "resultados")), expected);

        // Nothing found: back to the spinner.
        search(page, "soria");
        // Only the last line is compared, since the recorder still holds those of the earlier
        // searches.
        QCOMPARE(trace.stdoutLines.last(), QString("[]"));
        QVERIFY(shown(page, "resultadosSpinner"));
        QVERIFY(!shown(page, "resultados"));
    }

    // A town of a state whose "nombre" is not a text shows the placeholder row, and its line
    // still names the state.
    void resultsOfAStateWithoutATextName() {
        TerritoryFixture app;
        auto* page = openWithCatalogue(
            app, jq("{'status':'success','states':[{'nombre':5,'towns':[{'nombre':'Bea'}]},"
                    "{'nombre':'Lugo','towns':[{'nombre':'Baleira'}]}]}"));
        TraceRecorder trace;
        // Matches Bea and Baleira, one in each state, so the broken and the proper name are seen
        // side by side.
        search(page, "b");
        QCOMPARE(rowsOf(find<widgets::FullHeightListView>(page, "resultados")),
                 (QStringList{"(registro no válido)", "Lugo : Baleira"}));
        QCOMPARE(trace.stdoutLines, QStringList{"[{provincia: 5, municipio: Bea}, "
                                                "{provincia: Lugo, municipio: Baleira}]"});
    }

    void searchBeforeTheCatalogueFindsNothing() {
        TerritoryFixture app;
        auto* page = app.open<Inicio>("inicio");
        TraceRecorder trace;
        // No reply was queued, so there are no states to look through and the result is empty
        // whatever the term.
        search(page, "");
        // The page's own start-up lines may come first.
        QVERIFY(trace.stdoutLines.contains("[]"));
        QVERIFY(shown(page, "resultadosSpinner"));
    }

    void refusedCatalogueOpensLoginWithTheNotice() {
        TerritoryFixture app;
        TraceRecorder trace;
        // The wait in openWithCatalogue() ends through the depth here, because a refused reply
        // never fills the states.
        auto* page = openWithCatalogue(app, jq("{'status':'error'}"));
        QTRY_COMPARE(app.navigator->depth(), 2);
        QCOMPARE(app.navigator->routeAt(1), QString("login"));
        QCOMPARE(app.loginArgs.size(), 1);
        QVERIFY(app.loginArgs[0] == navigation::credentialsNotice());
        QVERIFY(trace.stdoutLines.contains("nodeProvincias_provider 50 noProvincias"));
        // The home page stays beneath with its spinner.
        QCOMPARE(app.navigator->widget(0), page);
        QVERIFY(page->state().estados().empty());
        // Covered by the login page, so only visibility relative to the page tells that the
        // spinner is still switched on.
        QVERIFY(find<widgets::Spinner>(page, "estadosSpinner")->isVisibleTo(page));
    }

    void malformedRecordsShowPlaceholdersAndStopTheSearch() {
        TerritoryFixture app;
        // Each record breaks in another way: a town name that is a number, a town that is no
        // object, a state name that is a number, and towns that are a text and not an array.
        auto* page = openWithCatalogue(
            app, jq("{'status':'success','states':["
                    "{'nombre':'Madrid','towns':[{'nombre':'Madrid'},{'nombre':7},'x']},"
                    "{'nombre':5,'towns':[]},"
                    "{'nombre':'Lugo','towns':'none'}]}"));
        auto* tree = find<widgets::FullHeightTreeView>(page, "estados");
        QCOMPARE(rowsOf(tree), (QStringList{"Madrid", "(registro no válido)", "Lugo"}));
        // A bad town keeps a row in its own place, so the rows still match the records by
        // position.
        QCOMPARE(rowsOf(tree, tree->model()->index(0, 0)),
                 (QStringList{"Madrid", "(registro no válido)", "(registro no válido)"}));
        // Towns that are not an array give one placeholder child, which sets this state apart from
        // one with no towns.
        QCOMPARE(rowsOf(tree, tree->model()->index(2, 0)), QStringList{"(registro no válido)"});
        // Opening everything and waiting for the window gets the placeholder rows drawn as well,
        // not only read from the model.
        tree->expandAll();
        QVERIFY(QTest::qWaitForWindowExposed(app.navigator.get()));

        TraceRecorder trace;
        search(page, "lugo");
        // A single line means that the error took the place of the result line that a finished
        // search writes.
        QCOMPARE(trace.stdoutLines.size(), 1);
        QVERIFY(trace.stdoutLines[0].startsWith("Unhandled error: TypeError"));
        // The term is stored even though the search did not finish.
        QVERIFY(page->state().busqueda() == doc("lugo"));
        QVERIFY(page->state().resultados().empty());
    }
};

// The test class is declared in a source file, so the generated .moc has to be included below it,
// or its meta-object would be missing at link time.
QTEST_MAIN(TestInicioPage)
#include "tst_inicio_page.moc"
