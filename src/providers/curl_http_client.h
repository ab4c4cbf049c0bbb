#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <memory>
#include <unordered_map>

#include <curl/curl.h>

#include "http_client.h"

namespace delivery {

// How long a request may wait on its peer. A request that is still connecting after
// `connectTimeout`, or during which no byte moved either way for `stallTime`, ends with a
// TransportError. A slow transfer that keeps moving is never cut, however long it takes.
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{30'000};
    std::chrono::milliseconds stallTime{60'000};
};

// HTTP/1.1 over libcurl's multi-socket interface, driven by the Qt event loop: curl tells us
// which sockets to watch (socket notifiers) and when to call it back (one timer). Every call
// gets a fresh easy handle and a connection of its own that is closed afterwards.
class CurlHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit CurlHttpClient(QObject* parent = nullptr) : CurlHttpClient(TransferLimits{}, parent) {}
    explicit CurlHttpClient(TransferLimits limits, QObject* parent = nullptr);
    ~CurlHttpClient() override;

    void abortAll() override;

    // Requests handed to the network and not yet answered or failed. A request is counted from
    // the moment send() hands it over, so a test can tell at once whether anything went out.
    int transfersUnderWay() const { return static_cast<int>(transfers_.size()); }

protected:
    QCoro::Task<HttpResponse> transmit(HttpRequest request) override;

private:
    struct Transfer;
    struct SocketWatch;

    static int onSocket(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
    static int onTimer(CURLM* multi, long timeoutMs, void* self);
    void watchSocket(curl_socket_t fd, int what);
    void driveSocket(curl_socket_t fd, int eventMask);
    void finishCompleted();
    void endStalled();

    TransferLimits limits_;
    CURLM* multi_ = nullptr;
    QTimer timer_;
    QTimer stallWatch_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::unordered_map<curl_socket_t, std::unique_ptr<SocketWatch>> sockets_;
};

}  // namespace delivery
