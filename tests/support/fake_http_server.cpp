/*
 * Accepts loopback connections, parses a request once its bytes are complete and answers it with a
 * scripted reply. onReadable() gathers bytes per socket, then appends the request and its socket
 * to requests_ and waiting_ together, so one index names both. The reply comes from the queue,
 * else from the handler; failing both, the request stays waiting until respond() is called with
 * its index. Sending a reply ends by closing the connection.
 */
#include "fake_http_server.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

namespace delivery::testing {

std::optional<QByteArray> FakeHttpServer::Request::header(const QByteArray& name) const {
    for (const auto& [n, v] : headers) {
        if (n.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

QList<QByteArray> FakeHttpServer::Request::headerNames() const {
    QList<QByteArray> names;
    for (const auto& h : headers) names << h.first;
    return names;
}

FakeHttpServer::Reply FakeHttpServer::Reply::json(const QByteArray& body, int status,
                                                  const QByteArray& contentType) {
    Reply r;
    r.status = status;
    r.reason = status == 200 ? "OK" : "Status";
    if (!contentType.isEmpty()) r.headers.append({"Content-Type", contentType});
    r.body = body;
    return r;
}

FakeHttpServer::Reply FakeHttpServer::Reply::redirect(const QByteArray& location, int status) {
    Reply r;
    r.status = status;
    r.reason = "Found";
    r.headers.append({"Location", location});
    return r;
}

QByteArray FakeHttpServer::Reply::bytes() const {
    if (raw) return *raw;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\n";
    bool hasLength = false;
    for (const auto& [n, v] : headers) {
        out += n + ": " + v + "\r\n";
        // A Content-Length given by the test is kept as it is, so a reply can announce a length
        // that differs from its body.
        if (n.compare("content-length", Qt::CaseInsensitive) == 0) hasLength = true;
    }
    if (!hasLength) out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    // The header still announces the full length: a 10-byte body is announced as 10 but only 5
    // bytes follow, which the client sees as a cut-off transfer.
    if (ending == Ending::CloseMidBody) return out + body.left(body.size() / 2);
    return out + body;
}

FakeHttpServer::FakeHttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several pending connections, so the loop drains them until
        // null.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this] { ++connectionsEnded_; });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
}

FakeHttpServer::~FakeHttpServer() = default;

std::string FakeHttpServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

void FakeHttpServer::enqueue(Reply reply) { queue_.append(std::move(reply)); }

void FakeHttpServer::respond(int index, Reply reply) {
    // The slot is null once the request was answered or its socket deleted, so a second answer to
    // the same index does nothing.
    if (index < waiting_.size() && waiting_[index]) {
        QTcpSocket* socket = waiting_[index];
        waiting_[index] = nullptr;
        answer(socket, reply);
    }
}

bool FakeHttpServer::waitForRequests(int count, int timeoutMs) {
    return QTest::qWaitFor([&] { return requests_.size() >= count; }, timeoutMs);
}

void FakeHttpServer::onReadable(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    // The bytes stay in buffers_, and the next readyRead continues from there.
    if (headEnd < 0) return;

    Request request;
    request.head = buffer.left(headEnd + 4);
    const QList<QByteArray> lines = request.head.trimmed().split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    qsizetype length = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        const int colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
    }
    // With headEnd at 100 and a Content-Length of 20, 124 bytes are needed. Without that header
    // the length is 0 and the request is complete at the empty line.
    if (buffer.size() < headEnd + 4 + length) return;  // body still arriving
    request.body = buffer.mid(headEnd + 4, length);
    request.raw = buffer.left(headEnd + 4 + length);
    // Ends the life of the `buffer` reference, so the request must have been filled from it before
    // this.
    buffers_.remove(socket);

    const int index = requests_.size();
    requests_.append(request);
    waiting_.append(socket);
    // Emitted after both lists have grown, so a connected slot can already look the request up or
    // answer it by index.
    Q_EMIT requestReceived(index);

    if (!queue_.isEmpty()) {
        respond(index, queue_.takeFirst());
    } else if (handler_) {
        respond(index, handler_(request));
    }
}

void FakeHttpServer::answer(QTcpSocket* socket, const Reply& reply) {
    // May run after a delay, so it holds its own copy of the reply and a guarded pointer that
    // turns null if the socket is deleted meanwhile.
    auto send = [this, socket = QPointer<QTcpSocket>(socket), reply] {
        if (!socket) return;
        if (reply.ending == Reply::Ending::CloseAtOnce) {
            socket->disconnectFromHost();
            return;
        }
        const QByteArray bytes = reply.bytes();
        if (reply.slices <= 1) {
            socket->write(bytes);
            socket->flush();
            socket->disconnectFromHost();
            return;
        }
        const int slices = reply.slices;
        // Rounded up so that the slices cover all bytes: 10 bytes in 3 slices go out as 4, 4 and
        // 2. With more slices than bytes the late pieces are empty, but the last one still closes
        // the connection.
        const qsizetype size = (bytes.size() + slices - 1) / slices;
        for (int i = 0; i < slices; ++i) {
            QTimer::singleShot(i * reply.sliceIntervalMs, this,
                               [socket, piece = bytes.mid(i * size, size), last = i == slices - 1] {
                                   if (!socket) return;
                                   socket->write(piece);
                                   socket->flush();
                                   if (last) socket->disconnectFromHost();
                               });
        }
    };
    if (reply.delayMs > 0) {
        QTimer::singleShot(reply.delayMs, this, send);
    } else {
        send();
    }
}

}  // namespace delivery::testing
