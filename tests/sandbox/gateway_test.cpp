/*
 * Drives a sandbox gateway end to end in one process: clients sign in over WebSocket, and the
 * tests check the frames they receive, in places against the HTTP answers of the data service. To
 * move the market, a test advances the harness clock and then calls tick(), in that order, so that
 * the quotes belong to the new time. Frames arrive while a wait runs the event loop. A check that
 * something did not arrive is therefore mostly preceded by sync(), a round trip that brings in
 * what was queued before it. The command grammar is tested on its own, without a gateway.
 */
#include "GatewayClients.h"
#include "SandboxHarness.h"

#include "CommandGrammar.h"
#include "Gateway.h"
#include "Instruments.h"

#include "verdanix/v1/gateway.pb.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QWebSocket>

#include <sys/resource.h>

#include <cstdio>
#include <set>

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;
namespace v1 = verdanix::v1;

namespace {
// Gives each test its own sandbox, as gtest builds a new fixture every time. Clients are locals of
// the test body and so are gone before harness is destroyed.
class GatewayTest : public ::testing::Test
{
protected:
    quint16 port() { return harness.box().gatewayPort(); }
    std::unique_ptr<Client> signedIn(const QString& user)
    {
        auto c = std::make_unique<Client>(port());
        // Logs a user in once and keeps the token, so a second connection shares it. Tests read
        // tokens[...] for HTTP calls, which works after signedIn() for that user; before that the
        // lookup would insert an empty token.
        c->auth(tokens.contains(user) ? tokens[user] : (tokens[user] = harness.login(user)));
        // EXPECT, since an ASSERT cannot return from a function with a result. It checks that an
        // answer came, not that it was a yes.
        EXPECT_TRUE(c->waitFor(v1::ServerMessage::kAuthResult));
        return c;
    }

    Harness harness;
    QHash<QString, QString> tokens;
};
} // namespace

TEST(CommandGrammar, ResolvesSecuritiesFunctionsAndRanges)
{
    const Instruments instruments(TUESDAY_MS);
    // The fields after ok are the expected results, empty where the line yields none. Two words
    // can form one security, joined the way that security is listed: BTC USD gives BTC-USD but EUR
    // USD gives EURUSD. ZZ is passed through as a function with ok set, while the unknown security
    // ZZZZ fails the line.
    const struct
    {
        const char* line;
        bool ok;
        const char* symbol;
        const char* function;
        const char* range;
    } cases[] = {
        { "BTC USD GP", true, "BTC-USD", "GP", "" },
        { "aapl gp 1y", true, "AAPL", "GP", "1Y" },
        { "EUR USD GP", true, "EURUSD", "GP", "" },
        { "BTC GP 5D", true, "BTC-USD", "GP", "5D" },
        { "PORT", true, "", "PORT", "" },
        { "AAPL PORT", true, "AAPL", "PORT", "" },
        { "CL=F CMDTY", true, "CL=F", "CMDTY", "" },
        { "UST10Y GP 1Y", true, "UST10Y", "GP", "1Y" },
        { "7203.T DES", true, "7203.T", "DES", "" },
        { "AAPL ZZ", true, "AAPL", "ZZ", "" },
        { "AAPL", true, "AAPL", "", "" },
        { "ZZZZ GP", false, "", "", "" },
        { "   ", false, "", "", "" },
        { "GP 1Y", true, "", "GP", "1Y" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ResolvedCommand r = resolveCommand(QString::fromLatin1(c.line), instruments);
        EXPECT_EQ(r.ok, c.ok) << r.message.toStdString();
        EXPECT_EQ(r.symbol, c.symbol);
        EXPECT_EQ(r.function, c.function);
        EXPECT_EQ(r.range, c.range);
        EXPECT_FALSE(r.message.isEmpty());
    }
}

TEST_F(GatewayTest, AuthAcceptedOrRejectedAndGarbageNeverCrashes)
{
    auto alice = signedIn("alice");
    const auto result = alice->of(v1::ServerMessage::kAuthResult).front().auth_result();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.user(), "Alice");
    EXPECT_EQ(std::vector<std::string>(result.entitlements().begin(), result.entitlements().end()),
        (std::vector<std::string> { "md.BTC-USD", "md.ETH-USD" }));
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kPresence));
    EXPECT_EQ(alice->of(v1::ServerMessage::kPresence).back().presence().online(), 1u);

    Client rejected(port());
    rejected.auth("not-a-token");
    ASSERT_TRUE(rejected.waitFor(v1::ServerMessage::kAuthResult));
    // The refusal has to be the very first frame, so nothing is sent to a client ahead of it.
    EXPECT_FALSE(rejected.frames.front().auth_result().ok());
    EXPECT_FALSE(rejected.frames.front().auth_result().message().empty());
    EXPECT_TRUE(spinUntil([&] { return rejected.closed; }));

    Client early(port());
    // A command before signing in is answered with a failed auth result, not an acknowledgement,
    // and ends the connection.
    early.command("AAPL GP");
    ASSERT_TRUE(early.waitFor(v1::ServerMessage::kAuthResult));
    EXPECT_FALSE(early.frames.front().auth_result().ok());
    EXPECT_TRUE(spinUntil([&] { return early.closed; }));

    // Text and undecodable frames get an error; the connection and the gateway stay up.
    alice->socket.sendTextMessage("hello");
    alice->socket.sendBinaryMessage(QByteArray::fromHex("ffffffff0a"));
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kError, 2));
    EXPECT_FALSE(alice->closed);

    Client big(port());
    big.socket.sendBinaryMessage(QByteArray(200 * 1024, 'x'));
    EXPECT_TRUE(spinUntil([&] { return big.closed; }));

    Client wrongPath(port(), "/other");
    EXPECT_TRUE(spinUntil([&] { return wrongPath.closed; }));

    // This connection has been through two errors by now, and a normal command must still work on
    // it. The acknowledgement repeats the line as typed, while symbol, function and range come
    // back in upper case.
    alice->command("aapl gp 1y");
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kAck));
    const auto ack = alice->of(v1::ServerMessage::kAck).front().ack();
    EXPECT_EQ(ack.command(), "aapl gp 1y");
    EXPECT_TRUE(ack.ok());
    EXPECT_EQ(ack.symbol(), "AAPL");
    EXPECT_EQ(ack.function(), "GP");
    EXPECT_EQ(ack.range(), "1Y");
}

TEST_F(GatewayTest, QuotesFollowEachConnectionsFeedsAndChangeLive)
{
    auto alice = signedIn("alice");
    auto bob = signedIn("bob");
    harness.clock().advance(1000);
    harness.box().gateway().tick();
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kQuote, 2));
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kQuote, 1));
    // The sets are compared for equality, so a quote that should not have been sent must have had
    // time to arrive.
    ASSERT_TRUE(alice->sync());
    ASSERT_TRUE(bob->sync());
    EXPECT_EQ(alice->quoteSymbols(), (QSet<QString> { "BTC-USD", "ETH-USD" }));
    EXPECT_EQ(bob->quoteSymbols(), QSet<QString> { "BTC-USD" });

    const QString admin = harness.login("admin");
    // The grant goes through the data service's HTTP interface while bob stays connected; the
    // gateway has to tell him without a new sign-in.
    ASSERT_EQ(
        request(harness.data(), "PUT", "/v1/admin/entitlements/bob/md.SOL-USD", admin).status, 200);
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kEntitlements));
    const auto update = bob->of(v1::ServerMessage::kEntitlements).front().entitlements();
    // The update carries the whole list, the old feed included, not just the change.
    EXPECT_EQ(std::vector<std::string>(update.entitlements().begin(), update.entitlements().end()),
        (std::vector<std::string> { "md.BTC-USD", "md.SOL-USD" }));
    EXPECT_TRUE(alice->of(v1::ServerMessage::kEntitlements).empty());
    harness.clock().advance(1000);
    harness.box().gateway().tick();
    ASSERT_TRUE(spinUntil([&] { return bob->quoteSymbols().contains("SOL-USD"); }));
}

TEST_F(GatewayTest, ChatIsStampedFromTheSessionAndDirectMessagesStayPrivate)
{
    auto alice = signedIn("alice");
    auto bob = signedIn("bob");
    auto admin = signedIn("admin");

    alice->chat("dm:alice:bob", "  psst  ");
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kChat));
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kChat));
    const auto line = bob->of(v1::ServerMessage::kChat).front().chat();
    EXPECT_EQ(line.sender(), "Alice");
    EXPECT_EQ(line.body(), "psst");
    ASSERT_TRUE(admin->sync());
    EXPECT_TRUE(admin->of(v1::ServerMessage::kChat).empty());

    // Persisted with the very same stamp.
    const HttpReply history = harness.get("/v1/chat/dm%3Aalice%3Abob?limit=50", tokens["bob"]);
    ASSERT_EQ(history.status, 200);
    ASSERT_EQ(history.array().size(), 1);
    EXPECT_EQ(history.array()[0].toObject().value("ts").toDouble(), double(line.ts()));
    EXPECT_EQ(history.array()[0].toObject().value("sender").toString(), "Alice");

    // The six lines below have to add six errors to whatever came before: a direct channel bob is
    // not part of, a blank body, two malformed channel names and two bodies with direction
    // controls.
    const size_t errors = bob->count(v1::ServerMessage::kError);
    bob->chat("dm:admin:alice", "let me in");
    bob->chat("general", "   ");
    bob->chat("Bad Channel", "x");
    bob->chat("general\n", "a line break is not the end of the name");
    // Refused, not stripped: the sender sees why, and no one sees a line reordered.
    bob->chat("general", QString::fromUtf8("\u202E") + "desrever");
    bob->chat("general", QString::fromUtf8("isolated \u2067") + "rtl");
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kError, errors + 6));
    ASSERT_TRUE(alice->sync());
    // Still just her own direct message from the start; none of the refused lines got through.
    EXPECT_EQ(alice->count(v1::ServerMessage::kChat), 1u);

    bob->chat("general", "gm all");
    ASSERT_TRUE(admin->waitFor(v1::ServerMessage::kChat));
    // Taking front() makes this the first chat line admin ever received, so none of the refused
    // ones reached that terminal either.
    EXPECT_EQ(admin->of(v1::ServerMessage::kChat).front().chat().sender(), "Bob");
}

// The chatter that load runs use: sample users take turns in two public channels, and their lines
// reach every terminal and the history as lines they typed would.
TEST_F(GatewayTest, ChatterSpeaksAsSampleUsersInTwoChannelsByTurns)
{
    auto admin = signedIn("admin");
    for (int i = 0; i < 4; ++i)
        harness.box().gateway().chatter();
    ASSERT_TRUE(admin->waitFor(v1::ServerMessage::kChat, 4));
    std::vector<std::pair<std::string, std::string>> seen;
    for (const auto& m : admin->of(v1::ServerMessage::kChat))
        seen.emplace_back(m.chat().channel(), m.chat().sender());
    // The channel alternates with every call and the speaker changes after both channels have had
    // a turn: calls 0 and 1 are Alice, 2 and 3 are Bob.
    const std::vector<std::pair<std::string, std::string>> expected { { "general", "Alice" },
        { "crypto", "Alice" }, { "general", "Bob" }, { "crypto", "Bob" } };
    EXPECT_EQ(seen, expected);
    // No two lines alike, so a view that shows one line twice or drops one can be told.
    std::set<std::string> bodies;
    for (const auto& m : admin->of(v1::ServerMessage::kChat))
        bodies.insert(m.chat().body());
    EXPECT_EQ(bodies.size(), 4u);

    const HttpReply history = harness.get("/v1/chat/general?limit=50", tokens["admin"]);
    ASSERT_EQ(history.status, 200);
    const QJsonArray lines = history.array();
    ASSERT_GE(lines.size(), 2); // after the sample lines the store starts with
    const auto frames = admin->of(v1::ServerMessage::kChat);
    // Calls 0 and 2 went to general, so frames[0] and frames[2] are its two newest lines.
    EXPECT_EQ(lines[lines.size() - 2].toObject().value("body").toString().toStdString(),
        frames[0].chat().body());
    EXPECT_EQ(
        lines.last().toObject().value("body").toString().toStdString(), frames[2].chat().body());
    EXPECT_EQ(lines.last().toObject().value("sender").toString(), "Bob");
}

TEST(GatewayChatter, RunsOnItsTimerWhenAPeriodIsGiven)
{
    // The period is an option given when the harness is built, so this test makes its own instead
    // of using the fixture. With 1 ms asked for between lines, three have to arrive without any
    // call to chatter().
    Harness harness(42, [](SandboxOptions& o) { o.gateway.chatterEveryMs = 1; });
    Client admin(harness.box().gatewayPort());
    admin.auth(harness.login("admin"));
    EXPECT_TRUE(admin.waitFor(v1::ServerMessage::kChat, 3, 30000));
}

TEST_F(GatewayTest, AnAlertFiresOnceToItsOwner)
{
    auto alice = signedIn("alice");
    auto bob = signedIn("bob");
    // A threshold of 1 is meant to be met on any tick, so the three ticks below would bring three
    // alerts if a rule could fire again.
    ASSERT_EQ(request(harness.data(), "POST", "/v1/alerts", tokens["alice"],
                  R"({"symbol":"BTC-USD","op":"above","threshold":1})")
                  .status,
        200);
    for (int i = 0; i < 3; ++i) {
        harness.clock().advance(1000);
        harness.box().gateway().tick();
    }
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kAlert));
    ASSERT_TRUE(alice->sync());
    ASSERT_TRUE(bob->sync());
    ASSERT_EQ(alice->count(v1::ServerMessage::kAlert), 1u);
    EXPECT_TRUE(bob->of(v1::ServerMessage::kAlert).empty());
    const auto fire = alice->of(v1::ServerMessage::kAlert).front().alert();
    EXPECT_EQ(fire.symbol(), "BTC-USD");
    EXPECT_GE(fire.price(), 1);

    const QJsonObject rule = harness.get("/v1/alerts", tokens["alice"]).array()[0].toObject();
    EXPECT_EQ(rule.value("status").toString(), "triggered");
    EXPECT_EQ(rule.value("fired_price").toDouble(), fire.price());
    EXPECT_EQ(qint64(rule.value("triggered_at").toDouble()), fire.ts());
}

TEST_F(GatewayTest, ReconnectReplaysWhatWasMissedUnderCurrentGrants)
{
    auto alice = signedIn("alice");
    harness.clock().advance(1000);
    harness.box().gateway().tick();
    ASSERT_TRUE(alice->waitFor(v1::ServerMessage::kQuote, 2));
    // The time of the last quote alice saw, which she hands back when she reconnects.
    const qint64 watermark = alice->of(v1::ServerMessage::kQuote).back().quote().ts();
    alice->socket.close();
    spinUntil([&] { return alice->closed; });

    // From here on things happen that alice misses: a tick after the clock has moved another
    // second, a public line and a direct message between others.
    auto bob = signedIn("bob");
    harness.clock().advance(1000);
    harness.box().gateway().tick();
    bob->chat("general", "while you were out");
    bob->chat("dm:admin:bob", "private");
    ASSERT_TRUE(bob->waitFor(v1::ServerMessage::kChat, 2));

    Client back(port());
    back.auth(tokens["alice"], watermark);
    ASSERT_TRUE(back.waitFor(v1::ServerMessage::kChat, 1));
    ASSERT_TRUE(back.sync()); // the replay is queued ahead of the acknowledgement
    // The overlap at the watermark itself comes again (the terminal drops copies); newer ticks
    // and the public line follow in order; the direct message of others never does.
    std::vector<qint64> quoteTimes;
    for (const auto& f : back.of(v1::ServerMessage::kQuote))
        quoteTimes.push_back(f.quote().ts());
    ASSERT_FALSE(quoteTimes.empty());
    EXPECT_TRUE(std::is_sorted(quoteTimes.begin(), quoteTimes.end()));
    EXPECT_GT(quoteTimes.back(), watermark);
    EXPECT_EQ(back.quoteSymbols(), (QSet<QString> { "BTC-USD", "ETH-USD" }));
    const auto chats = back.of(v1::ServerMessage::kChat);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats.front().chat().body(), "while you were out");
}

TEST_F(GatewayTest, TwoHundredClientsAllReceiveQuotes)
{
    // A short run by default; VERDANIX_LOAD_SECONDS=60 runs a minute of market time.
    const int seconds = qEnvironmentVariableIsSet("VERDANIX_LOAD_SECONDS")
        ? qEnvironmentVariableIntValue("VERDANIX_LOAD_SECONDS")
        : 3;
    const QString token = harness.login("alice");
    std::vector<std::unique_ptr<Client>> clients;
    // All 200 connections are opened before any answer is awaited, so the sign-ins overlap. They
    // share one token, so the count of 200 below is of connections and not of users.
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<Client>(port()));
        clients.back()->auth(token);
    }
    ASSERT_TRUE(spinUntil(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                [](const auto& c) { return !c->of(v1::ServerMessage::kAuthResult).empty(); });
        },
        20000));
    EXPECT_EQ(harness.box().gateway().connections(), 200);
    for (auto& c : clients)
        c->frames.clear();

    // Four market ticks a second of the sandbox's clock; each goes out once every client has the
    // one before, so the run is paced by delivery, not by the wall clock.
    const int ticks = 4 * seconds;
    // At least, not exactly, because the gateway's own timer can add quotes. With two symbols a
    // client needs 10 by tick 5.
    const auto everyClientHas = [&](size_t quotes) {
        return std::all_of(clients.begin(), clients.end(),
            [&](const auto& c) { return c->count(v1::ServerMessage::kQuote) >= quotes; });
    };
    QElapsedTimer elapsed;
    elapsed.start();
    for (int tick = 1; tick <= ticks; ++tick) {
        harness.clock().advance(250);
        harness.box().gateway().tick();
        ASSERT_TRUE(spinUntil([&] { return everyClientHas(size_t(2 * tick)); }, 20000))
            << "tick " << tick;
    }
    for (auto& c : clients)
        ASSERT_TRUE(c->sync());
    size_t least = SIZE_MAX;
    size_t most = 0;
    size_t total = 0;
    for (const auto& c : clients) {
        const size_t n = c->count(v1::ServerMessage::kQuote);
        least = std::min(least, n);
        most = std::max(most, n);
        total += n;
        EXPECT_FALSE(c->closed);
    }
    // Every client gets both of its symbols on every tick, and all of them the same frames but
    // for a tick or two of the gateway's own timer that came between two clients' syncs: nobody
    // starved, nobody cut off.
    EXPECT_GE(least, size_t(2 * ticks));
    EXPECT_LE(most - least, 4u);
    // Clients and gateway share this process, so the figures cover both sides. They are printed
    // and not checked.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux ru_maxrss counts KiB, hence the division by 1024.
    std::printf("load: %d clients, %d ticks in %lld ms, %zu quote frames delivered (%.0f/s), "
                "process CPU %.2f s user + %.2f s system, peak RSS %ld MiB\n",
        int(clients.size()), ticks, qint64(elapsed.elapsed()), total,
        total * 1000.0 / double(elapsed.elapsed()),
        usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6,
        usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6, usage.ru_maxrss / 1024);
}
