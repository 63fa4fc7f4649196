#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

class QWebSocket;

namespace verdanix::core {

/// The largest message the gateway client takes in. The largest frames the gateway sends
/// (presence, a news item) are a few kilobytes; anything near this is a fault or an attack, and
/// decoding it would cost far more memory and time than its size.
inline constexpr qint64 MAX_FRAME_BYTES = 1 << 20;

/// The gateway client's view of its WebSocket, so tests can feed frames without a network.
/// One connection attempt per open(); every attempt ends in exactly one closed(), also one that
/// never opened.
class GatewaySocket : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void open(const QUrl& url) = 0;
    virtual void sendBinary(const QByteArray& frame) = 0;
    virtual void close() = 0;
    /// Ends the connection or the pending attempt at once, without a closing handshake (the peer
    /// is presumed gone); closed() follows before this returns. Nothing happens without one.
    virtual void abort() = 0;
    /// Sends a WebSocket ping; the peer's answer is pongReceived().
    virtual void ping() = 0;
    virtual bool isOpen() const = 0;

signals:
    void opened();
    void closed();
    void binaryReceived(const QByteArray& frame);
    void pongReceived();
};

/// The real socket: QWebSocket, binary messages, checked against the connect policy before each
/// attempt (a refused origin ends the attempt at once, with nothing sent). A message larger than
/// MAX_FRAME_BYTES is refused by the socket, which then closes the connection.
class WebSocketTransport final : public GatewaySocket
{
    Q_OBJECT
public:
    explicit WebSocketTransport(QObject* parent = nullptr);
    ~WebSocketTransport() override;

    void open(const QUrl& url) override;
    void sendBinary(const QByteArray& frame) override;
    void close() override;
    void abort() override;
    void ping() override;
    bool isOpen() const override;

private:
    void discard();

    QWebSocket* m_socket = nullptr;
};

} // namespace verdanix::core
