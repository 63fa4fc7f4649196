#pragma once

#include "verdanix/v1/gateway.pb.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QTcpSocket>
#include <QWebSocket>

#include <functional>
#include <vector>

namespace sandbox::test {

/// Spins the event loop until @p done holds; false when @p timeoutMs passed first.
bool spinUntil(const std::function<bool()>& done, int timeoutMs = 30000);

/// A WebSocket client of the gateway that records every decoded server frame.
class Client
{
public:
    explicit Client(quint16 port, const QString& path = "/ws", const QString& origin = {});

    void sendClient(const verdanix::v1::ClientMessage& m);
    void auth(const QString& token, qint64 since = 0);
    void command(const QString& line);
    void chat(const QString& channel, const QString& body);
    /// Frames with the given payload received so far.
    std::vector<verdanix::v1::ServerMessage> of(
        verdanix::v1::ServerMessage::PayloadCase kind) const;
    /// How many frames with the given payload arrived; unlike of(), copies nothing, so a wait on
    /// a connection that has taken in a long quote stream stays cheap.
    size_t count(verdanix::v1::ServerMessage::PayloadCase kind) const;
    bool waitFor(
        verdanix::v1::ServerMessage::PayloadCase kind, size_t count = 1, int timeoutMs = 5000);
    QSet<QString> quoteSymbols() const;
    /// Whether a chat line with @p body has arrived.
    bool hasChat(const std::string& body) const;
    /// Sends a command and waits for its acknowledgement. The gateway writes to a connection in
    /// order, so once it is in, every frame the gateway meant for this connection before reading
    /// the command has arrived too: what is still missing was never sent.
    bool sync(int timeoutMs = 30000);

    QWebSocket socket;
    std::vector<verdanix::v1::ServerMessage> frames;
    bool closed = false;
};

/// A gateway client that does the WebSocket handshake by hand and then stops reading, as a
/// suspended or frozen terminal does: whatever the gateway sends piles up in front of it.
class StalledClient
{
public:
    explicit StalledClient(quint16 port);

    /// Handshake answered with 101.
    bool upgraded() const { return m_upgraded; }
    /// The status line the gateway answered the handshake with.
    const QByteArray& handshakeStatus() const { return m_status; }
    void auth(const QString& token, qint64 since = 0);
    void command(const QString& line);
    void chat(const QString& channel, const QString& body);
    void sendClient(const verdanix::v1::ClientMessage& m);

private:
    QTcpSocket m_socket;
    bool m_upgraded = false;
    QByteArray m_status;
};

} // namespace sandbox::test
