#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace delivery {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int apiPort = 8080;    // 0 picks a free port
    int imagePort = 8081;  // 0 picks a free port
    std::filesystem::path dataDir;
    std::string database;                // --database: empty for SQLite in dataDir, see openStore()
    std::filesystem::path seedDir;       // holds es-territorio.json
    std::filesystem::path documentsDir;  // the fortune files
    std::int64_t tokenLifetimeSeconds = 24 * 60 * 60;
    std::uint64_t maxImageBytes = 10 * 1024 * 1024;
    size_t threads = 8;  // per listener
    bool accessLog = true;
};

struct ParsedOptions {
    std::optional<ServerOptions> options;  // nullopt: print `message` and exit
    std::string message;
    int exitCode = 0;
};

// Reads the command line. The defaults of the paths come from `defaults`.
ParsedOptions parseOptions(const std::vector<std::string>& arguments, ServerOptions defaults);

// The text of --help: every option, and the folders `defaults` would use.
std::string usageText(const ServerOptions& defaults);

// The text of --version.
std::string versionText();

// The folder the server keeps its data in when --data-dir is not given:
// $XDG_DATA_HOME/delivery-server, or ~/.local/share/delivery-server.
std::filesystem::path defaultDataDir();

}  // namespace delivery
