/*
 * Turns finished requests and storage work into Prometheus series and writes them out as text. Two
 * kinds of numbers meet in scrape(): those counted as events happen, kept in the registry's
 * families, and those sampled at that moment through the reader and from /proc. Listeners are
 * added first, which creates the series of their routes; requestFinished() then finds a request's
 * series by its route, while finished() creates those of a storage operation when it first sees
 * the name. Labels come from registered routes and fixed name tables rather than from request
 * paths, so clients cannot multiply the series.
 */
#include "app/server_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/family.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "app/process_stats.h"

namespace delivery {

namespace {

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;

// Seconds, from a quick reply from memory to the request timeout.
const prometheus::Histogram::BucketBoundaries kSecondsBuckets = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

// The position in this table is the method's index in RouteSeries::requests. The last entry must
// stay the catch-all, since methodIndex() falls back to it.
constexpr std::array<std::string_view, 8> kMethodNames = {"GET",    "HEAD",    "POST",  "PUT",
                                                          "DELETE", "OPTIONS", "PATCH", "other"};
// Indexed by the first digit of the status less one: 204 is entry 1, "2xx".
constexpr std::array<std::string_view, 5> kStatusClassNames = {"1xx", "2xx", "3xx", "4xx", "5xx"};
// finished() uses the numeric value of a report's outcome as the index here, so the order has to
// follow that enum; swapping two names would mislabel counts without any error.
constexpr std::array<std::string_view, 5> kOutcomeNames = {"done", "failed", "unavailable",
                                                           "timed_out", "refused"};

// The label of requests no route took: whatever their path, they share it.
constexpr std::string_view kUnmatched = "unmatched";
// The label of a route that takes every path (the image file server's).
constexpr std::string_view kAnyPath = "/{name}";

// The loop leaves out the last entry, so that an unknown method such as PROPFIND ends at index 7,
// "other", and arbitrary method names share one series. The comparison is case-sensitive: "get" is
// "other" too.
std::size_t methodIndex(std::string_view method) {
    for (std::size_t i = 0; i + 1 < kMethodNames.size(); ++i) {
        if (kMethodNames[i] == method) return i;
    }
    return kMethodNames.size() - 1;
}

double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

// Starts a family without metrics; the callers fill it before it goes into the output.
MetricFamily family(std::string name, std::string help, MetricType type) {
    MetricFamily result;
    result.name = std::move(name);
    result.help = std::move(help);
    result.type = type;
    return result;
}

void addGauge(std::vector<MetricFamily>& out, std::string name, std::string help, double value) {
    auto gauge = family(std::move(name), std::move(help), MetricType::Gauge);
    ClientMetric metric;
    metric.gauge.value = value;
    gauge.metric.push_back(std::move(metric));
    out.push_back(std::move(gauge));
}

// Appends a family of its own on each call. The text format wants a metric name described once, so
// a name with several label sets is built with family() and addLabelledCounter() instead, and
// pushed once when complete.
void addCounter(std::vector<MetricFamily>& out, std::string name, std::string help, double value,
                std::vector<ClientMetric::Label> labels = {}) {
    auto counter = family(std::move(name), std::move(help), MetricType::Counter);
    ClientMetric metric;
    metric.label = std::move(labels);
    metric.counter.value = value;
    counter.metric.push_back(std::move(metric));
    out.push_back(std::move(counter));
}

void addLabelledCounter(MetricFamily& counter, std::vector<ClientMetric::Label> labels,
                        double value) {
    ClientMetric metric;
    metric.label = std::move(labels);
    metric.counter.value = value;
    counter.metric.push_back(std::move(metric));
}

// What is read at each scrape rather than counted as it happens.
std::vector<MetricFamily> sampled(const ServerMetrics::Readings& readings) {
    std::vector<MetricFamily> out;
    const auto& http = readings.http;
    addGauge(out, "delivery_http_requests_in_flight",
             "Requests read in part or whole and not yet answered", double(http.requestsInFlight));
    addGauge(out, "delivery_http_open_connections",
             "Open connections of every listener, the metrics' own included",
             double(http.openConnections));
    addCounter(out, "delivery_http_connections_refused_total",
               "Connections closed at once because --max-connections were open",
               double(http.refusedAtLimit));
    // One family with three label values: the sum over `limit` gives all timeouts, and the family
    // is moved into the output only after the last counter is in it.
    auto timeouts = family("delivery_http_timeouts_total",
                           "Connections closed for a time limit: idle (--idle-timeout), head "
                           "(--head-timeout), body (--body-grace and --body-min-rate)",
                           MetricType::Counter);
    addLabelledCounter(timeouts, {{"limit", "idle"}}, double(http.idleTimeouts));
    addLabelledCounter(timeouts, {{"limit", "head"}}, double(http.headTimeouts));
    addLabelledCounter(timeouts, {{"limit", "body"}}, double(http.bodyTimeouts));
    out.push_back(std::move(timeouts));

    addGauge(out, "delivery_hash_queue_depth", "Logins and registrations waiting for a hash",
             double(readings.hashQueueDepth));
    addCounter(out, "delivery_hash_queue_refused_total",
               "Logins and registrations answered 503 for want of room in the hashing queue",
               double(readings.hashRefused));
    auto throttled = family("delivery_throttled_total",
                            "Logins, registrations and uploads answered 429 by their limits",
                            MetricType::Counter);
    addLabelledCounter(throttled, {{"what", "login"}}, double(readings.loginsThrottled));
    addLabelledCounter(throttled, {{"what", "registration"}},
                       double(readings.registrationsThrottled));
    addLabelledCounter(throttled, {{"what", "upload"}}, double(readings.uploadsThrottled));
    out.push_back(std::move(throttled));

    addGauge(out, "delivery_storage_reachable",
             "1 while the database answers, 0 while it is out of reach",
             readings.storageReachable ? 1 : 0);
    addCounter(out, "delivery_catalogue_served_total",
               "Catalogue replies (/getstates, /municipios) answered from memory",
               double(readings.catalogueServed));
    // Without readings of the chunk cache both series are left out, rather than shown as zeros
    // that would look like a cache nobody uses.
    if (readings.imageChunks) {
        addCounter(out, "delivery_image_chunk_cache_hits_total",
                   "Pieces of pictures in the database served from the chunk cache",
                   double(readings.imageChunks->hits));
        addCounter(out, "delivery_image_chunk_cache_misses_total",
                   "Pieces of pictures in the database read from it",
                   double(readings.imageChunks->misses));
    }

    // These carry the process_ names common to Prometheus client libraries, without the delivery_
    // prefix, so that ready-made dashboards find them. When /proc cannot be read the block is left
    // out and the rest of the scrape is still served.
    if (const auto process = readProcessStats()) {
        addCounter(out, "process_cpu_seconds_total", "User and system CPU time spent in seconds",
                   process->cpuSeconds);
        addGauge(out, "process_resident_memory_bytes", "Resident memory size in bytes",
                 double(process->residentBytes));
        addGauge(out, "process_virtual_memory_bytes", "Virtual memory size in bytes",
                 double(process->virtualBytes));
        addGauge(out, "process_open_fds", "Number of open file descriptors",
                 double(process->openFiles));
        addGauge(out, "process_max_fds", "Maximum number of open file descriptors",
                 double(process->maxFiles));
        // The packaged service sees no /proc/stat (ProcSubset=pid), which the boot time is in.
        if (process->startTimeSeconds > 0) {
            addGauge(out, "process_start_time_seconds",
                     "Start time of the process since unix epoch in seconds",
                     process->startTimeSeconds);
        }
    }
    return out;
}

}  // namespace

// Registers the families once; what is kept are pointers to objects the registry owns, valid as
// long as registry_ lives. Members are initialized in the order of their declaration, so registry_
// must be declared before the families that dereference it here. The two counters of refused sizes
// have no labels and are added at once, which makes them appear as 0 before the first such
// request.
ServerMetrics::ServerMetrics()
    : registry_(std::make_shared<prometheus::Registry>()),
      requests_(&prometheus::BuildCounter()
                     .Name("delivery_http_requests_total")
                     .Help("Requests answered, by listener, route, method and status class")
                     .Register(*registry_)),
      durations_(&prometheus::BuildHistogram()
                      .Name("delivery_http_request_duration_seconds")
                      .Help("From a request's first byte to the end of its reply, by route")
                      .Register(*registry_)),
      bodyBytes_(&prometheus::BuildCounter()
                      .Name("delivery_http_request_body_bytes_total")
                      .Help("Request body bytes read, by route (uploads: route=\"/upload\")")
                      .Register(*registry_)),
      bodyTooLarge_(&prometheus::BuildCounter()
                         .Name("delivery_http_body_too_large_total")
                         .Help("Requests answered 413: a body over its route's limit")
                         .Register(*registry_)
                         .Add({})),
      headerTooLarge_(&prometheus::BuildCounter()
                           .Name("delivery_http_header_too_large_total")
                           .Help("Requests answered 431: too many or too long header fields")
                           .Register(*registry_)
                           .Add({})),
      storageWaited_(&prometheus::BuildHistogram()
                          .Name("delivery_storage_wait_seconds")
                          .Help("Time storage work waited for a storage thread, by operation")
                          .Register(*registry_)),
      storageRan_(&prometheus::BuildHistogram()
                       .Name("delivery_storage_run_seconds")
                       .Help("Time storage work ran on a storage thread, by operation")
                       .Register(*registry_)),
      storageOutcomes_(&prometheus::BuildCounter()
                            .Name("delivery_storage_operations_total")
                            .Help("Storage work ended, by operation and outcome (timed_out: "
                                  "past the request timeout, 503; refused: queue full, 503; "
                                  "unavailable: database out of reach, 503)")
                            .Register(*registry_)) {}

ServerMetrics::~ServerMetrics() = default;

// The duration histogram and the byte counter are created at once, so a route shows up with zeros
// before its first request. The request counters wait for requestCounter(), because most
// combinations of method and status never occur. The series is held by pointer, so the returned
// reference stays good when routes_ grows.
ServerMetrics::RouteSeries& ServerMetrics::addRoute(const std::string& listener,
                                                    const std::string& route) {
    auto series = std::make_unique<RouteSeries>();
    series->listener = listener;
    series->route = route;
    series->duration =
        &durations_->Add({{"listener", listener}, {"route", route}}, kSecondsBuckets);
    series->bodyBytesReceived = &bodyBytes_->Add({{"listener", listener}, {"route", route}});
    routes_.push_back(std::move(series));
    return *routes_.back();
}

// Fills routes_, byRoute_ and unmatched_ without a lock, and requestFinished() reads them without
// one: listeners have to be added before requests are reported.
void ServerMetrics::addListener(const std::string& listener, const Router& router) {
    for (const Route& route : router.routes()) {
        const std::string label = route.path.empty() ? std::string(kAnyPath) : route.path;
        // GET and POST of one path share the path's series; the method is a label.
        RouteSeries* found = nullptr;
        // Compares the listener as well as the label, so the same path on two listeners keeps two
        // series. Adding the label twice would create a second RouteSeries with its own empty
        // counter slots for the same labels.
        for (const auto& series : routes_) {
            if (series->listener == listener && series->route == label) found = series.get();
        }
        // The key is the address of the route, the same pointer a request's summary carries, so a
        // lookup compares no strings.
        byRoute_[&route] = found ? found : &addRoute(listener, label);
    }
    unmatched_.push_back(&addRoute(listener, std::string(kUnmatched)));
}

// Falls from the route's series to the listener's unmatched one, and for a listener that was not
// added to the first unmatched one. front() needs at least one listener, which requestFinished()
// checks before calling.
ServerMetrics::RouteSeries& ServerMetrics::seriesOf(const RequestSummary& request) {
    if (request.route) {
        const auto found = byRoute_.find(request.route);
        if (found != byRoute_.end()) return *found->second;
    }
    for (RouteSeries* series : unmatched_) {
        if (series->listener == request.listener) return *series;
    }
    return *unmatched_.front();
}

// Creates the counter at its first use. Later requests find it with one atomic load and take no
// lock.
prometheus::Counter& ServerMetrics::requestCounter(RouteSeries& series, std::size_t method,
                                                   std::size_t statusClass) {
    // A flat table with one row per method: POST (2) with a 4xx status (3) is slot 2 * 5 + 3 = 13
    // with five classes.
    auto& slot = series.requests[method * kStatusClasses + statusClass];
    if (auto* counter = slot.load(std::memory_order_acquire)) return *counter;
    std::lock_guard lock(addMutex_);
    // Looks again under the lock, as another thread may have filled the slot between the first
    // load and the lock. The release store below pairs with the acquire loads, so a thread that
    // sees the pointer also sees the finished counter.
    if (auto* counter = slot.load(std::memory_order_acquire)) return *counter;
    auto* counter = &requests_->Add({{"listener", series.listener},
                                     {"route", series.route},
                                     {"method", std::string(kMethodNames[method])},
                                     {"code", std::string(kStatusClassNames[statusClass])}});
    slot.store(counter, std::memory_order_release);
    return *counter;
}

void ServerMetrics::requestFinished(const RequestSummary& request) {
    if (unmatched_.empty()) return;  // no listener added
    RouteSeries& series = seriesOf(request);
    const int status = request.status;
    // 404 gives 404 / 100 - 1 = 3, "4xx". A status outside 100 to 599 would index past the table,
    // so it is counted as "5xx".
    const std::size_t statusClass = status >= 100 && status < 600 ? status / 100 - 1 : 4;
    requestCounter(series, methodIndex(request.method), statusClass).Increment();
    series.duration->Observe(seconds(request.duration));
    if (request.bodyBytesReceived > 0) {
        series.bodyBytesReceived->Increment(double(request.bodyBytesReceived));
    }
    // Counted on top of the request counter, which only keeps the class and so cannot tell a 413
    // from a 404.
    if (status == 413) bodyTooLarge_->Increment();
    if (status == 431) headerTooLarge_->Increment();
}

// The lock covers lookup and insertion, so two threads meeting a new operation together create one
// series. The reference is used after the lock is released: the series sits behind a unique_ptr,
// so it does not move when the map gains entries.
ServerMetrics::StorageSeries& ServerMetrics::storageSeries(std::string_view operation) {
    std::lock_guard lock(storageMutex_);
    const auto found = storage_.find(operation);
    if (found != storage_.end()) return *found->second;
    auto series = std::make_unique<StorageSeries>();
    const prometheus::Labels labels = {{"operation", std::string(operation)}};
    series->waited = &storageWaited_->Add(labels, kSecondsBuckets);
    series->ran = &storageRan_->Add(labels, kSecondsBuckets);
    // All outcomes are created together, so that an operation that has never failed reports 0 for
    // "failed" instead of no series.
    for (std::size_t i = 0; i < kOutcomeNames.size(); ++i) {
        series->outcomes[i] = &storageOutcomes_->Add(
            {{"operation", std::string(operation)}, {"outcome", std::string(kOutcomeNames[i])}});
    }
    return *storage_.emplace(std::string(operation), std::move(series)).first->second;
}

// Work without a name is gathered under "unnamed", since a string_view cannot be built from a null
// pointer. The wait is observed for every report, also for work that was refused or timed out
// before it ran, so the wait histogram can hold more observations than the run histogram.
void ServerMetrics::finished(const StorageReport& report) {
    StorageSeries& series = storageSeries(report.operation ? report.operation : "unnamed");
    series.waited->Observe(seconds(report.waited));
    // Work that never started did not run: only what a storage thread took is timed there.
    if (report.ran.count() > 0) series.ran->Observe(seconds(report.ran));
    const auto outcome = static_cast<std::size_t>(report.outcome);
    // A value beyond the table is left uncounted rather than written out of bounds; both times
    // above are recorded by then.
    if (outcome < series.outcomes.size()) series.outcomes[outcome]->Increment();
}

// Collects the counted families first, then appends the sampled ones. Without a reader only the
// counted ones are written, and the process metrics are missing too, because sampled() adds them.
// The reader runs on the calling thread, so whatever it does delays the reply.
std::string ServerMetrics::scrape() const {
    std::vector<MetricFamily> families = registry_->Collect();
    if (reader_) {
        for (auto& sampledFamily : sampled(reader_())) families.push_back(std::move(sampledFamily));
    }
    return prometheus::TextSerializer().Serialize(families);
}

}  // namespace delivery
