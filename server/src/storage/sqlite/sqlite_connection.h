#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace delivery::sqlite {

// The wrapper speaks as the PostgreSQL one does (pg_connection.h): SqliteParams, exec(),
// execScript(), SqliteResult with rows(), text(), integer(), bytes() and affectedRows(), and
// SqliteTransaction, so that both stores read alike.

// An error SQLite reported for one statement; the connection stays usable.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
    // The extended result code, e.g. SQLITE_CONSTRAINT_UNIQUE.
    int code() const { return code_; }

private:
    int code_;
};

// The values of one statement, for ?1, ?2, ... in the order added. Each is bound as data, never
// read as SQL.
class SqliteParams {
public:
    SqliteParams& text(std::string_view value);
    SqliteParams& integer(std::int64_t value);
    SqliteParams& bytes(std::string_view value);

private:
    friend class SqliteConnection;
    enum class Kind { Text, Integer, Bytes };
    struct Value {
        Kind kind;
        std::int64_t integer = 0;
        std::string bytes;
    };
    std::vector<Value> values_;
};

// The rows of one statement, read in full.
class SqliteResult {
public:
    int rows() const { return columns_ == 0 ? 0 : static_cast<int>(cells_.size() / columns_); }
    bool isNull(int row, int column) const { return cell(row, column).type == SQLITE_NULL; }
    std::string text(int row, int column) const;
    // A BLOB column, byte for byte.
    std::string bytes(int row, int column) const { return text(row, column); }
    std::int64_t integer(int row, int column) const;
    // Rows inserted, updated or deleted.
    std::int64_t affectedRows() const { return affected_; }

private:
    friend class SqliteConnection;
    struct Cell {
        int type = SQLITE_NULL;
        std::int64_t integer = 0;
        std::string bytes;
    };
    const Cell& cell(int row, int column) const;

    std::size_t columns_ = 0;
    std::vector<Cell> cells_;
    std::int64_t affected_ = 0;
};

// One database connection with its own cache of prepared statements. Not thread-safe: the
// connection pool hands each one to a single thread at a time.
class SqliteConnection {
public:
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs one statement, prepared once per connection. Throws SqliteError when SQLite refuses
    // it, and StorageTimedOut when it gave up waiting for another connection's lock or the
    // storage job it runs in is past its deadline (not started then, or stopped: a statement
    // that writes in a transaction rolls the whole transaction back).
    SqliteResult exec(std::string_view sql, const SqliteParams& params = {});
    // For fixed schema and pragma scripts only; never for anything built from input.
    void execScript(const char* fixedSql);

    // False while a transaction is left open: the pool drops a connection that is no longer fit
    // to hand to the next caller.
    bool reusable() const;

private:
    sqlite3_stmt* prepared(std::string_view sql);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// BEGIN IMMEDIATE ... COMMIT; rolled back when left without commit(). The write lock is taken
// up front, so a writer waits for it instead of failing when a read transaction would have to be
// upgraded.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteConnection& connection_;
    bool done_ = false;
};

}  // namespace delivery::sqlite
