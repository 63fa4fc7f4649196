/*
 * Drives a Gateway through a fake socket, a local HTTP server and a test clock, and checks how
 * each answer and frame changes GatewayState. A test calls start() to sign in, build the gateway
 * and wait for the seed answers, then goLive() to accept the socket and deliver the sign-in
 * answer. Frames take effect during deliver(), so state, log and signal counts can be read on the
 * next line. HTTP answers, notifications and the authentication failure report come through the
 * event loop and need waitFor. Reconnect delays pass only when the test advances the clock.
 */
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "lib/api.h"
#include "lib/chat.h"
#include "lib/gateway.h"
#include "lib/notify.h"
#include "lib/platform.h"
#include "lib/wire.h"

#include <QSignalSpy>

using namespace verdanix;
using core::Gateway;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
/// Grants permission and records every notification.
class RecordingNotifications final : public core::NotificationService
{
public:
    // Answers from a zero timer, so the caller gets its reply from the event loop and never inside
    // its own call. The timer is tied to the context: if that object is destroyed first, the reply
    // is dropped.
    void isPermissionGranted(
        QObject* context, std::function<void(std::optional<bool>)> done) override
    {
        QTimer::singleShot(0, context, [done] { done(true); });
    }
    void requestPermission(QObject* context, std::function<void(QString)> done) override
    {
        QTimer::singleShot(0, context, [done] { done("granted"); });
    }
    // Title and body are joined into one string, so a test can compare a whole notification at
    // once, and the list keeps the order of posting.
    void notify(const QString& title, const QString& body) override
    {
        posted << (title + " / " + body);
    }
    QStringList posted;
};

// Fixture with a canned service and a scriptable socket. The members below the methods are the
// knobs: a test changes history, newsSeed or watchAnswer, and the handler reads them when a
// request arrives. Values needed by the seed have to be set before start().
class GatewayFold : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // The permission answer is kept outside the fixture, so it is cleared before and after
        // each test; otherwise one test's answer would carry over into the next.
        core::resetNotifyPermission();
        // The platform holds a plain pointer to a member of this fixture, which is why TearDown
        // has to clear it.
        core::platform().notifications = &notifications;
        server.setHandler([this](const test::RecordedRequest& r) { return answer(r); });
    }

    void TearDown() override
    {
        // The gateway goes first, while the server and the notification service it may still use
        // exist. Only then is the platform pointer cleared and the base fixture taken down.
        gateway.reset();
        core::platform().notifications = nullptr;
        core::resetNotifyPermission();
        ServiceFixture::TearDown();
    }

    // Matches on the full target, query included, with the exact paths told apart from the
    // prefixes: /v1/watchlist is the seed read, /v1/watchlist/ plus a symbol is a change. A target
    // that no branch knows gets a 404.
    virtual CannedResponse answer(const test::RecordedRequest& r)
    {
        if (r.target == "/v1/channels")
            return { 200, R"(["general","crypto","equities"])" };
        if (r.target == "/v1/users")
            return {
                200,
                R"([{"username":"alice","display_name":"Alice"},{"username":"bob","display_name":"Bob"}])"
            };
        // A channel without an entry gets an empty history instead of an error, so tests list only
        // the channels they care about.
        if (r.target.startsWith("/v1/chat/"))
            return { 200, history.value(r.target, "[]") };
        if (r.target.startsWith("/v1/news"))
            return { 200, newsSeed };
        if (r.target == "/v1/watchlist")
            return { 200, R"(["BTC-USD"])" };
        if (r.target.startsWith("/v1/watchlist/"))
            return watchAnswer;
        // The refresh is refused, so the answer brings no new token; tests only count that the
        // request was made.
        if (r.target == "/v1/auth/refresh")
            return { 401, R"({"detail":"no"})" };
        return { 404, R"({"detail":"unexpected"})" };
    }

    // Pass false when the server is holding its answers: the seed could not arrive, and the wait
    // below would run out.
    void start(bool waitForSeed = true)
    {
        // Has to come before loadAuth() below, whose optional is dereferenced without a check.
        signIn("tok-A");
        // Handed to the gateway below; this pointer is kept so that the test can play the server's
        // side.
        socket = new test::FakeSocket;
        core::AuthState session = *core::loadAuth();
        clock.driveTimers(); // the reconnect delay runs on the test's clock
        gateway = std::make_unique<Gateway>(
            session, [this] { ++authFailures; }, socket);
        if (waitForSeed) {
            // Every seed answer is in: each of the five leaves its mark on the state.
            ASSERT_TRUE(test::waitFor([this] {
                // These counts mirror the default answers: three channels, two users and at least
                // one entry in each list. A test that empties one of the seeds must not wait here.
                return state().channels().size() == 3 && state().users().size() == 2
                    && !state().watchlist().isEmpty() && !state().news().isEmpty()
                    && !state().messagesOf("general").isEmpty();
            }));
        }
    }

    // The order matters: accepting the socket makes the client send its sign-in frame, and the
    // answer then marks it authenticated and replaces the session's single feed with these two.
    void goLive()
    {
        socket->accept();
        socket->deliver(frames::authOk("Alice", { "md.BTC-USD", "md.ETH-USD" }));
    }

    const core::GatewayState& state() { return gateway->state(); }

    RecordingNotifications notifications;
    test::FakeSocket* socket = nullptr;
    std::unique_ptr<Gateway> gateway;
    int authFailures = 0;
    // Keyed by the complete target including ?limit=50; a key without the query would never match
    // and the channel would look empty.
    QHash<QByteArray, QByteArray> history { { "/v1/chat/general?limit=50",
        R"([{"channel":"general","sender":"Bob","body":"welcome","ts":1}])" } };
    QByteArray newsSeed
        = R"([{"id":"seed","symbol":"","headline":"Seeded","source":"Wire","url":"u","ts":1,"score":0,"tone":"neu"}])";
    // The answer to both adding and removing a symbol. On success the list in it becomes the
    // watchlist.
    CannedResponse watchAnswer { 200, R"(["BTC-USD","ETH-USD"])" };
};

// Reads the token and the watermark out of a sent frame. A message of another kind would yield an
// empty token and 0, the protobuf defaults, so callers compare the token too before relying on a
// watermark of 0.
QString sentAuthSince(const QByteArray& frame, qint64* since)
{
    verdanix::v1::ClientMessage m;
    m.ParseFromArray(frame.constData(), int(frame.size()));
    *since = m.auth().since();
    return QString::fromStdString(m.auth().token());
}
} // namespace

// Before the socket is accepted, the name and the feeds come from the stored session alone, and
// the lists from the seed requests. The channels arrive as general, crypto, equities and are held
// sorted. Building the gateway already opens the socket once.
TEST_F(GatewayFold, InitialStateComesFromTheSessionAndTheSeed)
{
    start();
    EXPECT_FALSE(state().connected());
    EXPECT_FALSE(state().authed());
    EXPECT_EQ(state().user(), "Alice");
    EXPECT_EQ(state().username(), "alice");
    EXPECT_EQ(state().entitlements(), QStringList { "md.BTC-USD" });
    EXPECT_EQ(state().channels(), QStringList({ "crypto", "equities", "general" }));
    EXPECT_EQ(state().activeChannel(), "general");
    EXPECT_EQ(state().users().size(), 2);
    EXPECT_EQ(state().watchlist(), QStringList { "BTC-USD" });
    EXPECT_EQ(socket->opens, 1);
    EXPECT_EQ(socket->lastUrl, QUrl(core::endpoints().gatewayWs));
    // The five seed requests go out together over parallel connections, so the order in which
    // they reach the server is not theirs to keep.
    QByteArrayList targets;
    for (const auto& r : server.requests())
        targets << r.target;
    std::sort(targets.begin(), targets.end());
    EXPECT_EQ(targets,
        QByteArrayList({ "/v1/channels", "/v1/chat/general?limit=50", "/v1/news?limit=50",
            "/v1/users", "/v1/watchlist" }));
}

// The watermark is the arrival time of the last frame that could be decoded, sent with each
// sign-in. The first sign-in sends 0. Then a frame of unknown kind arrives one second in and a
// broken one after two; the sign-in after the drop has to carry the first of these times.
TEST_F(GatewayFold, AuthCarriesTheWatermarkOfTheLastDecodedFrameAfterADrop)
{
    start();
    socket->accept();
    EXPECT_TRUE(state().connected());
    ASSERT_EQ(socket->sent.size(), 1);
    qint64 since = -1;
    EXPECT_EQ(sentAuthSince(socket->sent[0], &since), "tok-A");
    EXPECT_EQ(since, 0);
    EXPECT_EQ(socket->sent[0], core::encodeAuth("tok-A", 0));

    socket->deliver(frames::authOk("Alice", { "md.BTC-USD" }));
    clock.advance(1000);
    socket->deliver(frames::unknownPayload()); // moves the watermark too
    // Taken before the clock moves on, so it differs from the arrival time of the undecodable
    // frame by a full second.
    const qint64 lastFrame = clock.now();
    clock.advance(1000);
    socket->deliver(QByteArray::fromHex("0a05")); // undecodable: does not
    EXPECT_EQ(gateway->lastFrameAt(), double(lastFrame));

    QSignalSpy connectedSpy(&gateway->state(), &core::GatewayState::connectedChanged);
    bool bothFalseAtSignal = false;
    // Reads both flags from inside the signal: they have to be cleared together before it is sent,
    // or a listener could see a dropped connection that still counts as authenticated.
    QObject::connect(&gateway->state(), &core::GatewayState::connectedChanged,
        [&] { bothFalseAtSignal = !state().connected() && !state().authed(); });
    socket->drop();
    EXPECT_TRUE(bothFalseAtSignal);
    EXPECT_EQ(state().log().first(), "· disconnected — retrying in 1.5s");
    EXPECT_TRUE(gateway->reconnectPending());
    // Stops one millisecond short of the delay to show that nothing reopens early; the next single
    // millisecond has to trigger the attempt.
    clock.advance(Gateway::RECONNECT_DELAY_MS - 1);
    EXPECT_EQ(socket->opens, 1);
    clock.advance(1);
    EXPECT_EQ(socket->opens, 2);
    socket->accept();
    ASSERT_EQ(socket->sent.size(), 2);
    EXPECT_EQ(sentAuthSince(socket->sent[1], &since), "tok-A");
    EXPECT_EQ(since, lastFrame);
}

TEST_F(GatewayFold, FramesFoldIntoStateAndLog)
{
    start();
    goLive();
    EXPECT_TRUE(state().authed());
    EXPECT_EQ(state().entitlements(), QStringList({ "md.BTC-USD", "md.ETH-USD" }));
    EXPECT_EQ(state().log().first(),
        "· Alice on " + core::endpoints().gatewayWs + " — feeds: md.BTC-USD, md.ETH-USD");

    // The rows run in order against one gateway and build on each other. Feeds are listed sorted
    // and without their md. prefix, so SOL and BTC come out as BTC-USD · SOL-USD. Prices go
    // through the price format, so 2.49999 reads 2.5 and the second alert shows 2.5 ≤ 2.5.
    const struct
    {
        const char* name;
        QByteArray frame;
        const char* log; // expected newest line afterwards; nullptr: the log is unchanged
    } cases[] = {
        { "ack ok", frames::ack("aapl gp 1y", true, "AAPL GP 1Y", "AAPL", "GP", "1Y"),
            "✓ aapl gp 1y  →  AAPL GP 1Y" },
        { "ack refused", frames::ack("ZZZZ GP", false, "unknown security ZZZZ", "", ""),
            "✗ ZZZZ GP  →  unknown security ZZZZ" },
        { "error", frames::error("rate limited"), "✗ rate limited" },
        { "presence", frames::presence(2, { "alice", "bob" }), nullptr },
        { "entitlements", frames::entitlements("alice", { "md.SOL-USD", "md.BTC-USD" }),
            "· entitlements changed by admin — feeds now: BTC-USD · SOL-USD" },
        { "entitlements none", frames::entitlements("alice", {}),
            "· entitlements changed by admin — feeds now: none" },
        { "alert above", frames::alert(7, "BTC-USD", "above", 62000, 62784.456, 5000),
            "⚡ ALERT BTC-USD 62,784.46 ≥ 62,000" },
        { "alert below", frames::alert(8, "ETH-USD", "below", 2.5, 2.49999, 6000),
            "⚡ ALERT ETH-USD 2.5 ≤ 2.5" },
        { "news", frames::news("n1", "Fed holds", 7000), nullptr },
        { "unknown payload", frames::unknownPayload(), nullptr },
        { "quote", frames::quote("BTC-USD", 62784.5, 1000), nullptr },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Read before delivery, so a row without a log text proves that no other line was put on
        // top.
        const QString before = state().log().first();
        socket->deliver(c.frame);
        EXPECT_EQ(state().log().first(), c.log ? QString::fromUtf8(c.log) : before);
    }
    ASSERT_NE(state().quote("BTC-USD"), nullptr);
    // This tick came after the last entitlements frame had emptied the grants and is still stored:
    // quotes are removed when grants change, not checked against them on arrival.
    EXPECT_EQ(*state().quote("BTC-USD"), (core::Quote { "BTC-USD", 62784.5, 0, 0, 1000, "sim" }));
    EXPECT_EQ(state().online(), 2);
    EXPECT_EQ(state().onlineUsers(), QStringList({ "alice", "bob" }));
    EXPECT_TRUE(state().entitlements().isEmpty());
    ASSERT_EQ(state().alerts().size(), 2);
    // Alerts are kept newest first, so rule 8 stands before rule 7.
    EXPECT_EQ(state().alerts()[0].ruleId, 8);
    EXPECT_EQ(state().news().first().tone, "neu");
    // Needs a wait because the permission check answers from the event loop, even though both
    // alerts are already in the state.
    ASSERT_TRUE(test::waitFor([&] { return notifications.posted.size() == 2; }));
    EXPECT_EQ(notifications.posted[0],
        "⚡ BTC-USD alert / trading at 62,784.46 — your above 62,000 level hit");
    // Each entitlement change starts a session refresh.
    EXPECT_TRUE(test::waitFor([&] {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
                   [](const auto& r) { return r.target == "/v1/auth/refresh"; })
            == 2;
    }));
}

// The number in ActiveFunction rises with each routed acknowledgement, from 1 to 2 even when the
// same command is repeated, so running it again is still a visible change. Refused and unknown
// functions leave both the function and the number alone, which is why the last two rows still
// expect PORT with 3.
TEST_F(GatewayFold, AcknowledgementsRouteFunctions)
{
    start();
    goLive();
    const struct
    {
        const char* name;
        QByteArray frame;
        std::optional<core::ActiveFunction> active;
    } cases[] = {
        { "symbol function", frames::ack("aapl gp 1y", true, "ok", "AAPL", "GP", "1Y"),
            core::ActiveFunction { "GP", "AAPL", "1Y", 1, false } },
        { "same again", frames::ack("aapl gp 1y", true, "ok", "AAPL", "GP", "1Y"),
            core::ActiveFunction { "GP", "AAPL", "1Y", 2, false } },
        { "symbolless blanks the symbol", frames::ack("AAPL PORT", true, "ok", "AAPL", "PORT"),
            core::ActiveFunction { "PORT", "", "", 3, false } },
        { "refused keeps active", frames::ack("X GP", false, "no", "", ""),
            core::ActiveFunction { "PORT", "", "", 3, false } },
        { "unknown function keeps active", frames::ack("AAPL ZZ", true, "ok", "AAPL", "ZZ"),
            core::ActiveFunction { "PORT", "", "", 3, false } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        socket->deliver(c.frame);
        EXPECT_EQ(state().active(), c.active);
    }
    // The hint is the newest line, above the acknowledgement that caused it, because the
    // acknowledgement is logged first.
    EXPECT_EQ(state().log()[0],
        "· ZZ not implemented — try GP, DES, STAT, FA, EVTS, OMON, CMDTY, COMP, EQS, CORR, RISK, "
        "ALRT, ADMN, SECF, ECO, N, W, PORT, YC");

    // An accepted command without a function is treated as an unknown one. The name in the hint is
    // then empty, which leaves two spaces after the dot.
    socket->deliver(frames::ack("NOTHING", true, "hm", "", ""));
    EXPECT_EQ(state().log()[1], "✓ NOTHING  →  hm");
    EXPECT_TRUE(state().log()[0].startsWith("·  not implemented — try GP"));
}

// There is one pending flag, not one per command. Sending B with false overwrites the true that A
// had set, so the acknowledgement of A already reads false.
TEST_F(GatewayFold, NewPanelFlagBelongsToTheLastSubmittedCommand)
{
    start();
    goLive();
    gateway->command("A GP", true);
    gateway->command("B GP", false);
    socket->deliver(frames::ack("A GP", true, "ok", "A", "GP"));
    EXPECT_FALSE(state().active()->newPanel);
    socket->deliver(frames::ack("B GP", true, "ok", "B", "GP"));
    EXPECT_FALSE(state().active()->newPanel);

    gateway->command("C GP", true);
    socket->deliver(frames::ack("C GP", true, "ok", "C", "GP"));
    EXPECT_TRUE(state().active()->newPanel);
    // Sent as typed, one frame per line.
    EXPECT_EQ(socket->sent.mid(1),
        QByteArrayList({ core::encodeCommand("A GP"), core::encodeCommand("B GP"),
            core::encodeCommand("C GP") }));

    socket->drop();
    gateway->command("D GP");
    gateway->chat("lost");
    // Still the sign-in plus three commands: what is submitted while disconnected is neither sent
    // nor queued in the socket's list.
    EXPECT_EQ(socket->sent.size(), 4);
}

// An acknowledged W toggles the symbol: ETH-USD is not held yet, so it is added with a PUT, and
// the list in the answer becomes the watchlist. W counts as a function without a symbol, so the
// active entry has a blank one.
TEST_F(GatewayFold, WatchFunctionTogglesTheSymbolAndFailuresAreLogged)
{
    start();
    goLive();
    socket->deliver(frames::ack("ETH-USD W", true, "ok", "ETH-USD", "W"));
    ASSERT_TRUE(test::waitFor([&] { return state().watchlist().size() == 2; }));
    EXPECT_EQ(lastRequest().method, "PUT");
    EXPECT_EQ(lastRequest().target, "/v1/watchlist/ETH-USD");
    EXPECT_EQ(state().active(), (core::ActiveFunction { "W", "", "", 1, false }));

    // Replaced before the next toggle, since the handler looks the answer up when the request
    // arrives.
    watchAnswer = CannedResponse { 403, R"({"detail":"no feed md.ETH-USD"})" };
    gateway->toggleWatch("ETH-USD"); // held: removes
    ASSERT_TRUE(test::waitFor([&] { return state().log().first() == "✗ no feed md.ETH-USD"; }));
    EXPECT_EQ(lastRequest().method, "DELETE");
    // A refused removal leaves the list as it was; the symbol is not taken out ahead of the
    // answer.
    EXPECT_EQ(state().watchlist(), QStringList({ "BTC-USD", "ETH-USD" }));
}

// Holds all the seed answers back so that a live item is certain to arrive before them, then
// releases them and repeats known news and a known alert.
TEST_F(GatewayFold, ReplayedAlertsAndKnownNewsChangeNothing)
{
    newsSeed
        = R"([{"id":"s1","symbol":"","headline":"Seeded","source":"Wire","url":"u","ts":10,"score":0,"tone":"neu"}])";
    server.setHolding(true);
    start(false);
    // Waits until all five seed requests are at the server; releasing them by index later depends
    // on that.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 5; }));
    goLive();
    // A live item that arrives before the seed list is replaced by it.
    socket->deliver(frames::news("early", "Early bird", 5));
    EXPECT_EQ(state().news().size(), 1);
    server.setHolding(false);
    for (int i = 0; i < 5; ++i)
        server.release(i);
    ASSERT_TRUE(test::waitFor(
        [&] { return !state().news().isEmpty() && state().news().first().id == "s1"; }));
    EXPECT_EQ(state().news().size(), 1);
    socket->deliver(frames::news("s1", "Seeded again", 11));
    socket->deliver(frames::news("early", "Early bird", 5));
    // The item "early" stays out although the seed list has already displaced it, so being absent
    // from the list is not enough for a repeated item to be added again.
    EXPECT_EQ(state().news().size(), 1);

    socket->deliver(frames::alert(3, "BTC-USD", "above", 1, 2, 99));
    const QStringList log = state().log();
    // Created after the first delivery, so any count above zero would come from the repeated
    // alert, which has the same rule and time.
    QSignalSpy alertsSpy(&gateway->state(), &core::GatewayState::alertsChanged);
    socket->deliver(frames::alert(3, "BTC-USD", "above", 1, 2, 99));
    EXPECT_EQ(state().alerts().size(), 1);
    EXPECT_EQ(state().log(), log);
    EXPECT_EQ(alertsSpy.count(), 0);
    // Notifications are posted in order: the next firing's is the second one.
    socket->deliver(frames::alert(4, "ETH-USD", "below", 3, 2, 100));
    ASSERT_TRUE(test::waitFor([&] { return notifications.posted.size() >= 2; }));
    EXPECT_EQ(notifications.posted.size(), 2);
    EXPECT_TRUE(notifications.posted[1].startsWith("⚡ ETH-USD alert"))
        << notifications.posted[1].toStdString();
}

// Each list is overfilled and has to lose its oldest entries. The 101 errors numbered 0 to 100
// leave 1 to 100 in the log, the 55 alerts leave 50 with rule 54 first, and the 160 news items
// leave 150. The alerts have rising times, so none is taken for a repeat of another.
TEST_F(GatewayFold, CapsKeepTheNewest)
{
    start();
    goLive();
    for (int i = 0; i < 101; ++i)
        socket->deliver(frames::error(QString::number(i)));
    EXPECT_EQ(state().log().size(), 100);
    EXPECT_EQ(state().log().first(), "✗ 100");
    EXPECT_EQ(state().log().last(), "✗ 1");
    for (int i = 0; i < 55; ++i)
        socket->deliver(frames::alert(i, "BTC-USD", "above", 1, 2, 1000 + i));
    EXPECT_EQ(state().alerts().size(), 50);
    EXPECT_EQ(state().alerts().first().ruleId, 54);
    for (int i = 0; i < 160; ++i)
        socket->deliver(frames::news(QString("n%1").arg(i), "h", i));
    EXPECT_EQ(state().news().size(), 150);
    EXPECT_EQ(state().news().first().id, "n159");
}

// The log and its repeat counts are two lists with the same index, and an equal line on top raises
// the count instead of adding an entry. Without that, 40 failed attempts would push useful lines
// towards the cap of 100.
TEST_F(GatewayFold, ARunOfEqualLinesIsKeptOnceAndCounted)
{
    start();
    goLive();
    socket->deliver(frames::ack("aapl gp", true, "AAPL GP", "AAPL", "GP"));
    // An outage: every failed attempt writes the same status line.
    for (int attempt = 0; attempt < 40; ++attempt) {
        socket->drop();
        // Lets the delay run out so that the socket is opened again; it is never accepted in this
        // loop, so no sign-in line breaks the run.
        clock.advance(Gateway::RECONNECT_DELAY_MS);
    }
    ASSERT_EQ(state().log().size(), state().logRepeats().size());
    EXPECT_EQ(state().log()[0], "· disconnected — retrying in 1.5s");
    EXPECT_EQ(state().logRepeats()[0], 40);
    EXPECT_EQ(state().log()[1], "✓ aapl gp  →  AAPL GP");
    EXPECT_EQ(state().logRepeats()[1], 1);

    // Another line ends the run; the same line after it starts a run of its own.
    goLive();
    socket->drop();
    EXPECT_EQ(state().log()[0], "· disconnected — retrying in 1.5s");
    EXPECT_EQ(state().logRepeats()[0], 1);
    // The sign-in line now separates the two runs: the new one starts at 1 on top, and the old one
    // keeps its 40 at index 2.
    EXPECT_EQ(state().log()[1],
        "· Alice on " + core::endpoints().gatewayWs + " — feeds: md.BTC-USD, md.ETH-USD");
    EXPECT_EQ(state().log()[2], "· disconnected — retrying in 1.5s");
    EXPECT_EQ(state().logRepeats()[2], 40);
}

// A rejected session is final, unlike a drop: the session is removed from memory and from the
// store, the client closes itself, and no retry is scheduled.
TEST_F(GatewayFold, RejectedSessionStopsForGoodAndClearsTheSession)
{
    start();
    socket->accept();
    socket->deliver(frames::authRejected("token expired"));
    EXPECT_EQ(state().log().first(), "✗ session rejected: token expired");
    EXPECT_FALSE(core::loadAuth().has_value());
    EXPECT_FALSE(store->read("verdanix.auth").has_value());
    EXPECT_FALSE(state().connected());
    EXPECT_TRUE(gateway->isClosed());
    // The report is queued rather than made during delivery, hence the wait.
    ASSERT_TRUE(test::waitFor([&] { return authFailures == 1; }));
    EXPECT_FALSE(gateway->reconnectPending());
    EXPECT_EQ(clock.pendingTimers(), 0);
    // Twice the reconnect delay, so a retry that was still scheduled would show up as a second
    // open.
    clock.advance(Gateway::RECONNECT_DELAY_MS * 2);
    EXPECT_EQ(socket->opens, 1);
}

TEST_F(GatewayFold, ARejectionIsReportedOnceAndLaterFramesChangeNothing)
{
    start();
    socket->accept();
    // Frames the socket had already read still arrive after the rejection closed the client.
    socket->deliver(frames::authRejected("token expired"));
    // Taken after the first rejection, so it shows that the later frames do not move the watermark
    // either.
    const double watermark = gateway->lastFrameAt();
    socket->deliver(frames::authRejected("token expired"));
    socket->deliver(frames::quote("BTC-USD", 1, 1));
    ASSERT_TRUE(test::waitFor([&] { return authFailures == 1; }));
    QCoreApplication::processEvents(); // a second report would be queued behind the first
    EXPECT_EQ(authFailures, 1);
    EXPECT_EQ(state().quote("BTC-USD"), nullptr);
    EXPECT_EQ(state().log().filter("session rejected").size(), 1);
    EXPECT_EQ(gateway->lastFrameAt(), watermark);
}

// close() has to shut out every kind of late frame: the quote keeps its price of 1, the log gets
// no line, the online count stays at its initial 0, and the watermark does not move.
TEST_F(GatewayFold, FramesAfterCloseChangeNothing)
{
    start();
    goLive();
    socket->deliver(frames::quote("BTC-USD", 1, 1));
    const double watermark = gateway->lastFrameAt();
    const QStringList log = state().log();
    gateway->close();
    socket->deliver(frames::quote("BTC-USD", 2, 2));
    socket->deliver(frames::error("late"));
    socket->deliver(frames::presence(3, { "alice" }));
    EXPECT_EQ(state().quote("BTC-USD")->price, 1);
    EXPECT_EQ(state().log(), log);
    EXPECT_EQ(state().online(), 0);
    EXPECT_EQ(gateway->lastFrameAt(), watermark);
}

TEST_F(GatewayFold, OversizedFramesAndCountsOutOfRangeAreDropped)
{
    start();
    goLive();
    // A presence frame just over the cap: dropped whole, and the watermark stays.
    QStringList crowd;
    // Each name is "user" plus twelve padded digits, 16 bytes. Names are added until they alone
    // reach the limit; the encoding around them then takes the frame over it, which the assertion
    // below confirms.
    for (qint64 bytes = 0; bytes < core::MAX_FRAME_BYTES; bytes += crowd.back().size())
        crowd << QStringLiteral("user%1").arg(crowd.size(), 12, 10, QLatin1Char('0'));
    const QByteArray big = frames::presence(5, crowd);
    ASSERT_GT(big.size(), core::MAX_FRAME_BYTES);
    const double watermark = gateway->lastFrameAt();
    socket->deliver(big);
    EXPECT_EQ(state().online(), 0);
    EXPECT_TRUE(state().onlineUsers().isEmpty());
    EXPECT_EQ(gateway->lastFrameAt(), watermark);

    // The row order carries the test. The first sets the largest int, the next two are beyond it
    // and have to leave that value standing, and the last shows that a normal count is still
    // accepted afterwards.
    const struct
    {
        quint32 online;
        int shown;
    } rows[] = {
        { 2'147'483'647u, 2'147'483'647 },
        { 4'000'000'000u, 2'147'483'647 }, // beyond an int: the frame is broken, the count stays
        { 2'147'483'648u, 2'147'483'647 },
        { 7, 7 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.online);
        socket->deliver(frames::presence(r.online, { "alice" }));
        EXPECT_EQ(state().online(), r.shown);
    }
}

// Closing during the delay has to remove the timer itself, not just ignore it when it fires, so
// the clock is checked for pending timers as well. Closing writes no log line.
TEST_F(GatewayFold, CloseWhileWaitingCancelsTheRetry)
{
    start();
    socket->accept();
    socket->drop();
    EXPECT_TRUE(gateway->reconnectPending());
    const qsizetype lines = state().log().size();
    gateway->close();
    EXPECT_FALSE(gateway->reconnectPending());
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(Gateway::RECONNECT_DELAY_MS * 2);
    EXPECT_EQ(socket->opens, 1);
    EXPECT_EQ(state().log().size(), lines);
}

// Four ticks are delivered and one repeats the tick before it, so the general signal fires three
// times: once for BTC-USD and twice for ETH-USD. A signal for an unchanged value would make every
// view redraw for nothing.
TEST_F(GatewayFold, SignalsFireOncePerChangedKey)
{
    start();
    goLive();
    QSignalSpy quotes(&gateway->state(), &core::GatewayState::quoteChanged);
    // A reader of one symbol hears that symbol's ticks and nothing else.
    QSignalSpy eth(gateway->state().quoteSignal("ETH-USD"), &core::QuoteSignal::changed);
    QSignalSpy sol(gateway->state().quoteSignal("SOL-USD"), &core::QuoteSignal::changed);
    // Repeated calls return the same object, so all readers of a symbol share one signal.
    EXPECT_EQ(gateway->state().quoteSignal("ETH-USD"), gateway->state().quoteSignal("ETH-USD"));
    socket->deliver(frames::quote("BTC-USD", 1, 1));
    socket->deliver(frames::quote("ETH-USD", 2, 1));
    socket->deliver(frames::quote("ETH-USD", 2, 1)); // identical: nothing changed
    socket->deliver(frames::quote("ETH-USD", 3, 2));
    ASSERT_EQ(quotes.count(), 3);
    EXPECT_EQ(quotes[0][0].toString(), "BTC-USD");
    EXPECT_EQ(quotes[2][0].toString(), "ETH-USD");
    EXPECT_EQ(eth.count(), 2);
    EXPECT_EQ(sol.count(), 0);
    // A replayed older quote replaces a newer one until the next live tick.
    socket->deliver(frames::quote("ETH-USD", 2.5, 1));
    EXPECT_EQ(state().quote("ETH-USD")->price, 2.5);

    QSignalSpy online(&gateway->state(), &core::GatewayState::onlineChanged);
    QSignalSpy onlineUsers(&gateway->state(), &core::GatewayState::onlineUsersChanged);
    socket->deliver(frames::presence(1, { "alice" }));
    socket->deliver(frames::presence(1, { "alice" }));
    // The second presence frame is identical, so neither the count nor the list of users is
    // announced again.
    EXPECT_EQ(online.count(), 1);
    EXPECT_EQ(onlineUsers.count(), 1);
}

// Each row changes at most one aspect of the previous tick, so a field left out of the comparison
// would show up as a missing signal, and a field left out of the copy as an unequal quote.
TEST_F(GatewayFold, TicksOfAKnownSymbolReachALateReaderAndCarryEveryField)
{
    start();
    goLive();
    socket->deliver(frames::quote("BTC-USD", 1, 1));
    socket->deliver(frames::quote("ETH-USD", 2, 1));
    // A reader that arrives after the symbol's first tick still hears the next one.
    QSignalSpy btc(gateway->state().quoteSignal("BTC-USD"), &core::QuoteSignal::changed);
    QSignalSpy all(&gateway->state(), &core::GatewayState::quoteChanged);
    const struct
    {
        const char* name;
        core::Quote tick;
        bool signalled;
    } rows[] = {
        { "price", { "BTC-USD", 2, 0, 0, 1, "sim" }, true },
        { "same again", { "BTC-USD", 2, 0, 0, 1, "sim" }, false },
        { "bid and ask", { "BTC-USD", 2, 1.5, 2.5, 1, "sim" }, true },
        { "time", { "BTC-USD", 2, 1.5, 2.5, 9, "sim" }, true },
        { "source", { "BTC-USD", 2, 1.5, 2.5, 9, "cb" }, true },
        { "same source again", { "BTC-USD", 2, 1.5, 2.5, 9, "cb" }, false },
        { "back to the first source", { "BTC-USD", 2, 1.5, 2.5, 9, "sim" }, true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const qsizetype before = btc.count();
        const core::Quote& t = row.tick;
        // The helper takes the time before bid and ask, while Quote holds it after them, so the
        // fields are passed by name rather than in order.
        socket->deliver(frames::quote(t.symbol, t.price, qint64(t.ts), t.bid, t.ask, t.source));
        ASSERT_NE(state().quote("BTC-USD"), nullptr);
        EXPECT_EQ(*state().quote("BTC-USD"), t);
        EXPECT_EQ(btc.count(), before + (row.signalled ? 1 : 0));
        // Only BTC-USD ticks after both spies were created, so the general signal and the symbol's
        // own have to agree on every row.
        EXPECT_EQ(all.count(), btc.count());
    }
    EXPECT_EQ(state().quote("ETH-USD")->price, 2) << "other symbols untouched";
    // Every symbol once, in order of first arrival.
    const QList<core::Quote> quotes = state().quotes();
    ASSERT_EQ(quotes.size(), 2);
    EXPECT_EQ(quotes[0], *state().quote("BTC-USD"));
    EXPECT_EQ(quotes[1].symbol, "ETH-USD");
}

// Live messages and fetched history are merged without duplicates. History brings old and both,
// live delivery brings both and new, with new repeated; the result is old, both, new. The rest
// covers unread marks and direct channels.
TEST_F(GatewayFold, ChatMergesHistoryAndMarksUnread)
{
    history["/v1/chat/crypto?limit=50"]
        = R"([{"channel":"crypto","sender":"Bob","body":"old","ts":1},{"channel":"crypto","sender":"Alice","body":"both","ts":2}])";
    start();
    goLive();
    // Held only after the seed is in, so the one held request is the history of crypto.
    server.setHolding(true);
    gateway->setChannel("crypto");
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    // Arrives live while the history loads; one copy is also persisted.
    socket->deliver(frames::chat("crypto", "Alice", "both", 2));
    socket->deliver(frames::chat("crypto", "Bob", "new", 3));
    socket->deliver(frames::chat("crypto", "Bob", "new", 3)); // a replayed copy
    EXPECT_EQ(state().messagesOf("crypto").size(), 2);
    server.release(0);
    ASSERT_TRUE(test::waitFor([&] { return state().messagesOf("crypto").size() == 3; }));
    QStringList bodies;
    for (const auto& m : state().messagesOf("crypto"))
        bodies << m.body;
    EXPECT_EQ(bodies, QStringList({ "old", "both", "new" }));
    EXPECT_FALSE(state().unread("crypto"));

    // Selecting the active channel again: no second history request.
    server.setHolding(false);
    // Counted before the channel is selected again; only the marker request below may be added to
    // it.
    const qsizetype requests = server.requests().size();
    gateway->setChannel("crypto");
    // A marker request sent right after: a second history request would travel with it.
    core::fetchChannels(&context, [](core::Result<QStringList>) {});
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() >= requests + 1; }));
    EXPECT_EQ(server.requests().size(), requests + 1);
    EXPECT_EQ(server.requests().last().target, "/v1/channels");

    socket->deliver(frames::chat("dm:alice:bob", "Bob", "psst", 4));
    EXPECT_TRUE(state().unread("dm:alice:bob"));
    // A message in a direct channel marks it unread without listing it, whereas one in an unknown
    // ordinary channel, macro below, also adds that channel in sorted position.
    EXPECT_FALSE(state().channels().contains("dm:alice:bob"));
    socket->deliver(frames::chat("macro", "Bob", "rates", 5));
    EXPECT_TRUE(state().unread("macro"));
    EXPECT_EQ(state().channels(), QStringList({ "crypto", "equities", "general", "macro" }));

    // Builds the channel name from the signed-in user and the peer, makes it active and clears its
    // unread mark. chat() then sends to whichever channel is active.
    gateway->openDm("bob");
    EXPECT_EQ(state().activeChannel(), "dm:alice:bob");
    EXPECT_FALSE(state().unread("dm:alice:bob"));
    gateway->chat("hello");
    verdanix::v1::ClientMessage sent;
    sent.ParseFromString(socket->sent.last().toStdString());
    EXPECT_EQ(sent.chat().channel(), "dm:alice:bob");
    EXPECT_EQ(sent.chat().body(), "hello");
}

// The fetched history is not cut: all 230 lines stay. The first live message makes 231 and the
// channel is cut to the last 200, so the oldest 31, h0 to h30, go and h31 comes first.
TEST_F(GatewayFold, LiveAppendCutsAMergedChannelToTheLast200)
{
    QByteArray lines = "[";
    for (int i = 0; i < 230; ++i)
        lines += (i ? "," : "") + QByteArray(R"({"channel":"general","sender":"Bob","body":"h)")
            + QByteArray::number(i) + R"(","ts":)" + QByteArray::number(i) + "}";
    history["/v1/chat/general?limit=50"] = lines + "]";
    start();
    ASSERT_TRUE(test::waitFor([&] { return state().messagesOf("general").size() == 230; }));
    goLive();
    socket->deliver(frames::chat("general", "Alice", "live", 1000));
    EXPECT_EQ(state().messagesOf("general").size(), 200);
    EXPECT_EQ(state().messagesOf("general").last().body, "live");
    EXPECT_EQ(state().messagesOf("general").first().body, "h31");
}

// The two names are put in order, so both sides arrive at the same channel whoever opens it. The
// order is by character code, which puts the capital Z of Zed before ann.
TEST(Chat, DirectChannelNamingAndSlugs)
{
    EXPECT_EQ(core::dmChannel("bob", "ann"), "dm:ann:bob");
    EXPECT_EQ(core::dmChannel("ann", "bob"), "dm:ann:bob");
    EXPECT_EQ(core::dmChannel("Zed", "ann"), "dm:Zed:ann"); // character-code order
    EXPECT_EQ(core::dmChannel("ann", "ann"), "dm:ann:ann");
    EXPECT_EQ(core::dmPeer("general", "ann"), std::nullopt);
    EXPECT_EQ(core::dmPeer("dm:ann:bob", "ann"), "bob");
    EXPECT_EQ(core::dmPeer("dm:ann:bob", "bob"), "ann");
    // For a user who is not part of the channel the first name is returned, not an empty result;
    // nullopt is kept for channels that are not direct ones.
    EXPECT_EQ(core::dmPeer("dm:ann:bob", "carol"), "ann");

    const struct
    {
        const char* name;
        // The two long rows mark the limit: 24 characters match, 25 do not. The line break rows
        // are there because a plain $ in a Perl-style pattern also matches just before a final
        // newline.
        bool ok;
    } slugs[] = { { "general", true }, { "a", true }, { "fx_desk-2", true }, { "", false },
        { "two words", false }, { "Upper", false }, { "abcdefghijklmnopqrstuvwx", true },
        { "abcdefghijklmnopqrstuvwxy", false }, { "dm:x", false },
        // A final line break is text, not the end of the name.
        { "general\n", false }, { "\ngeneral", false }, { "gen\neral", false } };
    for (const auto& s : slugs) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(core::CHANNEL_SLUG.match(s.name).hasMatch(), s.ok);
    }
}

// When grants shrink, through an admin's change or a new sign-in, the quotes of the lost feeds
// have to go and each removal has to be announced. CLG27 has no grant of its own and stays as long
// as md.CL=F is held.
TEST_F(GatewayFold, QuotesOfAFeedTakenAwayLeaveTheState)
{
    start();
    socket->accept();
    socket->deliver(
        frames::authOk("Alice", { "md.BTC-USD", "md.CL=F", "md.ETH-USD", "md.SOL-USD" }));
    for (const char* symbol : { "BTC-USD", "ETH-USD", "SOL-USD", "CL=F", "CLG27" })
        socket->deliver(frames::quote(symbol, 10, 1));
    QSignalSpy all(&gateway->state(), &core::GatewayState::quoteChanged);
    QSignalSpy eth(gateway->state().quoteSignal("ETH-USD"), &core::QuoteSignal::changed);
    QSignalSpy btc(gateway->state().quoteSignal("BTC-USD"), &core::QuoteSignal::changed);
    // A reader of the entitlements already finds the quotes gone: one update.
    QStringList seenAtEntitlements;
    // Copies the quoted symbols at the moment the new grants are announced; the loop compares them
    // with the final list to show that the quotes were removed first.
    QObject::connect(&gateway->state(), &core::GatewayState::entitlementsChanged,
        [&] { seenAtEntitlements = state().quotedSymbols(); });

    // The steps build on each other. When ETH-USD comes back, it returns to its old place between
    // BTC-USD and CL=F instead of going to the end, because the order is that of the first arrival
    // ever.
    const struct
    {
        const char* name;
        QByteArray frame;
        QStringList quoted; ///< the symbols with a quote afterwards, in order of first arrival
        QStringList signalled; ///< the quote changes announced
    } steps[] = {
        { "an admin revokes two feeds", frames::entitlements("alice", { "md.BTC-USD", "md.CL=F" }),
            { "BTC-USD", "CL=F", "CLG27" }, { "ETH-USD", "SOL-USD" } },
        { "the same grants again change nothing",
            frames::entitlements("alice", { "md.CL=F", "md.BTC-USD" }),
            { "BTC-USD", "CL=F", "CLG27" }, {} },
        { "a feed granted back has no quote before its next tick",
            frames::entitlements("alice", { "md.BTC-USD", "md.CL=F", "md.ETH-USD" }),
            { "BTC-USD", "CL=F", "CLG27" }, {} },
        { "which brings it back", frames::quote("ETH-USD", 11, 2),
            { "BTC-USD", "ETH-USD", "CL=F", "CLG27" }, { "ETH-USD" } },
        // After a drop the gateway answers with the grants it holds now.
        { "a sign-in with fewer grants", frames::authOk("Alice", { "md.CL=F" }),
            { "CL=F", "CLG27" }, { "BTC-USD", "ETH-USD" } },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Both records are cleared before each frame, so they hold only what this step caused.
        all.clear();
        seenAtEntitlements.clear();
        socket->deliver(step.frame);
        EXPECT_EQ(state().quotedSymbols(), step.quoted);
        QStringList quotes;
        for (const core::Quote& q : state().quotes())
            quotes << q.symbol;
        EXPECT_EQ(quotes, step.quoted);
        QStringList signalled;
        for (const QList<QVariant>& args : all)
            signalled << args[0].toString();
        EXPECT_EQ(signalled, step.signalled);
        for (const QString symbol : { "BTC-USD", "ETH-USD", "SOL-USD" }) {
            EXPECT_EQ(state().quote(symbol) != nullptr, step.quoted.contains(symbol))
                << symbol.toStdString();
        }
        // Empty means that the step did not announce new grants, as with a plain quote, and then
        // there is nothing to compare.
        if (!seenAtEntitlements.isEmpty()) {
            EXPECT_EQ(seenAtEntitlements, step.quoted);
        }
    }
    // The reader of one symbol hears its quote go, come back and go again, and nothing else.
    EXPECT_EQ(eth.count(), 3);
    // BTC-USD is lost only in the last step, so its reader hears one change, while ETH-USD is
    // revoked, ticks again and is lost once more, which makes three.
    EXPECT_EQ(btc.count(), 1);
    EXPECT_EQ(state().quote("ETH-USD"), nullptr);
    EXPECT_EQ(state().quote("CLG27")->price, 10)
        << "a contract's quote under its front's feed stays";
}
