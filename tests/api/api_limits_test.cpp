/*
 * Pushes a running ApiServer past each of four limits: line length, requests per second, number of
 * clients and bytes waiting to be sent. Each test calls start() first, then talks to the server
 * through LineClient and checks both the refusal and that other clients are still served. The rate
 * test depends on the fixture's clock, which stands still until the test moves it.
 */
#include "ApiFixture.h"

#include <QFile>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace verdanix;
using verdanix::test::ApiFixture;
using verdanix::test::LineClient;

namespace {

// Gives the tests their suite name. It hides nothing of the server's settings type, which is
// written api::ApiLimits below.
class ApiLimits : public ApiFixture
{
};

// Builds a valid command of exactly the given size, newline not counted. The fixed parts take 67
// bytes, so 1048576 bytes need 1048509 times "X"; a size below 67 makes no sense here.
QByteArray commandLineOfSize(qsizetype bytes)
{
    const QByteArray head = R"({"jsonrpc":"2.0","id":1,"method":"command","params":{"line":"GP )";
    const QByteArray tail = R"("}})";
    return head + QByteArray(bytes - head.size() - tail.size(), 'X') + tail;
}

TEST_F(ApiLimits, ALineOfOneMebibyteIsReadAndALongerOneEndsTheClient)
{
    start();
    {
        LineClient client(path);
        client.writeRaw(commandLineOfSize(1 << 20) + '\n');
        const QJsonObject answer = client.next();
        EXPECT_EQ(answer.value("result")["ok"], true);
    }
    // Both lines are one byte over. The second has no newline, so the server must refuse it on the
    // bytes received so far instead of waiting for the end.
    for (bool withNewline : { true, false }) {
        SCOPED_TRACE(withNewline ? "a whole line" : "a line that never ends");
        LineClient client(path);
        client.writeRaw(commandLineOfSize((1 << 20) + 1) + (withNewline ? "\n" : ""));
        const QJsonObject answer = client.next();
        EXPECT_EQ(answer.value("error")["code"].toInt(), api::code::LINE_TOO_LONG);
        EXPECT_TRUE(answer.value("error")["message"].toString().contains("1048576"));
        EXPECT_TRUE(client.waitClosed());
    }
    // Only the line that fitted reached the terminal.
    EXPECT_EQ(terminal.calls.size(), 1);
}

TEST_F(ApiLimits, AFloodIsRefusedBeyondOneHundredRequestsASecond)
{
    start();
    LineClient client(path);
    LineClient neighbour(path);
    QByteArray burst;
    for (int i = 1; i <= 105; ++i)
        burst += QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"session.info"})")
                     .arg(i)
                     .toUtf8()
            + '\n';
    client.writeRaw(burst);
    int answered = 0;
    int refused = 0;
    for (int i = 1; i <= 105; ++i) {
        const QJsonObject answer = client.next();
        // A refused request still gets an answer with its own id, in its turn.
        ASSERT_EQ(answer.value("id"), i);
        if (answer.contains("result"))
            ++answered;
        else if (answer.value("error")["code"] == api::code::RATE_LIMITED)
            ++refused;
    }
    // The clock does not move during the burst, so all 105 requests fall in the same instant and 5
    // are over.
    EXPECT_EQ(answered, 100);
    EXPECT_EQ(refused, 5);
    // Another client has a limit of its own, and the flooder gets served a second later.
    EXPECT_TRUE(neighbour.call("session.info").contains("result"));
    EXPECT_EQ(client.call("session.info").value("error")["code"], api::code::RATE_LIMITED);
    clockMs += 1000;
    EXPECT_TRUE(client.call("session.info").contains("result"));
}

TEST_F(ApiLimits, TheSeventeenthClientIsRefusedUntilOneLeaves)
{
    start();
    std::vector<std::unique_ptr<LineClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<LineClient>(path));
        // The round trip proves that this client was admitted before the next one connects.
        ASSERT_TRUE(clients.back()->call("session.info").contains("result")) << i;
    }
    EXPECT_EQ(server->clientCount(), 16);
    LineClient extra(path);
    // The refusal comes unasked: this client has sent nothing.
    const QJsonObject refusal = extra.next();
    EXPECT_EQ(refusal.value("error")["code"], api::code::TOO_MANY_CLIENTS);
    EXPECT_TRUE(refusal.value("error")["message"].toString().contains("16"));
    EXPECT_TRUE(extra.waitClosed());

    clients.pop_back();
    // The server must notice the hang-up first, or the next client could still count as the
    // seventeenth.
    ASSERT_TRUE(test::waitFor([&] { return server->clientCount() == 15; }));
    LineClient next(path);
    EXPECT_TRUE(next.call("session.info").contains("result"));
    for (auto& client : clients)
        EXPECT_TRUE(client->call("session.info").contains("result"));
}

TEST_F(ApiLimits, AClientThatDoesNotReadIsDroppedAndTheOthersGoOn)
{
    api::ApiLimits limits;
    // A small limit fills soon: 256 KiB is about 64 of the 4096-character lines sent below, on top
    // of what the socket itself holds.
    limits.maxPendingBytes = 256 * 1024;
    start(limits);
    LineClient reader(path);
    ASSERT_TRUE(reader.call("log.subscribe").contains("result"));

    // A script that subscribes and then never reads a byte.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    // A plain descriptor is used because a QLocalSocket would read arriving bytes into its own
    // buffer whenever events run. The connection can succeed before the server accepts it, hence
    // the wait for two clients below.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const QByteArray subscribe = R"({"jsonrpc":"2.0","id":1,"method":"log.subscribe"})"
                                 "\n";
    ASSERT_EQ(::write(fd, subscribe.constData(), size_t(subscribe.size())), subscribe.size());
    ASSERT_TRUE(test::waitFor([&] { return server->clientCount() == 2; }));
    // Its subscription is in place once its answer is on its way.
    ASSERT_TRUE(test::waitFor([&] {
        terminal.writeLog("probe");
        return !reader.next(50).isEmpty() && server->clientCount() == 2;
    }));

    const QString line(4096, QLatin1Char('L'));
    int written = 0;
    int received = 0;
    const auto take = [&](const QJsonObject& m) {
        // Adds 1 for a log line of the flood and 0 for other messages, such as a late "probe".
        received += m.value("params")["line"].toString().startsWith(line);
    };
    // The cap ends the loop if the silent client is never dropped.
    while (server->clientCount() == 2 && written < 20000) {
        terminal.writeLog(line + QString::number(written++));
        QCoreApplication::processEvents();
        // Emptying the reader after each line keeps it from running into the same limit.
        for (QJsonObject m = reader.next(0); !m.isEmpty(); m = reader.next(0))
            take(m);
    }
    EXPECT_EQ(server->clientCount(), 1) << "the client that never reads was not dropped";
    EXPECT_GT(written, 10);
    // The reader got every line and is still served.
    const int id = reader.request("session.info");
    // The answer is queued behind the log lines, so all of them have been counted when its id
    // appears. An empty message, after the timeout, also ends the loop.
    for (QJsonObject m = reader.next(); !m.isEmpty() && m.value("id") != id; m = reader.next())
        take(m);
    EXPECT_EQ(received, written);
    ::close(fd);
}

} // namespace
