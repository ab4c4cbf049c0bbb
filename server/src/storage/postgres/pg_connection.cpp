#include "storage/postgres/pg_connection.h"

#include <poll.h>

#include <cerrno>
#include <charconv>

#include "storage/storage_errors.h"
#include "storage/storage_job.h"

namespace delivery::postgres {

namespace {

// Type identifiers of the built-in types, fixed by PostgreSQL (pg_type.dat).
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kTextOid = 25;
constexpr Oid kTextArrayOid = 1009;

void appendBigEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xff);
    }
}

// libpq's messages end in a newline and may span lines; a log line wants one.
std::string oneLine(std::string_view message) {
    std::string line;
    for (const char c : message) {
        if (c == '\n') {
            if (!line.empty() && line.back() != ' ') line += "; ";
        } else {
            line += c;
        }
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == ';')) line.pop_back();
    return line;
}

// The server is gone or going (SQLSTATE class 08, shutdown, crash, still starting) or cannot
// take another connection: nothing is wrong with the statement, the database is out of reach.
bool meansUnavailable(std::string_view sqlState) {
    return sqlState.starts_with("08") || sqlState == "57P01" || sqlState == "57P02" ||
           sqlState == "57P03" || sqlState == "53300";
}

}  // namespace

void PgParams::add(Oid type, std::string value) {
    types_.push_back(type);
    values_.push_back(std::move(value));
}

PgParams& PgParams::text(std::string_view value) {
    add(kTextOid, std::string(value));
    return *this;
}

PgParams& PgParams::integer(std::int64_t value) {
    std::string binary;
    appendBigEndian(binary, static_cast<std::uint64_t>(value), 8);
    add(kInt8Oid, std::move(binary));
    return *this;
}

PgParams& PgParams::bytes(std::string_view value) {
    add(kByteaOid, std::string(value));
    return *this;
}

// The binary form of a one-dimensional text[] without NULLs: dimensions, flags, element type,
// then each element as its length and bytes.
PgParams& PgParams::textArray(const std::vector<std::string_view>& values) {
    std::string binary;
    appendBigEndian(binary, values.empty() ? 0 : 1, 4);
    appendBigEndian(binary, 0, 4);
    appendBigEndian(binary, kTextOid, 4);
    if (!values.empty()) {
        appendBigEndian(binary, values.size(), 4);
        appendBigEndian(binary, 1, 4);
    }
    for (const std::string_view value : values) {
        appendBigEndian(binary, value.size(), 4);
        binary += value;
    }
    add(kTextArrayOid, std::move(binary));
    return *this;
}

std::string PgResult::text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<size_t>(PQgetlength(result_, row, column)));
}

std::string PgResult::bytes(int row, int column) const {
    if (PQfformat(result_, column) != 1) {
        throw PgError({}, "postgresql: column " + std::to_string(column) + " is not binary");
    }
    return text(row, column);
}

std::int64_t PgResult::integer(int row, int column) const {
    const char* value = PQgetvalue(result_, row, column);
    const char* end = value + PQgetlength(result_, row, column);
    std::int64_t number = 0;
    const auto [stop, error] = std::from_chars(value, end, number);
    if (error != std::errc() || stop != end) {
        throw PgError({}, "postgresql: column " + std::to_string(column) + " is not an integer");
    }
    return number;
}

std::int64_t PgResult::affectedRows() const {
    const char* count = PQcmdTuples(result_);
    std::int64_t number = 0;
    std::from_chars(count, count + std::char_traits<char>::length(count), number);
    return number;
}

PgConnection::PgConnection(const std::string& conninfo) {
    // Entries before "dbname" are defaults that the expanded connection string may override;
    // those after it always apply. libpq waits at least 2 s for a connection that does not
    // answer; the keepalives notice a peer that vanished while a statement waits on it.
    const char* const keywords[] = {
        "connect_timeout",  "keepalives_idle",  "keepalives_interval",
        "keepalives_count", "tcp_user_timeout", "fallback_application_name",
        "dbname",           "client_encoding",  nullptr};
    const char* const values[] = {
        "3", "10", "5", "3", "15000", "delivery-server", conninfo.c_str(), "UTF8", nullptr};
    connection_ = PQconnectdbParams(keywords, values, /*expand_dbname=*/1);
    if (!connection_) throw StoreUnavailable("cannot connect to the database: out of memory");
    if (PQstatus(connection_) != CONNECTION_OK) {
        const std::string message = oneLine(PQerrorMessage(connection_));
        PQfinish(connection_);
        throw StoreUnavailable("cannot connect to the database: " + message);
    }
    // Notices ("the query holds no words") are expected and of no interest to the log.
    PQsetNoticeProcessor(
        connection_, [](void*, const char*) {}, nullptr);
    cancel_ = PQgetCancel(connection_);
}

PgConnection::~PgConnection() {
    PQfreeCancel(cancel_);
    PQfinish(connection_);
}

void PgConnection::cancelStatement() {
    if (!cancel_) return;
    char error[256];
    PQcancel(cancel_, error, sizeof error);
}

PgResult PgConnection::checked(PGresult* raw) {
    PgResult result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return result;

    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    const std::string sqlState = state ? state : "";
    // The primary message only: the detail lines may quote the values of a row.
    const char* primary = raw ? PQresultErrorField(raw, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const std::string message = oneLine(primary ? primary : PQerrorMessage(connection_));
    // 57014: the statement was cancelled, which only the storage job's deadline does.
    if (sqlState == "57014") throw StorageTimedOut("statement stopped at the deadline: " + message);
    if (PQstatus(connection_) == CONNECTION_BAD || meansUnavailable(sqlState)) {
        lost_ = true;
        throw StoreUnavailable("database connection lost: " + message);
    }
    throw PgError(sqlState, "postgresql: " + message);
}

PgResult PgConnection::exec(std::string_view sql, const PgParams& params, ResultFormat format) {
    if (const StorageJob* job = StorageJob::current(); job && job->expired()) {
        throw StorageTimedOut("past the request's deadline");
    }
    std::string key(sql);
    auto found = statementNames_.find(key);
    if (found == statementNames_.end()) {
        std::string name = "s" + std::to_string(statementNames_.size());
        checked(PQprepare(connection_, name.c_str(), key.c_str(),
                          static_cast<int>(params.types_.size()), params.types_.data()));
        found = statementNames_.emplace(std::move(key), std::move(name)).first;
    }

    const size_t count = params.values_.size();
    std::vector<const char*> values(count);
    std::vector<int> lengths(count);
    const std::vector<int> binary(count, 1);
    for (size_t i = 0; i < count; ++i) {
        values[i] = params.values_[i].data();
        lengths[i] = static_cast<int>(params.values_[i].size());
    }
    return checked(PQexecPrepared(connection_, found->second.c_str(), static_cast<int>(count),
                                  values.data(), lengths.data(), binary.data(),
                                  format == ResultFormat::Binary ? 1 : 0));
}

void PgConnection::execScript(const char* fixedSql) { checked(PQexec(connection_, fixedSql)); }

bool PgConnection::reusable() const {
    return !lost_ && !retired_ && PQstatus(connection_) == CONNECTION_OK &&
           PQtransactionStatus(connection_) == PQTRANS_IDLE;
}

bool PgConnection::stillOpen() {
    if (!reusable()) return false;
    pollfd descriptor{PQsocket(connection_), POLLIN, 0};
    const int ready = ::poll(&descriptor, 1, 0);
    if (ready == 0) return true;
    if (ready < 0) return errno == EINTR;
    if (descriptor.revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    // Something arrived on an idle connection: a notice, or the server's farewell before it
    // closes the socket. Reading it tells which.
    if (PQconsumeInput(connection_) == 0) return false;
    while (PGnotify* notification = PQnotifies(connection_)) PQfreemem(notification);
    return PQstatus(connection_) == CONNECTION_OK;
}

std::vector<PgNotification> PgConnection::awaitNotifications(std::chrono::milliseconds timeout,
                                                             int wakeFd) {
    std::vector<PgNotification> heard;
    const auto take = [&] {
        while (PGnotify* notification = PQnotifies(connection_)) {
            heard.push_back({notification->relname, notification->extra});
            PQfreemem(notification);
        }
    };
    take();  // already read along with an earlier reply
    if (!heard.empty()) return heard;
    pollfd descriptors[] = {{PQsocket(connection_), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(descriptors, wakeFd >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) throw StoreUnavailable("cannot wait for notifications");
    if (ready > 0 && descriptors[0].revents != 0) {
        if (PQconsumeInput(connection_) == 0 || PQstatus(connection_) != CONNECTION_OK) {
            lost_ = true;
            throw StoreUnavailable("database connection lost: " +
                                   oneLine(PQerrorMessage(connection_)));
        }
        take();
    }
    return heard;
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
    connection_.execScript("BEGIN");
}

PgTransaction::~PgTransaction() {
    if (done_) return;
    try {
        connection_.execScript("ROLLBACK");
    } catch (const std::exception&) {
        // The connection is gone, and the server dropped the transaction with it.
    }
}

void PgTransaction::commit() {
    done_ = true;
    connection_.execScript("COMMIT");
}

}  // namespace delivery::postgres
