// The top level: work nobody awaits reports its failure as one line and never reaches a dead
// object.

#include <qcoro/qcorotask.h>
#include <QTest>

#include "providers/async/async_guard.h"
#include "providers/async/deferred.h"
#include "providers/errors/errors.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::TraceRecorder;

namespace {

// Steers detached work by hand: a coroutine waits on a Deferred, startDetached ties it to a
// context object and a continuation, and the test then resolves or rejects the Deferred. The copy
// taken by value here shares its state with the test's own, so settling one wakes the other.
// Results are checked without running an event loop, so delivery has to be immediate.
QCoro::Task<int> settleLater(async::Deferred<int> d) { co_return co_await d; }

}  // namespace

class TestAsyncGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureIsOneLineOnStdout() {
        TraceRecorder trace;
        async::Deferred<int> d;
        QObject context;
        bool ran = false;
        async::startDetached(&context, settleLater(d), [&](int) { ran = true; });
        // The line break in the message comes out as a space, which keeps the report to one line.
        d.reject(errors::ServiceError("Error al obtener la provincia\nsegunda"));
        QVERIFY(!ran);
        QCOMPARE(
            trace.stdoutLines,
            QStringList{"Unhandled error: ServiceError: Error al obtener la provincia segunda"});
    }

    void failureInsideTheContinuationIsReportedToo() {
        TraceRecorder trace;
        async::Deferred<int> d;
        QObject context;
        // The task itself succeeds here; the error arises in the code that receives its result.
        async::startDetached(&context, settleLater(d),
                             [](int) { throw errors::TypeError("not a text"); });
        d.resolve(1);
        QCOMPARE(trace.stdoutLines, QStringList{"Unhandled error: TypeError: not a text"});
    }

    void continuationSkippedWhenContextIsGone() {
        TraceRecorder trace;
        async::Deferred<int> d;
        auto context = std::make_unique<QObject>();
        bool ran = false;
        async::startDetached(context.get(), settleLater(d), [&](int) { ran = true; });
        // Destroyed while the task is still waiting, so the result arrives with no context left to
        // run the continuation for.
        context.reset();
        d.resolve(5);
        QVERIFY(!ran);
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    void cancellationIsSilent() {
        TraceRecorder trace;
        async::Deferred<int> d;
        QObject context;
        async::startDetached(&context, settleLater(d), [](int) {});
        d.reject(errors::OperationCancelled());
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    void guardedCallbackNeverThrows() {
        TraceRecorder trace;
        // An exception from outside the application's own error types is reported by its text
        // alone, with no kind in front.
        async::runGuarded(
            [] { throw std::invalid_argument("Could not find a page for the route \"x\""); });
        QCOMPARE(trace.stdoutLines,
                 QStringList{"Unhandled error: Could not find a page for the route \"x\""});
    }
};

QTEST_GUILESS_MAIN(TestAsyncGuard)
#include "tst_async_guard.moc"
