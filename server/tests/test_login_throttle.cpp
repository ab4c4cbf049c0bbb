// Failed logins slow down that account from that address, and that address; never the owner
// logging in from elsewhere. Run twice: with the counts in memory (DELIVERY_STORE=memory) and in
// a PostgreSQL database (DELIVERY_STORE=postgresql), where two servers share them.
#include <QTest>

#include "auth/login_throttle.h"
#include "auth/registration_limiter.h"
#include "storage/postgres/pg_store.h"
#include "storage/postgres/pg_throttle_counts.h"
#include "support/pg_test_cluster.h"

using namespace std::chrono_literals;
using delivery::LoginThrottle;
using delivery::RegistrationLimiter;

namespace {
// An invented time that the tests pass to every call and move by adding seconds, so waits of up to
// 20 minutes are checked without sleeping.
const auto kStart = LoginThrottle::Clock::time_point{} + 1000s;
constexpr const char* kAttacker = "203.0.113.9";
constexpr const char* kOwner = "198.51.100.7";
}  // namespace

// Exercises the login throttle and the registration limiter through the same tests for both kinds
// of storage. The helpers throttle() and limiter() build the object for the storage chosen by the
// environment, so most tests do not know which one they use. On PostgreSQL each call opens a
// further store on the database of the current test, and two objects then behave like two servers.
// Where a test is about one limit, the others are set high enough to stay out of the way.
class LoginThrottleTest : public QObject {
    Q_OBJECT

    const bool onPostgres_ = qEnvironmentVariable("DELIVERY_STORE") == "postgresql";
    std::unique_ptr<PgTestDatabase> database_;
    // Declared after the database so that the stores, which hold connections to it, are destroyed
    // first.
    std::vector<std::unique_ptr<delivery::postgres::PgStore>> servers_;

    // The database of one more server, sharing what the others write.
    delivery::postgres::PgStore& anotherServer() {
        // Held by pointer, so a reference handed out earlier stays valid when the vector grows.
        servers_.push_back(std::make_unique<delivery::postgres::PgStore>(
            database_->conninfo(), delivery::postgres::PoolSettings{.maxConnections = 2}));
        return *servers_.back();
    }

    // In memory every object has its own counts; on PostgreSQL the counts use a pool owned by
    // servers_, which lasts until cleanup(), after the test's local objects are gone.
    LoginThrottle throttle(LoginThrottle::Settings settings) {
        if (!onPostgres_) return LoginThrottle(settings);
        return LoginThrottle(settings, std::make_unique<delivery::postgres::PgLoginFailureCounts>(
                                           anotherServer().pool()));
    }

    RegistrationLimiter limiter(unsigned perHour) {
        if (!onPostgres_) return RegistrationLimiter(perHour);
        return RegistrationLimiter(
            perHour,
            std::make_unique<delivery::postgres::PgRegistrationBuckets>(anotherServer().pool()));
    }

private slots:
    // A new database for each test, so failures counted in one do not delay logins in the next.
    void init() {
        if (onPostgres_) database_ = std::make_unique<PgTestDatabase>();
    }

    void cleanup() {
        // The connections are closed before their database is removed.
        servers_.clear();
        database_.reset();
    }

    void delayDoublesAfterTheFreeFailures() {
        // "this->" is needed because the new variable already hides the member function of the
        // same name in its own initialiser.
        auto throttle = this->throttle({.freePerAccount = 3, .freePerAddress = 100});
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 0s);
            throttle.recordFailure("ana@example.com", kAttacker, kStart);
        }
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 1s);
        // The wait is over exactly at its last second, not after it.
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 1s), 0s);

        // The fourth failure doubles the wait to 2 s, counted from this failure and not from the
        // first. The fifth comes when those 2 s are over, at 3 s, and doubles it to 4 s.
        throttle.recordFailure("ana@example.com", kAttacker, kStart + 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 1s), 2s);
        throttle.recordFailure("ana@example.com", kAttacker, kStart + 3s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart + 3s), 4s);
    }

    void keysIgnoreLetterCaseAndSeparateAccountsAndAddresses() {
        auto throttle = this->throttle({.freePerAccount = 1, .freePerAddress = 100});
        // With one free failure, this one is enough to cause a wait, and the lower-case spelling
        // below must meet it.
        throttle.recordFailure("Ana@Example.com", kAttacker, kStart);
        QVERIFY(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart) > 0s);
        QCOMPARE(throttle.waitBeforeAttempt("luis@example.com", kAttacker, kStart), 0s);
        // The owner, elsewhere, is never held back by the attacker's failures.
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
    }

    void manyAccountsFromOneAddressSlowThatAddress() {
        auto throttle = this->throttle({.freePerAccount = 5, .freePerAddress = 10});
        for (int i = 0; i < 10; ++i) {
            // One failure for each account stays under the 5 allowed, but together they reach the
            // 10 of the address. The account asked about below has never failed.
            throttle.recordFailure("user" + std::to_string(i) + "@example.com", kAttacker, kStart);
        }
        QVERIFY(throttle.waitBeforeAttempt("otro@example.com", kAttacker, kStart) > 0s);
        QCOMPARE(throttle.waitBeforeAttempt("otro@example.com", kOwner, kStart), 0s);
    }

    void globalCeilingSpacesOutFailingAddressesOnly() {
        auto throttle =
            this->throttle({.freePerAccount = 100, .freePerAddress = 100, .globalPerMinute = 20});
        for (int i = 0; i < 30; ++i) {
            // Thirty addresses fail once each, far from their own limits; only the total passes
            // the 20 a minute.
            throttle.recordFailure("ana@example.com", "10.0.0." + std::to_string(i), kStart);
        }
        // An address that has failed waits one second, one without failures does not, and after 61
        // s the failures have left the minute.
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", "10.0.0.1", kStart), 1s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", "10.0.0.1", kStart + 61s), 0s);
    }

    void successClearsTheCount() {
        auto throttle = this->throttle({.freePerAccount = 1, .freePerAddress = 100});
        throttle.recordFailure("ana@example.com", kOwner, kStart);
        // Without this the single free failure would be used up and the next attempt would have to
        // wait.
        throttle.recordSuccess("ana@example.com", kOwner);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kOwner, kStart), 0s);
    }

    void delayIsCapped() {
        auto throttle = this->throttle({.freePerAccount = 0, .freePerAddress = 1000});
        // Doubling from 1 s passes 900 s after ten steps (1024); forty failures show that the wait
        // stays at the cap and does not overflow.
        for (int i = 0; i < 40; ++i) throttle.recordFailure("ana@example.com", kAttacker, kStart);
        QCOMPARE(throttle.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 900s);
    }

    void registrationsPerAddressRefill() {
        auto limiter = this->limiter(3);
        for (int i = 0; i < 3; ++i) QCOMPARE(limiter.tryTake(kAttacker, kStart), 0s);
        // The bucket starts full with 3 and regains one every 3600 / 3 = 1200 s. After that time
        // exactly one registration is possible, and the next has to wait the full 1200 s again.
        QCOMPARE(limiter.tryTake(kAttacker, kStart), 1200s);  // one an hour / 3
        QCOMPARE(limiter.tryTake(kOwner, kStart), 0s);
        QCOMPARE(limiter.tryTake(kAttacker, kStart + 1200s), 0s);
        QCOMPARE(limiter.tryTake(kAttacker, kStart + 1200s), 1200s);
    }

    // What one server counts, every other sees: guesses spread over servers gain nothing.
    void serversOnOneDatabaseShareTheCounts() {
        if (!onPostgres_) QSKIP("counts in memory belong to one server");
        auto first = throttle({.freePerAccount = 2, .freePerAddress = 100});
        auto second = throttle({.freePerAccount = 2, .freePerAddress = 100});
        // One failure on each server: neither alone reaches the 2 allowed, so the wait of 1 s
        // appears only if both are added up, and under one spelling of the account.
        first.recordFailure("ana@example.com", kAttacker, kStart);
        second.recordFailure("ANA@example.com", kAttacker, kStart);
        QCOMPARE(first.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 1s);
        QCOMPARE(second.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 1s);
        // A success on one server clears the count for the other as well.
        first.recordSuccess("ana@example.com", kAttacker);
        QCOMPARE(second.waitBeforeAttempt("ana@example.com", kAttacker, kStart), 0s);

        auto registrations = limiter(2);
        auto elsewhere = limiter(2);
        // Each takes one of the 2 in the common bucket, so both find it empty and give the same
        // wait of 3600 / 2 = 1800 s.
        QCOMPARE(registrations.tryTake(kAttacker, kStart), 0s);
        QCOMPARE(elsewhere.tryTake(kAttacker, kStart), 0s);
        QCOMPARE(registrations.tryTake(kAttacker, kStart), 1800s);
        QCOMPARE(elsewhere.tryTake(kAttacker, kStart), 1800s);
    }
};

QTEST_APPLESS_MAIN(LoginThrottleTest)
#include "test_login_throttle.moc"
