/*
 * Checks how the gateway treats WebSocket frames at the byte level, first through a live sandbox
 * gateway and then against FrameScanner alone. Helpers build client frames by hand, so a test can
 * leave out the mask, join frames or cut them at a chosen byte. RawClient sends those bytes as
 * given, and its readyRead handler files the answers in messages and closeCode, which the live
 * test polls with spinUntil. That test signs in before it sends a case's bytes and uses
 * acknowledgement counts to tell how far the gateway has read.
 */
#include "GatewayClients.h"
#include "SandboxHarness.h"

#include "FrameGuard.h"
#include "Gateway.h"

#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

using namespace sandbox;
using namespace sandbox::test;
namespace v1 = verdanix::v1;

namespace {

enum Opcode : char { TEXT = 0x1, BINARY = 0x2, PING = 0x9 };

/// One whole frame; masked with a fixed key unless @p masked is false.
QByteArray frame(Opcode opcode, const QByteArray& payload, bool masked = true)
{
    QByteArray out;
    // The top bit marks the frame as final, so each message is one frame: a binary one starts with
    // 0x82.
    out.append(char(0x80 | opcode));
    const char maskBit = masked ? char(0x80) : char(0);
    const qsizetype n = payload.size();
    // The second byte holds lengths up to 125 itself; 126 announces two length bytes and 127
    // eight, high byte first. A payload of 300 becomes 126, 0x01, 0x2C, and one of 65537 becomes
    // 127 followed by 0 0 0 0 0 1 0 1.
    if (n < 126) {
        out.append(char(maskBit | char(n)));
    } else if (n < 65536) {
        out.append(char(maskBit | 126));
        out.append(char(n >> 8));
        out.append(char(n & 0xFF));
    } else {
        out.append(char(maskBit | 127));
        for (int shift = 56; shift >= 0; shift -= 8)
            out.append(char((quint64(n) >> shift) & 0xFF));
    }
    if (!masked)
        return out + payload;
    const char key[4] = { 0x37, char(0xFA), 0x21, 0x3D };
    out.append(key, 4);
    for (qsizetype i = 0; i < n; ++i)
        out.append(char(payload[i] ^ key[i % 4]));
    return out;
}

QByteArray commandPayload(const std::string& line)
{
    v1::ClientMessage m;
    m.mutable_command()->set_line(line);
    const std::string s = m.SerializeAsString();
    // The size is passed because serialised bytes may include zeros, where a plain C string would
    // end. The array takes its own copy, so it outlives s.
    return QByteArray(s.data(), qsizetype(s.size()));
}

QByteArray command(const std::string& line, bool masked = true)
{
    return frame(BINARY, commandPayload(line), masked);
}

/// A gateway client on a bare TCP socket: it does the handshake by hand, writes exactly the bytes
/// it is given and decodes what comes back, the closing frame's status included.
class RawClient
{
public:
    explicit RawClient(quint16 port)
    {
        // Connected before the socket is, so no early bytes are missed. The lambda holds this, so
        // the object has to stay where it was built.
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { read(); });
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        // A failed connection leaves m_status empty, so upgraded() reports it to the test.
        if (!m_socket.waitForConnected(5000))
            return;
        m_socket.write("GET /ws HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port)
            + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: "
              "dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        spinUntil([this] { return m_headDone || !open(); }, 5000);
    }

    bool upgraded() const { return m_status.contains(" 101 "); }
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    size_t count(v1::ServerMessage::PayloadCase kind) const
    {
        return size_t(std::count_if(messages.begin(), messages.end(),
            [kind](const v1::ServerMessage& m) { return m.payload_case() == kind; }));
    }

    std::vector<v1::ServerMessage> messages;
    std::optional<quint16> closeCode; ///< from the server's closing frame

private:
    void read()
    {
        // A read can end anywhere in the stream, so the unparsed rest stays in m_buffer for the
        // next call.
        m_buffer += m_socket.readAll();
        if (!m_headDone) {
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            m_status = m_buffer.left(m_buffer.indexOf("\r\n"));
            m_buffer.remove(0, end + 4);
            m_headDone = true;
        }
        // Server frames carry no mask; the gateway's are well under 64 KiB.
        while (m_buffer.size() >= 2) {
            const int length7 = uchar(m_buffer[1]) & 0x7F;
            const int head = length7 == 126 ? 4 : 2;
            if (length7 == 127 || m_buffer.size() < head)
                return;
            // The casts to uchar keep bytes of 0x80 and above from turning negative: 0x01 0x2C
            // gives 256 + 44 = 300.
            const qsizetype n = length7 == 126
                ? (qsizetype(uchar(m_buffer[2])) << 8) | uchar(m_buffer[3])
                : length7;
            if (m_buffer.size() < head + n)
                return;
            const QByteArray payload = m_buffer.mid(head, n);
            const int opcode = uchar(m_buffer[0]) & 0x0F;
            m_buffer.remove(0, head + n);
            v1::ServerMessage m;
            if (opcode == BINARY && m.ParseFromArray(payload.constData(), int(payload.size())))
                messages.push_back(std::move(m));
            else if (opcode == 0x8 && payload.size() >= 2)
                closeCode = quint16((uchar(payload[0]) << 8) | uchar(payload[1]));
        }
    }

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QByteArray m_status;
    bool m_headDone = false;
};

} // namespace

TEST(GatewayFrames, UnmaskedClientFramesCloseTheConnectionMaskedOnesAreServed)
{
    Harness h(42, [](SandboxOptions& o) {
        o.tickMs = 60000;
        o.gateway.newsEveryMs = 0;
    });
    const QString token = h.login("alice");
    v1::ClientMessage auth;
    auth.mutable_auth()->set_token(token.toStdString());
    const std::string authBytes = auth.SerializeAsString();
    const QByteArray authFrame
        = frame(BINARY, QByteArray(authBytes.data(), qsizetype(authBytes.size())));

    const QByteArray c1 = command("one"), c2 = command("two"), c3 = command("three");
    // A payload over 125 bytes takes the 16-bit length.
    const QByteArray longCommand = command(std::string(300, 'x'));
    const QByteArray unmasked = command("sneaky", false);
    /// Bytes written at once, then the acknowledgements to wait for before the next write: the
    /// gateway has read everything before them, so the next bytes meet it mid-frame.
    struct Write
    {
        QByteArray bytes;
        size_t acksBefore = 0;
    };
    // The split case cuts at three points: c2.left(1) ends before the mask bit, c3.left(4) ends
    // two bytes into the key, and longCommand.left(3) ends between the two length bytes. The
    // acknowledgement awaited before the following write makes the gateway face the partial header
    // alone.
    const struct
    {
        const char* what;
        std::vector<Write> writes;
        size_t acks; ///< acknowledgements in the end
        size_t errors; ///< Error frames in the end
        std::optional<quint16> closeCode; ///< the connection is closed with it
    } cases[] = {
        { "a masked binary frame", { { c1 } }, 1, 0, std::nullopt },
        { "a masked text frame", { { frame(TEXT, "hello") } }, 0, 1, std::nullopt },
        { "a masked frame with a 16-bit length", { { longCommand } }, 1, 0, std::nullopt },
        { "an unmasked binary frame", { { unmasked } }, 0, 0, 1002 },
        { "an unmasked text frame", { { frame(TEXT, "hello", false) } }, 0, 0, 1002 },
        { "an unmasked ping", { { frame(PING, "p", false) } }, 0, 0, 1002 },
        { "masked headers split after their first byte, in the mask key and in the length",
            { { c1 + c2.left(1) }, { c2.mid(1) + c3.left(4), 1 },
                { c3.mid(4) + longCommand.left(3), 2 }, { longCommand.mid(3), 3 } },
            4, 0, std::nullopt },
        { "an unmasked header split after its first byte",
            { { c1 + unmasked.left(1) }, { unmasked.mid(1), 1 } }, 1, 0, 1002 },
        { "an unmasked frame after masked ones", { { c1 }, { c2, 1 }, { c3, 2 }, { unmasked, 3 } },
            3, 0, 1002 },
        { "an unmasked frame in the same write as masked ones", { { c1 + c2 + unmasked } },
            SIZE_MAX, 0, 1002 },
        { "a masked frame over the frame cap",
            { { frame(BINARY, QByteArray(64 * 1024 + 1, 'x')) } }, 0, 0, 1009 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawClient client(h.gateway());
        ASSERT_TRUE(client.upgraded());
        client.write(authFrame);
        ASSERT_TRUE(spinUntil([&] { return client.count(v1::ServerMessage::kAuthResult) == 1; }));
        // The previous case's client went out of scope at the end of its turn; a count of 1 shows
        // the gateway has let go of it.
        ASSERT_EQ(h.box().gateway().connections(), 1);
        for (const Write& w : c.writes) {
            ASSERT_TRUE(spinUntil(
                [&] { return client.count(v1::ServerMessage::kAck) >= w.acksBefore; }, 5000));
            client.write(w.bytes);
        }
        if (c.closeCode) {
            if (!spinUntil([&] { return !client.open(); }, 5000)) {
                ADD_FAILURE() << "still open";
                continue;
            }
            // Both sides are optionals, so a connection dropped without a closing status fails
            // here as well.
            EXPECT_EQ(client.closeCode, c.closeCode);
            // Acknowledgements of frames read together with the bad one may or may not arrive.
            if (c.acks != SIZE_MAX) {
                EXPECT_EQ(client.count(v1::ServerMessage::kAck), c.acks);
            }
            // The gateway may drop its side a little after the client sees the close, hence
            // another wait.
            EXPECT_TRUE(spinUntil([&] { return h.box().gateway().connections() == 0; }, 5000));
            continue;
        }
        // A last command shows that everything before it was read and answered.
        client.write(command("last"));
        // The masked text case expects 0 acknowledgements and 1 error, so its wait ends at the
        // first acknowledgement, that of the last command.
        ASSERT_TRUE(
            spinUntil([&] { return client.count(v1::ServerMessage::kAck) == c.acks + 1; }, 5000));
        EXPECT_EQ(client.count(v1::ServerMessage::kError), c.errors);
        EXPECT_TRUE(client.open());
        EXPECT_FALSE(client.closeCode);
    }
}

TEST(GatewayFrames, TheScannerStopsAtTheFirstBadHeaderWhereverTheStreamIsCut)
{
    const QByteArray head = "GET /ws HTTP/1.1\r\nHost: x\r\n\r\n";
    const QByteArray good = command("ok");
    const QByteArray bad = command("bad", false);
    // The scanner takes a bad header up to, but not including, the byte that condemns it. For 1001
    // bytes the header starts 0x82, 0xFE, 0x03, 0xE9, and 3 bytes pass because the fourth
    // completes a length over 1000. A 64-bit length is complete at header byte 10, so 9 pass; the
    // mask bit sits in byte 2, so 1 passes.
    const struct
    {
        const char* what;
        QByteArray stream;
        qsizetype passed; ///< bytes let through
        FrameScanner::Verdict verdict;
    } cases[] = {
        { "masked frames", head + good + good, head.size() + 2 * good.size(),
            FrameScanner::Verdict::Ok },
        // Only the first header byte of the bad frame gets through: nothing can decode it.
        { "an unmasked frame after a masked one", head + good + bad + good,
            head.size() + good.size() + 1, FrameScanner::Verdict::Unmasked },
        { "a frame over the cap", head + frame(BINARY, QByteArray(1001, 'x')), head.size() + 3,
            FrameScanner::Verdict::TooLarge },
        { "a 64-bit length over the cap", head + QByteArray::fromHex("82FF8000000000000000"),
            head.size() + 9, FrameScanner::Verdict::TooLarge },
        { "a head without an end", QByteArray(2000, 'a'), 1024,
            FrameScanner::Verdict::HeadTooLong },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Whole, byte by byte and in pieces of 7: the verdict must not depend on the cuts.
        for (const qsizetype piece : { c.stream.size(), qsizetype(1), qsizetype(7) }) {
            SCOPED_TRACE(piece);
            // The caps match the table: 1000 for a frame's payload, which 1001 exceeds by one, and
            // 1024 for the head, which is where the endless one stops.
            FrameScanner scanner(true, 1000, 1024);
            qsizetype passed = 0;
            for (qsizetype at = 0; at < c.stream.size(); at += piece) {
                const qsizetype n = std::min(piece, c.stream.size() - at);
                const qsizetype took = scanner.scan(c.stream.constData() + at, n);
                passed += took;
                // A short count means the scanner has stopped, so the good frame behind the bad
                // one must not be fed to it.
                if (took < n)
                    break;
            }
            EXPECT_EQ(passed, c.passed);
            EXPECT_EQ(scanner.verdict(), c.verdict);
            // A rejected stream has stopped inside a head or a header, whereas the accepted one
            // ends exactly with a frame.
            EXPECT_EQ(scanner.atFrameBoundary(), c.verdict == FrameScanner::Verdict::Ok);
        }
    }
}
