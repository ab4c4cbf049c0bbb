/*
 * Turns command-line arguments into ServerOptions and produces the help and version texts. One
 * table holds each option's flag, help and, where it takes a value, its setter, so parsing and
 * usageText stay in step. parseOptions starts from the options it is given, applies the arguments
 * from left to right and then compares the ports, which needs their final values. It yields
 * options only when everything passed; help, version and errors yield a text instead, and the
 * changes made until then are dropped.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "server_version.h"

namespace delivery {

namespace {

// Accepts the text only when all of it is one number within min and max, both included. from_chars
// takes no leading blank or plus sign, and for "80x" it stops before the x, so the end check
// refuses it. Overflow comes back as an error, and out keeps its old value on each failure.
template <typename Number>
bool parseNumber(const std::string& text, Number min, Number max, Number& out) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        return false;
    }
    out = value;
    return true;
}

bool parseSeconds(const std::string& text, std::chrono::milliseconds& out) {
    std::int64_t seconds = 0;
    // From one second to one day. Zero is refused, so these options cannot set a zero timeout;
    // "10" is stored as 10000 milliseconds.
    if (!parseNumber<std::int64_t>(text, 1, 24 * 3600, seconds)) return false;
    out = std::chrono::seconds(seconds);
    return true;
}

bool setText(const std::string& text, std::string& out) {
    // Written before the check; an empty text makes parseOptions fail, and the altered options are
    // not returned.
    out = text;
    return !text.empty();
}

bool setPath(const std::string& text, std::filesystem::path& out) {
    out = text;
    return !text.empty();
}

using Setter = bool (*)(const std::string&, ServerOptions&);

// A row of the option table. The setters are lambdas without captures, so they convert to the
// plain function pointer; they return false to refuse a value.
struct OptionRow {
    std::string_view flag;
    std::string_view value;  // what the option takes; empty for a switch
    std::string_view help;
    Setter set = nullptr;  // null for the switches, which parseOptions handles itself
};

// Every option the server reads: --help prints this table, and the parser accepts nothing else.
const OptionRow kOptionTable[] = {
    {"--api-port", "N", "port of the API server (default 8080; 0 picks a free one)",
     [](auto& v, auto& o) { return parseNumber(v, 0, 65535, o.apiPort); }},
    {"--image-port", "N", "port of the image file server (default 8081; 0 picks one)",
     [](auto& v, auto& o) { return parseNumber(v, 0, 65535, o.imagePort); }},
    {"--bind", "ADDRESS", "IP address both servers listen on (default 127.0.0.1)",
     [](auto& v, auto& o) { return setText(v, o.bindAddress); }},
    {"--metrics-port", "N",
     "port of the Prometheus metrics listener (default: none; 0 picks a free one)",
     [](auto& v, auto& o) { return parseNumber(v, 0, 65535, o.metricsPort); }},
    {"--metrics-bind", "ADDRESS", "IP address the metrics listener uses (default 127.0.0.1)",
     [](auto& v, auto& o) { return setText(v, o.metricsBind); }},
    {"--data-dir", "DIR", "database and images folder",
     [](auto& v, auto& o) { return setPath(v, o.dataDir); }},
    {"--database", "URL", "sqlite:PATH (default: the data folder's) or a PostgreSQL URL",
     [](auto& v, auto& o) { return setText(v, o.database); }},
    {"--images", "WHERE", "folder:PATH (default: the data folder's images/) or postgresql",
     [](auto& v, auto& o) { return setText(v, o.images); }},
    {"--seed-dir", "DIR", "folder of es-territorio.json, read on first start",
     [](auto& v, auto& o) { return setPath(v, o.seedDir); }},
    {"--documents-dir", "DIR", "folder of the fortune files, read on first start",
     [](auto& v, auto& o) { return setPath(v, o.documentsDir); }},
    {"--token-ttl", "SECONDS", "lifetime of a session token (default 86400)",
     [](auto& v, auto& o) {
         // The number type is named because the two bounds have different types and deduction
         // would fail. Zero is accepted; the top is ten years of 365 days, 315360000 seconds.
         return parseNumber<std::int64_t>(v, 0, 10LL * 365 * 24 * 3600, o.tokenLifetimeSeconds);
     }},
    {"--max-image-bytes", "N", "largest image accepted by /upload (default 10485760)",
     [](auto& v, auto& o) {
         return parseNumber<std::uint64_t>(v, 1, 1ULL << 30, o.maxImageBytes);
     }},
    {"--threads", "N", "threads serving connections (default: one per core)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 256, o.threads); }},
    {"--storage-threads", "N",
     "threads doing the database and disk work (default: 2 per core, at least 4; with "
     "PostgreSQL 4 per core, at least 8)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 256, o.storageThreads); }},
    {"--storage-queue", "N", "database and disk work waiting for a thread; beyond, 503 (1024)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 1'000'000, o.storageQueue); }},
    {"--request-timeout", "S",
     "seconds a request may wait on the database or the disk; then 503 (10)",
     [](auto& v, auto& o) { return parseSeconds(v, o.requestTimeout); }},
    {"--max-connections", "N", "open connections at most; more are closed (default 10000)",
     [](auto& v, auto& o) {
         return parseNumber<size_t>(v, 1, 1'000'000, o.limits.maxConnections);
     }},
    {"--head-timeout", "S", "seconds from a request's first byte to its last header (10)",
     [](auto& v, auto& o) { return parseSeconds(v, o.limits.headTimeout); }},
    {"--idle-timeout", "S", "seconds an idle connection stays open (5)",
     [](auto& v, auto& o) { return parseSeconds(v, o.limits.idleTimeout); }},
    {"--body-grace", "S", "seconds a body may take before its minimum rate applies (10)",
     [](auto& v, auto& o) { return parseSeconds(v, o.limits.bodyGrace); }},
    {"--body-min-rate", "B", "bytes per second a body must average after that (1024)",
     [](auto& v, auto& o) {
         return parseNumber<std::uint64_t>(v, 1, 1ULL << 30, o.limits.bodyMinBytesPerSecond);
     }},
    {"--write-timeout", "S", "seconds a client may take to read each 64 KiB of a reply (10)",
     [](auto& v, auto& o) { return parseSeconds(v, o.limits.writeTimeout); }},
    {"--max-header-bytes", "N", "request line and header fields at most (16384)",
     [](auto& v, auto& o) {
         return parseNumber<size_t>(v, 1024, 1024 * 1024, o.limits.maxHeaderBytes);
     }},
    {"--max-header-fields", "N", "header fields at most (100)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 10'000, o.limits.maxHeaderFields); }},
    {"--trusted-proxy", "ADDR",
     "a reverse proxy whose X-Forwarded-For names the client (repeatable; default none)",
     [](auto& v, auto& o) {
         // Adds to the list, so repeating the flag gathers addresses, where for other options the
         // last value wins.
         o.trustedProxies.push_back(v);
         return !v.empty();
     }},
    {"--hash-queue", "N", "logins and registrations waiting for a password hash (32)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 100'000, o.hashQueue); }},
    {"--hashes-per-client", "N", "of those, queued or running for one client (2)",
     [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 100'000, o.hashesPerClient); }},
    {"--registrations-per-hour", "N", "per client address; 0 for no limit (20)",
     [](auto& v, auto& o) {
         return parseNumber<unsigned>(v, 0, 1'000'000, o.registrationsPerHour);
     }},
    {"--uploads-per-hour", "N", "image uploads per client address; 0 for no limit (120)",
     [](auto& v, auto& o) { return parseNumber<unsigned>(v, 0, 1'000'000, o.uploadsPerHour); }},
    {"--replaced-image-seconds", "S",
     "a replaced or deleted image in PostgreSQL stays readable this long (300)",
     [](auto& v, auto& o) { return parseSeconds(v, o.replacedImageRetention); }},
    {"--replaced-image-bytes", "N",
     "bytes of such images kept at most; the oldest go first (268435456)",
     [](auto& v, auto& o) {
         return parseNumber<std::uint64_t>(v, 0, 1ULL << 50, o.replacedImageBytes);
     }},
    {"--shutdown-grace", "S", "seconds requests under way may take to finish on stop (10)",
     [](auto& v, auto& o) { return parseSeconds(v, o.shutdownGrace); }},
    {"--log-format", "FORMAT",
     "text (default) or json: one JSON object a line for the access log and error lines",
     [](auto& v, auto& o) {
         // Exact and case-sensitive: "JSON" is refused rather than read as text.
         if (v != "text" && v != "json") return false;
         o.logFormat = v == "json" ? LogFormat::Json : LogFormat::Text;
         return true;
     }},
    {"--no-access-log", "", "do not write one line per request"},
    {"--help", "", "show this text and exit (also -h)"},
    {"--version", "", "show the version and exit"},
};

// Compares the whole flag, so neither a prefix nor the form "--api-port=80" matches. The pointer
// stays valid, as the table lives as long as the program.
const OptionRow* findOption(std::string_view flag) {
    for (const auto& row : kOptionTable) {
        if (row.flag == flag) return &row;
    }
    return nullptr;
}

// Puts the reason above the full help text and gives 2, where a successful parse, help and version
// give 0.
ParsedOptions failure(std::string message, const ServerOptions& defaults) {
    return {std::nullopt, std::move(message) + "\n" + usageText(defaults), 2};
}

}  // namespace

std::string usageText(const ServerOptions& defaults) {
    size_t width = 0;
    for (const auto& row : kOptionTable) {
        // The 1 is the blank between flag and value, counted for switches too.
        width = std::max(width, row.flag.size() + 1 + row.value.size());
    }
    width += 2;

    std::string text = "usage: delivery-server [options]\n";
    for (const auto& row : kOptionTable) {
        std::string head(row.flag);
        if (!row.value.empty()) head += " " + std::string(row.value);
        // width is at least two more than the longest head, so the subtraction cannot wrap below
        // zero. The widest head, "--registrations-per-hour N", has 26 characters, making width 28;
        // "--help" is followed by 22 blanks.
        text += "  " + head + std::string(width - head.size(), ' ') + std::string(row.help) + "\n";
    }
    // The folders depend on the environment and on where the program is installed.
    text += "folders used when not given:\n";
    text += "  data       " + defaults.dataDir.string() + "\n";
    text += "  seed       " + defaults.seedDir.string() + "\n";
    text += "  documents  " + defaults.documentsDir.string() + "\n";
    return text;
}

std::string versionText() { return "delivery-server " DELIVERY_SERVER_VERSION "\n"; }

std::filesystem::path defaultDataDir() {
    // A variable set to an empty text counts as unset; otherwise the result would be a path
    // relative to the working directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "delivery-server";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local/share/delivery-server";
    }
    // With neither variable, a folder below the working directory is used.
    return "delivery-server-data";
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments, ServerOptions options) {
    // Kept apart so the help text shows the folders used by default, even after --data-dir has
    // changed options.
    const ServerOptions defaults = options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        // Answers at once, so arguments after it are not looked at, but an error before it is
        // reported first.
        if (flag == "--help" || flag == "-h") return {std::nullopt, usageText(defaults), 0};
        if (flag == "--version") return {std::nullopt, versionText(), 0};
        if (flag == "--no-access-log") {
            options.accessLog = false;
            continue;
        }
        const OptionRow* row = findOption(flag);
        // A switch without a branch above has a null setter and is refused here instead of being
        // called.
        if (!row || !row->set) return failure("unknown option " + flag, defaults);
        if (i + 1 >= arguments.size()) return failure("missing value after " + flag, defaults);
        // Whatever follows the flag is its value, even if it begins with dashes; the increment
        // keeps the loop from reading it as a flag.
        const std::string& value = arguments[++i];
        if (!row->set(value, options)) {
            return failure("invalid value for " + flag + ": " + value, defaults);
        }
    }
    // Compared after the loop because either port may come first or keep its default: "--api-port
    // 8081" alone collides with the default image port. Two zeros are allowed, as each picks its
    // own free port.
    if (options.apiPort != 0 && options.apiPort == options.imagePort) {
        return failure("--api-port and --image-port must differ", defaults);
    }
    // Zero is exempt here for the same reason.
    if (options.metricsPort > 0 &&
        (options.metricsPort == options.apiPort || options.metricsPort == options.imagePort)) {
        return failure("--metrics-port must differ from --api-port and --image-port", defaults);
    }
    return {options, {}, 0};
}

}  // namespace delivery
