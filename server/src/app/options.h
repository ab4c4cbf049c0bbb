#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "http/http_limits.h"
#include "http/log_lines.h"

namespace delivery {

struct ServerOptions {
    std::string bindAddress = "127.0.0.1";
    int apiPort = 8080;    // 0 picks a free port
    int imagePort = 8081;  // 0 picks a free port
    int metricsPort = -1;  // -1: no metrics listener; 0 picks a free port
    std::string metricsBind = "127.0.0.1";
    std::filesystem::path dataDir;
    std::string database;           // --database: empty for SQLite in dataDir, see openStores()
    std::string images;             // --images: empty for the folder in dataDir, see openBackend()
    std::filesystem::path seedDir;  // holds es-territorio.json
    std::filesystem::path documentsDir;  // the fortune files
    std::int64_t tokenLifetimeSeconds = 24 * 60 * 60;
    std::uint64_t maxImageBytes = 10 * 1024 * 1024;
    size_t threads = 0;  // threads of the event loop; 0: one per core
    // Threads of the storage queue; 0: as the engine wants (see storageThreads()).
    size_t storageThreads = 0;
    size_t storageQueue = 1024;  // storage work waiting for a thread, at most
    std::chrono::milliseconds requestTimeout{10'000};
    bool accessLog = true;
    LogFormat logFormat = LogFormat::Text;
    HttpLimits limits;
    // Peers whose X-Forwarded-For names the client (a reverse proxy in front of the server).
    std::vector<std::string> trustedProxies;
    size_t hashQueue = 32;               // password hashes waiting for one of the two slots
    size_t hashesPerClient = 2;          // of those, queued or running for one client network
    unsigned registrationsPerHour = 20;  // per client network; 0: no limit
    unsigned uploadsPerHour = 120;       // per client network; 0: no limit
    // A replaced or deleted image in the database: how long it stays readable for downloads
    // under way, and how many such bytes are kept at most (images in PostgreSQL only).
    std::chrono::milliseconds replacedImageRetention{5 * 60 * 1000};
    std::uint64_t replacedImageBytes = 256ULL * 1024 * 1024;
    std::chrono::milliseconds shutdownGrace{10'000};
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
