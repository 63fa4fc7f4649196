/*
 * Runs the client operations of the data and analytics services against local HTTP servers and
 * checks what goes out and what comes back. A table describes each operation with its expected
 * request and its failure rule, and report() reduces the differently typed results to an optional
 * error text, so that one loop can drive them all. Further tests call single operations directly
 * to look at decoded values, the lifetime of the context, broken connections, cookies and integer
 * ranges. Tests that swap the endpoints must set the connect policy afterwards, since it is built
 * from them.
 */
#include "RawHttpServer.h"
#include "ServiceFixture.h"

#include "lib/analytics.h"
#include "lib/api.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>

using namespace verdanix;
using test::CannedResponse;

namespace {
/// Starts one client operation; `done` receives the error text, or none on success.
using Start = std::function<void(QObject*, std::function<void(std::optional<QString>)>)>;

// T appears only in the returned lambda's parameter, so it can't be deduced and each call names
// it. The success value is never touched, which lets the same code serve Result<void>.
template <typename T> auto report(std::function<void(std::optional<QString>)> done)
{
    return [done = std::move(done)](core::Result<T> r) {
        done(r ? std::nullopt : std::optional<QString>(r.error().message));
    };
}

// One row of the table: how to start an operation, the request it must produce and how its
// failures are worded. The request test and the failure tests share the rows, so a new operation
// added here is covered by them all.
struct Operation
{
    const char* name;
    Start start;
    QByteArray method;
    QByteArray target;
    QByteArray body; ///< expected JSON body; empty: no body and no content type
    const char* noun; ///< data-service noun; nullptr for the analytics rule
    bool detailRule; ///< rule B (data service) or the analytics rule
};

// Where a row's name says "default" or "nearest", the call leaves an argument out or passes 0, and
// the target shows the result: granularity 3600, a limit of 50, or no expiry in the query at all.
QList<Operation> operations()
{
    using namespace core;
    return {
        { "searchSecurities",
            [](QObject* c, auto d) {
                // The text holds a space, an ampersand and a slash. They must arrive as %20, %26
                // and %2F; a bare ampersand would end the value of q and start another parameter.
                searchSecurities(c, "crude oil & co/2", report<QList<SearchResult>>(d));
            },
            "GET", "/v1/search?q=crude%20oil%20%26%20co%2F2", {}, "search", false },
        { "fetchBars default",
            [](QObject* c, auto d) { fetchBars(c, "BTC-USD", report<QList<Bar>>(d)); }, "GET",
            "/v1/bars/BTC-USD?granularity=3600", {}, "bars", false },
        { "fetchBars",
            [](QObject* c, auto d) { fetchBars(c, "CL=F", 86400, report<QList<Bar>>(d)); }, "GET",
            "/v1/bars/CL%3DF?granularity=86400", {}, "bars", false },
        { "fetchChatHistory home",
            [](QObject* c, auto d) {
                fetchChatHistory(c, "general", report<QList<ChatMessage>>(d));
            },
            "GET", "/v1/chat/general?limit=50", {}, "chat", false },
        { "fetchChatHistory dm",
            [](QObject* c, auto d) {
                // The colons of a direct-message channel are escaped as %3A, so the channel name
                // stays one path segment.
                fetchChatHistory(c, "dm:ann:bob", 20, report<QList<ChatMessage>>(d));
            },
            "GET", "/v1/chat/dm%3Aann%3Abob?limit=20", {}, "chat", false },
        { "fetchUsers", [](QObject* c, auto d) { fetchUsers(c, report<QList<UserInfo>>(d)); },
            "GET", "/v1/users", {}, "users", false },
        { "fetchChannels", [](QObject* c, auto d) { fetchChannels(c, report<QStringList>(d)); },
            "GET", "/v1/channels", {}, "channels", false },
        { "fetchWatchlist", [](QObject* c, auto d) { fetchWatchlist(c, report<QStringList>(d)); },
            "GET", "/v1/watchlist", {}, "watchlist", true },
        { "addWatch", [](QObject* c, auto d) { addWatch(c, "7203.T", report<QStringList>(d)); },
            "PUT", "/v1/watchlist/7203.T", {}, "watchlist", true },
        { "removeWatch",
            [](QObject* c, auto d) { removeWatch(c, "EUR/USD", report<QStringList>(d)); }, "DELETE",
            "/v1/watchlist/EUR%2FUSD", {}, "watchlist", true },
        { "putPosition",
            [](QObject* c, auto d) {
                // The quantity comes before the average cost in the call: 1.5 becomes "qty" and
                // 187.25 becomes "avg_cost". Both are doubles, so the compiler would not notice a
                // swap.
                putPosition(c, "AAPL", 1.5, 187.25, report<QList<Position>>(d));
            },
            "PUT", "/v1/positions/AAPL", R"({"avg_cost":187.25,"qty":1.5})", "positions", true },
        { "deletePosition",
            [](QObject* c, auto d) { deletePosition(c, "AAPL", report<QList<Position>>(d)); },
            "DELETE", "/v1/positions/AAPL", {}, "positions", true },
        { "fetchAlerts", [](QObject* c, auto d) { fetchAlerts(c, report<QList<AlertRule>>(d)); },
            "GET", "/v1/alerts", {}, "alerts", true },
        { "createAlert",
            [](QObject* c, auto d) {
                createAlert(c, "BTC-USD", "above", 70000, report<QList<AlertRule>>(d));
            },
            "POST", "/v1/alerts", R"({"op":"above","symbol":"BTC-USD","threshold":70000})",
            "alerts", true },
        { "deleteAlert",
            [](QObject* c, auto d) { deleteAlert(c, 42, report<QList<AlertRule>>(d)); }, "DELETE",
            "/v1/alerts/42", {}, "alerts", true },
        { "fetchWorkspace",
            [](QObject* c, auto d) { fetchWorkspace(c, report<std::optional<QJsonValue>>(d)); },
            "GET", "/v1/workspace", {}, "workspace", false },
        { "saveWorkspace",
            [](QObject* c, auto d) {
                // The caller passes the bare layout; the client wraps it under the key "layout",
                // the same key fetchWorkspace unwraps.
                saveWorkspace(c, QJsonObject { { "v", 3 } }, report<void>(d));
            },
            "PUT", "/v1/workspace", R"({"layout":{"v":3}})", "workspace", false },
        { "fetchNews default", [](QObject* c, auto d) { fetchNews(c, report<QList<NewsItem>>(d)); },
            "GET", "/v1/news?limit=50", {}, "news", false },
        { "fetchNews symbol",
            [](QObject* c, auto d) { fetchNews(c, "BRK.B", 10, report<QList<NewsItem>>(d)); },
            "GET", "/v1/news?symbol=BRK.B&limit=10", {}, "news", false },
        { "fetchAdminUsers",
            [](QObject* c, auto d) { fetchAdminUsers(c, report<QList<AdminUser>>(d)); }, "GET",
            "/v1/admin/users", {}, "admin", true },
        { "adminGrant",
            [](QObject* c, auto d) {
                adminGrant(c, "bob", "md.ETH-USD", report<QList<AdminUser>>(d));
            },
            "PUT", "/v1/admin/entitlements/bob/md.ETH-USD", {}, "admin", true },
        { "adminRevoke",
            [](QObject* c, auto d) {
                // User and entitlement are escaped separately and joined by a plain slash. The
                // apostrophe stays as it is, while the equals sign becomes %3D.
                adminRevoke(c, "o'neil", "md.CL=F", report<QList<AdminUser>>(d));
            },
            "DELETE", "/v1/admin/entitlements/o'neil/md.CL%3DF", {}, "admin", true },
        { "fetchYieldCurve", [](QObject* c, auto d) { fetchYieldCurve(c, report<YieldCurve>(d)); },
            "GET", "/v1/yieldcurve", {}, "yieldcurve", true },
        { "fetchCommodities",
            [](QObject* c, auto d) { fetchCommodities(c, report<CommodityBoard>(d)); }, "GET",
            "/v1/commodities", {}, "commodities", false },
        { "fetchCommodityCurve",
            [](QObject* c, auto d) { fetchCommodityCurve(c, "CL=F", report<CommodityCurve>(d)); },
            "GET", "/v1/commodities/curve/CL%3DF", {}, "curve", true },
        { "fetchEconomics", [](QObject* c, auto d) { fetchEconomics(c, report<EcoReport>(d)); },
            "GET", "/v1/eco", {}, "eco", false },
        { "fetchEvents",
            [](QObject* c, auto d) { fetchEvents(c, "AAPL", report<EventsReport>(d)); }, "GET",
            "/v1/events/AAPL", {}, "events", true },
        { "fetchFundamentals",
            [](QObject* c, auto d) { fetchFundamentals(c, "MSFT", report<FaReport>(d)); }, "GET",
            "/v1/fundamentals/MSFT", {}, "fundamentals", true },
        // Analytics service.
        { "fetchDescribe",
            [](QObject* c, auto d) { fetchDescribe(c, "VOD.L", report<Description>(d)); }, "GET",
            "/v1/describe/VOD.L", {}, nullptr, true },
        { "fetchStats", [](QObject* c, auto d) { fetchStats(c, "ETH-USD", report<StatReport>(d)); },
            "GET", "/v1/stats/ETH-USD", {}, nullptr, true },
        { "fetchPortfolio",
            [](QObject* c, auto d) { fetchPortfolio(c, report<PortfolioReport>(d)); }, "GET",
            "/v1/portfolio", {}, nullptr, true },
        { "fetchRisk", [](QObject* c, auto d) { fetchRisk(c, report<RiskReport>(d)); }, "GET",
            "/v1/risk", {}, nullptr, true },
        { "fetchOmon nearest",
            [](QObject* c, auto d) { fetchOmon(c, "SPY", 0, report<OmonReport>(d)); }, "GET",
            "/v1/omon/SPY", {}, nullptr, true },
        { "fetchOmon expiry",
            [](QObject* c, auto d) { fetchOmon(c, "SPY", 1767225600, report<OmonReport>(d)); },
            "GET", "/v1/omon/SPY?expiry=1767225600", {}, nullptr, true },
        { "fetchEqs", [](QObject* c, auto d) { fetchEqs(c, report<EqsReport>(d)); }, "GET",
            "/v1/eqs", {}, nullptr, true },
        { "fetchTechnicals",
            [](QObject* c, auto d) {
                fetchTechnicals(c, "BTC-USD", 3600, report<TechnicalsReport>(d));
            },
            "GET", "/v1/technicals/BTC-USD?granularity=3600", {}, nullptr, true },
        { "fetchCorr", [](QObject* c, auto d) { fetchCorr(c, report<CorrReport>(d)); }, "GET",
            "/v1/corr", {}, nullptr, true },
    };
}

class Clients : public test::ServiceFixture
{
protected:
    // Starts the operation on the fixture's context and returns its error text, or nothing on
    // success. The callback writes to a local variable, so the wait has to end before this
    // returns.
    std::optional<QString> run(const Operation& op)
    {
        // The outer optional says whether the callback has run, the inner one whether it brought
        // an error. On success an empty inner optional is assigned, which still fills the outer
        // one.
        std::optional<std::optional<QString>> result;
        op.start(&context, [&](std::optional<QString> error) { result = std::move(error); });
        return await(result);
    }
};
} // namespace

TEST_F(Clients, EveryOperationSendsItsExactRequest)
{
    signIn("tok-42");
    // A client that expects a list fails on an object and the other way round, so the answer's
    // shape follows the path. A new operation that reads an object needs its prefix added here.
    server.setHandler([](const test::RecordedRequest& r) {
        // Objects for the record reads, arrays for the lists: the shape matters only for decoding.
        const bool list = !r.target.startsWith("/v1/yieldcurve")
            && !r.target.startsWith("/v1/commodities") && !r.target.startsWith("/v1/eco")
            && !r.target.startsWith("/v1/events") && !r.target.startsWith("/v1/fundamentals")
            && !r.target.startsWith("/v1/describe") && !r.target.startsWith("/v1/stats")
            && !r.target.startsWith("/v1/portfolio") && !r.target.startsWith("/v1/risk")
            && !r.target.startsWith("/v1/omon") && !r.target.startsWith("/v1/eqs")
            && !r.target.startsWith("/v1/technicals") && !r.target.startsWith("/v1/corr")
            && !r.target.startsWith("/v1/workspace");
        // Empty containers are enough: a record whose keys are all absent still decodes without an
        // error, which the loop below relies on when it expects success.
        return CannedResponse { 200, list ? "[]" : "{}" };
    });
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // Forgets the previous operation's request, so that the count of one below also shows that
        // this operation sent nothing extra.
        server.clear();
        EXPECT_EQ(run(op), std::nullopt);
        // Has to stop the test when it fails, because first() needs a list that isn't empty.
        ASSERT_EQ(server.requests().size(), 1);
        const auto& request = server.requests().first();
        EXPECT_EQ(request.method, op.method);
        EXPECT_EQ(request.target, op.target);
        // Operations of both services carry the session's token, the analytics ones included.
        EXPECT_EQ(request.header("Authorization"), "Bearer tok-42");
        // An empty body is expected for some PUT requests too, such as addWatch, and these must
        // not claim a content type either.
        if (op.body.isEmpty()) {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_TRUE(request.body.isEmpty());
        } else {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            // Compares parsed documents, so neither the order of the keys nor the spacing matters.
            EXPECT_EQ(QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(op.body));
        }
    }
}

// The moment of expiry already counts as expired. The request is still sent then, only without the
// header.
TEST_F(Clients, WithoutAValidSessionRequestsCarryNoAuthorization)
{
    signIn();
    clock.advance(3'600'000); // exactly at expiry
    std::optional<core::Result<QStringList>> result;
    core::fetchWatchlist(&context, [&](core::Result<QStringList> r) { result = std::move(r); });
    await(result);
    EXPECT_FALSE(lastRequest().hasHeader("Authorization"));
}

// Crosses each operation with each failing answer. A 403 with a usable detail gives "no feed
// md.SOL-USD" for addWatch but "search 403" for searchSecurities, which ignores details; a 502
// with HTML gives "watchlist 502" for addWatch and just "502" for fetchRisk.
TEST_F(Clients, FailuresFollowEachOperationsRule)
{
    signIn();
    const struct
    {
        const char* name;
        int status;
        QByteArray body;
    } answers[] = {
        { "detail", 403, R"({"detail":"no feed md.SOL-USD"})" },
        { "empty detail", 404, R"({"detail":""})" },
        { "detail not text", 422, R"({"detail":[{"loc":"qty"}]})" },
        { "not json", 502, "<html>bad gateway</html>" },
        { "no body", 503, "" },
    };
    for (const Operation& op : operations()) {
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(op.name) + " / " + answer.name);
            server.answer(CannedResponse { answer.status, answer.body });
            const std::optional<QString> error = run(op);
            ASSERT_TRUE(error.has_value());
            const QString status = QString::number(answer.status);
            // Only a detail that is non-empty text is usable. An empty string, a list, a body that
            // isn't JSON and no body at all fall back to the status.
            const bool usableDetail = QByteArray(answer.name) == "detail";
            QString expected;
            // The detail takes precedence over the noun, so the order of these branches matters:
            // addWatch has both a noun and the detail rule.
            if (op.detailRule && usableDetail)
                expected = "no feed md.SOL-USD";
            else if (op.noun)
                expected = QString::fromLatin1(op.noun) + " " + status;
            else
                expected = status;
            EXPECT_EQ(*error, expected);
        }
    }
}

// A 2xx status with a body that can't be parsed is an error of its own kind, worded differently
// from a failing status. With an empty 203, fetchRisk reports "analytics service sent an
// unreadable answer (203)", not "203".
TEST_F(Clients, ASuccessAnswerThatIsNoJsonNamesTheServiceAndItsStatus)
{
    signIn();
    const struct
    {
        int status;
        QByteArray body;
    } answers[] = {
        { 200, "{\"symbol\":" },
        { 200, "<html>maintenance</html>" },
        { 203, "" },
    };
    for (const Operation& op : operations()) {
        if (QByteArray(op.name) == "saveWorkspace")
            continue; // reads no answer body
        for (const auto& answer : answers) {
            SCOPED_TRACE(std::string(op.name) + " / " + answer.body.toStdString());
            server.answer(CannedResponse { answer.status, answer.body });
            // Operations with a noun belong to the data service; the analytics rows have nullptr
            // there. The message names the service, not the noun.
            const QString service = op.noun ? "data service" : "analytics service";
            EXPECT_EQ(run(op),
                service + " sent an unreadable answer (" + QString::number(answer.status) + ")");
        }
    }
}

// No layout is a success without a value, not an error. A null document, a missing key and a null
// layout all mean none, while any other JSON value comes back unchanged, even a plain 0.
TEST_F(Clients, WorkspaceReadYieldsTheLayoutOrNone)
{
    signIn();
    const struct
    {
        QByteArray body;
        std::optional<QJsonValue> layout;
    } cases[] = {
        { "null", std::nullopt },
        { "{}", std::nullopt },
        { R"({"layout":null})", std::nullopt },
        { R"({"layout":{"v":1,"grid":{}}})",
            QJsonObject { { "v", 1 }, { "grid", QJsonObject {} } } },
        { R"({"layout":[1,2]})", QJsonArray { 1, 2 } },
        { R"({"layout":"text"})", QJsonValue("text") },
        { R"({"layout":0})", QJsonValue(0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        server.answer(CannedResponse { 200, c.body });
        // Three layers: whether the callback has run, whether the read succeeded, and whether a
        // layout is stored.
        std::optional<core::Result<std::optional<QJsonValue>>> result;
        core::fetchWorkspace(
            &context, [&](core::Result<std::optional<QJsonValue>> r) { result = std::move(r); });
        const auto answer = await(result);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.layout);
    }
}

TEST_F(Clients, RecordsDecodeFromTheirJsonKeys)
{
    signIn();
    // The return type is spelled out because the branches return braced lists, from which a lambda
    // can't deduce one. Any path other than alerts and news gets the option chain.
    server.setHandler([](const test::RecordedRequest& r) -> CannedResponse {
        if (r.target.startsWith("/v1/alerts"))
            return {
                200,
                R"([{"id":7,"symbol":"BTC-USD","op":"below","threshold":60000,"status":"triggered","fired_price":59990.5,"triggered_at":1765800000123},
                              {"id":8,"symbol":"ETH-USD","op":"above","threshold":4000,"status":"armed","fired_price":null,"triggered_at":null}])"
            };
        if (r.target.startsWith("/v1/news"))
            return {
                200,
                R"([{"id":"n1","symbol":"","headline":"Fed holds","source":"Wire","url":"https://x/1","ts":1765800000000,"score":0.25,"tone":""}])"
            };
        return {
            200,
            R"({"symbol":"AAPL","spot":190.5,"expiry":1767225600000,"dte":16,"expiries":[1767225600000,1767830400000],"risk_free_pct":4.1,"rate_source":"UST3M","atm_iv_pct":null,"expected_move_pct":3.2,"rows":[{"strike":190,"call":{"bid":4.1,"ask":4.3,"iv_pct":22.5,"delta":0.52,"open_interest":1200},"put":null}],"source":"sim"})"
        };
    });

    std::optional<core::Result<QList<core::AlertRule>>> alerts;
    core::fetchAlerts(&context, [&](auto r) { alerts = std::move(r); });
    const auto rules = await(alerts);
    ASSERT_TRUE(rules.has_value());
    ASSERT_EQ(rules->size(), 2);
    EXPECT_TRUE((*rules)[0].triggered());
    EXPECT_EQ((*rules)[0].id, 7);
    EXPECT_EQ((*rules)[0].firedPrice, 59990.5);
    // The time is held as a double. 1765800000123 is far below 2^53, so it is exact and can be
    // compared with ==.
    EXPECT_EQ((*rules)[0].triggeredAt, 1765800000123.0);
    EXPECT_FALSE((*rules)[1].triggered());
    // A JSON null reads as no value rather than as a price of 0.
    EXPECT_FALSE((*rules)[1].firedPrice.has_value());

    std::optional<core::Result<QList<core::NewsItem>>> news;
    core::fetchNews(&context, [&](auto r) { news = std::move(r); });
    const auto items = await(news);
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 1);
    // An empty tone reads as "neu", even though the score beside it is positive.
    EXPECT_EQ(items->first().tone, "neu");
    EXPECT_EQ(items->first().score, 0.25);

    std::optional<core::Result<core::OmonReport>> omon;
    core::fetchOmon(&context, "AAPL", 0, [&](auto r) { omon = std::move(r); });
    const auto chain = await(omon);
    ASSERT_TRUE(chain.has_value());
    EXPECT_EQ(chain->spot, 190.5);
    EXPECT_FALSE(chain->atmIvPct.has_value());
    // The expiries stay in the answer's own scale, 1767225600000, a thousand times the 1767225600
    // that the request table passes to fetchOmon.
    EXPECT_EQ(chain->expiries, (QList<double> { 1767225600000, 1767830400000 }));
    ASSERT_EQ(chain->rows.size(), 1);
    ASSERT_TRUE(chain->rows[0].call.has_value());
    EXPECT_EQ(chain->rows[0].call->openInterest, 1200);
    // The call has no "gamma" key at all, while the put is an explicit null; both end up without a
    // value.
    EXPECT_FALSE(chain->rows[0].call->gamma.has_value());
    EXPECT_FALSE(chain->rows[0].put.has_value());
}

// The context object bounds the callback's life: once it is destroyed, an answer that still
// arrives must not call back, since the callback may refer to things that went with it.
TEST_F(Clients, AnswerIsDroppedWhenTheContextGoesFirst)
{
    signIn();
    server.setHolding(true);
    bool called = false;
    {
        QObject view;
        core::fetchWatchlist(&view, [&](core::Result<QStringList>) { called = true; });
        // The request must have reached the server before the view is destroyed; otherwise there
        // would be no held answer to release.
        ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    }
    server.release(0);
    // A second request on a living context runs the event loop through a full round trip, which
    // gives the released answer time to arrive before `called` is checked.
    QObject probe;
    std::optional<core::Result<QStringList>> after;
    server.setHolding(false);
    core::fetchWatchlist(&probe, [&](auto r) { after = std::move(r); });
    await(after);
    EXPECT_FALSE(called);
}

// Both replies announce 400 bytes and deliver far fewer, so the status is known but the body never
// completes. Neither the 200 nor the 500 may then decide the outcome.
TEST_F(Clients, AConnectionThatBreaksAfterTheStatusIsATransportFailure)
{
    signIn();
    const struct
    {
        const char* name;
        QByteArray reply;
    } rows[] = {
        { "success cut short",
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
            "[\"BTC-USD\"" },
        { "failure cut short",
            "HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
            "Content-Length: 400\r\n\r\n{\"detail\":\"x" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::RawHttpServer peer(r.reply);
        core::setEndpoints(
            core::Endpoints { peer.baseUrl(), peer.baseUrl(), "ws://127.0.0.1:1/ws" });
        // Built from core::endpoints(), so it has to follow setEndpoints(); the other way round it
        // would describe the addresses set before.
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
        std::optional<core::Result<QStringList>> result;
        core::fetchWatchlist(&context, [&](core::Result<QStringList> w) { result = std::move(w); });
        const core::Result<QStringList> answer = await(result);
        // One recorded head also shows that the cut answer did not make the client send the
        // request again.
        ASSERT_EQ(peer.heads.size(), 1);
        ASSERT_FALSE(answer.has_value());
        // The transport's own text, not an answer's: neither a parse error nor "watchlist 500".
        EXPECT_NE(answer.error().message, "watchlist 500");
        // This is the beginning of the unfinished detail in the second row, which fetchWatchlist
        // would report if it read the partial body.
        EXPECT_NE(answer.error().message, "x");
        EXPECT_TRUE(answer.error().message.contains("closed", Qt::CaseInsensitive))
            << answer.error().message.toStdString();
    }
}

TEST_F(Clients, CookiesAreNeitherKeptNorSent)
{
    signIn("tok-c");
    test::RawHttpServer peer("HTTP/1.1 200 OK\r\nSet-Cookie: sid=abc; Path=/\r\n"
                             "Content-Type: application/json\r\nContent-Length: 2\r\n\r\n[]");
    core::setEndpoints(core::Endpoints { peer.baseUrl(), peer.baseUrl(), "ws://127.0.0.1:1/ws" });
    core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    // The first answer sets a cookie, so only the second request could send one back; a single
    // pass would prove nothing about keeping it.
    for (int i = 0; i < 2; ++i) {
        std::optional<core::Result<QStringList>> result;
        core::fetchWatchlist(&context, [&](core::Result<QStringList> w) { result = std::move(w); });
        ASSERT_TRUE(await(result).has_value());
    }
    ASSERT_EQ(peer.heads.size(), 2);
    for (const QByteArray& head : peer.heads) {
        SCOPED_TRACE(head.toStdString());
        // Header names are case-insensitive, hence the lower-casing. The leading line break ties
        // the match to the start of a header line.
        EXPECT_FALSE(head.toLower().contains("\r\ncookie:"));
        // The token still goes out, so leaving cookies out doesn't cost the request its sign-in.
        EXPECT_TRUE(head.contains("\r\nAuthorization: Bearer tok-c\r\n"));
    }
}

// JSON numbers may exceed a 64-bit integer, and converting such a double would be undefined. The
// lower bound -2^63 is representable and accepted, while 2^63 is one too many and refused.
TEST_F(Clients, IntegersOutsideTheirRangeMakeTheAnswerABadRecord)
{
    signIn();
    const struct
    {
        // Raw JSON text spliced into the record, so the entry with inner quotes arrives as a
        // string and the others as numbers.
        const char* id;
        // Only acceptance is checked, not the value read: 9007199254740993 is 2^53 + 1, which a
        // double can't hold exactly, yet it is within range.
        bool ok;
    } rows[] = {
        { "1e300", false }, { "-1e300", false }, { "9223372036854775808", false }, // 2^63
        { "9223372036854774784", true }, // the largest double below 2^63
        { "-9223372036854775808", true }, { "9007199254740993", true }, { "42", true },
        { "\"42\"", true }, // another type reads as 0, as before
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.id);
        server.answer(CannedResponse { 200,
            QByteArray(R"([{"id":)") + r.id
                + R"(,"symbol":"BTC-USD","op":"above","threshold":1,"status":"armed"}])" });
        std::optional<core::Result<QList<core::AlertRule>>> result;
        core::fetchAlerts(&context, [&](auto a) { result = std::move(a); });
        const auto answer = await(result);
        ASSERT_EQ(answer.has_value(), r.ok);
        if (!r.ok) {
            // The message names the JSON key, and the bad record fails the whole answer instead of
            // being left out of the list.
            EXPECT_EQ(answer.error().message, R"(bad record: "id" is out of range)");
        }
    }

    // The same holds for the reports' integers.
    server.answer(CannedResponse {
        200, R"({"symbol":"BTC-USD","granularity":1e300,"sma":[],"ema":[],"rsi":[],"macd":[]})" });
    std::optional<core::Result<core::TechnicalsReport>> tech;
    core::fetchTechnicals(&context, "BTC-USD", 3600, [&](auto t) { tech = std::move(t); });
    const auto report = await(tech);
    ASSERT_FALSE(report.has_value());
    // An analytics report words it just as the data service's list does, without naming the
    // service.
    EXPECT_EQ(report.error().message, R"(bad record: "granularity" is out of range)");
}
