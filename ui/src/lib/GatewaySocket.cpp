/*
 * Runs one QWebSocket at a time and passes its events on as the GatewaySocket signals. open()
 * drops the former socket, asks the connect policy and wires up a new one; m_socket marks the
 * current attempt and is null between attempts. An attempt that ends by itself reports through the
 * shared finish step, while abort() reports directly.
 */
#include "GatewaySocket.h"

#include "ConnectPolicy.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QWebSocket>

namespace verdanix::core {

namespace {
Q_LOGGING_CATEGORY(lcGatewaySocket, "verdanix.gateway")
} // namespace

WebSocketTransport::WebSocketTransport(QObject* parent)
    : GatewaySocket(parent)
{ }

WebSocketTransport::~WebSocketTransport()
{
    if (m_socket) {
        // Disconnected first, so that abort() cannot signal into an object being destroyed; the
        // socket itself is deleted as a child.
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void WebSocketTransport::discard()
{
    if (!m_socket)
        return;
    // Order matters: abort() can emit disconnected at once, which would otherwise run the finish
    // step. Deletion is deferred because this may be called from one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

void WebSocketTransport::open(const QUrl& url)
{
    discard();
    if (!connectPolicy().allows(url)) {
        // Reported from the event loop, so that closed() never arrives before open() has returned.
        QTimer::singleShot(0, this, &GatewaySocket::closed);
        return;
    }
    m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    QWebSocket* socket = m_socket;
    // Refused while it arrives, before it is assembled in memory.
    socket->setMaxAllowedIncomingMessageSize(quint64(MAX_FRAME_BYTES));
    // A message may span several frames, so the message limit bounds their sum and this one a
    // single frame.
    socket->setMaxAllowedIncomingFrameSize(quint64(MAX_FRAME_BYTES));
    connect(socket, &QWebSocket::connected, this, &GatewaySocket::opened);
    auto finish = [this, socket] {
        // Only the current attempt reports, once; a discarded socket is silent.
        if (socket != m_socket)
            return;
        // Cleared before closed() is emitted, so that a handler may call open() at once without
        // its new socket being overwritten.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->deleteLater();
        emit closed();
    };
    connect(socket, &QWebSocket::disconnected, this, finish);
    // A refused or failed attempt may end in an error without a disconnect.
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [socket, finish](QAbstractSocket::SocketError error) {
            // Query and user info are cut from the address, so neither reaches the log.
            qCWarning(lcGatewaySocket).noquote()
                << "gateway connection failed:"
                << socket->requestUrl()
                       .adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo)
                       .toString()
                << error;
            // In any other state the disconnected signal is still to come and ends the attempt
            // then.
            if (socket->state() == QAbstractSocket::UnconnectedState)
                finish();
        });
    connect(socket, &QWebSocket::binaryMessageReceived, this, &GatewaySocket::binaryReceived);
    connect(socket, &QWebSocket::pong, this, &GatewaySocket::pongReceived);
    // Text frames are not part of the protocol and are ignored.
    socket->open(url);
}

void WebSocketTransport::sendBinary(const QByteArray& frame)
{
    // A frame sent while not connected is dropped, not queued.
    if (isOpen())
        m_socket->sendBinaryMessage(frame);
}

void WebSocketTransport::close()
{
    if (m_socket)
        m_socket->close();
}

void WebSocketTransport::abort()
{
    if (!m_socket)
        return;
    // discard() silences the socket, so closed() has to be emitted here.
    discard();
    emit closed();
}

void WebSocketTransport::ping()
{
    if (isOpen())
        m_socket->ping();
}

bool WebSocketTransport::isOpen() const
{
    // False also while connecting or closing, when m_socket is already or still set.
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

} // namespace verdanix::core
