/*
 * Runs the real program as a child process and drives it over HTTP, WebSockets and raw TCP,
 * loading it from one side while checking it from another. A typical test signs in through the
 * data port, passes the token to a gateway client, applies the load, and then compares stored
 * records or waits for fresh quotes. Presence frames seen by a bystander tell when a connection
 * has been dropped. The closing stop() also checks that the program still exits with status 0.
 */
#include "GatewayClients.h"
#include "SandboxHarness.h"
#include "SandboxProgram.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace sandbox::test;
namespace v1 = verdanix::v1;

// The abuse cases against the real program: whatever one user does, the process stays up, the
// other users keep being served and no stored record is lost.

namespace {

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Uses the sample password. A failed sign-in is recorded, yet the caller goes on with an empty
// token, because a function that returns a value cannot use ASSERT.
QString signIn(quint16 port, const QString& user)
{
    const HttpReply r = request(port, "POST", "/v1/auth/login", {},
        json({ { "username", user }, { "password", "verdanix" } }));
    EXPECT_EQ(r.status, 200) << r.body.constData();
    return r.object().value("token").toString();
}

/// Alice's records, as JSON text: what abuse must not damage.
QByteArray records(quint16 port, const QString& token)
{
    // The four bodies are joined in a fixed order, so two calls can be compared byte for byte; a
    // changed, lost or added record shows up as a difference.
    QByteArray out;
    for (const QByteArray& p : { QByteArray("/v1/watchlist"), QByteArray("/v1/positions"),
             QByteArray("/v1/alerts"), QByteArray("/v1/workspace") })
        out += request(port, "GET", p, token).body + '\n';
    return out;
}

void giveAliceRecords(quint16 port, const QString& token)
{
    ASSERT_EQ(request(port, "PUT", "/v1/positions/BTC-USD", token, R"({"qty":2,"avg_cost":40000})")
                  .status,
        200);
    ASSERT_EQ(request(port, "POST", "/v1/alerts", token,
                  R"({"symbol":"ETH-USD","op":"below","threshold":1})")
                  .status,
        200);
    ASSERT_EQ(request(port, "PUT", "/v1/workspace", token, R"({"layout":{"v":1,"panels":["GP"]}})")
                  .status,
        200);
}

std::unique_ptr<Client> connected(quint16 port, const QString& token)
{
    auto c = std::make_unique<Client>(port);
    c->auth(token);
    EXPECT_TRUE(c->waitFor(v1::ServerMessage::kAuthResult, 1, 10000));
    return c;
}

// Goes by the latest presence frame, since earlier ones are out of date. With no frame yet the
// answer is false: absence is claimed only once a list has been seen, so the negated form is also
// true before the first frame.
bool presenceLacks(const Client& c, const std::string& user)
{
    const auto frames = c.of(v1::ServerMessage::kPresence);
    if (frames.empty())
        return false;
    const auto& users = frames.back().presence().users();
    return std::find(users.begin(), users.end(), user) == users.end();
}

// Each euro sign takes three bytes in UTF-8, so a line is 1990 + 9 = 1999 characters but 5970 + 9
// = 5979 bytes, which fills a stalled connection's buffers sooner. The zero-padded number tells
// the lines apart: 7 gives 00000007.
QString bigLine(int n)
{
    return QString(1990, QChar(0x20AC)) + QStringLiteral(" %1").arg(n, 8, 10, QLatin1Char('0'));
}

} // namespace

TEST(SandboxAbuse, StalledReadersAndAChatFloodDoNotTakeItDown)
{
    QTemporaryDir dir;
    SandboxProgram box({ "--db", dir.filePath("sandbox.db"), "--tick-ms", "10" });
    ASSERT_TRUE(box.started());
    const QString alice = signIn(box.data, "alice");
    const QString bob = signIn(box.data, "bob");
    const QString admin = signIn(box.data, "admin");
    giveAliceRecords(box.data, alice);
    const QByteArray before = records(box.data, alice);

    // Two frozen administrator terminals, first and in the middle of the list; each receives
    // every instrument's quote a hundred times a second and reads none of it.
    StalledClient first(box.gateway);
    first.auth(admin);
    auto watcher = connected(box.gateway, bob);
    StalledClient middle(box.gateway);
    middle.auth(admin);
    std::vector<std::unique_ptr<Client>> flooders;
    for (int i = 0; i < 3; ++i)
        flooders.push_back(connected(box.gateway, alice));

    // Alice floods from three connections until both frozen terminals have been cut off: a
    // line from each every 5 ms, a hundred and twenty times her allowance. Paced, so that this
    // process still reads its own connections as a live terminal would and only the frozen
    // ones fall behind.
    int sent = 0;
    // The condition passed to spinUntil does the sending as well: when it is polled and 5 ms have
    // passed, the three connections send one line apiece. That gives at most 3 x 200 = 600 lines a
    // second, and sent numbers them across all three.
    QElapsedTimer pace;
    pace.start();
    const bool cutOff = spinUntil(
        [&] {
            if (pace.elapsed() >= 5) {
                pace.restart();
                for (auto& f : flooders)
                    f->chat("general", bigLine(sent++));
            }
            // Both stalled clients sign in as admin, so the name leaving bob's list is taken to
            // mean that neither is connected any more.
            return presenceLacks(*watcher, "admin");
        },
        60000);
    EXPECT_TRUE(cutOff) << "the stalled connections were never cut off";
    ASSERT_TRUE(box.running());

    // The flood was refused beyond its allowance; what was accepted reached the watcher.
    size_t refused = 0;
    // Errors are filtered by text, so one with another cause does not pass for a refusal. Going
    // over the allowance must cost the line, not the connection.
    for (const auto& f : flooders) {
        for (const auto& e : f->of(v1::ServerMessage::kError))
            refused += e.error().message().find("slow down") != std::string::npos;
        EXPECT_FALSE(f->closed);
    }
    EXPECT_GT(refused, 0u);
    // Counted on one connection, since a sum over the three would count the same line again for
    // each that received it.
    const size_t accepted = flooders.front()->count(v1::ServerMessage::kChat);
    EXPECT_GT(accepted, 0u);
    EXPECT_LT(accepted, size_t(sent));
    EXPECT_TRUE(spinUntil([&] { return watcher->count(v1::ServerMessage::kChat) >= accepted; }));

    // The watcher is still served, and so is a newcomer.
    const size_t quotes = watcher->count(v1::ServerMessage::kQuote);
    // The count taken just before makes the wait ask for ten new quotes; without it, those
    // received during the flood would satisfy it.
    EXPECT_TRUE(watcher->waitFor(v1::ServerMessage::kQuote, quotes + 10));
    EXPECT_FALSE(watcher->closed);
    auto newcomer = connected(box.gateway, admin);
    EXPECT_TRUE(newcomer->waitFor(v1::ServerMessage::kQuote, 10));
    EXPECT_EQ(records(box.data, alice), before);
    EXPECT_TRUE(box.stop());
}

TEST(SandboxAbuse, AReplayOverTheCutOffReachesAReaderAndAStalledReplayIsDropped)
{
    QTemporaryDir dir;
    SandboxProgram box({ "--db", dir.filePath("sandbox.db"), "--tick-ms", "10" });
    ASSERT_TRUE(box.started());
    const QString admin = signIn(box.data, "admin");
    const QString bob = signIn(box.data, "bob");
    auto watcher = connected(box.gateway, bob);

    // An administrator's terminal collects more than 4 MiB of quotes, then drops.
    qint64 bytes = 0;
    {
        Client collector(box.gateway);
        QObject::connect(&collector.socket, &QWebSocket::binaryMessageReceived,
            [&](const QByteArray& f) { bytes += f.size(); });
        collector.auth(admin);
        // Collects 6 MiB although 4 MiB is what the replay must exceed; the margin covers frames
        // counted here that are not quotes.
        ASSERT_TRUE(spinUntil([&] { return bytes > 6 * 1024 * 1024; }, 60000));
        collector.socket.abort();
    }
    // Collecting is limited to 60 s, so a watermark 110 s back lies before its start and the
    // replay takes in those quotes.
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 110000;

    // Back with a watermark: the whole replay arrives, in order, and then live quotes.
    auto back = std::make_unique<Client>(box.gateway);
    // Timestamps split the quotes: below this moment is replay, more than 1000 ms above it is
    // live, and the second between counts as neither. With reconnectAt at 50000, a quote at 49990
    // is replay, 50500 is skipped and 51001 is live.
    const qint64 reconnectAt = QDateTime::currentMSecsSinceEpoch();
    back->auth(admin, since);
    const auto isLive = [&](const v1::ServerMessage& m) {
        return m.payload_case() == v1::ServerMessage::kQuote && m.quote().ts() > reconnectAt + 1000;
    };
    ASSERT_TRUE(spinUntil(
        [&] { return std::any_of(back->frames.begin(), back->frames.end(), isLive); }, 60000));
    EXPECT_FALSE(back->closed);
    qint64 replayedBytes = 0;
    std::vector<qint64> btc;
    for (const auto& m : back->frames) {
        if (m.payload_case() != v1::ServerMessage::kQuote || m.quote().ts() >= reconnectAt)
            continue;
        replayedBytes += qint64(m.ByteSizeLong());
        if (m.quote().symbol() == "BTC-USD")
            btc.push_back(m.quote().ts());
    }
    EXPECT_GT(replayedBytes, 4 * 1024 * 1024);
    EXPECT_TRUE(std::is_sorted(btc.begin(), btc.end()));
    // Admin has to be gone from bob's list before the stalled client signs in; otherwise the next
    // check would see the old connection.
    back.reset();
    ASSERT_TRUE(spinUntil([&] { return presenceLacks(*watcher, "admin"); }));

    // The same replay to a terminal that reads nothing: it is dropped, nobody else is hurt.
    StalledClient stalled(box.gateway);
    stalled.auth(admin, since);
    // Wait for admin to appear first. The last presence frame still lacks the name, so waiting for
    // its absence straight away would succeed before the stalled client had been seen at all.
    ASSERT_TRUE(spinUntil([&] { return !presenceLacks(*watcher, "admin"); }));
    EXPECT_TRUE(spinUntil([&] { return presenceLacks(*watcher, "admin"); }, 60000));
    ASSERT_TRUE(box.running());
    const size_t quotes = watcher->count(v1::ServerMessage::kQuote);
    EXPECT_TRUE(watcher->waitFor(v1::ServerMessage::kQuote, quotes + 20));
    EXPECT_FALSE(watcher->closed);
    EXPECT_TRUE(box.stop());
}

TEST(SandboxAbuse, ALockedStoreAnswersErrorsAndLosesNothing)
{
    QTemporaryDir dir;
    const QString db = dir.filePath("sandbox.db");
    SandboxProgram box({ "--db", db, "--tick-ms", "50" });
    ASSERT_TRUE(box.started());
    const QString aliceToken = signIn(box.data, "alice");
    giveAliceRecords(box.data, aliceToken);
    const QByteArray before = records(box.data, aliceToken);
    auto alice = connected(box.gateway, aliceToken);
    auto bob = connected(box.gateway, signIn(box.data, "bob"));
    alice->chat("general", "before the lock");
    ASSERT_TRUE(spinUntil([&] { return bob->hasChat("before the lock"); }));

    // A second SQLite connection, held by the test, keeps the program from writing to the file
    // until the ROLLBACK below.
    sqlite3* lock = nullptr;
    ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &lock), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    alice->chat("general", "during the lock");
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kError, 1, 15000));
    const size_t quotes = bob->count(v1::ServerMessage::kQuote);
    EXPECT_TRUE(bob->waitFor(v1::ServerMessage::kQuote, quotes + 5));
    // The failed write must not turn up later: the comparison with before, made after the lock is
    // gone, covers the watchlist too.
    EXPECT_EQ(request(box.data, "PUT", "/v1/watchlist/ETH-USD", aliceToken).status, 500);
    sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(lock);

    ASSERT_TRUE(box.running());
    EXPECT_FALSE(alice->closed);
    EXPECT_FALSE(bob->closed);
    alice->chat("general", "after the lock");
    ASSERT_TRUE(spinUntil([&] { return bob->hasChat("after the lock"); }));
    // Checked after a later line from the same sender has arrived, so a delivery of the earlier
    // one would already have been seen.
    EXPECT_FALSE(bob->hasChat("during the lock"));
    EXPECT_EQ(records(box.data, aliceToken), before);
    QStringList bodies;
    // Reads the channel back over HTTP, which tells stored lines from lines that were merely
    // broadcast.
    for (const QJsonValue& line : request(box.data, "GET", "/v1/chat/general", aliceToken).array())
        bodies << line.toObject().value("body").toString();
    EXPECT_TRUE(bodies.contains("before the lock"));
    EXPECT_TRUE(bodies.contains("after the lock"));
    EXPECT_TRUE(box.stop());
}

TEST(SandboxAbuse, ChannelSpamIsCutShort)
{
    QTemporaryDir dir;
    SandboxProgram box({ "--db", dir.filePath("sandbox.db") });
    ASSERT_TRUE(box.started());
    auto alice = connected(box.gateway, signIn(box.data, "alice"));
    auto bob = connected(box.gateway, signIn(box.data, "bob"));
    for (int i = 0; i < 30; ++i)
        alice->chat(QStringLiteral("spam-%1").arg(i), "hello");
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kError, 7, 10000));
    // Alice's errors say nothing about what bob has received, so bob's connection is brought up to
    // date before its channels are counted.
    ASSERT_TRUE(bob->sync(10000));
    QSet<std::string> channels;
    for (const auto& f : bob->of(v1::ServerMessage::kChat))
        channels.insert(f.chat().channel());
    // Three new channels a minute; the burst of lines ran out before the thirtieth.
    EXPECT_EQ(channels.size(), 3u);
    EXPECT_FALSE(bob->closed);
    EXPECT_TRUE(box.stop());
}

TEST(SandboxAbuse, IdleSocketsAreClosedAndCannotStarveTheServices)
{
    // Started with a low soft limit on descriptors, which the program raises to the hard one.
    SandboxProgram box({ "--db", ":memory:" }, [] {
        // Runs in the child between fork and exec, so the test keeps its own limit while the
        // program inherits this one. The hard limit is left alone, which is what lets the program
        // raise the soft one again without privileges.
        rlimit limit {};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 128);
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    ASSERT_TRUE(box.started());
    QFile limits(QStringLiteral("/proc/%1/limits").arg(box.pid()));
    ASSERT_TRUE(limits.open(QIODevice::ReadOnly));
    const QString openFiles
        = QString::fromLatin1(limits.readAll()).split('\n').filter("Max open files").value(0);
    // A line such as "Max open files 4096 4096 files" splits into six fields, with the soft limit
    // at index 3 and the hard one at index 4. If the line is missing, the text is empty and the
    // size check fails.
    const QStringList fields = openFiles.simplified().split(' ');
    ASSERT_GE(fields.size(), 5) << openFiles.toStdString();
    EXPECT_EQ(fields[3], fields[4]) << openFiles.toStdString();

    // The descriptors the program holds: every socket it keeps costs one.
    const auto descriptors = [&] {
        return QDir(QStringLiteral("/proc/%1/fd").arg(box.pid()))
            .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
            .size();
    };
    const QString alice = signIn(box.data, "alice");
    auto live = connected(box.gateway, alice);
    ASSERT_TRUE(live->waitFor(v1::ServerMessage::kQuote));
    const qsizetype baseline = descriptors();

    // Far more idle sockets than the old soft limit: bare TCP to the gateway, requests whose
    // headers never end, and WebSockets that never sign in. In batches, so that the listen
    // queues do not overflow and every one of them is really taken by the program.
    std::vector<std::unique_ptr<QTcpSocket>> bare;
    std::vector<std::unique_ptr<QTcpSocket>> unfinished;
    std::vector<std::unique_ptr<Client>> silent;
    for (int batch = 0; batch < 10; ++batch) {
        // Each batch opens 30 + 30 + 5 = 65 sockets and waits until the program holds that many
        // more descriptors. Ten batches make 650, against a former soft limit of at most 128.
        const qsizetype before = descriptors();
        for (int i = 0; i < 30; ++i) {
            bare.push_back(std::make_unique<QTcpSocket>());
            bare.back()->connectToHost(QHostAddress::LocalHost, box.gateway);
            unfinished.push_back(std::make_unique<QTcpSocket>());
            // The handler keeps the socket's own address: when the vector grows, its unique_ptr
            // moves but the socket does not.
            QTcpSocket* s = unfinished.back().get();
            QObject::connect(s, &QTcpSocket::connected,
                [s] { s->write("GET /v1/watchlist HTTP/1.1\r\nHost: 127.0.0.1\r\n"); });
            s->connectToHost(QHostAddress::LocalHost, box.data);
        }
        for (int i = 0; i < 5; ++i)
            silent.push_back(std::make_unique<Client>(box.gateway));
        ASSERT_TRUE(spinUntil([&] { return descriptors() >= before + 65; }, 20000))
            << descriptors() - before << " taken in batch " << batch;
    }

    // Still served meanwhile.
    EXPECT_EQ(request(box.data, "GET", "/v1/watchlist", alice).status, 200);
    auto newcomer = connected(box.gateway, signIn(box.data, "bob"));
    EXPECT_TRUE(newcomer->waitFor(v1::ServerMessage::kQuote));

    // Within the time-outs the program lets go of every idle socket; signed-in ones stay.
    EXPECT_TRUE(spinUntil([&] { return descriptors() <= baseline + 4; }, 40000))
        << descriptors() - baseline << " more descriptors than before";
    // The program lets go first and these clients learn of it through their event loop, hence a
    // second wait. The bare sockets are covered by the descriptor count alone.
    EXPECT_TRUE(spinUntil([&] {
        return std::all_of(silent.begin(), silent.end(), [](const auto& c) { return c->closed; })
            && std::all_of(unfinished.begin(), unfinished.end(),
                [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    }));
    // Bytes that arrived before the close stay readable on a disconnected QTcpSocket, so the
    // answer can be examined now.
    for (const auto& s : unfinished)
        EXPECT_TRUE(s->readAll().startsWith("HTTP/1.1 408"));
    EXPECT_FALSE(live->closed);
    EXPECT_FALSE(newcomer->closed);
    EXPECT_EQ(request(box.data, "GET", "/v1/watchlist", alice).status, 200);
    EXPECT_TRUE(box.stop());
}

// All attempts use one username, which works because a refusal creates no account; the accepted
// name therefore has to come last.
TEST(SandboxAbuse, ImpostorDisplayNamesAreRefused)
{
    QTemporaryDir dir;
    SandboxProgram box({ "--db", dir.filePath("sandbox.db") });
    ASSERT_TRUE(box.started());
    const struct
    {
        // 409 means the name is taken, 422 that it is not allowed in itself. A newline at the end
        // is trimmed and yields a taken name, while one in the middle is kept and refused.
        QString displayName;
        int status;
    } attempts[] = {
        { QStringLiteral("Alice"), 409 },
        { QStringLiteral("alice"), 409 },
        { QStringLiteral("<img src=x onerror=alert(1)>"), 422 },
        { QStringLiteral("Alice") + QChar(0x202E), 422 },
        { QStringLiteral("Alice\n"), 409 }, // trimmed: the same name again
        { QStringLiteral("Al\nice"), 422 },
        { QStringLiteral("Mallory"), 200 },
    };
    for (const auto& a : attempts) {
        SCOPED_TRACE(a.displayName.toStdString());
        const HttpReply r = request(box.data, "POST", "/v1/auth/register", {},
            json({ { "username", "mallory" }, { "password", "mallory-password" },
                { "display_name", a.displayName } }));
        EXPECT_EQ(r.status, a.status) << r.body.constData();
    }
    const HttpReply mallory = request(box.data, "POST", "/v1/auth/login", {},
        json({ { "username", "mallory" }, { "password", "mallory-password" } }));
    ASSERT_EQ(mallory.status, 200);
    auto bob = connected(box.gateway, signIn(box.data, "bob"));
    auto impostor = connected(box.gateway, mallory.object().value("token").toString());
    auto alice = connected(box.gateway, signIn(box.data, "alice"));
    impostor->chat("general", "hi, it is me");
    alice->chat("general", "hi, it is really me");
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kChat, 2));
    const auto lines = bob->of(v1::ServerMessage::kChat);
    EXPECT_EQ(lines[0].chat().sender(), "Mallory");
    EXPECT_EQ(lines[1].chat().sender(), "Alice");
    EXPECT_TRUE(box.stop());
}

TEST(SandboxAbuse, TheStoreIsReadableByItsOwnerOnly)
{
    QTemporaryDir dir;
    // Neither folder exists yet, so the program has to create them and the mode checked is its own
    // doing.
    const QString folder = dir.filePath("fresh/verdanix");
    const QString db = folder + "/sandbox.db";
    {
        SandboxProgram box({ "--db", db });
        ASSERT_TRUE(box.started());
        const QString alice = signIn(box.data, "alice");
        ASSERT_EQ(request(box.data, "PUT", "/v1/watchlist/ETH-USD", alice).status, 200);
        // Keeps the permission bits: 0100600 & 07777 gives 0600. A missing file yields -1, which
        // equals no mode, so it fails the check.
        const auto mode = [](const QString& path) {
            struct stat st
            {
            };
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777)
                                                                         : -1;
        };
        EXPECT_EQ(mode(folder), 0700);
        // SQLite's -wal and -shm files normally vanish when the last connection closes, so they
        // are examined while the program is running, after a write.
        for (const char* suffix : { "", "-wal", "-shm" }) {
            SCOPED_TRACE(suffix);
            EXPECT_EQ(mode(db + suffix), 0600);
        }
        // Stopped before the mode is changed, so the tightening can only come from the next start.
        EXPECT_TRUE(box.stop());
    }
    // A store made by an older build with open modes is tightened on the next start.
    ASSERT_EQ(::chmod(QFile::encodeName(db).constData(), 0644), 0);
    SandboxProgram again({ "--db", db });
    ASSERT_TRUE(again.started());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(db).constData(), &st), 0);
    EXPECT_EQ(int(st.st_mode & 07777), 0600);
    EXPECT_TRUE(again.stop());
}

TEST(SandboxAbuse, OversizedBodiesAndForeignHostsAreRefusedUpFront)
{
    SandboxProgram box({ "--db", ":memory:" });
    ASSERT_TRUE(box.started());
    QTcpSocket socket;
    QByteArray received;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { received += socket.readAll(); });
    socket.connectToHost(QHostAddress::LocalHost, box.data);
    ASSERT_TRUE(socket.waitForConnected(5000));
    // Content-Length announces 200 x 1024 x 1024 = 209715200 bytes and none follow, so the answer
    // can only rest on the headers.
    socket.write("PUT /v1/workspace HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(box.data)
        + "\r\nContent-Length: 209715200\r\n\r\n");
    ASSERT_TRUE(spinUntil([&] { return received.contains("\r\n\r\n"); }));
    EXPECT_TRUE(received.startsWith("HTTP/1.1 413")) << received.constData();

    QTcpSocket rebound;
    QByteArray answer;
    QObject::connect(&rebound, &QTcpSocket::readyRead, [&] { answer += rebound.readAll(); });
    rebound.connectToHost(QHostAddress::LocalHost, box.data);
    ASSERT_TRUE(rebound.waitForConnected(5000));
    // The sample credentials are right, so the refusal has to come from the Host header.
    const QByteArray body = R"({"username":"alice","password":"verdanix"})";
    rebound.write("POST /v1/auth/login HTTP/1.1\r\nHost: attacker.example:"
        + QByteArray::number(box.data) + "\r\nContent-Type: application/json\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    ASSERT_TRUE(spinUntil([&] { return answer.contains("\r\n\r\n"); }));
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 421")) << answer.constData();
    EXPECT_FALSE(answer.contains("token"));
    EXPECT_TRUE(box.stop());
}
