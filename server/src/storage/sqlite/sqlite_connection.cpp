#include "storage/sqlite/sqlite_connection.h"

#include <charconv>
#include <thread>

#include "storage/storage_errors.h"
#include "storage/storage_job.h"

namespace delivery::sqlite {

namespace {

// How long a statement outside storage work (start-up, tests) waits for a lock.
constexpr auto kLockWaitOutsideJobs = std::chrono::seconds(5);
constexpr auto kLockPollInterval = std::chrono::milliseconds(2);

[[noreturn]] void fail(sqlite3* db, int rc) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // Gave up waiting for another connection's lock, or stopped at the deadline: nothing of the
    // statement is kept, and the same request may succeed a moment later.
    const int primary = rc & 0xff;
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED || primary == SQLITE_INTERRUPT) {
        throw StorageTimedOut("sqlite: " + message);
    }
    throw SqliteError(rc, "sqlite: " + message);
}

// Waits for a lock another connection holds, in short naps, until the storage job's deadline
// (or a few seconds outside one).
int waitForLock(void*, int attempts) {
    if (const StorageJob* job = StorageJob::current()) {
        if (job->expired()) return 0;
    } else if (attempts * kLockPollInterval >= kLockWaitOutsideJobs) {
        return 0;
    }
    std::this_thread::sleep_for(kLockPollInterval);
    return 1;
}

// Called every few thousand steps of a statement: a non-zero answer stops it (SQLITE_INTERRUPT)
// once the queue has cut its job off at the deadline.
int stopAtDeadline(void*) {
    const StorageJob* job = StorageJob::current();
    return job && job->wasCutOff() ? 1 : 0;
}

// Leaves a borrowed statement clean for the next caller, however its use ended.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

private:
    sqlite3_stmt* stmt_;
};

}  // namespace

SqliteParams& SqliteParams::text(std::string_view value) {
    values_.push_back({Kind::Text, 0, std::string(value)});
    return *this;
}

SqliteParams& SqliteParams::integer(std::int64_t value) {
    values_.push_back({Kind::Integer, value, {}});
    return *this;
}

SqliteParams& SqliteParams::bytes(std::string_view value) {
    values_.push_back({Kind::Bytes, 0, std::string(value)});
    return *this;
}

const SqliteResult::Cell& SqliteResult::cell(int row, int column) const {
    if (row < 0 || column < 0 || static_cast<std::size_t>(column) >= columns_ ||
        static_cast<std::size_t>(row) >= cells_.size() / columns_) {
        throw SqliteError(SQLITE_RANGE, "sqlite: no row " + std::to_string(row) + ", column " +
                                            std::to_string(column));
    }
    return cells_[static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(column)];
}

std::string SqliteResult::text(int row, int column) const {
    const Cell& found = cell(row, column);
    return found.type == SQLITE_INTEGER ? std::to_string(found.integer) : found.bytes;
}

std::int64_t SqliteResult::integer(int row, int column) const {
    const Cell& found = cell(row, column);
    if (found.type == SQLITE_INTEGER) return found.integer;
    std::int64_t number = 0;
    const auto [end, error] =
        std::from_chars(found.bytes.data(), found.bytes.data() + found.bytes.size(), number);
    if (error != std::errc() || end != found.bytes.data() + found.bytes.size()) {
        throw SqliteError(SQLITE_MISMATCH,
                          "sqlite: column " + std::to_string(column) + " is not an integer");
    }
    return number;
}

SqliteConnection::SqliteConnection(const std::string& path) {
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close(db_);
        throw SqliteError(rc, "sqlite: cannot open " + path + ": " + message);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, waitForLock, nullptr);
    sqlite3_progress_handler(db_, 4096, stopAtDeadline, nullptr);
    // FULL: in WAL mode every commit is flushed to disk before it returns, so a write the
    // server has acknowledged survives a power cut (NORMAL only survives a crash of the process).
    execScript("PRAGMA foreign_keys = ON; PRAGMA synchronous = FULL;");
}

SqliteConnection::~SqliteConnection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

sqlite3_stmt* SqliteConnection::prepared(std::string_view sql) {
    std::string key(sql);
    auto found = statements_.find(key);
    if (found == statements_.end()) {
        sqlite3_stmt* stmt = nullptr;
        const int rc = sqlite3_prepare_v3(db_, key.c_str(), static_cast<int>(key.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK) fail(db_, rc);
        found = statements_.emplace(std::move(key), stmt).first;
    }
    return found->second;
}

SqliteResult SqliteConnection::exec(std::string_view sql, const SqliteParams& params) {
    if (const StorageJob* job = StorageJob::current(); job && job->expired()) {
        throw StorageTimedOut("past the request's deadline");
    }
    sqlite3_stmt* stmt = prepared(sql);
    StatementUse use(stmt);
    int index = 0;
    for (const auto& value : params.values_) {
        ++index;
        int rc = SQLITE_OK;
        switch (value.kind) {
            case SqliteParams::Kind::Text:
                rc = sqlite3_bind_text(stmt, index, value.bytes.data(),
                                       static_cast<int>(value.bytes.size()), SQLITE_STATIC);
                break;
            case SqliteParams::Kind::Integer:
                rc = sqlite3_bind_int64(stmt, index, value.integer);
                break;
            case SqliteParams::Kind::Bytes:
                rc = sqlite3_bind_blob(stmt, index, value.bytes.data(),
                                       static_cast<int>(value.bytes.size()), SQLITE_STATIC);
                break;
        }
        if (rc != SQLITE_OK) fail(db_, rc);
    }

    SqliteResult result;
    result.columns_ = static_cast<std::size_t>(sqlite3_column_count(stmt));
    for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) fail(db_, rc);
        for (int column = 0; column < static_cast<int>(result.columns_); ++column) {
            SqliteResult::Cell cell;
            cell.type = sqlite3_column_type(stmt, column);
            if (cell.type == SQLITE_INTEGER) {
                cell.integer = sqlite3_column_int64(stmt, column);
            } else if (cell.type != SQLITE_NULL) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, column));
                const int size = sqlite3_column_bytes(stmt, column);
                if (bytes) cell.bytes.assign(bytes, static_cast<std::size_t>(size));
            }
            result.cells_.push_back(std::move(cell));
        }
    }
    if (!sqlite3_stmt_readonly(stmt)) result.affected_ = sqlite3_changes(db_);
    return result;
}

void SqliteConnection::execScript(const char* fixedSql) {
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, fixedSql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        sqlite3_free(error);
        fail(db_, rc);
    }
}

bool SqliteConnection::reusable() const { return sqlite3_get_autocommit(db_) != 0; }

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    connection_.execScript("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (done_) return;
    try {
        connection_.execScript("ROLLBACK");
    } catch (const std::exception&) {
        // The transaction is already gone when SQLite rolled it back by itself.
    }
}

void SqliteTransaction::commit() {
    connection_.execScript("COMMIT");
    done_ = true;
}

}  // namespace delivery::sqlite
