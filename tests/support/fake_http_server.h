#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace delivery::testing {

// A scripted HTTP/1.1 server on loopback for tests. It records each request's exact bytes and
// answers with queued replies, in order; with no reply queued a request waits until the test
// answers it with respond(), which lets tests choose the order in which replies arrive.
class FakeHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray raw;   // every byte received: request line, headers, body
        QByteArray head;  // request line and headers, up to and including the empty line
        QByteArray method;
        QByteArray target;
        QList<QPair<QByteArray, QByteArray>> headers;  // as received, in order
        QByteArray body;

        // The value of the first header with that name (case-insensitive).
        std::optional<QByteArray> header(const QByteArray& name) const;
        QList<QByteArray> headerNames() const;
    };

    struct Reply {
        enum class Ending { Complete, CloseMidBody, CloseAtOnce };

        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        Ending ending = Ending::Complete;
        int delayMs = 0;
        // When more than one, the reply goes out in that many pieces, one every interval: a
        // slow peer that keeps sending.
        int slices = 1;
        int sliceIntervalMs = 0;
        // When set, these bytes are sent instead of a built reply.
        std::optional<QByteArray> raw;

        // A reply with "Content-Type: <contentType>" and the body.
        static Reply json(const QByteArray& body, int status = 200,
                          const QByteArray& contentType = "application/json; charset=utf-8");
        static Reply redirect(const QByteArray& location, int status = 302);
        QByteArray bytes() const;
    };

    explicit FakeHttpServer(QObject* parent = nullptr);
    ~FakeHttpServer() override;

    // http://127.0.0.1:<port>
    std::string baseUrl() const;
    quint16 port() const { return server_.serverPort(); }

    void enqueue(Reply reply);
    // Answers the request at `index` (order of arrival) that is still waiting.
    void respond(int index, Reply reply);
    // Decides replies from the request; queued replies go first.
    void setHandler(std::function<Reply(const Request&)> handler) { handler_ = std::move(handler); }

    const QList<Request>& requests() const { return requests_; }
    // Runs the event loop until `count` requests have arrived; false on time-out.
    bool waitForRequests(int count, int timeoutMs = 5000);
    int connectionsAccepted() const { return connections_; }
    // Connections that have ended, closed by either side; what came before the end has been
    // read by then.
    int connectionsEnded() const { return connectionsEnded_; }

Q_SIGNALS:
    void requestReceived(int index);

private:
    void onReadable(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const Reply& reply);

    QTcpServer server_;
    QList<Request> requests_;
    QList<Reply> queue_;
    QList<QPointer<QTcpSocket>> waiting_;  // by request index
    std::function<Reply(const Request&)> handler_;
    QHash<QTcpSocket*, QByteArray> buffers_;
    int connections_ = 0;
    int connectionsEnded_ = 0;
};

}  // namespace delivery::testing
