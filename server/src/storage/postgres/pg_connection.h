#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace delivery::postgres {

// An error the database reported for one statement (a broken constraint, a bad value); the
// connection stays usable. A lost connection is reported as StoreUnavailable instead.
class PgError : public std::runtime_error {
public:
    PgError(std::string sqlState, const std::string& what)
        : std::runtime_error(what), sqlState_(std::move(sqlState)) {}
    // The five-character SQLSTATE code, e.g. "23505" for a unique violation.
    const std::string& sqlState() const { return sqlState_; }

private:
    std::string sqlState_;
};

// The values of one statement, for $1, $2, ... in the order added. Each travels apart from the
// statement text, in binary form with its type, so no value is ever read as SQL and text keeps
// its exact length (the server rejects a NUL byte or invalid UTF-8 instead of cutting it short).
class PgParams {
public:
    PgParams& text(std::string_view value);
    PgParams& integer(std::int64_t value);
    PgParams& bytes(std::string_view value);
    PgParams& textArray(const std::vector<std::string_view>& values);

private:
    friend class PgConnection;
    void add(Oid type, std::string value);

    std::vector<Oid> types_;
    std::vector<std::string> values_;
};

// How a statement's columns come back: as text, or in binary form (bytes as they are, which
// spares the hex encoding of bytea).
enum class ResultFormat { Text, Binary };

// The rows of one statement.
class PgResult {
public:
    explicit PgResult(PGresult* result) : result_(result) {}
    PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
    PgResult& operator=(PgResult&&) = delete;
    ~PgResult() { PQclear(result_); }

    int rows() const { return PQntuples(result_); }
    bool isNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    std::string text(int row, int column) const;
    // A bytea column of a binary result.
    std::string bytes(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // Rows inserted, updated or deleted.
    std::int64_t affectedRows() const;

private:
    PGresult* result_;
};

// A notification heard on a channel the connection listens to.
struct PgNotification {
    std::string channel;
    std::string payload;
};

// One connection to the database with its own cache of prepared statements. Not thread-safe: the
// connection pool hands each one to a single thread at a time.
class PgConnection {
public:
    // Connects with a libpq connection string (a postgresql:// URI or key=value pairs). Bounded
    // defaults (a connect timeout, TCP keepalives) apply unless the string sets them itself.
    // Throws StoreUnavailable when the server cannot be reached or refuses the connection.
    explicit PgConnection(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs one statement, prepared once per connection. Throws PgError when the database rejects
    // it, StoreUnavailable when the connection is lost on the way, and StorageTimedOut when the
    // storage job it runs in is past its deadline (not started then) or was cut off meanwhile.
    PgResult exec(std::string_view sql, const PgParams& params = {},
                  ResultFormat format = ResultFormat::Text);
    // For fixed statements and schema scripts only; never for anything built from input.
    void execScript(const char* fixedSql);

    // False once the connection is lost, or while a transaction is left open: the pool drops a
    // connection that is no longer fit to hand to the next caller.
    bool reusable() const;
    // Checks without waiting that the server has not closed this idle connection meanwhile (a
    // restart of the server ends every connection).
    bool stillOpen();

    // Waits until notifications arrive on the channels this connection listens to (LISTEN), at
    // most `timeout`, or until `wakeFd` can be read; gives those that arrived. Throws
    // StoreUnavailable when the connection is lost (the server stopped, the link broke).
    std::vector<PgNotification> awaitNotifications(std::chrono::milliseconds timeout, int wakeFd);

    // Asks the server to stop the statement under way, from any thread; the statement then
    // fails with StorageTimedOut. A request that arrives when none runs is ignored by the
    // server, but one in flight could still reach the next statement: the pool drops a
    // connection once a cancel was sent on it.
    void cancelStatement();
    // Makes reusable() false, so that the pool drops the connection.
    void retire() { retired_ = true; }
    // Whether the connection to the server broke (as opposed to being retired).
    bool lost() const { return lost_ || PQstatus(connection_) != CONNECTION_OK; }

private:
    PgResult checked(PGresult* result);

    PGconn* connection_ = nullptr;
    PGcancel* cancel_ = nullptr;
    bool lost_ = false;
    bool retired_ = false;
    std::unordered_map<std::string, std::string> statementNames_;  // SQL text -> prepared name
};

// BEGIN ... COMMIT; rolled back when left without commit().
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();

private:
    PgConnection& connection_;
    bool done_ = false;
};

}  // namespace delivery::postgres
