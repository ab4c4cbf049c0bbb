// The password-hashing queue: one client cannot take more than its share, clients that failed
// a login lately cannot take the part kept for the others, and clean clients run first.
#include <QTest>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "auth/hash_queue.h"

namespace {

// Holds the queue's one thread in a job until released, so that what queues behind it can be
// looked at.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
    }
    void waitUntilEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool open_ = false;
};

delivery::HashQueue::Settings oneThread(size_t capacity, size_t perClient, size_t keptForClean) {
    delivery::HashQueue::Settings settings;
    settings.threads = 1;
    settings.capacity = capacity;
    settings.perClient = perClient;
    settings.keptForClean = keptForClean;
    return settings;
}

}  // namespace

class HashQueueTest : public QObject {
    Q_OBJECT

private slots:
    void oneClientHoldsAtMostItsShare() {
        delivery::HashQueue queue(oneThread(8, 2, 0));
        Gate gate;
        QVERIFY(queue.trySubmit("a", [&] { gate.wait(); }));
        gate.waitUntilEntered();
        QVERIFY(queue.trySubmit("a", [] {}));   // running and queued: two
        QVERIFY(!queue.trySubmit("a", [] {}));  // a third is refused
        QVERIFY(queue.trySubmit("b", [] {}));   // another client still has room
        gate.open();
        queue.stop();
    }

    void suspectsCannotTakeThePartKeptForClean() {
        delivery::HashQueue queue(oneThread(4, 1, 2));
        Gate gate;
        QVERIFY(queue.trySubmit("running", [&] { gate.wait(); }));
        gate.waitUntilEntered();
        for (const char* client : {"s1", "s2", "s3"}) queue.markSuspect(client);
        QVERIFY(queue.trySubmit("s1", [] {}));
        QVERIFY(queue.trySubmit("s2", [] {}));
        QVERIFY(!queue.trySubmit("s3", [] {}));  // the two places left are kept for clean ones
        QVERIFY(queue.trySubmit("c1", [] {}));
        QVERIFY(queue.trySubmit("c2", [] {}));
        QVERIFY(!queue.trySubmit("c3", [] {}));  // full
        QCOMPARE(queue.queued(), size_t(4));
        gate.open();
        queue.stop();
    }

    void cleanClientsRunBeforeSuspects() {
        delivery::HashQueue queue(oneThread(8, 2, 2));
        Gate gate;
        std::mutex mutex;
        std::vector<std::string> order;
        auto record = [&](std::string name) {
            return [&, name] {
                std::lock_guard lock(mutex);
                order.push_back(name);
            };
        };
        QVERIFY(queue.trySubmit("running", [&] { gate.wait(); }));
        gate.waitUntilEntered();
        queue.markSuspect("guesser");
        QVERIFY(queue.trySubmit("guesser", record("guesser 1")));
        QVERIFY(queue.trySubmit("guesser", record("guesser 2")));
        QVERIFY(queue.trySubmit("owner", record("owner")));
        gate.open();
        QTRY_COMPARE(queue.queued(), size_t(0));
        queue.stop();
        QCOMPARE(order, (std::vector<std::string>{"owner", "guesser 1", "guesser 2"}));
    }

    void suspicionFadesAndStopDropsWhatWaits() {
        auto settings = oneThread(2, 2, 1);
        settings.suspectFor = std::chrono::seconds(0);
        delivery::HashQueue queue(settings);
        Gate gate;
        QVERIFY(queue.trySubmit("running", [&] { gate.wait(); }));
        gate.waitUntilEntered();
        queue.markSuspect("x");
        QVERIFY(queue.trySubmit("x", [] {}));  // forgotten at once: the whole queue is open
        QVERIFY(queue.trySubmit("x", [] {}));
        bool ran = false;
        gate.open();
        queue.stop();
        QVERIFY(!queue.trySubmit("y", [&] { ran = true; }));
        QVERIFY(!ran);
    }
};

QTEST_GUILESS_MAIN(HashQueueTest)
#include "test_hash_queue.moc"
