#include "GatewayClients.h"
#include "SandboxHarness.h"

#include "HttpService.h"

#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;

namespace {

/// A raw HTTP connection that collects whatever the service writes back.
class RawConnection
{
public:
    explicit RawConnection(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(socket.waitForConnected(5000));
    }
    void send(const QByteArray& bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    /// Waits for a whole answer head and returns its status, 0 when none came.
    int status(int timeoutMs = 5000)
    {
        spinUntil([&] { return received.contains("\r\n\r\n") || closed(); }, timeoutMs);
        const qsizetype sp = received.indexOf(' ');
        return sp > 0 ? received.mid(sp + 1, 3).toInt() : 0;
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed(int timeoutMs = 5000)
    {
        return spinUntil([&] { return closed(); }, timeoutMs);
    }

    QTcpSocket socket;
    QByteArray received;
};

QByteArray host(quint16 port) { return "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n"; }

} // namespace

TEST(HttpGuard, OversizedBodiesAreRefusedOnTheirLengthBeforeTheyAreRead)
{
    Harness h;
    const QString token = h.login("alice");
    RawConnection c(h.data());
    // Twice the limit announced, not one byte of it sent: the answer cannot have waited for the
    // body.
    const qint64 announced = 2 * HttpOptions().maxBodyBytes;
    c.send("PUT /v1/workspace HTTP/1.1\r\n" + host(h.data())
        + "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(announced)
        + "\r\n\r\n");
    EXPECT_EQ(c.status(), 413);
    EXPECT_TRUE(c.received.contains("request body too large")) << c.received.constData();
    EXPECT_TRUE(c.received.toLower().contains("connection: close"));
    // Whatever the client still sends is read and dropped, up to what it announced: all but the
    // last byte leave the connection open, and nobody else notices.
    c.send(QByteArray(announced - 1, 'x'));
    ASSERT_TRUE(spinUntil([&] { return c.socket.bytesToWrite() == 0 || c.closed(); }));
    EXPECT_EQ(h.get("/v1/watchlist", token).status, 200);
    EXPECT_FALSE(c.closed());
    // The last one ends it.
    c.send("x");
    EXPECT_TRUE(c.waitClosed());
}

TEST(HttpGuard, FramingItCannotCheckIsRefused)
{
    Harness h;
    const struct
    {
        const char* what;
        QByteArray head;
        int status;
    } cases[] = {
        { "chunked body", "Transfer-Encoding: chunked\r\n", 411 },
        { "two lengths", "Content-Length: 2\r\nContent-Length: 3\r\n", 400 },
        { "length not a number", "Content-Length: 1e3\r\n", 400 },
        { "negative length", "Content-Length: -1\r\n", 400 },
        { "headers too large", "X-Filler: " + QByteArray(70 * 1024, 'a') + "\r\n", 431 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RawConnection raw(h.data());
        raw.send("POST /v1/auth/login HTTP/1.1\r\n" + host(h.data()) + c.head + "\r\n");
        EXPECT_EQ(raw.status(), c.status) << raw.received.left(300).constData();
        EXPECT_TRUE(raw.waitClosed());
    }
}

TEST(HttpGuard, RequestsMustArriveInTimeAndIdleConnectionsClose)
{
    Harness h(42, [](SandboxOptions& o) {
        o.http.requestTimeoutMs = 300;
        o.http.idleTimeoutMs = 800;
    });
    const QString token = h.login("alice");

    // Headers that never end, even when they keep trickling in.
    RawConnection slow(h.data());
    slow.send("GET /v1/watchlist HTTP/1.1\r\n");
    int drips = 0;
    QTimer drip;
    drip.callOnTimeout([&] {
        slow.send("X-Drip: 1\r\n");
        ++drips;
    });
    drip.start(50);
    EXPECT_EQ(slow.status(), 408);
    drip.stop();
    EXPECT_GE(drips, 2) << "the head kept growing while the time ran out";
    EXPECT_TRUE(slow.waitClosed());

    // A body that stops short.
    RawConnection shortBody(h.data());
    shortBody.send("PUT /v1/workspace HTTP/1.1\r\n" + host(h.data())
        + "Content-Length: 100\r\n\r\n{\"layout\":");
    EXPECT_EQ(shortBody.status(), 408);
    EXPECT_TRUE(shortBody.waitClosed());

    // A kept-alive connection serves request after request, then closes when left idle. Between
    // two requests it waits longer than the request time-out: a request begun on another
    // connection after the answer, and left unfinished, times out first. Four such waits are
    // longer than the idle time-out, so each request starts the idle time afresh.
    RawConnection kept(h.data());
    const QByteArray get = "GET /v1/watchlist HTTP/1.1\r\n" + host(h.data())
        + "Authorization: Bearer " + token.toLatin1() + "\r\n\r\n";
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        kept.received.clear();
        kept.send(get);
        EXPECT_EQ(kept.status(), 200);
        RawConnection marker(h.data());
        marker.send("GET /v1/watchlist HTTP/1.1\r\n");
        EXPECT_EQ(marker.status(), 408);
        EXPECT_FALSE(kept.closed());
    }
    EXPECT_FALSE(kept.closed());
    kept.received.clear();
    EXPECT_TRUE(kept.waitClosed());
    EXPECT_TRUE(kept.received.isEmpty());
    // A connection that never sends anything goes the same way.
    RawConnection silent(h.data());
    EXPECT_TRUE(silent.waitClosed());
    EXPECT_EQ(h.get("/v1/watchlist", token).status, 200);
}

TEST(HttpGuard, OnlyTheLoopbackNamesOfTheServiceAreAcceptedAsHost)
{
    Harness h;
    const QString token = h.login("alice");
    for (const quint16 port : { h.data(), h.analytics() }) {
        const QByteArray p = QByteArray::number(port);
        const QByteArray other = QByteArray::number(port == 65535 ? 1 : port + 1);
        const struct
        {
            QByteArray host;
            bool accepted;
        } cases[] = {
            { "127.0.0.1:" + p, true },
            { "localhost:" + p, true },
            { "LocalHost:" + p, true },
            { "[::1]:" + p, true },
            { "127.0.0.1", true },
            { "evil.example:" + p, false },
            { "evil.example", false },
            { "127.0.0.1.evil.example:" + p, false },
            { "127.0.0.1:" + other, false },
            { "localhost:", false },
            { "[::1]x", false },
            { "", false },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.host.toStdString() + " on " + p.toStdString());
            RawConnection raw(port);
            const QByteArray path = port == h.data() ? "/v1/watchlist" : "/v1/risk";
            raw.send("GET " + path + " HTTP/1.1\r\n"
                + (c.host.isEmpty() ? QByteArray() : "Host: " + c.host + "\r\n")
                + "Authorization: Bearer " + token.toLatin1() + "\r\nConnection: close\r\n\r\n");
            const int status = raw.status();
            if (c.accepted) {
                EXPECT_EQ(status, 200) << raw.received.left(300).constData();
            } else {
                EXPECT_EQ(status, 421) << raw.received.left(300).constData();
                EXPECT_TRUE(raw.received.contains("unknown host"));
            }
        }
    }
}
