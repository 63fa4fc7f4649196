/*
 * Drives a sandbox gateway through real sockets and HTTP requests and checks that a stalled,
 * flooding, silent, garbled or expired client, or a failing store, costs only the connection or
 * frame concerned. Each test builds its own Harness with the limits it needs, logs users in for
 * tokens and signs Clients in with them. Time is moved by advancing the harness clock and then
 * calling Gateway::tick(), in that order, because the tick acts on the time it finds. Checks
 * mostly count frames, act, then wait for a higher count; where a frame must be absent, a sync()
 * round trip usually comes first so that a late frame cannot be missed.
 */
#include "GatewayClients.h"
#include "SandboxHarness.h"

#include "Accounts.h"
#include "Gateway.h"
#include "News.h"
#include "UserStore.h"

#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;
namespace v1 = verdanix::v1;

namespace {

/// Limits for a test that drives every tick and headline itself.
void quiet(SandboxOptions& o)
{
    // At one tick a minute the gateway's own timer stays out of the way of a shorter test, so
    // quotes and alerts come from the ticks the test asks for.
    o.tickMs = 60000;
    o.gateway.newsEveryMs = 0;
}

/// A 2000-character line of three-byte characters: the largest chat line, about 6 KB.
QString bigLine(int n)
{
    // 1990 characters of three bytes are 5970 bytes, and the space and eight digits add 9, so a
    // line is 5979 bytes of text. The zero-padded number keeps every line the same size and makes
    // each one distinct, so tests can check order as well as count.
    return QString(1990, QChar(0x20AC)) + QStringLiteral(" %1").arg(n, 8, 10, QLatin1Char('0'));
}

// Where the stalled client stands in the order of connecting: ahead of both healthy clients, or
// between them. A loop that drops a connection while walking over them can go wrong differently in
// the two cases.
enum class Place { First, Middle };

} // namespace

// Runs each of the six send paths with the stalled client first and then in the middle, twelve
// runs in all, each on a fresh Harness. A run builds up a backlog under a huge limit, lowers the
// limit, triggers one path, and expects the stalled client gone while the healthy ones got the
// frame and stay connected.
TEST(GatewayBackPressure, AStalledReaderIsCutOffWhateverLoopMeetsItAndNobodyElseIs)
{
    const struct
    {
        const char* path;
        // The kind of frame the path sends; healthy clients must receive at least one more of it
        // than they had before the path ran.
        v1::ServerMessage::PayloadCase frame;
    } paths[] = {
        { "tick", v1::ServerMessage::kQuote },
        { "chat", v1::ServerMessage::kChat },
        { "news", v1::ServerMessage::kNews },
        { "presence", v1::ServerMessage::kPresence },
        { "entitlement change", v1::ServerMessage::kEntitlements },
        { "alert", v1::ServerMessage::kAlert },
    };
    for (const auto& path : paths) {
        for (const Place place : { Place::First, Place::Middle }) {
            SCOPED_TRACE(std::string(path.path) + (place == Place::First ? ", first" : ", middle"));
            Harness h(42, [](SandboxOptions& o) {
                quiet(o);
                // Raised so far that the chat allowance never refuses a line here; a refused line
                // would never reach the others, and the waits for it would fail.
                o.gateway.chatLinesPerSecond = 1e6;
                o.gateway.chatBurst = 1e6;
                // Lowered once the stalled client is far behind.
                o.gateway.maxPendingBytes = qint64(1) << 40;
            });
            Gateway& gateway = h.box().gateway();
            const QString alice = h.login("alice");
            // A QString, so that the == tests below compare text; on the const char* they would
            // compare pointers.
            const QString path_ = QString::fromLatin1(path.path);
            // The rule has to exist before the tick that should fire it. A threshold of 1 is far
            // below the price, so the first tick that looks at the rule fires it.
            if (path_ == "alert") {
                ASSERT_EQ(request(h.data(), "POST", "/v1/alerts", alice,
                              R"({"symbol":"BTC-USD","op":"above","threshold":1})")
                              .status,
                    200);
            }

            std::vector<std::unique_ptr<Client>> healthy;
            std::unique_ptr<StalledClient> stalled;
            // A failed ASSERT leaves only this lambda, not the test. Waiting for the AuthResult
            // fixes the order of connecting, which is what Place depends on.
            const auto addHealthy = [&] {
                healthy.push_back(std::make_unique<Client>(h.gateway()));
                healthy.back()->auth(alice);
                ASSERT_TRUE(healthy.back()->waitFor(v1::ServerMessage::kAuthResult));
            };
            if (place == Place::Middle)
                addHealthy();
            stalled = std::make_unique<StalledClient>(h.gateway());
            ASSERT_TRUE(stalled->upgraded());
            stalled->auth(alice);
            // A client that reads nothing cannot show its AuthResult, so the gateway's own count
            // is polled instead: the healthy clients so far plus this one.
            ASSERT_TRUE(
                spinUntil([&] { return gateway.connections() == int(healthy.size()) + 1; }));
            // Adds two healthy clients after the stalled one for First, or one for Middle, so both
            // cases end with three connections.
            while (healthy.size() < 2)
                addHealthy();
            ASSERT_EQ(gateway.connections(), 3);

            // Command echoes (6 MB) fill the kernel's buffers towards the stalled client and then
            // the gateway's own; its chat line, once the others have it, says all were answered.
            for (int i = 0; i < 50; ++i)
                stalled->command(QString(60000, QLatin1Char('Q')));
            stalled->chat("general", "filled");
            ASSERT_TRUE(spinUntil(
                [&] {
                    return std::all_of(healthy.begin(), healthy.end(),
                        [](const auto& c) { return c->hasChat("filled"); });
                },
                30000));
            // Lowered only now, so that the backlog is already there and the path triggered below
            // is the one that meets it. With a low limit from the start, the command echoes would
            // have cut the client off before the path was reached.
            gateway.setMaxPendingBytes(64 * 1024);

            std::vector<size_t> before;
            // Taken before the trigger, because the healthy clients may already hold frames of
            // this kind: on the chat path they have at least the line "filled".
            for (const auto& c : healthy)
                before.push_back(c->of(path.frame).size());
            std::unique_ptr<Client> newcomer;
            // One tick serves both rows: it sends the quotes, and it fires the alert rule when
            // that row has created one.
            if (path_ == "tick" || path_ == "alert") {
                h.clock().advance(1000);
                gateway.tick();
            } else if (path_ == "chat") {
                healthy.front()->chat("general", "after the stall");
            } else if (path_ == "news") {
                NewsStore& news = h.box().news();
                news.publish(
                    news.make({}, "Markets hold steady", "Test Wire", h.clock().now->load()));
            } else if (path_ == "presence") {
                // Bob's arrival is the presence change the others are told about. He is kept in
                // newcomer so that he stays connected and is counted below.
                newcomer = std::make_unique<Client>(h.gateway());
                newcomer->auth(h.login("bob"));
            } else {
                // The stalled and the healthy clients are all signed in as alice, so a change to
                // her entitlements concerns each of them.
                ASSERT_EQ(request(h.data(), "PUT", "/v1/admin/entitlements/alice/md.SOL-USD",
                              h.login("admin"))
                              .status,
                    200);
            }

            for (size_t i = 0; i < healthy.size(); ++i)
                EXPECT_TRUE(healthy[i]->waitFor(path.frame, before[i] + 1)) << "client " << i;
            // Two healthy clients, or three connections on the presence path where bob has joined.
            // The stalled one is in neither number.
            const int expected = int(healthy.size()) + (newcomer ? 1 : 0);
            EXPECT_TRUE(spinUntil([&] { return gateway.connections() == expected; }));
            for (const auto& c : healthy)
                EXPECT_FALSE(c->closed);

            // Still serving: the next tick reaches everyone left.
            std::vector<size_t> quotes;
            for (const auto& c : healthy)
                quotes.push_back(c->count(v1::ServerMessage::kQuote));
            h.clock().advance(1000);
            gateway.tick();
            for (size_t i = 0; i < healthy.size(); ++i)
                EXPECT_TRUE(healthy[i]->waitFor(v1::ServerMessage::kQuote, quotes[i] + 2));
        }
    }
}

// Here the backlog is a replay of old chat. The stalled client connects early to take its place in
// the order, signs in once about 8 MB is stored, and is then pushed over the limit by live lines;
// the others must get every line exactly once.
TEST(GatewayBackPressure, AReplayStopsWhenItsStalledConnectionIsCutOff)
{
    for (const Place place : { Place::First, Place::Middle }) {
        SCOPED_TRACE(place == Place::First ? "first" : "middle");
        Harness h(42, [](SandboxOptions& o) {
            quiet(o);
            o.gateway.chatLinesPerSecond = 1e6;
            o.gateway.chatBurst = 1e6;
            // The replay of about 8 MB is some 500 times this size, so it is still far from
            // finished when the connection is cut off.
            o.gateway.replayChunkBytes = 16 * 1024;
            // The stalled client signs in only after the chat is written, which on a loaded
            // machine takes longer than the usual grace for a connection without Auth.
            o.gateway.authTimeoutMs = 10 * 60 * 1000;
        });
        Gateway& gateway = h.box().gateway();
        const QString alice = h.login("alice");
        std::vector<std::unique_ptr<Client>> healthy;
        const auto addHealthy = [&] {
            healthy.push_back(std::make_unique<Client>(h.gateway()));
            healthy.back()->auth(alice);
            ASSERT_TRUE(healthy.back()->waitFor(v1::ServerMessage::kAuthResult));
        };
        if (place == Place::Middle)
            addHealthy();
        // Connected, and signed in only once there is a lot to replay.
        StalledClient stalled(h.gateway());
        ASSERT_TRUE(stalled.upgraded());
        while (healthy.size() < 2)
            addHealthy();

        // About 8 MB of chat, twice what the kernel will hold for a client that reads nothing.
        for (int i = 0; i < 1400; ++i) {
            healthy.front()->chat("general", bigLine(i));
            // Waits after every hundredth line, for example for 100 frames at i = 99, until the
            // other healthy client has them all. The writer so never runs more than about 600 KB
            // ahead of that reader.
            if (i % 100 == 99) {
                ASSERT_TRUE(
                    healthy.back()->waitFor(v1::ServerMessage::kChat, size_t(i + 1), 30000));
            }
        }
        gateway.setMaxPendingBytes(64 * 1024);
        // Asks for everything since a moment just before the chat was written, so all 1400 lines
        // are due to be replayed.
        stalled.auth(alice, TUESDAY_MS - 1);
        ASSERT_TRUE(spinUntil([&] { return gateway.connections() == 3; }));

        // Live lines queue behind the replay the stalled client never takes, until it is cut off.
        int sent = 0;
        // Eleven lines of 5979 bytes pass 64 KB, so 200 leaves ample room; the bound only ends the
        // loop if the cut-off never comes, and the check after it then fails.
        while (gateway.connections() == 3 && sent < 200) {
            // Numbers from 100000 keep the live lines apart from the stored ones, which end at
            // 1399.
            healthy.front()->chat("general", bigLine(100000 + sent));
            ++sent;
            ASSERT_TRUE(
                healthy.back()->waitFor(v1::ServerMessage::kChat, size_t(1400 + sent), 10000));
        }
        EXPECT_EQ(gateway.connections(), 2);
        for (const auto& c : healthy) {
            EXPECT_FALSE(c->closed);
            // An exact count: a line lost or sent twice while the connection was being dropped
            // would show here.
            EXPECT_EQ(c->count(v1::ServerMessage::kChat), size_t(1400 + sent));
        }
        const size_t quotes = healthy.back()->count(v1::ServerMessage::kQuote);
        h.clock().advance(1000);
        gateway.tick();
        EXPECT_TRUE(healthy.back()->waitFor(v1::ServerMessage::kQuote, quotes + 2));
    }
}

// The counterpart of the stalled replay: a reader that keeps up must get all of it, although the
// whole is far larger than what may be pending at once.
TEST(GatewayBackPressure, AReplayLargerThanTheCutOffReachesAReaderWholeAndInOrder)
{
    Harness h(42, [](SandboxOptions& o) {
        quiet(o);
        o.gateway.chatLinesPerSecond = 1e6;
        o.gateway.chatBurst = 1e6;
        o.gateway.maxPendingBytes = 256 * 1024;
        // An eighth of the cut-off. Sent in pieces of this size, the 1.5 MB replay can stay under
        // 256 KB as long as the reader takes them; queued in one go it would pass the limit at
        // once.
        o.gateway.replayChunkBytes = 32 * 1024;
    });
    const QString alice = h.login("alice");
    Client writer(h.gateway());
    writer.auth(alice);
    ASSERT_TRUE(writer.waitFor(v1::ServerMessage::kAuthResult));
    // Six times the cut-off.
    for (int i = 0; i < 250; ++i)
        writer.chat("general", bigLine(i));
    // The writer gets its own lines back, so 250 of them mean that all have been handled. Were the
    // second client to sign in sooner, part of the chat would reach it live and not as replay.
    ASSERT_TRUE(writer.waitFor(v1::ServerMessage::kChat, 250, 30000));

    Client back(h.gateway());
    back.auth(alice, TUESDAY_MS - 1);
    ASSERT_TRUE(back.waitFor(v1::ServerMessage::kChat, 250, 30000));
    writer.chat("general", "live after the replay");
    ASSERT_TRUE(back.waitFor(v1::ServerMessage::kChat, 251));
    const auto chats = back.of(v1::ServerMessage::kChat);
    // Compares by position, so a gap, a repeat or a swap fails at the first line affected.
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(QString::fromStdString(chats[size_t(i)].chat().body()), bigLine(i)) << i;
    EXPECT_EQ(chats.back().chat().body(), "live after the replay");
    EXPECT_FALSE(back.closed);
    EXPECT_EQ(h.box().gateway().connections(), 2);
}

namespace {

/// A second connection to the store file, as another process might hold one.
class StoreMeddler
{
public:
    explicit StoreMeddler(const QString& path)
    {
        // The temporary from toUtf8() lives until the end of the full expression, which covers the
        // call. EXPECT is used because an ASSERT returns, which a constructor does not allow.
        EXPECT_EQ(sqlite3_open(path.toUtf8().constData(), &m_db), SQLITE_OK);
    }
    ~StoreMeddler() { sqlite3_close(m_db); }
    void exec(const char* sql)
    {
        char* error = nullptr;
        // The text after << is built only when the comparison has failed, by which time
        // sqlite3_exec has set the error pointer.
        EXPECT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &error), SQLITE_OK)
            << sql << ": " << (error ? error : "");
        // SQLite allocates the message, so it must be released with sqlite3_free, which does
        // nothing for null.
        sqlite3_free(error);
    }

private:
    sqlite3* m_db = nullptr;
};

// The text of the newest Error frame, or an empty string when there is none, so a check on it
// fails with a readable message and does not read from an empty list.
std::string lastError(const Client& c)
{
    const auto errors = c.of(v1::ServerMessage::kError);
    return errors.empty() ? std::string() : errors.back().error().message();
}

} // namespace

// Breaks the store under a running gateway in two ways, first writes and then reads, and mends it
// each time. Signed-in clients must stay connected throughout, and an alert that could not be
// stored must still fire later, once.
TEST(GatewayStoreFailure, ALockedStoreCostsOnlyTheFrameThatMetIt)
{
    // Declared before the Harness so that it is destroyed after it: the directory goes only when
    // the gateway no longer uses the database in it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath("sandbox.db");
    Harness h(42, [&](SandboxOptions& o) {
        quiet(o);
        o.dbPath = db;
    });
    Gateway& gateway = h.box().gateway();
    const QString aliceToken = h.login("alice");
    const QString bobToken = h.login("bob");
    ASSERT_EQ(request(h.data(), "POST", "/v1/alerts", aliceToken,
                  R"({"symbol":"BTC-USD","op":"above","threshold":1})")
                  .status,
        200);
    Client alice(h.gateway());
    alice.auth(aliceToken);
    Client bob(h.gateway());
    bob.auth(bobToken);
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kAuthResult));
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kAuthResult));

    StoreMeddler other(db);
    // Writes fail while another connection holds the store's write lock: a chat line and an
    // alert firing.
    other.exec("BEGIN EXCLUSIVE");
    alice.chat("general", "while the store is locked");
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kError, 1, 10000));
    EXPECT_FALSE(alice.hasChat("while the store is locked"));
    h.clock().advance(1000);
    gateway.tick();
    // Bob's quote shows that the tick still served the others although alice's rule met the locked
    // store.
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kQuote));
    // Her round trip brings in whatever the tick queued for her, so the empty list of alerts below
    // is final.
    ASSERT_TRUE(alice.sync());
    EXPECT_TRUE(alice.of(v1::ServerMessage::kAlert).empty());
    other.exec("ROLLBACK");

    // Reads fail while the tables they need are away: the peer of a direct message and the
    // token of a new connection.
    other.exec("ALTER TABLE users RENAME TO users_away");
    other.exec("ALTER TABLE tokens RENAME TO tokens_away");
    // The new error is counted from here, so an earlier one could not be mistaken for it.
    const size_t errors = bob.count(v1::ServerMessage::kError);
    bob.chat("dm:alice:bob", "are you there");
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kError, errors + 1, 10000));
    Client late(h.gateway());
    late.auth(bobToken);
    ASSERT_TRUE(spinUntil([&] { return late.closed; }, 10000));
    // Closed without an AuthResult: the terminal keeps its session and tries again.
    EXPECT_TRUE(late.of(v1::ServerMessage::kAuthResult).empty());
    EXPECT_EQ(late.count(v1::ServerMessage::kError), 1u);
    other.exec("ALTER TABLE tokens_away RENAME TO tokens");
    other.exec("ALTER TABLE users_away RENAME TO users");

    EXPECT_FALSE(alice.closed);
    EXPECT_FALSE(bob.closed);
    EXPECT_EQ(gateway.connections(), 2);

    // Once the store answers again everything works, and the rule fires once.
    alice.chat("general", "back again");
    // Bob's first chat frame: the line sent under the lock and his direct message were both
    // refused.
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kChat));
    EXPECT_TRUE(bob.hasChat("back again"));
    h.clock().advance(1000);
    gateway.tick();
    // The rule stayed armed through the failed attempt, so this tick fires it. The price is still
    // above 1 on the next tick, which must not fire it again.
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kAlert));
    h.clock().advance(1000);
    gateway.tick();
    ASSERT_TRUE(alice.sync());
    EXPECT_EQ(alice.count(v1::ServerMessage::kAlert), 1u);
    Client again(h.gateway());
    again.auth(bobToken);
    ASSERT_TRUE(again.waitFor(v1::ServerMessage::kAuthResult));
    EXPECT_TRUE(again.of(v1::ServerMessage::kAuthResult).front().auth_result().ok());
    const QJsonArray history = h.get("/v1/chat/general?limit=1000", bobToken).array();
    ASSERT_FALSE(history.isEmpty());
    // History ends with the newest line. last() must not be called on an empty array, hence the
    // ASSERT before it.
    EXPECT_EQ(history.last().toObject().value("body").toString(), "back again");
}

// Uses the gateway's default allowance: ten lines at once, refilled at five a second by the
// harness clock, which moves only when the test advances it.
TEST(GatewayChatLimits, LinesPerSecondWithABurst)
{
    Harness h(42, quiet);
    Client alice(h.gateway());
    alice.auth(h.login("alice"));
    Client bob(h.gateway());
    bob.auth(h.login("bob"));
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kAuthResult));
    // The burst, then a refusal; each connection of the user draws on the same allowance.
    for (int i = 0; i < 10; ++i)
        alice.chat("general", QStringLiteral("line %1").arg(i));
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kChat, 10));
    Client aliceAgain(h.gateway());
    aliceAgain.auth(h.login("alice"));
    // Sent without waiting for the AuthResult; frames of one connection are taken in order, so the
    // sign-in comes first. The ten lines on the other connection have used up the burst.
    aliceAgain.chat("general", "one too many");
    ASSERT_TRUE(aliceAgain.waitFor(v1::ServerMessage::kError));
    EXPECT_NE(lastError(aliceAgain).find("at most 5 chat lines a second"), std::string::npos)
        << lastError(aliceAgain);
    // Others are not held back.
    bob.chat("general", "bob is fine");
    ASSERT_TRUE(spinUntil([&] { return alice.hasChat("bob is fine"); }));
    // A second later five more lines are allowed, not six.
    h.clock().advance(1000);
    // 1000 ms at five a second gives back five lines: "later 0" to "later 4" pass and "later 5" is
    // refused.
    for (int i = 0; i < 6; ++i)
        alice.chat("general", QStringLiteral("later %1").arg(i));
    // Alice's first error on this connection, as the earlier refusal went to aliceAgain. Once it
    // is here all six lines have been handled, so bob's sync() brings in every one that was passed
    // on.
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kError));
    ASSERT_TRUE(bob.sync());
    EXPECT_TRUE(bob.hasChat("later 4"));
    EXPECT_FALSE(bob.hasChat("later 5"));
}

// Two limits on opening channels are met in turn: three in a minute, then five in all. The chat
// burst is raised so that neither is hidden by the limit on lines.
TEST(GatewayChatLimits, NewChannelsPerMinuteAndInAll)
{
    Harness h(42, [](SandboxOptions& o) {
        quiet(o);
        o.gateway.chatBurst = 1000;
        o.gateway.maxChannelsPerUser = 5;
    });
    Client alice(h.gateway());
    alice.auth(h.login("alice"));
    Client bob(h.gateway());
    bob.auth(h.login("bob"));
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kAuthResult));
    // A set, since several lines in one channel count once and their order does not matter.
    const auto channelsSeenByBob = [&] {
        QSet<QString> out;
        for (const auto& f : bob.of(v1::ServerMessage::kChat))
            out.insert(QString::fromStdString(f.chat().channel()));
        return out;
    };
    // Listed channels and channels that exist are not new.
    for (const char* channel : { "general", "crypto", "macro", "equities" })
        alice.chat(channel, "hi");
    // spam-0 to spam-2 use up the minute's three and spam-3 is refused. With the four listed
    // channels bob gets 4 + 3 = 7 lines.
    for (int i = 0; i < 4; ++i)
        alice.chat(QStringLiteral("spam-%1").arg(i), "new");
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kError));
    EXPECT_NE(lastError(alice).find("at most 3 a minute"), std::string::npos) << lastError(alice);
    ASSERT_TRUE(bob.waitFor(v1::ServerMessage::kChat, 7));
    ASSERT_TRUE(bob.sync());
    EXPECT_EQ(channelsSeenByBob(),
        (QSet<QString> { "general", "crypto", "macro", "equities", "spam-0", "spam-1", "spam-2" }));
    // An existing channel is open to everyone, its opener's quota aside.
    bob.chat("spam-1", "me too");
    ASSERT_TRUE(spinUntil([&] { return alice.hasChat("me too"); }));

    // A minute later two more, and then the most one user may open at all.
    h.clock().advance(60000);
    // spam-3 was refused before and so did not count; it and spam-4 become the fourth and fifth.
    // spam-5 would be only the third in this minute, so it is the total of five that refuses it.
    for (int i = 3; i < 6; ++i)
        alice.chat(QStringLiteral("spam-%1").arg(i), "new");
    // Errors are counted over the whole connection, and the first was the refusal of spam-3.
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kError, 2));
    EXPECT_NE(lastError(alice).find("the most one user may open"), std::string::npos)
        << lastError(alice);
    ASSERT_TRUE(bob.sync());
    EXPECT_TRUE(channelsSeenByBob().contains("spam-4"));
    EXPECT_FALSE(channelsSeenByBob().contains("spam-5"));
    EXPECT_EQ(h.box().store().channelsOpenedBy("alice"), 5);
}

TEST(GatewayReplay, TheBufferIsBoundedByBytes)
{
    Harness h(42, [](SandboxOptions& o) {
        quiet(o);
        o.gateway.chatBurst = 1000;
        o.gateway.replayMaxBytes = 20000;
    });
    const QString token = h.login("alice");
    Client alice(h.gateway());
    alice.auth(token);
    for (int i = 0; i < 10; ++i)
        alice.chat("general", bigLine(i));
    ASSERT_TRUE(alice.waitFor(v1::ServerMessage::kChat, 10));
    Client back(h.gateway());
    back.auth(token, TUESDAY_MS - 1);
    ASSERT_TRUE(back.waitFor(v1::ServerMessage::kChat, 3));
    ASSERT_TRUE(back.sync()); // the replay is queued ahead of the acknowledgement
    // Three 6 KB lines fit in 20,000 bytes: the newest three.
    const auto chats = back.of(v1::ServerMessage::kChat);
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_EQ(QString::fromStdString(chats.front().chat().body()), bigLine(7));
    EXPECT_EQ(QString::fromStdString(chats.back().chat().body()), bigLine(9));
}

// Covers the two ways of wasting a connection: never signing in, and signing in but sending frames
// that cannot be read. The sign-in time-out runs in real time, as the harness clock is not moved
// here.
TEST(GatewayConnections, SocketsThatNeverSignInOrKeepSendingGarbageAreClosed)
{
    Harness h(42, [](SandboxOptions& o) {
        quiet(o);
        o.gateway.authTimeoutMs = 300;
    });
    // A TCP connection without a handshake, and a WebSocket without an Auth frame.
    QTcpSocket bare;
    bare.connectToHost(QHostAddress::LocalHost, h.gateway());
    ASSERT_TRUE(bare.waitForConnected(5000));
    Client silent(h.gateway());
    ASSERT_EQ(silent.socket.state(), QAbstractSocket::ConnectedState);
    const QString token = h.login("alice");
    Client garbage(h.gateway());
    garbage.auth(token);
    ASSERT_TRUE(garbage.waitFor(v1::ServerMessage::kAuthResult));

    EXPECT_TRUE(spinUntil([&] { return silent.closed; }));
    EXPECT_TRUE(silent.frames.empty()); // no AuthResult: not a rejected session
    EXPECT_TRUE(spinUntil([&] { return bare.state() == QAbstractSocket::UnconnectedState; }));
    // Past the sign-in time-out a signed-in connection stays.
    EXPECT_FALSE(garbage.closed);

    // Nine bad frames, five binary and four text, alternating so that both kinds must add to the
    // same count. Each is answered with an error, and the connection is still open after the
    // ninth.
    for (int i = 0; i < 9; ++i) {
        if (i % 2)
            garbage.socket.sendTextMessage("hello");
        else
            garbage.socket.sendBinaryMessage(QByteArray::fromHex("ffffffff0a"));
    }
    ASSERT_TRUE(garbage.waitFor(v1::ServerMessage::kError, 9));
    ASSERT_TRUE(garbage.sync()); // a well-formed frame neither counts nor forgives
    EXPECT_FALSE(garbage.closed);
    // The tenth bad frame closes the connection, even though a good one came between.
    garbage.socket.sendTextMessage("and once more");
    ASSERT_TRUE(spinUntil([&] { return garbage.closed; }));
    EXPECT_EQ(lastError(garbage), "too many malformed frames");
    // The bare socket, the silent client and this one must all be gone from the gateway's count,
    // not only closed at their own end.
    EXPECT_EQ(h.box().gateway().connections(), 0);
}

TEST(GatewayConnections, WebOriginsAreRefusedNativeClientsAreNot)
{
    Harness h(42, quiet);
    const QString token = h.login("alice");
    const struct
    {
        const char* origin;
        bool accepted;
    } cases[] = {
        { "", true },
        // Every origin is a web one: a native client sends none.
        { "verdanix://app", false },
        { "app://verdanix", false },
        { "chrome-extension://abcdefghijklmnop", false },
        { "file://", false },
        { "http://evil.example", false },
        { "https://evil.example:443", false },
        { "http://127.0.0.1:6900", false },
        { "null", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.origin);
        Client client(h.gateway(), "/ws", QString::fromLatin1(c.origin));
        if (!c.accepted) {
            // A refusal comes during the handshake: the socket never becomes connected and no
            // frame arrives, so there is nothing to sign in to.
            EXPECT_NE(client.socket.state(), QAbstractSocket::ConnectedState);
            EXPECT_TRUE(client.frames.empty());
            continue;
        }
        client.auth(token);
        ASSERT_TRUE(client.waitFor(v1::ServerMessage::kAuthResult));
        // front() also demands that the AuthResult is the first frame a client receives.
        EXPECT_TRUE(client.frames.front().auth_result().ok());
    }
}

// Three sessions of one user, with tokens issued at 0, 1000 and 1000 ms, end one by one: by
// signing out, by expiry, and by expiry a second later. Each end must leave the remaining sessions
// alone.
TEST(GatewaySessions, ExpiredOrSignedOutSessionsAreClosed)
{
    Harness h(42, quiet);
    const QString early = h.login("alice");
    h.clock().advance(1000);
    const QString later = h.login("alice");
    const QString other = h.login("alice");
    Client first(h.gateway());
    first.auth(early);
    Client second(h.gateway());
    second.auth(later);
    Client third(h.gateway());
    third.auth(other);
    ASSERT_TRUE(third.waitFor(v1::ServerMessage::kAuthResult));
    ASSERT_EQ(h.box().gateway().connections(), 3);

    // Signing out ends the sessions of that token only.
    ASSERT_EQ(request(h.data(), "POST", "/v1/auth/logout", other).status, 200);
    ASSERT_TRUE(spinUntil([&] { return third.closed; }));
    EXPECT_EQ(lastError(third), "session ended: signed out");
    // The token is dead for HTTP requests too, and signing out again, or without a token, is
    // refused in the same way.
    EXPECT_EQ(h.get("/v1/watchlist", other).status, 401);
    EXPECT_EQ(request(h.data(), "POST", "/v1/auth/logout", other).status, 401);
    EXPECT_EQ(request(h.data(), "POST", "/v1/auth/logout", {}).status, 401);

    // The first token expires a second before the second one.
    h.clock().advance(Accounts::TOKEN_TTL_MS - 1000);
    h.box().gateway().tick();
    ASSERT_TRUE(spinUntil([&] { return first.closed; }));
    EXPECT_EQ(lastError(first), "session expired");
    ASSERT_TRUE(second.sync());
    EXPECT_FALSE(second.closed);
    EXPECT_EQ(h.box().gateway().connections(), 1);
    h.clock().advance(1000);
    h.box().gateway().tick();
    EXPECT_TRUE(spinUntil([&] { return second.closed; }));
}

// A rule on a feed the user has lost must neither fire nor be used up: it stays armed and fires on
// the first tick after the entitlement returns.
TEST(GatewayAlerts, ARevokedFeedsRulesStopFiringUntilItIsBack)
{
    Harness h(42, quiet);
    const QString alice = h.login("alice");
    const QString admin = h.login("admin");
    ASSERT_EQ(request(h.data(), "POST", "/v1/alerts", alice,
                  R"({"symbol":"ETH-USD","op":"above","threshold":1})")
                  .status,
        200);
    Client client(h.gateway());
    client.auth(alice);
    ASSERT_TRUE(client.waitFor(v1::ServerMessage::kAuthResult));
    ASSERT_EQ(
        request(h.data(), "DELETE", "/v1/admin/entitlements/alice/md.ETH-USD", admin).status, 200);
    // The price is above 1 on these ticks as well, so only the missing entitlement holds the rule
    // back.
    for (int i = 0; i < 3; ++i) {
        h.clock().advance(1000);
        h.box().gateway().tick();
    }
    // After this round trip an alert sent by any of the three ticks would have arrived.
    ASSERT_TRUE(client.sync());
    EXPECT_TRUE(client.of(v1::ServerMessage::kAlert).empty());
    EXPECT_EQ(h.get("/v1/alerts", alice).array()[0].toObject().value("status").toString(), "armed");

    ASSERT_EQ(
        request(h.data(), "PUT", "/v1/admin/entitlements/alice/md.ETH-USD", admin).status, 200);
    h.clock().advance(1000);
    h.box().gateway().tick();
    ASSERT_TRUE(client.waitFor(v1::ServerMessage::kAlert));
    EXPECT_EQ(client.of(v1::ServerMessage::kAlert).front().alert().symbol(), "ETH-USD");
}
