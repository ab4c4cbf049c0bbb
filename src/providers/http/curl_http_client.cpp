#include "curl_http_client.h"

#include <QFutureWatcher>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "curl_library_internal.h"

#include "providers/async/deferred.h"
#include "providers/errors/errors.h"
#include "providers/json/simd_reader.h"
#include "tls_failure.h"

namespace delivery::http {
namespace {

// Cap on the reply's header block, so a peer cannot fill memory with headers.
constexpr std::size_t kMaxHeaderBytes = 1024 * 1024;

std::string trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() &&
           (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return std::string(s);
}

struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    async::Deferred<HttpResponse> done;
    HttpResponse response;
    HttpRequest request;
    std::uint64_t headerBytes = 0;
    std::exception_ptr callbackError;  // raised inside a curl callback, rethrown afterwards
    bool stoppedAtBody = false;        // ended on purpose where the reply's body begins
    bool connected = false;
    // Bytes moved either way so far, and when the last of them moved.
    curl_off_t moved = 0;
    std::chrono::steady_clock::time_point lastMoved = std::chrono::steady_clock::now();

    void noteMoved() { lastMoved = std::chrono::steady_clock::now(); }
    char errorText[CURL_ERROR_SIZE] = {};

    ~Transfer() {
        if (easy) curlApi().easy_cleanup(easy);
        if (headers) curlApi().slist_free_all(headers);
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        if (!t->request.readReplyBody) {
            t->stoppedAtBody = true;
            return 0;  // curl stops with a write error, which finishCompleted() passes over
        }
        t->noteMoved();
        if (t->response.body.size() + n > t->request.maxReplyBytes) {
            t->callbackError = std::make_exception_ptr(errors::TransportError(
                "Reply larger than " + std::to_string(t->request.maxReplyBytes) + " bytes"));
            return 0;  // makes curl stop with a write error
        }
        std::string& body = t->response.body;
        // Room behind the end for readers that load whole vectors (the JSON reader reads up to
        // 64 bytes past it), so that they read the body where it lies instead of copying it.
        if (body.capacity() < body.size() + n + json::kReadAheadRoom) {
            body.reserve(std::max(2 * body.capacity(), body.size() + n + json::kReadAheadRoom));
        }
        body.append(data, n);
        return n;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        const std::size_t n = size * count;
        t->noteMoved();
        t->headerBytes += n;
        if (t->headerBytes > kMaxHeaderBytes) {
            t->callbackError =
                std::make_exception_ptr(errors::TransportError("Reply headers too large"));
            return 0;
        }
        std::string_view line(data, n);
        if (line.starts_with("HTTP/")) {
            // A new status line: the headers of an earlier (redirect) reply no longer count.
            t->response.headers = HeaderList();
            return n;
        }
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && colon > 0) {
            t->response.headers.add(trimmed(line.substr(0, colon)),
                                    trimmed(line.substr(colon + 1)));
        }
        return n;
    }

    static std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* self) {
        auto* t = static_cast<Transfer*>(self);
        try {
            return t->request.streamBody->read(buffer, size * count);
        } catch (...) {
            t->callbackError = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    // Counts what went out as well as what came in.
    static int onProgress(void* self, curl_off_t, curl_off_t received, curl_off_t,
                          curl_off_t sent) {
        auto* t = static_cast<Transfer*>(self);
        if (received + sent != t->moved) {
            t->moved = received + sent;
            t->noteMoved();
        }
        return 0;
    }

    static int onSeek(void* self, curl_off_t offset, int origin) {
        auto* t = static_cast<Transfer*>(self);
        if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
        try {
            t->request.streamBody->rewind();
            return CURL_SEEKFUNC_OK;
        } catch (...) {
            t->callbackError = std::current_exception();
            return CURL_SEEKFUNC_FAIL;
        }
    }
};

struct SocketWatch {
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
};

// Where this curl looks for the system's certificate authorities when told nothing: a bundle
// file, a directory of hashed files, or both (Debian: /etc/ssl/certs/ca-certificates.crt and
// /etc/ssl/certs, which hold the same authorities).
struct DefaultTrust {
    bool bundle = false;
    bool directory = false;
};

DefaultTrust defaultTrust() {
    static const DefaultTrust trust = [] {
        DefaultTrust found;
        CURL* probe = curlApi().easy_init();
        char* bundle = nullptr;
        char* directory = nullptr;
        curlApi().easy_getinfo(probe, CURLINFO_CAINFO, &bundle);
        curlApi().easy_getinfo(probe, CURLINFO_CAPATH, &directory);
        found.bundle = bundle && *bundle;
        found.directory = directory && *directory;
        curlApi().easy_cleanup(probe);
        return found;
    }();
    return trust;
}

// TLS for every call: at least 1.2, the peer's chain and host name checked, sessions from the
// shared cache. Plain http:// calls ignore it.
void applyTls(CURL* easy, const TlsSettings& tls, CURLSH* sessions) {
    const CurlLibrary& curl = curlApi();
    curl.easy_setopt(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl.easy_setopt(easy, CURLOPT_SHARE, sessions);
    const DefaultTrust trust = defaultTrust();
    if (tls.extraCaFile.empty()) {
        // The bundle alone, when there is one: curl then keeps the parsed authorities for the
        // process instead of parsing the whole bundle again for every new connection.
        if (trust.bundle && trust.directory) curl.easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        return;
    }
    // The extra file in place of the bundle; the system's authorities then come from the
    // directory, or from the operating system's own store where curl has no directory.
    curl.easy_setopt(easy, CURLOPT_CAINFO, tls.extraCaFile.c_str());
    if (!trust.directory)
        curl.easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
}

std::string hostOf(const std::string& url) {
    const CurlLibrary& curl = curlApi();
    std::string host;
    if (CURLU* parsed = curl.url()) {
        char* text = nullptr;
        if (curl.url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
            curl.url_get(parsed, CURLUPART_HOST, &text, 0) == CURLUE_OK && text) {
            host = text;
            curl.free(text);
        }
        curl.url_cleanup(parsed);
    }
    return host;
}

// The error line of a failed transfer. curl's text names the peer's address and what went
// wrong on our side; for TLS it may quote the peer's certificate, so TLS failures get ours.
std::string failureText(Transfer& t, CURLcode result) {
    long verifyResult = 0;
    curlApi().easy_getinfo(t.easy, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    const std::string_view curlText =
        t.errorText[0] ? t.errorText : curlApi().easy_strerror(result);
    if (auto tls = describeTlsFailure({result, verifyResult, curlText}, hostOf(t.request.url)))
        return *tls;
    return std::string(curlText);
}

// The TLS session cache that every call of one client shares. Only that client's engine uses
// it, on the thread whose event loop drives the engine, so curl needs no locks for it.
class SessionShare {
public:
    SessionShare() : share_(curlApi().share_init()) {
        curlApi().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    ~SessionShare() { curlApi().share_cleanup(share_); }
    SessionShare(const SessionShare&) = delete;
    SessionShare& operator=(const SessionShare&) = delete;
    CURLSH* get() const { return share_; }

private:
    CURLSH* share_;
};

}  // namespace

class CurlHttpClient::Engine {
public:
    Engine(CurlHttpClient* owner, TransferLimits limits, TlsSettings tls);
    ~Engine();

    // Hands the request to curl; the result settles once the exchange ends.
    async::Deferred<HttpResponse> start(HttpRequest request);
    void abortAll();
    int transfersUnderWay() const { return static_cast<int>(transfers_.size()); }

private:
    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t fd, int what);
    void driveSocket(curl_socket_t fd, int eventMask);
    void finishCompleted();
    void endStalled();

    CurlHttpClient* owner_;
    TransferLimits limits_;
    TlsSettings tls_;
    // Declared before the transfers, so that it outlives every easy handle that uses it.
    SessionShare sessions_;
    CURLM* multi_ = nullptr;
    QTimer timer_;
    QTimer stallWatch_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketWatch>> sockets_;
};

CurlHttpClient::CurlHttpClient(TransferLimits limits, TlsSettings tls, QObject* parent)
    : QObject(parent), limits_(limits), tls_(std::move(tls)) {}

CurlHttpClient::~CurlHttpClient() { waitingForLibrary_.cancelAll(); }

void CurlHttpClient::abortAll() {
    waitingForLibrary_.cancelAll();
    if (engine_) engine_->abortAll();
}

int CurlHttpClient::transfersUnderWay() const {
    return waiting_ + (engine_ ? engine_->transfersUnderWay() : 0);
}

QCoro::Task<HttpResponse> CurlHttpClient::transmit(HttpRequest request) {
    if (!engine_) {
        co_await libraryLoaded();
        if (!engine_) engine_ = std::make_unique<Engine>(this, limits_, tls_);
    }
    async::Deferred<HttpResponse> done = engine_->start(std::move(request));
    co_return co_await done;
}

QCoro::Task<> CurlHttpClient::libraryLoaded() {
    if (!CurlLibrary::isLoaded()) {
        // Loaded on a thread of its own, so that the first request does not hold up the user
        // interface while its libraries are mapped.
        async::PendingJob<async::Unit> loaded = waitingForLibrary_.begin<async::Unit>();
        auto* watcher = new QFutureWatcher<void>(this);
        connect(watcher, &QFutureWatcher<void>::finished, this, [watcher, loaded]() mutable {
            watcher->deleteLater();
            loaded.finish([] { return async::Unit{}; });
        });
        watcher->setFuture(CurlLibrary::loadInBackground());
        ++waiting_;
        try {
            co_await loaded;
        } catch (...) {
            --waiting_;
            throw;
        }
        --waiting_;
    }
    CurlLibrary::get();  // throws what kept it from loading
}

CurlHttpClient::Engine::Engine(CurlHttpClient* owner, TransferLimits limits, TlsSettings tls)
    : owner_(owner), limits_(limits), tls_(std::move(tls)) {
    multi_ = curlApi().multi_init();
    curlApi().multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::onSocket);
    curlApi().multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curlApi().multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::onTimer);
    curlApi().multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, owner_,
                     [this] { driveSocket(CURL_SOCKET_TIMEOUT, 0); });
    // Looks a few times per stall time, so a stall is noticed within a tenth of it.
    stallWatch_.setInterval(std::clamp(limits_.stallTime / 10, std::chrono::milliseconds(50),
                                       std::chrono::milliseconds(1000)));
    QObject::connect(&stallWatch_, &QTimer::timeout, owner_, [this] { endStalled(); });
}

CurlHttpClient::Engine::~Engine() {
    abortAll();
    sockets_.clear();
    curlApi().multi_cleanup(multi_);
}

async::Deferred<HttpResponse> CurlHttpClient::Engine::start(HttpRequest request) {
    const CurlLibrary& curl = curlApi();
    auto t = std::make_unique<Transfer>();
    t->request = std::move(request);
    const HttpRequest& req = t->request;
    CURL* easy = curl.easy_init();
    t->easy = easy;

    curl.easy_setopt(easy, CURLOPT_URL, req.url.c_str());
    curl.easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    applyTls(easy, tls_, sessions_.get());
    // Redirects are followed one exchange at a time by HttpClient::send().
    curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits_.connectTimeout.count()));
    curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::onProgress);
    curl.easy_setopt(easy, CURLOPT_XFERINFODATA, t.get());
    curl.easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl.easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl.easy_setopt(easy, CURLOPT_PROXY, "");  // no proxy from the environment
    curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, t->errorText);
    curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody);
    curl.easy_setopt(easy, CURLOPT_WRITEDATA, t.get());
    curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader);
    curl.easy_setopt(easy, CURLOPT_HEADERDATA, t.get());
    // A reply that announces more than we accept fails before its body is read.
    if (req.readReplyBody) {
        curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(req.maxReplyBytes));
    }

    // curl's own defaults that the application does not ask for.
    t->headers = curl.slist_append(t->headers, "Accept:");
    t->headers = curl.slist_append(t->headers, "Expect:");
    for (const auto& [name, value] : req.headers.entries()) {
        // curl leaves out a header whose value is blank ("Name:" or "Name:  " removes one of its
        // own); "Name;" is its way to send one. White space around a value is not part of it in
        // HTTP, so a value of blanks reaches the server as the empty value either way.
        const bool blank = value.find_first_not_of(" \t") == std::string::npos;
        const std::string line = blank ? name + ";" : name + ": " + value;
        t->headers = curl.slist_append(t->headers, line.c_str());
    }
    curl.easy_setopt(easy, CURLOPT_HTTPHEADER, t->headers);

    if (req.method == HttpRequest::Method::Get) {
        curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (req.streamBody) {
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        curl.easy_setopt(easy, CURLOPT_READFUNCTION, &Transfer::onRead);
        curl.easy_setopt(easy, CURLOPT_READDATA, t.get());
        curl.easy_setopt(easy, CURLOPT_SEEKFUNCTION, &Transfer::onSeek);
        curl.easy_setopt(easy, CURLOPT_SEEKDATA, t.get());
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(req.streamBody->size()));
        curl.easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    } else {
        // curl reads the body from our copy while sending; it must live as long as the transfer.
        if (!t->request.textBody) t->request.textBody.emplace();
        const std::string& body = *t->request.textBody;
        curl.easy_setopt(easy, CURLOPT_POST, 1L);
        curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl.easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }

    async::Deferred<HttpResponse> done = t->done;
    t->noteMoved();
    transfers_.emplace(easy, std::move(t));
    if (!stallWatch_.isActive()) stallWatch_.start();
    if (const CURLMcode rc = curl.multi_add_handle(multi_, easy); rc != CURLM_OK) {
        transfers_.erase(easy);
        throw errors::TransportError(curl.multi_strerror(rc));
    }
    return done;
}

void CurlHttpClient::Engine::endStalled() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Transfer>> stalled;
    for (auto it = transfers_.begin(); it != transfers_.end();) {
        Transfer& t = *it->second;
        // Connecting has a time-out of its own; the stall time counts once connected.
        if (!t.connected) {
            curl_off_t connectedAfter = 0;
            curlApi().easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connectedAfter);
            t.connected = connectedAfter > 0 || t.moved > 0 || t.headerBytes > 0;
            if (t.connected) t.noteMoved();
            ++it;
            continue;
        }
        if (now - t.lastMoved >= limits_.stallTime) {
            stalled.push_back(std::move(it->second));
            it = transfers_.erase(it);
        } else {
            ++it;
        }
    }
    if (transfers_.empty()) stallWatch_.stop();
    for (auto& t : stalled) curlApi().multi_remove_handle(multi_, t->easy);
    for (auto& t : stalled) {
        t->done.reject(errors::TransportError("Nothing moved either way for " +
                                              std::to_string(limits_.stallTime.count()) + " ms"));
    }
}

void CurlHttpClient::Engine::abortAll() {
    auto pending = std::move(transfers_);
    transfers_.clear();
    for (auto& [easy, t] : pending) curlApi().multi_remove_handle(multi_, easy);
    for (auto& [easy, t] : pending) t->done.reject(errors::OperationCancelled());
}

int CurlHttpClient::Engine::onSocket(CURL*, curl_socket_t fd, int what, void* self, void*) {
    static_cast<Engine*>(self)->watchSocket(fd, what);
    return 0;
}

int CurlHttpClient::Engine::onTimer(CURLM*, long timeoutMs, void* self) {
    auto* client = static_cast<Engine*>(self);
    if (timeoutMs < 0) {
        client->timer_.stop();
    } else {
        client->timer_.start(static_cast<int>(timeoutMs));
    }
    return 0;
}

void CurlHttpClient::Engine::watchSocket(curl_socket_t fd, int what) {
    if (what == CURL_POLL_REMOVE) {
        if (auto it = sockets_.find(fd); it != sockets_.end()) {
            // The notifier may be the one whose signal is being handled right now.
            for (auto* n : {it->second->read.release(), it->second->write.release()}) {
                if (!n) continue;
                n->setEnabled(false);
                n->deleteLater();
            }
            sockets_.erase(it);
        }
        return;
    }
    auto& watch = sockets_[fd];
    if (!watch) {
        watch = std::make_unique<SocketWatch>();
        watch->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        watch->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        QObject::connect(watch->read.get(), &QSocketNotifier::activated, owner_,
                         [this, fd] { driveSocket(fd, CURL_CSELECT_IN); });
        QObject::connect(watch->write.get(), &QSocketNotifier::activated, owner_,
                         [this, fd] { driveSocket(fd, CURL_CSELECT_OUT); });
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlHttpClient::Engine::driveSocket(curl_socket_t fd, int eventMask) {
    int running = 0;
    curlApi().multi_socket_action(multi_, fd, eventMask, &running);
    finishCompleted();
}

void CurlHttpClient::Engine::finishCompleted() {
    std::vector<std::pair<std::unique_ptr<Transfer>, CURLcode>> completed;
    int left = 0;
    while (CURLMsg* msg = curlApi().multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        auto it = transfers_.find(msg->easy_handle);
        if (it == transfers_.end()) continue;
        completed.emplace_back(std::move(it->second), msg->data.result);
        transfers_.erase(it);
    }
    for (auto& [t, result] : completed) curlApi().multi_remove_handle(multi_, t->easy);

    // Resuming a waiting coroutine may start new requests; curl is not inside a callback now.
    for (auto& [t, result] : completed) {
        if (t->callbackError) {
            t->done.reject(t->callbackError);
        } else if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && t->stoppedAtBody)) {
            t->done.reject(errors::TransportError(failureText(*t, result)));
        } else {
            long status = 0;
            curlApi().easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
            t->response.status = static_cast<int>(status);
            t->done.resolve(std::move(t->response));
        }
    }
}

}  // namespace delivery::http
