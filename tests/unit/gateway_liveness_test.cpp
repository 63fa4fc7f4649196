#include "HostileServices.h"

#include "lib/gateway.h"

using namespace verdanix;
using core::Gateway;
namespace frames = test::frames;

namespace {
class GatewayLiveness : public test::HostileServices
{
};

enum class Peer {
    NeverOpens, ///< the handshake never completes
    NeverAnswersAuth, ///< opens, then nothing
    SilentAfterAuth, ///< authenticates, then answers no ping
    Pongs, ///< answers every ping
    StreamsQuotes, ///< sends frames but no pong
};
} // namespace

TEST_F(GatewayLiveness, ASilentGatewayIsDroppedAndRetriedByTheReconnectRule)
{
    const struct
    {
        const char* name;
        Peer peer;
        qint64 deadAfterMs; ///< when the client gives up on the connection; 0: never
    } rows[] = {
        { "handshake never completes", Peer::NeverOpens, Gateway::LIVENESS_TIMEOUT_MS },
        { "Auth never answered", Peer::NeverAnswersAuth, Gateway::LIVENESS_TIMEOUT_MS },
        { "silent after a ping", Peer::SilentAfterAuth,
            Gateway::PING_INTERVAL_MS + Gateway::LIVENESS_TIMEOUT_MS },
        { "answers pings", Peer::Pongs, 0 },
        { "streams quotes without pongs", Peer::StreamsQuotes, 0 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        startGateway();
        if (r.peer != Peer::NeverOpens)
            socket->accept();
        if (r.peer != Peer::NeverOpens && r.peer != Peer::NeverAnswersAuth)
            socket->deliver(frames::authOk("Alice", { "md.BTC-USD" }));
        const bool liveAtStart = state().connected() && state().authed();

        // The peer's behaviour over a minute, one second at a time.
        qint64 droppedAt = 0;
        for (qint64 t = 1000; t <= 60'000 && !droppedAt; t += 1000) {
            const int pingsBefore = socket->pings;
            clock.advance(1000);
            if (socket->aborts > 0) {
                droppedAt = t;
                break;
            }
            if (r.peer == Peer::Pongs && socket->pings > pingsBefore)
                socket->pong();
            if (r.peer == Peer::StreamsQuotes)
                socket->deliver(frames::quote("BTC-USD", 60000 + double(t), t));
        }
        ASSERT_EQ(droppedAt, r.deadAfterMs);
        if (r.deadAfterMs == 0) {
            EXPECT_TRUE(state().connected() && state().authed());
            EXPECT_EQ(socket->pings, 60'000 / Gateway::PING_INTERVAL_MS);
            gateway.reset();
            continue;
        }
        EXPECT_EQ(liveAtStart, r.peer != Peer::NeverOpens && r.peer != Peer::NeverAnswersAuth);
        // Dead is not live: the top bar reads these two.
        EXPECT_FALSE(state().connected());
        EXPECT_FALSE(state().authed());
        ASSERT_FALSE(state().log().isEmpty());
        EXPECT_EQ(state().log().first(), "· disconnected — retrying in 1.5s");
        // The reconnect rule: one new attempt after its fixed delay.
        EXPECT_EQ(socket->opens, 1);
        clock.advance(Gateway::RECONNECT_DELAY_MS);
        EXPECT_EQ(socket->opens, 2);
        gateway.reset();
    }
}
