#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/http_observer.h"
#include "http/http_service.h"
#include "http/router.h"
#include "storage/image_store.h"
#include "storage/storage_queue.h"

namespace prometheus {
class Counter;
class Histogram;
class Registry;
template <typename T>
class Family;
}  // namespace prometheus

namespace delivery {

// The server's metrics in the Prometheus text format (prometheus-cpp's registry and text
// serializer; the text is served by a listener of our own). Requests are counted as the HTTP
// service ends them and storage work as the storage queue ends it, so no route counts
// anything itself; the rest (gauges, and counts kept by the parts that decide them) is read
// at each scrape. Every label value comes from the route table or a fixed list, never from a
// request, so no client can add a series.
class ServerMetrics final : public HttpObserver, public StorageObserver {
public:
    // Read at each scrape.
    struct Readings {
        HttpService::Activity http;
        std::size_t hashQueueDepth = 0;
        std::uint64_t hashRefused = 0;
        std::uint64_t loginsThrottled = 0;
        std::uint64_t registrationsThrottled = 0;
        std::uint64_t uploadsThrottled = 0;
        bool storageReachable = true;
        std::uint64_t catalogueServed = 0;
        std::optional<ImageStore::CacheCounts> imageChunks;  // pictures in PostgreSQL only
    };
    using Reader = std::function<Readings()>;

    ServerMetrics();
    ~ServerMetrics() override;
    ServerMetrics(const ServerMetrics&) = delete;
    ServerMetrics& operator=(const ServerMetrics&) = delete;

    // Before the service starts: the routes of one listener, whose series these are.
    void addListener(const std::string& listener, const Router& router);
    // Before the first scrape.
    void setReader(Reader reader) { reader_ = std::move(reader); }

    void requestFinished(const RequestSummary& request) override;
    void finished(const StorageReport& report) override;

    // The text a scrape answers.
    std::string scrape() const;

    static constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

private:
    static constexpr std::size_t kMethods = 8;        // see methodIndex()
    static constexpr std::size_t kStatusClasses = 5;  // 1xx .. 5xx

    struct RouteSeries {
        std::string listener;
        std::string route;
        prometheus::Histogram* duration = nullptr;
        prometheus::Counter* bodyBytesReceived = nullptr;
        // By method and status class, made on first use.
        std::array<std::atomic<prometheus::Counter*>, kMethods * kStatusClasses> requests{};
    };
    struct StorageSeries {
        prometheus::Histogram* waited = nullptr;
        prometheus::Histogram* ran = nullptr;
        std::array<prometheus::Counter*, 5> outcomes{};  // by StorageOutcome
    };

    RouteSeries& addRoute(const std::string& listener, const std::string& route);
    RouteSeries& seriesOf(const RequestSummary& request);
    prometheus::Counter& requestCounter(RouteSeries& series, std::size_t method,
                                        std::size_t statusClass);
    StorageSeries& storageSeries(std::string_view operation);

    std::shared_ptr<prometheus::Registry> registry_;
    prometheus::Family<prometheus::Counter>* requests_;
    prometheus::Family<prometheus::Histogram>* durations_;
    prometheus::Family<prometheus::Counter>* bodyBytes_;
    prometheus::Counter* bodyTooLarge_;
    prometheus::Counter* headerTooLarge_;
    prometheus::Family<prometheus::Histogram>* storageWaited_;
    prometheus::Family<prometheus::Histogram>* storageRan_;
    prometheus::Family<prometheus::Counter>* storageOutcomes_;

    // Filled before the service starts, read-only afterwards.
    std::vector<std::unique_ptr<RouteSeries>> routes_;
    std::unordered_map<const Route*, RouteSeries*> byRoute_;
    std::vector<RouteSeries*> unmatched_;  // one per listener

    std::mutex addMutex_;  // series made on first use
    std::mutex storageMutex_;
    std::map<std::string, std::unique_ptr<StorageSeries>, std::less<>> storage_;

    Reader reader_;
};

}  // namespace delivery
