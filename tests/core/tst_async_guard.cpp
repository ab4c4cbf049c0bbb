// The top level: work nobody awaits reports its failure as one line and never reaches a dead
// object.

#include <qcoro/qcorotask.h>
#include <QTest>

#include "providers/deferred.h"
#include "providers/errors.h"
#include "test_support.h"
#include "utils/async_guard.h"

using namespace delivery;
using delivery::testing::TraceRecorder;

namespace {

QCoro::Task<int> settleLater(Deferred<int> d) { co_return co_await d; }

}  // namespace

class TestAsyncGuard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void failureIsOneLineOnStdout() {
        TraceRecorder trace;
        Deferred<int> d;
        QObject context;
        bool ran = false;
        startDetached(&context, settleLater(d), [&](int) { ran = true; });
        d.reject(ServiceError("Error al obtener la provincia\nsegunda"));
        QVERIFY(!ran);
        QCOMPARE(
            trace.stdoutLines,
            QStringList{"Unhandled error: ServiceError: Error al obtener la provincia segunda"});
    }

    void failureInsideTheContinuationIsReportedToo() {
        TraceRecorder trace;
        Deferred<int> d;
        QObject context;
        startDetached(&context, settleLater(d), [](int) { throw TypeError("not a text"); });
        d.resolve(1);
        QCOMPARE(trace.stdoutLines, QStringList{"Unhandled error: TypeError: not a text"});
    }

    void continuationSkippedWhenContextIsGone() {
        TraceRecorder trace;
        Deferred<int> d;
        auto context = std::make_unique<QObject>();
        bool ran = false;
        startDetached(context.get(), settleLater(d), [&](int) { ran = true; });
        context.reset();
        d.resolve(5);
        QVERIFY(!ran);
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    void cancellationIsSilent() {
        TraceRecorder trace;
        Deferred<int> d;
        QObject context;
        startDetached(&context, settleLater(d), [](int) {});
        d.reject(OperationCancelled());
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    void guardedCallbackNeverThrows() {
        TraceRecorder trace;
        runGuarded(
            [] { throw std::invalid_argument("Could not find a page for the route \"x\""); });
        QCOMPARE(trace.stdoutLines,
                 QStringList{"Unhandled error: Could not find a page for the route \"x\""});
    }
};

QTEST_GUILESS_MAIN(TestAsyncGuard)
#include "tst_async_guard.moc"
