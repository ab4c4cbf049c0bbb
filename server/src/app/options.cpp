#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "server_version.h"

namespace delivery {

namespace {

struct OptionRow {
    std::string_view flag;
    std::string_view value;  // what the option takes; empty for a switch
    std::string_view help;
};

// Every option the server reads: --help prints this table, and the parser accepts nothing else.
constexpr OptionRow kOptionTable[] = {
    {"--api-port", "N", "port of the API server (default 8080; 0 picks a free one)"},
    {"--image-port", "N", "port of the image file server (default 8081; 0 picks one)"},
    {"--bind", "ADDRESS", "address both servers listen on (default 127.0.0.1)"},
    {"--data-dir", "DIR", "database and images folder"},
    {"--database", "URL", "sqlite:PATH (default: the data folder's) or a PostgreSQL URL"},
    {"--seed-dir", "DIR", "folder of es-territorio.json, read on first start"},
    {"--documents-dir", "DIR", "folder of the fortune files, read on first start"},
    {"--token-ttl", "SECONDS", "lifetime of a session token (default 86400)"},
    {"--max-image-bytes", "N", "largest image accepted by /upload (default 10485760)"},
    {"--threads", "N", "worker threads per server (default 8)"},
    {"--no-access-log", "", "do not write one line per request"},
    {"--help", "", "show this text and exit (also -h)"},
    {"--version", "", "show the version and exit"},
};

const OptionRow* findOption(std::string_view flag) {
    for (const auto& row : kOptionTable) {
        if (row.flag == flag) return &row;
    }
    return nullptr;
}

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

ParsedOptions failure(std::string message, const ServerOptions& defaults) {
    return {std::nullopt, std::move(message) + "\n" + usageText(defaults), 2};
}

}  // namespace

std::string usageText(const ServerOptions& defaults) {
    size_t width = 0;
    for (const auto& row : kOptionTable) {
        width = std::max(width, row.flag.size() + 1 + row.value.size());
    }
    width += 2;

    std::string text = "usage: delivery-server [options]\n";
    for (const auto& row : kOptionTable) {
        std::string head(row.flag);
        if (!row.value.empty()) head += " " + std::string(row.value);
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
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        return std::filesystem::path(xdg) / "delivery-server";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::filesystem::path(home) / ".local/share/delivery-server";
    }
    return "delivery-server-data";
}

ParsedOptions parseOptions(const std::vector<std::string>& arguments, ServerOptions options) {
    const ServerOptions defaults = options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& flag = arguments[i];
        if (flag == "--help" || flag == "-h") return {std::nullopt, usageText(defaults), 0};
        if (flag == "--version") return {std::nullopt, versionText(), 0};
        if (flag == "--no-access-log") {
            options.accessLog = false;
            continue;
        }
        const OptionRow* row = findOption(flag);
        if (!row || row->value.empty()) return failure("unknown option " + flag, defaults);
        if (i + 1 >= arguments.size()) return failure("missing value after " + flag, defaults);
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
        if (!valid) return failure("invalid value for " + flag + ": " + value, defaults);
    }
    if (options.apiPort != 0 && options.apiPort == options.imagePort) {
        return failure("--api-port and --image-port must differ", defaults);
    }
    return {options, {}, 0};
}

}  // namespace delivery
