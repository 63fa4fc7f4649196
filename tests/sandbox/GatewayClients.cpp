/*
 * Drives a gateway on the loopback address with two kinds of WebSocket client. Both build their
 * protobuf messages with the same helpers, but one sends them through QWebSocket and records the
 * decoded answers, while the other writes masked frames onto a plain TCP socket and stops reading
 * after the handshake. Waiting means running the event loop on the calling thread, so answers are
 * recorded only while events are processed. The lookups and waits of the recording client all
 * search that one list of frames.
 */
#include "GatewayClients.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QUrl>

namespace sandbox::test {

namespace v1 = verdanix::v1;

// The condition is tested before the deadline, so one that already holds succeeds even with a
// timeout of 0, and one that came true in the last pass still counts. The loop polls without
// sleeping when no events are pending.
bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace {

// The explicit size matters: a serialized message may contain NUL bytes.
QByteArray serialized(const v1::ClientMessage& m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

// mutable_auth() creates the submessage, so it is present on the wire even with an empty token and
// since at 0.
v1::ClientMessage authMessage(const QString& token, qint64 since)
{
    v1::ClientMessage m;
    m.mutable_auth()->set_token(token.toStdString());
    m.mutable_auth()->set_since(since);
    return m;
}

v1::ClientMessage commandMessage(const QString& line)
{
    v1::ClientMessage m;
    m.mutable_command()->set_line(line.toStdString());
    return m;
}

v1::ClientMessage chatMessage(const QString& channel, const QString& body)
{
    v1::ClientMessage m;
    m.mutable_chat()->set_channel(channel.toStdString());
    m.mutable_chat()->set_body(body.toStdString());
    return m;
}

/// One masked binary frame, as a client must send it.
QByteArray maskedFrame(const QByteArray& payload)
{
    QByteArray out;
    // 0x80 marks the final fragment and 2 is the binary opcode: the whole message travels in one
    // frame.
    out.append(char(0x82));
    const qsizetype n = payload.size();
    // The top bit announces the mask. Lengths up to 125 fit into the other seven bits; 126 and 127
    // announce a 16-bit or 64-bit length in network byte order. A payload of 300 bytes gives 0xFE
    // 0x01 0x2C.
    if (n < 126) {
        out.append(char(0x80 | n));
    } else if (n < 65536) {
        out.append(char(0x80 | 126));
        out.append(char(n >> 8));
        out.append(char(n & 0xff));
    } else {
        out.append(char(0x80 | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(n) >> shift) & 0xff));
    }
    const quint32 key = QRandomGenerator::global()->generate();
    // The key is sent in front of the payload, and the receiver applies the same XOR to undo it.
    // Payload byte 5 uses mask[1].
    const char mask[4] = { char(key >> 24), char(key >> 16), char(key >> 8), char(key) };
    out.append(mask, 4);
    for (qsizetype i = 0; i < n; ++i)
        out.append(char(payload[i] ^ mask[i % 4]));
    return out;
}

} // namespace

Client::Client(quint16 port, const QString& path, const QString& origin)
    : socket(origin)
{
    // The handlers are connected before open(), so no early frame or disconnect is missed.
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& f) {
        v1::ServerMessage m;
        // A frame that does not parse is dropped, so the list and all counts cover decoded
        // messages only.
        if (m.ParseFromArray(f.constData(), int(f.size())))
            frames.push_back(std::move(m));
    });
    QObject::connect(&socket, &QWebSocket::disconnected, [this] { closed = true; });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
    // Ends on a connection, a disconnect or the default timeout, and reports none of them: a
    // caller that cares has to look at the socket's state or at closed.
    spinUntil([this] { return socket.state() == QAbstractSocket::ConnectedState || closed; });
}

void Client::sendClient(const v1::ClientMessage& m) { socket.sendBinaryMessage(serialized(m)); }

void Client::auth(const QString& token, qint64 since) { sendClient(authMessage(token, since)); }

void Client::command(const QString& line) { sendClient(commandMessage(line)); }

void Client::chat(const QString& channel, const QString& body)
{
    sendClient(chatMessage(channel, body));
}

std::vector<v1::ServerMessage> Client::of(v1::ServerMessage::PayloadCase kind) const
{
    std::vector<v1::ServerMessage> out;
    for (const auto& f : frames) {
        if (f.payload_case() == kind)
            out.push_back(f);
    }
    return out;
}

size_t Client::count(v1::ServerMessage::PayloadCase kind) const
{
    return size_t(std::count_if(frames.begin(), frames.end(),
        [kind](const v1::ServerMessage& f) { return f.payload_case() == kind; }));
}

// Frames recorded before the call count too: to wait for one more after three, pass 4.
bool Client::waitFor(v1::ServerMessage::PayloadCase kind, size_t count, int timeoutMs)
{
    return spinUntil([&] { return this->count(kind) >= count; }, timeoutMs);
}

QSet<QString> Client::quoteSymbols() const
{
    QSet<QString> out;
    for (const auto& f : of(v1::ServerMessage::kQuote))
        out.insert(QString::fromStdString(f.quote().symbol()));
    return out;
}

bool Client::hasChat(const std::string& body) const
{
    // Matches the whole body exactly, whatever the channel.
    for (const auto& f : of(v1::ServerMessage::kChat)) {
        if (f.chat().body() == body)
            return true;
    }
    return false;
}

bool Client::sync(int timeoutMs)
{
    // The counter is shared by all clients in the process, so each marker is new and an older
    // acknowledgement cannot be taken for this one. It relies on the gateway returning the command
    // line unchanged.
    static int serial = 0;
    const std::string marker = "sync " + std::to_string(++serial);
    command(QString::fromStdString(marker));
    return spinUntil(
        [&] {
            // Searches from the newest frame, as the acknowledgement may follow a long stream of
            // quotes and this runs on every pass of the wait.
            for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
                if (it->payload_case() == v1::ServerMessage::kAck && it->ack().command() == marker)
                    return true;
            }
            return false;
        },
        timeoutMs);
}

StalledClient::StalledClient(quint16 port)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    if (!m_socket.waitForConnected(5000))
        return;
    m_socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
          "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QByteArray head;
    // Byte by byte up to the blank line, so that no frame after the handshake is read.
    spinUntil([&] {
        while (m_socket.bytesAvailable() > 0 && !head.endsWith("\r\n\r\n"))
            head += m_socket.read(1);
        // A server that hangs up before the blank line also ends the wait, instead of using up the
        // timeout.
        return head.endsWith("\r\n\r\n") || m_socket.state() != QAbstractSocket::ConnectedState;
    });
    m_status = head.left(head.indexOf("\r\n"));
    // The spaces make 101 match as a field of its own, as in "HTTP/1.1 101 Switching Protocols".
    m_upgraded = m_status.contains(" 101 ");
    // From here on nothing is read: Qt keeps at most this much, the kernel's buffers fill up and
    // then the gateway's own output grows.
    m_socket.setReadBufferSize(1);
}

void StalledClient::sendClient(const v1::ClientMessage& m)
{
    m_socket.write(maskedFrame(serialized(m)));
    // Pushes out what the kernel accepts at once, without waiting for the event loop to run.
    m_socket.flush();
}

void StalledClient::auth(const QString& token, qint64 since)
{
    sendClient(authMessage(token, since));
}

void StalledClient::command(const QString& line) { sendClient(commandMessage(line)); }

void StalledClient::chat(const QString& channel, const QString& body)
{
    sendClient(chatMessage(channel, body));
}

} // namespace sandbox::test
