/*
 * Keeps login failure counts and registration token buckets in tables, so that the servers on one
 * database share them. Each failure is counted by account, by address and by the second it fell
 * in; read() returns the first two and sums the seconds of the last minute. A bucket is changed
 * under a row lock by a function the caller supplies. Times are stored as milliseconds or whole
 * seconds of the counts' clock, and sweepThrottleCounts() deletes old rows by comparing them with
 * an EpochMs, so both must count from the same epoch.
 */
#include "storage/postgres/pg_throttle_counts.h"

#include <charconv>

namespace delivery::postgres {

namespace {

// Scopes are stored in the rows' keys, so changing a value would cut off the existing counts. 0
// must stay unused, as read() marks the total's row with it.
constexpr std::int64_t kAccountScope = 1;
constexpr std::int64_t kAddressScope = 2;
// Caps a key's count far below the limit of the integer column and of the int that read() casts it
// to.
constexpr std::int64_t kMaxFailures = 1'000'000;

std::int64_t msOf(LoginFailureCounts::Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

LoginFailureCounts::Clock::time_point timeOf(std::int64_t ms) {
    return LoginFailureCounts::Clock::time_point(std::chrono::milliseconds(ms));
}

// A double as text and back, exactly and whatever the locale.
std::string decimal(double value) {
    // The shortest exact form of a double takes at most 24 characters, so the buffer always
    // suffices.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

double parsedDecimal(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed: "1.5x" parses as 1.5 but leaves the "x", and so throws.
    if (error != std::errc() || end != text.data() + text.size()) {
        throw PgError({}, "postgresql: not a number: " + text);
    }
    return value;
}

}  // namespace

LoginFailureCounts::Seen PgLoginFailureCounts::read(std::string_view accountKey,
                                                    std::string_view address,
                                                    Clock::time_point now) {
    auto connection = pool_->acquire();
    // Gives up to three rows: the account's, the address's and the total's. The total covers 60
    // whole-second counts, the current one included: at 100500 ms the bounds are 40 and 100, so
    // seconds 41 to 100 are summed.
    const auto select = connection->exec(
        "SELECT scope, failures, last_at FROM login_failures "
        "WHERE (scope = $1::int2 AND key = $2) OR (scope = $3::int2 AND key = $4) "
        "UNION ALL "
        "SELECT 0, coalesce(sum(failures), 0), 0 FROM login_failure_seconds "
        "WHERE second > $5 AND second <= $6",
        PgParams()
            .integer(kAccountScope)
            .bytes(accountKey)
            .integer(kAddressScope)
            .bytes(address)
            .integer(msOf(now) / 1000 - 60)
            .integer(msOf(now) / 1000));
    // A key with no failures has no row, and its part of `seen` keeps its default.
    Seen seen;
    for (int row = 0; row < select.rows(); ++row) {
        const std::int64_t scope = select.integer(row, 0);
        const std::int64_t failures = select.integer(row, 1);
        // This row is always present, since a sum without grouping yields one row even from an
        // empty table, with coalesce turning null into 0.
        if (scope == 0) {
            seen.lastMinute = static_cast<std::size_t>(failures);
            continue;
        }
        Failures& target = scope == kAccountScope ? seen.account : seen.address;
        target = {static_cast<int>(failures), timeOf(select.integer(row, 2))};
    }
    return seen;
}

// Inserts a count of 1 or raises the existing one within the database, so failures added at once
// by several servers are not lost. `greatest` keeps `last_at` from moving back when a server with
// a slower clock adds later.
void PgLoginFailureCounts::add(std::string_view accountKey, std::string_view address,
                               Clock::time_point now) {
    auto connection = pool_->acquire();
    // One statement: both counts and the second's, together.
    connection->exec(
        "WITH counted AS ("
        "  INSERT INTO login_failures AS f (scope, key, failures, last_at) "
        "  VALUES ($1::int2, $2, 1, $5), ($3::int2, $4, 1, $5) "
        "  ON CONFLICT (scope, key) DO UPDATE "
        "  SET failures = least(f.failures + 1, $7::int4), "
        "      last_at = greatest(f.last_at, EXCLUDED.last_at)) "
        "INSERT INTO login_failure_seconds AS s (second, failures) VALUES ($6, 1) "
        "ON CONFLICT (second) DO UPDATE SET failures = s.failures + 1",
        PgParams()
            .integer(kAccountScope)
            .bytes(accountKey)
            .integer(kAddressScope)
            .bytes(address)
            .integer(msOf(now))
            .integer(msOf(now) / 1000)
            .integer(kMaxFailures));
}

// The address's count and the per-second totals stay as they are.
void PgLoginFailureCounts::clearAccount(std::string_view accountKey) {
    auto connection = pool_->acquire();
    connection->exec("DELETE FROM login_failures WHERE scope = $1::int2 AND key = $2",
                     PgParams().integer(kAccountScope).bytes(accountKey));
}

std::chrono::seconds PgRegistrationBuckets::update(std::string_view address,
                                                   const TokenBucket& full, const Take& take) {
    auto connection = pool_->acquire();
    // Declared after the lease, so it is destroyed first, while the connection is still held.
    PgTransaction transaction(*connection);
    // Makes sure there is a row to lock. Without it, two first registrations from one address
    // would both find nothing and each start from a full bucket. An existing bucket is left
    // untouched.
    connection->exec(
        "INSERT INTO registration_buckets (address, tokens, updated_at) VALUES ($1, $2::float8, "
        "$3) ON CONFLICT DO NOTHING",
        PgParams().bytes(address).text(decimal(full.tokens)).integer(msOf(full.updated)));
    // Held until commit: a registration from the same address on another server waits here.
    const auto select = connection->exec(
        "SELECT tokens::text, updated_at FROM registration_buckets WHERE address = $1 FOR UPDATE",
        PgParams().bytes(address));
    TokenBucket bucket{parsedDecimal(select.text(0, 0)), timeOf(select.integer(0, 1))};
    // Runs while the row is locked, so a slow `take` holds up other registrations from this
    // address. The bucket is written back whatever wait it returns.
    const auto wait = take(bucket);
    connection->exec(
        "UPDATE registration_buckets SET tokens = $2::float8, updated_at = $3 WHERE address = $1",
        PgParams().bytes(address).text(decimal(bucket.tokens)).integer(msOf(bucket.updated)));
    transaction.commit();
    return wait;
}

void sweepThrottleCounts(ConnectionPool& pool, EpochMs now) {
    auto connection = pool.acquire();
    // A key without a failure for 24 hours starts again from 1.
    connection->exec("DELETE FROM login_failures WHERE last_at < $1",
                     PgParams().integer(now - 24 * 3600 * 1000));
    // Keeps twice the minute that read() sums: at 500000 ms seconds below 380 go, while read()
    // needs those above 440.
    connection->exec("DELETE FROM login_failure_seconds WHERE second < $1",
                     PgParams().integer(now / 1000 - 120));
    // After an hour without an update the address starts again with a full bucket, so a bucket
    // that takes longer to refill would be full too early.
    connection->exec("DELETE FROM registration_buckets WHERE updated_at < $1",
                     PgParams().integer(now - 3600 * 1000));
}

}  // namespace delivery::postgres
