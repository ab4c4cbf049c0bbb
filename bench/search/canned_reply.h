#pragma once

#include <QByteArray>

#include "providers/http/http_client.h"

namespace delivery::bench {

// A "/buscador" reply body of `count` hits: Spanish fortune texts from the system's fortune
// files, taken in turn, or made-up texts of similar length when the files are missing.
QByteArray searchReplyBody(int count);

// Answers every request at once with the same reply, so that the clock measures the client
// and not the network.
class CannedHttpClient final : public http::HttpClient {
public:
    explicit CannedHttpClient(QByteArray body) : body_(std::move(body)) {}
    void abortAll() override {}

protected:
    QCoro::Task<http::HttpResponse> transmit(http::HttpRequest request) override;

private:
    QByteArray body_;
};

}  // namespace delivery::bench
