#include "HostileServices.h"

#include "lib/api.h"

using namespace verdanix;
namespace frames = test::frames;

namespace {
class SessionRefresh : public test::HostileServices
{
protected:
    qsizetype refreshes() const
    {
        return std::count_if(server.requests().cbegin(), server.requests().cend(),
            [](const test::RecordedRequest& r) { return r.target == "/v1/auth/refresh"; });
    }

    /// Refreshes that have reached the server: a marker request sent now arrives after any
    /// refresh already sent.
    qsizetype settledRefreshes()
    {
        QCoreApplication::processEvents();
        const qsizetype before = server.requests().size();
        core::fetchWatchlist(&context, [](core::Result<QStringList>) {});
        EXPECT_TRUE(test::waitFor([&] {
            return std::any_of(server.requests().cbegin() + before, server.requests().cend(),
                [](const test::RecordedRequest& r) { return r.target == "/v1/watchlist"; });
        }));
        return refreshes();
    }

    void releaseHeld()
    {
        for (qsizetype i = 0; i < server.heldCount(); ++i)
            server.release(i);
        // Answered: the client has heard back from each.
        QCoreApplication::processEvents();
        EXPECT_TRUE(
            test::waitFor([&] { return test::requestsInFlight() == server.parkedCount(); }));
    }
};
} // namespace

TEST_F(SessionRefresh, PushesWhileARefreshIsOnItsWayMakeOneMoreAfterIt)
{
    rest["/v1/auth/refresh"] = {
        200,
        R"({"token":"tok-new","user":"alice","display_name":"Alice","entitlements":[],"exp":4000000000000})"
    };
    startGateway();
    goLive();
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() >= 5; })); // the seeds
    server.setHolding(true);
    const struct
    {
        const char* name;
        int pushes;
        qsizetype sentAtOnce; ///< refreshes on the wire while the first is held
        qsizetype sentInAll; ///< once every answer is in
    } rows[] = {
        { "one push", 1, 1, 1 },
        { "two pushes", 2, 1, 2 },
        { "a burst of 2,000", 2000, 1, 2 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        for (int i = 0; i < r.pushes; ++i)
            socket->deliver(frames::entitlements("alice", { QString("md.SYM%1").arg(i) }));
        EXPECT_EQ(settledRefreshes(), r.sentAtOnce);
        // The first answer lets the trailing refresh go, whose answer ends the run.
        releaseHeld();
        settledRefreshes();
        releaseHeld();
        EXPECT_EQ(settledRefreshes(), r.sentInAll);
        EXPECT_EQ(state().entitlements(), QStringList { QString("md.SYM%1").arg(r.pushes - 1) });
        server.clear();
    }
}
