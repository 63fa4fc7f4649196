/*
 * Checks how the core request functions end when an answer is too large, never comes, or is cut
 * off by a closed connection. The size and close tests sign in, then point the services at a raw
 * peer that plays back fixed bytes. The silence test keeps the fixture's server and moves a driven
 * clock instead. Each call reports through a callback that fills an optional, which await then
 * reads.
 */
#include "RawHttpServer.h"
#include "ServiceFixture.h"

#include "lib/api.h"
#include "lib/auth.h"

using namespace verdanix;

namespace {
class HttpLimits : public test::ServiceFixture
{
protected:
    /// Points both services at `peer`.
    void useRawPeer(const test::RawHttpServer& peer)
    {
        core::setEndpoints(
            core::Endpoints { peer.baseUrl(), peer.baseUrl(), "ws://127.0.0.1:1/ws" });
        // Must follow setEndpoints: the policy is built from core::endpoints(), so the other order
        // would build it from the previous addresses.
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    }
};

// `size` is the length of the whole body and must be at least 4; 10 gives six letters between the
// four fixed characters.
QByteArray jsonArrayOfSize(qint64 size)
{
    // ["aaa…"]: two brackets and two quotes around the filler.
    return "[\"" + QByteArray(size - 4, 'a') + "\"]";
}
} // namespace

TEST_F(HttpLimits, BodiesPastTheCapFailWithoutBeingHeld)
{
    // Done before the endpoints move to a raw peer, which has only its one canned reply to give.
    signIn();
    const qint64 cap = core::MAX_BODY_BYTES;
    const struct
    {
        const char* name;
        QByteArray reply;
        bool ok;
    } rows[] = {
        { "exactly the cap, announced",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(cap) + "\r\n\r\n" + jsonArrayOfSize(cap),
            true },
        // The length alone decides: the peer sends a few bytes and waits.
        { "announced past the cap",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                + QByteArray::number(100 * cap) + "\r\n\r\n[\"a",
            false },
        { "unannounced, past the cap until the peer closes",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n"
                + jsonArrayOfSize(cap + 1),
            false },
        { "a failure answer past the cap",
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
            "Connection: close\r\n\r\n{\"detail\":\""
                + QByteArray(cap, 'x') + "\"}",
            false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RawHttpServer peer(r.reply);
        useRawPeer(peer);
        std::optional<core::Result<QStringList>> result;
        core::fetchWatchlist(&context, [&](core::Result<QStringList> w) { result = std::move(w); });
        const core::Result<QStringList> answer = await(result);
        // Stops here on a mismatch, so that neither the value nor the error below is read from a
        // result that lacks it. The 500 row must report the size, not its status or detail.
        ASSERT_EQ(answer.has_value(), r.ok);
        if (r.ok)
            EXPECT_EQ(answer->size(), 1);
        else
            EXPECT_EQ(answer.error().message, "answer too large (over 16 MiB)");
    }
}

TEST_F(HttpLimits, ARequestWithoutAnAnswerFailsAfterThirtySeconds)
{
    signIn();
    // Comes before the request, so that its timeout runs on the driven clock and not in real time.
    clock.driveTimers();
    server.setHolding(true);
    std::optional<core::Result<QStringList>> result;
    core::fetchWatchlist(&context, [&](core::Result<QStringList> w) { result = std::move(w); });
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    clock.advance(core::REQUEST_TIMEOUT_MS - 1);
    // Lets a failure that came too early reach the callback; without this the check below could
    // pass merely because the event was still queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    const core::Result<QStringList> answer = await(result);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "no answer within 30 s");
}

TEST_F(HttpLimits, AWriteIsSentOnceWhenTheConnectionClosesBeforeTheAnswer)
{
    signIn();
    using Done = std::function<void(std::optional<QString>)>;
    const struct
    {
        const char* name;
        // Brings the differing callbacks to one shape: nullopt for success, otherwise an error
        // text.
        std::function<void(QObject*, Done)> start;
        QByteArray method;
    } rows[] = {
        { "createAlert",
            [](QObject* c, Done d) {
                core::createAlert(c, "BTC-USD", "above", 70000,
                    [d](auto r) { d(r ? std::nullopt : std::optional(r.error().message)); });
            },
            "POST" },
        { "deleteAlert",
            [](QObject* c, Done d) {
                core::deleteAlert(
                    c, 7, [d](auto r) { d(r ? std::nullopt : std::optional(r.error().message)); });
            },
            "DELETE" },
        { "addWatch",
            [](QObject* c, Done d) {
                core::addWatch(c, "BTC-USD",
                    [d](auto r) { d(r ? std::nullopt : std::optional(r.error().message)); });
            },
            "PUT" },
        { "refreshSession",
            [](QObject* c, Done d) {
                core::refreshSession(c, [d](std::optional<core::AuthState> s) {
                    // A failed refresh gives only an empty state and no reason, so a fixed text
                    // marks it.
                    d(s ? std::nullopt : std::optional<QString>(QStringLiteral("none")));
                });
            },
            "POST" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Reads the request, then closes without a byte of answer.
        test::RawHttpServer peer("");
        useRawPeer(peer);
        // The outer optional tells whether the callback ran, the inner one whether the write
        // failed.
        std::optional<std::optional<QString>> error;
        r.start(&context, [&](std::optional<QString> e) { error = std::move(e); });
        ASSERT_TRUE(await(error).has_value()) << "the write must fail";
        // The fixed text from refreshSession says nothing about the cause, so only the other three
        // are compared.
        if (r.method != "POST" || QByteArray(r.name) != "refreshSession") {
            EXPECT_EQ(**error, "connection closed before the answer");
        }
        // A resend would have reached the peer by the time the caller hears of the failure.
        QCoreApplication::processEvents();
        // Each row has its own peer, so the count covers this write alone; a resend would make it
        // 2.
        ASSERT_EQ(peer.heads.size(), 1);
        EXPECT_TRUE(peer.heads.first().startsWith(r.method + ' '));
    }
}
