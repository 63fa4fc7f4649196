#include "SandboxProcess.h"
#include "testing.h"

#include "lib/SecretStore.h"
#include "lib/api.h"
#include "lib/auth.h"
#include "lib/gateway.h"

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
class LiveSession : public ::testing::Test
{
protected:
    void SetUp() override { core::installSecretStore(std::make_shared<core::MemorySecretStore>()); }

    core::AuthState signIn(const QString& user)
    {
        std::optional<core::Result<core::AuthState>> result;
        core::login(&context, user, "verdanix",
            [&](core::Result<core::AuthState> r) { result = std::move(r); });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 20000));
        EXPECT_TRUE(result && result->has_value());
        return result && *result ? **result : core::AuthState {};
    }

    template <typename T> T call(const std::function<void(QObject*, core::Callback<T>)>& start)
    {
        std::optional<core::Result<T>> result;
        start(&context, [&](core::Result<T> r) { result = std::move(r); });
        EXPECT_TRUE(test::waitFor([&] { return result.has_value(); }, 10000));
        EXPECT_TRUE(result && result->has_value())
            << (result && !*result ? result->error().message.toStdString() : "");
        return result && *result ? **result : T {};
    }

    static bool live(const core::Gateway& g) { return g.state().connected() && g.state().authed(); }

    /// Waits until `symbol` has ticked for another `ms` of the market's time: whatever the
    /// gateway would send in that stretch has been sent.
    static bool ticksFor(const core::GatewayState& state, const QString& symbol, double ms)
    {
        const double from = state.quote(symbol)->ts;
        return test::waitFor([&] { return state.quote(symbol)->ts >= from + ms; }, 10000);
    }

    test::SandboxProcess sandbox;
    QObject context;
};

int countLines(const core::GatewayState& state, const QString& channel, const QString& body)
{
    int n = 0;
    for (const auto& m : state.messagesOf(channel))
        n += m.body == body;
    return n;
}
} // namespace

TEST_F(
    LiveSession, ATerminalLessClientKeepsItsStateThroughTicksCommandsChatAlertsGrantsAndReconnects)
{
    const core::AuthState admin = signIn("admin");
    const core::AuthState bob = signIn("bob");
    const core::AuthState alice = signIn("alice"); // the stored session: REST calls are alice's

    auto* aliceSocket = new core::WebSocketTransport;
    core::Gateway aliceGateway(
        alice, [] {}, aliceSocket);
    core::Gateway bobGateway(bob, [] {});
    ASSERT_TRUE(test::waitFor([&] { return live(aliceGateway) && live(bobGateway); }, 10000));
    const core::GatewayState& state = aliceGateway.state();
    EXPECT_EQ(state.entitlements(), QStringList({ "md.BTC-USD", "md.ETH-USD" }));
    EXPECT_TRUE(state.log().last().startsWith("· Alice on ws://127.0.0.1:"));

    // Ticks of held feeds only.
    ASSERT_TRUE(
        test::waitFor([&] { return state.quote("BTC-USD") && state.quote("ETH-USD"); }, 10000));
    ASSERT_TRUE(ticksFor(state, "BTC-USD", 500));
    EXPECT_EQ(state.quotes().size(), 2);

    // A command comes back as the active function.
    aliceGateway.command("aapl gp 1y");
    ASSERT_TRUE(test::waitFor([&] { return state.active().has_value(); }));
    EXPECT_EQ(*state.active(), (core::ActiveFunction { "GP", "AAPL", "1Y", 1, false }));
    EXPECT_EQ(state.log().first(), "✓ aapl gp 1y  →  AAPL GP 1Y");

    // Chat: public to both, the direct message only between the two.
    aliceGateway.chat("gm from alice");
    ASSERT_TRUE(test::waitFor(
        [&] { return countLines(bobGateway.state(), "general", "gm from alice") == 1; }));
    aliceGateway.openDm("bob");
    aliceGateway.chat("just for bob");
    ASSERT_TRUE(test::waitFor(
        [&] { return countLines(bobGateway.state(), "dm:alice:bob", "just for bob") == 1; }));
    EXPECT_TRUE(bobGateway.state().unread("dm:alice:bob"));
    EXPECT_EQ(countLines(state, "dm:alice:bob", "just for bob"), 1);

    // An alert armed through the data service fires once.
    const auto rules = call<QList<core::AlertRule>>(
        [](QObject* c, auto done) { core::createAlert(c, "BTC-USD", "above", 1, done); });
    ASSERT_EQ(rules.size(), 1);
    ASSERT_TRUE(test::waitFor([&] { return state.alerts().size() == 1; }, 10000));
    ASSERT_TRUE(ticksFor(state, "BTC-USD", 600)); // every tick still trades above 1
    EXPECT_EQ(state.alerts().size(), 1);
    EXPECT_TRUE(state.log().join("\n").contains("⚡ ALERT BTC-USD"));

    // An administrator's grant reaches the live connection.
    core::saveAuth(admin);
    call<QList<core::AdminUser>>(
        [](QObject* c, auto done) { core::adminGrant(c, "alice", "md.SOL-USD", done); });
    core::saveAuth(alice);
    ASSERT_TRUE(test::waitFor([&] { return state.entitlements().contains("md.SOL-USD"); }));
    EXPECT_EQ(state.entitlements(), QStringList({ "md.BTC-USD", "md.ETH-USD", "md.SOL-USD" }));
    ASSERT_TRUE(test::waitFor([&] { return state.quote("SOL-USD") != nullptr; }, 10000));

    // The socket drops: the client says so, reconnects after 1.5 s with its watermark and the
    // replay fills the gap without duplicating what it already had.
    aliceGateway.setChannel("general");
    aliceSocket->close();
    ASSERT_TRUE(test::waitFor([&] { return !state.connected(); }));
    bobGateway.chat("while alice was away");
    ASSERT_TRUE(
        test::waitFor([&] { return state.log().contains("· disconnected — retrying in 1.5s"); }));
    ASSERT_TRUE(test::waitFor([&] { return live(aliceGateway); }, 10000));
    ASSERT_TRUE(test::waitFor(
        [&] { return countLines(state, "general", "while alice was away") == 1; }, 5000));
    ASSERT_TRUE(ticksFor(state, "BTC-USD", 300)); // the replay is over: live ticks follow it
    EXPECT_EQ(countLines(state, "general", "gm from alice"), 1);
    EXPECT_EQ(countLines(state, "general", "while alice was away"), 1);
    EXPECT_EQ(state.alerts().size(), 1);
}
