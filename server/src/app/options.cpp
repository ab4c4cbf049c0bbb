#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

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

ParsedOptions failure(std::string message) {
    return {std::nullopt, std::move(message) + "\n" + usageText(), 2};
}

}  // namespace

std::string usageText() {
    return "usage: delivery-server [options]\n"
           "  --api-port N          port of the API server (default 8080; 0 picks a free one)\n"
           "  --image-port N        port of the image file server (default 8081; 0 picks one)\n"
           "  --bind ADDRESS        address both servers listen on (default 127.0.0.1)\n"
           "  --data-dir DIR        database and images folder\n"
           "                        (default $XDG_DATA_HOME/delivery-server)\n"
           "  --database URL        sqlite:PATH (default: delivery.sqlite3 in the data folder),\n"
           "                        or PostgreSQL: postgresql://... or key=value pairs\n"
           "  --seed-dir DIR        folder of es-territorio.json, read on first start\n"
           "  --documents-dir DIR   folder of the fortune files, read on first start\n"
           "  --token-ttl SECONDS   lifetime of a session token (default 86400)\n"
           "  --max-image-bytes N   largest image accepted by /upload (default 10485760)\n"
           "  --threads N           worker threads per server (default 8)\n"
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
        static const std::vector<std::string> kValueFlags = {
            "--api-port", "--image-port",    "--bind",      "--data-dir",
            "--seed-dir", "--documents-dir", "--token-ttl", "--max-image-bytes",
            "--threads",  "--database"};
        if (std::find(kValueFlags.begin(), kValueFlags.end(), flag) == kValueFlags.end()) {
            return failure("unknown option " + flag);
        }
        if (i + 1 >= arguments.size()) return failure("missing value after " + flag);
        const std::string& value = arguments[++i];

        bool valid = true;
        if (flag == "--api-port") {
            valid = parseNumber(value, 0, 65535, options.apiPort);
        } else if (flag == "--image-port") {
            valid = parseNumber(value, 0, 65535, options.imagePort);
        } else if (flag == "--bind") {
            valid = !value.empty();
            options.bindAddress = value;
        } else if (flag == "--data-dir") {
            valid = !value.empty();
            options.dataDir = value;
        } else if (flag == "--database") {
            valid = !value.empty();
            options.database = value;
        } else if (flag == "--seed-dir") {
            valid = !value.empty();
            options.seedDir = value;
        } else if (flag == "--documents-dir") {
            valid = !value.empty();
            options.documentsDir = value;
        } else if (flag == "--token-ttl") {
            valid = parseNumber<std::int64_t>(value, 0, 10LL * 365 * 24 * 3600,
                                              options.tokenLifetimeSeconds);
        } else if (flag == "--max-image-bytes") {
            valid = parseNumber<std::uint64_t>(value, 1, 1ULL << 30, options.maxImageBytes);
        } else if (flag == "--threads") {
            valid = parseNumber<size_t>(value, 1, 256, options.threads);
        }
        if (!valid) return failure("invalid value for " + flag + ": " + value);
    }
    if (options.apiPort != 0 && options.apiPort == options.imagePort) {
        return failure("--api-port and --image-port must differ");
    }
    return {options, {}, 0};
}

}  // namespace delivery
