#pragma once

#include <QObject>
#include <chrono>
#include <memory>
#include <string>

#include "http_client.h"
#include "providers/async/pending_operations.h"

namespace delivery::http {

// How long a request may wait on its peer. A request that is still connecting after
// `connectTimeout`, or during which no byte moved either way for `stallTime`, ends with a
// TransportError. A slow transfer that keeps moving is never cut, however long it takes.
struct TransferLimits {
    std::chrono::milliseconds connectTimeout{30'000};
    std::chrono::milliseconds stallTime{60'000};
};

// Whom https:// servers are checked against: the system's certificate authorities, and also
// those in `extraCaFile` (PEM) when it names one. The application passes the build-time setting
// EXTRA_CA_FILE; tests name a certificate authority of their own.
struct TlsSettings {
    std::string extraCaFile;
};

// HTTP/1.1 over libcurl's multi-socket interface, driven by the Qt event loop: curl tells us
// which sockets to watch (socket notifiers) and when to call it back (one timer). Every call
// gets a fresh easy handle and a connection of its own that is closed afterwards.
//
// https:// needs TLS 1.2 or later and a certificate that a trusted authority issued for the
// URL's host. TLS sessions are kept between calls, so a call after the first resumes one instead
// of paying a full handshake on its new connection.
class CurlHttpClient final : public QObject, public HttpClient {
    Q_OBJECT
public:
    explicit CurlHttpClient(QObject* parent = nullptr) : CurlHttpClient(TransferLimits{}, parent) {}
    explicit CurlHttpClient(TransferLimits limits, QObject* parent = nullptr)
        : CurlHttpClient(limits, TlsSettings{}, parent) {}
    CurlHttpClient(TransferLimits limits, TlsSettings tls, QObject* parent = nullptr);
    ~CurlHttpClient() override;

    void abortAll() override;

    // Requests handed to the network and not yet answered or failed. A request is counted from
    // the moment send() hands it over, so a test can tell at once whether anything went out.
    int transfersUnderWay() const;

protected:
    QCoro::Task<HttpResponse> transmit(HttpRequest request) override;

private:
    // Resolves once libcurl is loaded (at once when it is); throws when it cannot be.
    QCoro::Task<> libraryLoaded();

    // The curl side (multi handle, transfers, watched sockets), kept out of this header so that
    // nothing above the HTTP layer compiles against curl. Made by the first request, once the
    // library is loaded.
    class Engine;
    TransferLimits limits_;
    TlsSettings tls_;
    async::PendingOperations waitingForLibrary_;
    int waiting_ = 0;  // requests waiting for the library
    std::unique_ptr<Engine> engine_;
};

}  // namespace delivery::http
