// The search page: what it sends when "BUSCAR" is pressed, and which hits it shows after
// each kind of reply, in whatever order the replies arrive.

#include <QTest>

#include "search_fixture.h"
#include "test_support.h"
#include "utils/chrome/theme.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

// Drives a real Buscador page against a scripted HTTP server and compares three things: the bytes
// of the requests, the query and hits in the page's state, and the rows on screen. Every test
// builds its own SearchFixture, so nothing but the application theme carries over from one test to
// the next. Where a search is expected to end with a new result list, SearchFixture::search()
// presses, answers and waits; tests about failures, late replies or a hidden page press by hand
// and wait for a condition of their own. The data functions feed the test of the same name, one
// run per row.
class TestBuscadorPage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { chrome::Theme::apply(*qApp); }

    void opensWithTheQueryTextAndSendsNothing() {
        SearchFixture app;
        Buscador* page = app.open();
        QCOMPARE(app.field()->text(), QStringLiteral("niño"));
        QCOMPARE(app.field()->accessibleName(), QStringLiteral("buscar"));
        QVERIFY(app.field()->isEnabled());
        QCOMPARE(app.button()->text(), QStringLiteral("BUSCAR"));
        // shownRows() gives this single text only while the label is visible and the list is
        // hidden, so the comparison covers both widgets.
        QCOMPARE(app.shownRows(), QStringList{"sin resultados"});
        QVERIFY(page->state().busqueda() == Json::parse(jqs("{'doc':'niño'}")));
        // The first frame's steps have run: a search would have read the token by now.
        QCOMPARE(app.tokenStore.operations, 0);
        QCOMPARE(app.http.transfersUnderWay(), 0);
        QCOMPARE(app.server.connectionsAccepted(), 0);
    }

    void pressSendsTheFieldText_data() {
        QTest::addColumn<bool>("clear");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("untouched") << false << "" << jq("{'doc':'niño'}");
        QTest::newRow("cleared") << true << "" << jq("{'doc':''}");
        // The double quotes typed by the user have to arrive escaped inside the JSON string.
        QTest::newRow("replaced, accented")
            << true << "Cádiz \"sur\"" << jq("{'doc':'Cádiz \\'sur\\''}");
        // The field opens with "niño", so an "s" inserted at its end makes "niños".
        QTest::newRow("appended") << false << "s" << jq("{'doc':'niños'}");
    }
    void pressSendsTheFieldText() {
        QFETCH(bool, clear);
        QFETCH(QString, typed);
        QFETCH(QByteArray, body);
        SearchFixture app;
        Buscador* page = app.open();
        if (clear) app.field()->clear();
        // Moves the cursor to the end and drops any selection. insert() replaces selected text, so
        // with a selection left over the "untouched" and "appended" rows would lose the opening
        // text.
        app.field()->end(false);
        app.field()->insert(typed);  // as typed or pasted
        // Returns only once the page has stored the reply, so request 0 exists and the state is
        // settled for the checks below.
        app.search(jq("{'status':'success','resultado':[]}"));
        QCOMPARE(app.server.requests().at(0).body, body);
        // The body was compared byte for byte; the state is compared as parsed JSON, where spacing
        // and escapes do not matter.
        QVERIFY(page->state().busqueda() == Json::parse(body.toStdString()));
    }

    void repliesDecideTheRows_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("rows");
        // A refusal still ends in one hit, so the list has a row and the empty text stays hidden.
        // Compare the next row, where an accepted reply without hits leaves only the empty text.
        QTest::newRow("refused: the no-result row, not the empty text")
            << jq("{'status':'error','mensaje':'sin token'}") << QStringList{"no hay resultados"};
        QTest::newRow("accepted, no hits")
            << jq("{'status':'success','resultado':[]}") << QStringList{"sin resultados"};
        QTest::newRow("hits in the server's order, doc text only")
            << jq("{'status':'success','resultado':[{'doc':'zeta','n':1},{'doc':'alfa'},"
                  "{'n':3,'doc':'eme'}]}")
            << QStringList{"zeta", "alfa", "eme"};
        QTest::newRow("multi-line text as written")
            << jq("{'status':'success','resultado':[{'doc':'Un ni\\u00f1o\\n\\tdijo:\\r\\n  "
                  "hola'}]}")
            << QStringList{"Un niño\n\tdijo:\r\n  hola"};
        // A missing or null doc reads "(sin texto)", other values are written out as text, and an
        // empty string stays an empty row rather than turning into "(sin texto)".
        QTest::newRow("hits without a text doc get placeholder rows")
            << jq("{'status':'success','resultado':[{},{'doc':null},{'doc':42},{'doc':true},"
                  "{'doc':['a',{'b':1.5}]},{'doc':''}]}")
            << QStringList{"(sin texto)", "(sin texto)", "42", "true", "[a, {b: 1.5}]", ""};
    }
    void repliesDecideTheRows() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, rows);
        SearchFixture app;
        app.open();
        app.search(reply);
        QCOMPARE(app.shownRows(), rows);
        app.page->grab();  // every row painted, placeholders included
    }

    void placeholderRowsAreMarked() {
        SearchFixture app;
        app.open();
        app.search(jq("{'status':'success','resultado':[{'doc':'texto'},{'doc':7},{}]}"));
        const auto* model = app.hitList()->hitModel();
        const auto placeholder = [&](int row) {
            return model->index(row).data(HitListModel::PlaceholderRole).toBool();
        };
        // Only a doc that is a string counts as real text: 7 is marked even though the row can
        // show it, and so is the hit with no doc at all.
        QVERIFY(!placeholder(0));
        QVERIFY(placeholder(1));
        QVERIFY(placeholder(2));
    }

    void typingWithoutPressingChangesNothing() {
        SearchFixture app;
        Buscador* page = app.open();
        app.search(jq("{'status':'success','resultado':[{'doc':'uno'}]}"));
        // search() returns as soon as the list is stored, so this waits for the transfer to be
        // over before the counts that serve as the baseline are taken.
        QTRY_COMPARE(app.http.transfersUnderWay(), 0);
        const int storeOperations = app.tokenStore.operations;
        QTest::keyClicks(app.field(), " y dos");
        // The Return key in the field must not act as a press of the button.
        QTest::keyClick(app.field(), Qt::Key_Return);
        // A search would have started at once, with a read of the token.
        QCOMPARE(app.tokenStore.operations, storeOperations);
        QCOMPARE(app.http.transfersUnderWay(), 0);
        QCOMPARE(app.server.requests().size(), 1);
        // The state holds two texts: busqueda() is the query last sent and stays at "niño", while
        // busquedaText() follows the field with each key.
        QVERIFY(page->state().busqueda() == Json::parse(jqs("{'doc':'niño'}")));
        QCOMPARE(page->state().busquedaText(), QStringLiteral("niño y dos"));
        QCOMPARE(app.shownRows(), QStringList{"uno"});
    }

    // No reply is queued, so both requests stay open until respond() answers them by index.
    // Waiting for the first request before the second press fixes the indexes: 0 is "niño", 1 is
    // "gato".
    void theReplyThatArrivesLastWins() {
        SearchFixture app;
        Buscador* page = app.open();
        app.press();
        QVERIFY(app.server.waitForRequests(1));
        app.field()->setText(QStringLiteral("gato"));
        app.press();
        QVERIFY(app.server.waitForRequests(2));
        QCOMPARE(app.server.requests().at(1).body, jq("{'doc':'gato'}"));

        // The second search answers first; the first one's answer, arriving later, stays.
        app.server.respond(1, Reply::json(jq("{'status':'success','resultado':[{'doc':'gato'}]}")));
        QVERIFY(QTest::qWaitFor([&] { return app.shownRows() == QStringList{"gato"}; }));
        app.server.respond(0, Reply::json(jq("{'status':'success','resultado':[{'doc':'niño'}]}")));
        QVERIFY(QTest::qWaitFor([&] { return app.shownRows() == QStringList{"niño"}; }));
        QCOMPARE(app.http.transfersUnderWay(), 0);  // nothing left that could change it
        QCOMPARE(app.shownRows(), QStringList{"niño"});
        // The query is the last one pressed, whatever answered last.
        QVERIFY(page->state().busqueda() == Json::parse(jqs("{'doc':'gato'}")));
    }

    void emptyAnswerAfterHitsShowsTheEmptyTextAgain() {
        SearchFixture app;
        app.open();
        app.search(jq("{'status':'success','resultado':[{'doc':'uno'},{'doc':'dos'}]}"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(app.shownRows(), (QStringList{"uno", "dos"}));
        app.search(jq("{'status':'success','resultado':[]}"));
        QCOMPARE(app.shownRows(), QStringList{"sin resultados"});
    }

    void failedSearchKeepsTheHitsAndReportsOnce_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("no resultado") << jq("{'status':'success'}");
        QTest::newRow("not JSON") << QByteArray("<html>502 Bad Gateway</html>");
    }
    void failedSearchKeepsTheHitsAndReportsOnce() {
        QFETCH(QByteArray, reply);
        SearchFixture app;
        app.open();
        app.search(jq("{'status':'success','resultado':[{'doc':'uno'}]}"));
        // Made after the successful search, so the single line counted below can only come from
        // the failed one.
        TraceRecorder trace;
        app.server.enqueue(Reply::json(reply));
        // Pressed by hand because search() waits for the stored list to be replaced, which a
        // failed search never does.
        app.press();
        QVERIFY(QTest::qWaitFor([&] { return !trace.stdoutLines.isEmpty(); }));
        QCOMPARE(app.http.transfersUnderWay(), 0);  // the reply is dealt with
        // Gives a second report, if one were queued, the chance to appear before the lines are
        // counted.
        QCoreApplication::processEvents();
        QCOMPARE(trace.stdoutLines.size(), 1);
        QVERIFY(trace.stdoutLines.first().startsWith("Unhandled error: "));
        QCOMPARE(app.shownRows(), QStringList{"uno"});
        // The user may simply press again.
        app.search(jq("{'status':'success','resultado':[{'doc':'dos'}]}"));
        QCOMPARE(app.shownRows(), QStringList{"dos"});
    }

    void hiddenPageStillTakesItsReply() {
        SearchFixture app;
        app.open();
        app.press();
        QVERIFY(app.server.waitForRequests(1));
        // Hidden after the request has gone out and before the reply is sent, so the reply is
        // certain to meet a hidden page.
        app.page->hide();
        app.server.respond(0, Reply::json(jq("{'status':'success','resultado':[{'doc':'x'}]}")));
        // Waits on the state and not on shownRows(), because isVisible() is false for every child
        // of a hidden page.
        QVERIFY(QTest::qWaitFor([&] { return app.page->state().resultados().size() == 1; }));
        app.page->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.page.get()));
        QCOMPARE(app.shownRows(), QStringList{"x"});
    }

    void storedTokenTravelsWithTheSearch() {
        SearchFixture app;
        app.tokenStore.value = QStringLiteral("vacio");
        app.open();
        app.search(jq("{'status':'error'}"));
        QCOMPARE(app.server.requests().at(0).header("Authorization"), QByteArray("vacio"));
        QCOMPARE(app.shownRows(), QStringList{"no hay resultados"});
    }
};

// Widgets need a QApplication, which this main creates. The moc include below is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestBuscadorPage)
#include "tst_buscador_page.moc"
