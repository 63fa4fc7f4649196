#include "HttpService.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>

namespace sandbox {

namespace {

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

void send(QHttpServerResponder& responder, const Response& r)
{
    responder.write(r.body, QByteArrayLiteral("application/json"),
        static_cast<QHttpServerResponder::StatusCode>(r.status));
}

/// Watches one connection's bytes ahead of the HTTP parser, which buffers a whole request
/// before anyone sees it and keeps a connection for as long as the peer likes. It follows the
/// request boundaries (head, then Content-Length bytes of body) and refuses what must not be
/// buffered; its readyRead handler runs first because it is connected before the server's.
class ConnectionGuard : public QObject
{
public:
    ConnectionGuard(QTcpSocket* socket, QObject* server, const HttpOptions& options)
        : QObject(socket)
        , m_socket(socket)
        , m_server(server)
        , m_options(options)
    {
        m_timer.setSingleShot(true);
        connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
        connect(socket, &QIODevice::bytesWritten, this, [this] {
            if (m_state == State::Answering || m_state == State::Idle) {
                m_state = State::Idle;
                m_timer.start(m_options.idleTimeoutMs);
            }
        });
        connect(&m_timer, &QTimer::timeout, this, &ConnectionGuard::onTimeout);
        m_timer.start(m_options.idleTimeoutMs);
    }

private:
    /// Answering: a request is complete and its answer not yet written (it may come later,
    /// from another thread's work), so the connection is not idle.
    enum class State { Idle, Head, Body, Answering, Discard, Closing };

    void onReadyRead()
    {
        if (m_state == State::Discard) {
            m_discardLeft -= m_socket->skip(m_socket->bytesAvailable());
            if (m_discardLeft <= 0)
                close();
            return;
        }
        if (m_state == State::Closing) {
            m_socket->skip(m_socket->bytesAvailable());
            return;
        }
        // What the server has not read yet is exactly what arrived since the last signal: its
        // handler reads everything available each time.
        const QByteArray data = m_socket->peek(m_socket->bytesAvailable());
        qsizetype pos = 0;
        while (pos < data.size() && m_state != State::Discard && m_state != State::Closing) {
            if (m_state == State::Idle || m_state == State::Answering) {
                m_state = State::Head;
                m_head.clear();
                m_timer.start(m_options.requestTimeoutMs);
            }
            if (m_state == State::Head) {
                const qsizetype before = m_head.size();
                const qsizetype room = qsizetype(m_options.maxHeadBytes) + 4 - before;
                m_head += data.mid(pos, room);
                const qsizetype end = headEnd();
                if (end < 0) {
                    if (m_head.size() > m_options.maxHeadBytes) {
                        refuse(431, "Request Header Fields Too Large",
                            QStringLiteral("request headers too large"), 0);
                        return;
                    }
                    pos = data.size();
                    break;
                }
                pos += end - before;
                m_head.truncate(end);
                if (!startBody(data.size() - pos))
                    return;
                continue;
            }
            const qint64 n = std::min<qint64>(m_bodyLeft, data.size() - pos);
            m_bodyLeft -= n;
            pos += n;
            if (m_bodyLeft == 0)
                answering();
        }
    }

    void answering()
    {
        m_state = State::Answering;
        m_timer.start(m_options.answerTimeoutMs);
    }

    /// Index just past the blank line that ends the head in m_head, or -1.
    qsizetype headEnd() const
    {
        const qsizetype crlf = m_head.indexOf("\n\r\n");
        const qsizetype lf = m_head.indexOf("\n\n");
        if (crlf < 0 && lf < 0)
            return -1;
        if (lf >= 0 && (crlf < 0 || lf < crlf))
            return lf + 2;
        return crlf + 3;
    }

    /// Reads the framing headers of a complete head; false when the request was refused.
    /// @p bodyHere bytes of the body arrived with the head.
    bool startBody(qint64 bodyHere)
    {
        // An absolute-form target names its host itself, whatever the Host header says (the
        // HTTP parser keeps only the latter): a request for another host, as a proxy gets
        // them, is not answered as if it were ours.
        const QList<QByteArray> requestLine
            = m_head.left(m_head.indexOf('\n')).trimmed().split(' ');
        if (requestLine.size() >= 2 && !requestLine[1].startsWith('/') && requestLine[1] != "*") {
            const QUrl target = QUrl::fromEncoded(requestLine[1]);
            if (!HttpService::isOwnHost(
                    target.authority(QUrl::FullyEncoded).toUtf8(), m_socket->localPort())) {
                refuse(421, "Misdirected Request",
                    QStringLiteral("this service does not answer for %1")
                        .arg(target.host(QUrl::FullyEncoded)),
                    0);
                return false;
            }
        }
        std::optional<qint64> length;
        for (const QByteArray& rawLine : m_head.split('\n')) {
            const QByteArray line = rawLine.trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                refuse(411, "Length Required",
                    QStringLiteral("a request body needs a Content-Length"), 0);
                return false;
            }
            if (name != "content-length")
                continue;
            bool ok = !value.isEmpty() && std::all_of(value.cbegin(), value.cend(), [](char ch) {
                return ch >= '0' && ch <= '9';
            });
            const qint64 v = ok ? value.toLongLong(&ok) : -1;
            if (!ok || (length && *length != v)) {
                refuse(400, "Bad Request", QStringLiteral("malformed Content-Length"), 0);
                return false;
            }
            length = v;
        }
        const qint64 body = length.value_or(0);
        if (body > m_options.maxBodyBytes) {
            // Refused on the header: the body is read only to be thrown away, and only what
            // the client declared (then the connection closes).
            refuse(413, "Payload Too Large",
                QStringLiteral("request body too large: at most %1 bytes")
                    .arg(m_options.maxBodyBytes),
                body - bodyHere);
            return false;
        }
        m_bodyLeft = body;
        if (m_bodyLeft == 0)
            answering();
        else
            m_state = State::Body;
        return true;
    }

    /// Answers @p status itself and keeps the server from ever seeing this request. The next
    /// @p discard bytes are read and dropped, so that the client, still sending, gets to read
    /// the answer; then the connection closes.
    void refuse(int status, const char* reason, const QString& detail, qint64 discard)
    {
        const QByteArray body = Response::error(status, detail).body;
        m_socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
            + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        QObject::disconnect(m_socket, &QIODevice::readyRead, m_server, nullptr);
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
        m_socket->skip(m_socket->bytesAvailable());
        m_state = State::Discard;
        m_discardLeft = discard;
        m_timer.start(m_options.requestTimeoutMs);
        if (m_discardLeft <= 0)
            close();
    }

    void close()
    {
        m_state = State::Closing;
        m_timer.start(m_options.requestTimeoutMs);
        m_socket->disconnectFromHost();
    }

    void onTimeout()
    {
        switch (m_state) {
        case State::Head:
        case State::Body:
            refuse(408, "Request Timeout", QStringLiteral("request not received in time"), 0);
            break;
        case State::Idle:
            if (m_socket->bytesToWrite() == 0) {
                close();
                break;
            }
            // An answer the client does not read: nothing more will happen on it.
            [[fallthrough]];
        case State::Answering:
        case State::Discard:
        case State::Closing:
            m_socket->abort();
            break;
        }
    }

    QTcpSocket* m_socket;
    QObject* m_server;
    HttpOptions m_options;
    State m_state = State::Idle;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_discardLeft = 0;
    QTimer m_timer;
};

/// Hands the HTTP server sockets that a ConnectionGuard already watches.
class GuardedListener : public QTcpServer
{
public:
    GuardedListener(QObject* server, const HttpOptions& options)
        : m_server(server)
        , m_options(options)
    { }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new ConnectionGuard(socket, m_server, m_options);
        addPendingConnection(socket);
    }

private:
    QObject* m_server;
    HttpOptions m_options;
};

} // namespace

HttpService::HttpService(QString name, Handler handler, HttpOptions options, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_name(std::move(name))
    , m_handler(std::move(handler))
    , m_options(options)
{ }

quint16 HttpService::listenLoopback(quint16 port)
{
    auto* listener = new GuardedListener(this, m_options);
    if (!listener->listen(QHostAddress::LocalHost, port)) {
        delete listener;
        return 0;
    }
    bind(listener);
    m_port = listener->serverPort();
    return m_port;
}

Response HttpService::dispatch(const Request& request) const
{
    return respond(m_name, [&] { return m_handler(request); });
}

bool HttpService::isOwnHost(const QByteArray& host, quint16 port)
{
    QByteArray name = host.trimmed().toLower();
    QByteArray portText;
    if (name.startsWith('[')) {
        const qsizetype close = name.indexOf(']');
        if (close < 0)
            return false;
        portText = name.mid(close + 1);
        name = name.left(close + 1);
        if (!portText.isEmpty() && !portText.startsWith(':'))
            return false;
        portText = portText.mid(1);
    } else if (const qsizetype colon = name.indexOf(':'); colon >= 0) {
        portText = name.mid(colon + 1);
        name = name.left(colon);
    }
    if (name != "127.0.0.1" && name != "localhost" && name != "[::1]")
        return false;
    if (portText.isEmpty())
        return !host.contains(':') || name == "[::1]";
    bool ok = false;
    const uint p = portText.toUInt(&ok);
    return ok && p == port;
}

bool HttpService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (!isOwnHost(request.value("Host"), m_port)) {
        send(responder,
            Response::error(421,
                QStringLiteral("unknown host: this service answers at 127.0.0.1:%1").arg(m_port)));
        return true;
    }
    if (request.body().size() > m_options.maxBodyBytes) {
        send(responder, Response::error(413, QStringLiteral("request body too large")));
        return true;
    }
    Request req;
    req.method = methodName(request.method());
    // The encoded form keeps %2F and %3A as sent, so every segment is decoded exactly once here.
    const QByteArray encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (!splitPath(encodedPath, &req.segments)) {
        send(responder, Response::error(404, QStringLiteral("not found")));
        return true;
    }
    req.query = request.query();
    req.body = request.body();
    req.authorization = request.value("Authorization");
    req.contentType = request.value("Content-Type");
    req.peer = request.remoteAddress().toString();
    const Response answer = dispatch(req);
    if (!answer.later) {
        send(responder, answer);
        return true;
    }
    // The connection may be gone by the time the answer is ready.
    auto kept = std::make_shared<QHttpServerResponder>(std::move(responder));
    const QPointer<QTcpSocket> alive(socket);
    answer.later([kept, alive](const Response& late) {
        if (alive && alive->state() == QAbstractSocket::ConnectedState)
            send(*kept, late);
    });
    return true;
}

void HttpService::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, Response::error(404, QStringLiteral("not found")));
}

} // namespace sandbox
