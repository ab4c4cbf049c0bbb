// Failed logins slow down that account from that address, and that address; never the owner
// logging in from elsewhere.
#include <QTest>

#include "auth/login_throttle.h"
#include "auth/registration_limiter.h"

using namespace std::chrono_literals;
using delivery::LoginThrottle;

namespace {
const auto kStart = LoginThrottle::Clock::time_point{} + 1000s;
constexpr const char* kAttacker = "203.0.113.9";
constexpr const char* kOwner = "198.51.100.7";
}  // namespace

class LoginThrottleTest : public QObject {
    Q_OBJECT

private slots:
    void delayDoublesAfterTheFreeFailures() {
        LoginThrottle throttle({.freePerAccount = 3, .freePerAddress = 100});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 0s);
            throttle.recordFailure("ana@example.com", kAttacker, kStart);
        }
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 1s), 0s);

        throttle.recordFailure("ana@example.com", kAttacker, kStart + 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 1s), 2s);
        throttle.recordFailure("ana@example.com", kAttacker, kStart + 3s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 3s), 4s);
    }

    void keysIgnoreLetterCaseAndSeparateAccountsAndAddresses() {
        LoginThrottle throttle({.freePerAccount = 1, .freePerAddress = 100});
        throttle.recordFailure("Ana@Example.com", kAttacker, kStart);
        QVERIFY(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart) > 0s);
        QCOMPARE(throttle.waitBeforeAttempt("luis@example.com", kAttacker, kStart), 0s);
        // The owner, elsewhere, is never held back by the attacker's failures.
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
    }

    void manyAccountsFromOneAddressSlowThatAddress() {
        LoginThrottle throttle({.freePerAccount = 5, .freePerAddress = 10});
        for (int i = 0; i < 10; ++i) {
            throttle.recordFailure("user" + std::to_string(i) + "@example.com", kAttacker, kStart);
        }
        QVERIFY(throttle.waitBeforeAttempt("otro@example.com", kAttacker, kStart) > 0s);
        QCOMPARE(throttle.waitBeforeAttempt("otro@example.com", kOwner, kStart), 0s);
    }

    void globalCeilingSpacesOutFailingAddressesOnly() {
        LoginThrottle throttle(
            {.freePerAccount = 100, .freePerAddress = 100, .globalPerMinute = 20});
        for (int i = 0; i < 30; ++i) {
            throttle.recordFailure("ana@example.com", "10.0.0." + std::to_string(i), kStart);
        }
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", "10.0.0.1", kStart), 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", "10.0.0.1", kStart + 61s), 0s);
    }

    void successClearsTheCount() {
        LoginThrottle throttle({.freePerAccount = 1, .freePerAddress = 100});
        throttle.recordFailure("ana@example.com", kOwner, kStart);
        throttle.recordSuccess("ana@example.com", kOwner);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
    }

    void delayIsCapped() {
        LoginThrottle throttle({.freePerAccount = 0, .freePerAddress = 1000});
        for (int i = 0; i < 40; ++i) throttle.recordFailure("ana@example.com", kAttacker, kStart);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 900s);
    }

    void registrationsPerAddressRefill() {
        delivery::RegistrationLimiter limiter(3);
        for (int i = 0; i < 3; ++i) QCOMPARE(limiter.tryTake(kAttacker, kStart), 0s);
        QCOMPARE(limiter.tryTake(kAttacker, kStart), 1200s);  // one an hour / 3
        QCOMPARE(limiter.tryTake(kOwner, kStart), 0s);
        QCOMPARE(limiter.tryTake(kAttacker, kStart + 1200s), 0s);
    }
};

QTEST_APPLESS_MAIN(LoginThrottleTest)
#include "test_login_throttle.moc"
