// Failed logins on one account are slowed down; other accounts are not affected.
#include <QTest>

#include "auth/login_throttle.h"

using namespace std::chrono_literals;
using delivery::LoginThrottle;

class LoginThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void delayDoublesAfterTheFreeFailures() {
        LoginThrottle throttle(3);
        const auto start = LoginThrottle::Clock::time_point{} + 1000s;
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", start), 0s);
            throttle.recordFailure("ana@example.com", start);
        }
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", start), 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", start + 1s), 0s);

        throttle.recordFailure("ana@example.com", start + 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", start + 1s), 2s);
        throttle.recordFailure("ana@example.com", start + 3s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", start + 3s), 4s);
    }

    void keysIgnoreLetterCaseAndSeparateAccounts() {
        LoginThrottle throttle(1);
        const auto now = LoginThrottle::Clock::time_point{} + 1000s;
        throttle.recordFailure("Ana@Example.com", now);
        QVERIFY(throttle.waitBeforeAttempt("ana@example.com", now) > 0s);
        QCOMPARE(throttle.waitBeforeAttempt("luis@example.com", now), 0s);
    }

    void successClearsTheCount() {
        LoginThrottle throttle(1);
        const auto now = LoginThrottle::Clock::time_point{} + 1000s;
        throttle.recordFailure("ana@example.com", now);
        throttle.recordSuccess("ana@example.com");
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", now), 0s);
    }

    void delayIsCapped() {
        LoginThrottle throttle(0);
        const auto now = LoginThrottle::Clock::time_point{} + 1000s;
        for (int i = 0; i < 40; ++i) throttle.recordFailure("ana@example.com", now);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", now), 900s);
    }
};

QTEST_APPLESS_MAIN(LoginThrottleTest)
#include "test_login_throttle.moc"
