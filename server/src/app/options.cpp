#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <functional>
#include <map>

namespace delivery {

namespace {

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
    if (!parseNumber<std::int64_t>(text, 1, 24 * 3600, seconds)) return false;
    out = std::chrono::seconds(seconds);
    return true;
}

ParsedOptions failure(std::string message) {
    return {std::nullopt, std::move(message) + "\n" + usageText(), 2};
}

using Setter = std::function<bool(const std::string&, ServerOptions&)>;

const std::map<std::string, Setter>& valueFlags() {
    static const std::map<std::string, Setter> flags = {
        {"--api-port", [](auto& v, auto& o) { return parseNumber(v, 0, 65535, o.apiPort); }},
        {"--image-port", [](auto& v, auto& o) { return parseNumber(v, 0, 65535, o.imagePort); }},
        {"--bind",
         [](auto& v, auto& o) {
             o.bindAddress = v;
             return !v.empty();
         }},
        {"--data-dir",
         [](auto& v, auto& o) {
             o.dataDir = v;
             return !v.empty();
         }},
        {"--seed-dir",
         [](auto& v, auto& o) {
             o.seedDir = v;
             return !v.empty();
         }},
        {"--documents-dir",
         [](auto& v, auto& o) {
             o.documentsDir = v;
             return !v.empty();
         }},
        {"--token-ttl",
         [](auto& v, auto& o) {
             return parseNumber<std::int64_t>(v, 0, 10LL * 365 * 24 * 3600, o.tokenLifetimeSeconds);
         }},
        {"--max-image-bytes",
         [](auto& v, auto& o) {
             return parseNumber<std::uint64_t>(v, 1, 1ULL << 30, o.maxImageBytes);
         }},
        {"--threads", [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 256, o.threads); }},
        {"--max-connections",
         [](auto& v, auto& o) {
             return parseNumber<size_t>(v, 1, 1'000'000, o.limits.maxConnections);
         }},
        {"--head-timeout", [](auto& v, auto& o) { return parseSeconds(v, o.limits.headTimeout); }},
        {"--idle-timeout", [](auto& v, auto& o) { return parseSeconds(v, o.limits.idleTimeout); }},
        {"--body-grace", [](auto& v, auto& o) { return parseSeconds(v, o.limits.bodyGrace); }},
        {"--body-min-rate",
         [](auto& v, auto& o) {
             return parseNumber<std::uint64_t>(v, 1, 1ULL << 30, o.limits.bodyMinBytesPerSecond);
         }},
        {"--write-timeout",
         [](auto& v, auto& o) { return parseSeconds(v, o.limits.writeTimeout); }},
        {"--max-header-bytes",
         [](auto& v, auto& o) {
             return parseNumber<size_t>(v, 1024, 1024 * 1024, o.limits.maxHeaderBytes);
         }},
        {"--max-header-fields",
         [](auto& v, auto& o) {
             return parseNumber<size_t>(v, 1, 10'000, o.limits.maxHeaderFields);
         }},
        {"--trusted-proxy",
         [](auto& v, auto& o) {
             o.trustedProxies.push_back(v);
             return !v.empty();
         }},
        {"--hash-queue",
         [](auto& v, auto& o) { return parseNumber<size_t>(v, 1, 100'000, o.hashQueue); }},
        {"--registrations-per-hour",
         [](auto& v, auto& o) {
             return parseNumber<unsigned>(v, 0, 1'000'000, o.registrationsPerHour);
         }},
        {"--shutdown-grace", [](auto& v, auto& o) { return parseSeconds(v, o.shutdownGrace); }},
    };
    return flags;
}

}  // namespace

std::string usageText() {
    return "usage: delivery-server [options]\n"
           "  --api-port N          port of the API server (default 8080; 0 picks a free one)\n"
           "  --image-port N        port of the image file server (default 8081; 0 picks one)\n"
           "  --bind ADDRESS        IP address both servers listen on (default 127.0.0.1)\n"
           "  --data-dir DIR        database and images folder\n"
           "                        (default $XDG_DATA_HOME/delivery-server)\n"
           "  --seed-dir DIR        folder of es-territorio.json, read on first start\n"
           "  --documents-dir DIR   folder of the fortune files, read on first start\n"
           "  --token-ttl SECONDS   lifetime of a session token (default 86400)\n"
           "  --max-image-bytes N   largest image accepted by /upload (default 10485760)\n"
           "  --threads N           threads serving connections (default: one per core)\n"
           "  --max-connections N   open connections at most; more are closed (default 10000)\n"
           "  --head-timeout S      seconds from a request's first byte to its last header (10)\n"
           "  --idle-timeout S      seconds an idle connection stays open (5)\n"
           "  --body-grace S        seconds a body may take before its minimum rate applies (10)\n"
           "  --body-min-rate B     bytes per second a body must average after that (1024)\n"
           "  --write-timeout S     seconds a client may take to read each 64 KiB of a reply (10)\n"
           "  --max-header-bytes N  request line and header fields at most (16384)\n"
           "  --max-header-fields N header fields at most (100)\n"
           "  --trusted-proxy ADDR  a reverse proxy whose X-Forwarded-For names the client\n"
           "                        (repeatable; default none)\n"
           "  --hash-queue N        logins and registrations waiting for a password hash (32)\n"
           "  --registrations-per-hour N  per client address; 0 for no limit (20)\n"
           "  --shutdown-grace S    seconds requests under way may take to finish on stop (10)\n"
           "  --no-access-log       do not write one line per request\n"
           "  --help                show this text\n";
}

std::filesystem::path defaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "delivery-server";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local/share/delivery-server";
    }
    return "delivery-server-data";
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments, ServerOptions options) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--help" || flag == "-h") return {std::nullopt, usageText(), 0};
        if (flag == "--no-access-log") {
            options.accessLog = false;
            continue;
        }
        const auto setter = valueFlags().find(flag);
        if (setter == valueFlags().end()) return failure("unknown option " + flag);
        if (i + 1 >= arguments.size()) return failure("missing value after " + flag);
        const std::string& value = arguments[++i];
        if (!setter->second(value, options)) {
            return failure("invalid value for " + flag + ": " + value);
        }
    }
    if (options.apiPort != 0 && options.apiPort == options.imagePort) {
        return failure("--api-port and --image-port must differ");
    }
    return {options, {}, 0};
}

}  // namespace delivery
