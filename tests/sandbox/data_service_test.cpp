/*
 * Drives the sandbox's HTTP data service with real requests and checks the status codes and JSON
 * bodies that come back. A test signs in through the Harness to get a token, sends that token with
 * its requests, and compares the answers with constants, with other endpoints, or with the market,
 * store and clock behind the service. The fixture tests share one Harness, so accounts,
 * watchlists, grants and clock time changed by one test are still there for the next, and several
 * tests undo their changes for that reason. Tests that need their own seed, or that must push the
 * clock past token expiry, build a private Harness. Signals from the event hub are counted to show
 * that accepted changes are announced and refused ones are not.
 */
#include "SandboxHarness.h"

#include "Accounts.h"
#include "Market.h"
#include "SandboxEvents.h"
#include "UserStore.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QTimeZone>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>

using namespace sandbox;
using namespace sandbox::test;

namespace {

// Compact output keeps the body on one line, which also makes it readable as a trace label in the
// refusal tables.
QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Checks presence only: a key whose value is null passes, and extra keys are ignored. The check is
// non-fatal, so one run lists all the missing keys.
void expectKeys(const QJsonObject& o, const QStringList& keys)
{
    for (const QString& k : keys)
        EXPECT_TRUE(o.contains(k)) << "missing key " << k.toStdString();
}

// Keeps order and length. An element that is not a string becomes an empty string, so it shows up
// as a mismatch in the comparison instead of vanishing.
QStringList strings(const QJsonArray& a)
{
    QStringList out;
    for (const QJsonValue& v : a)
        out << v.toString();
    return out;
}

// Holds one Harness for the whole suite: built before the first test, deleted after the last.
// GoogleTest makes a new fixture object for each test, so the Harness must be static to survive
// between them. h() dereferences the pointer without a check and is valid only between suite
// set-up and tear-down.
class DataServiceTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { s_h = new Harness(); }
    static void TearDownTestSuite()
    {
        delete s_h;
        s_h = nullptr;
    }
    Harness& h() { return *s_h; }
    static Harness* s_h;
};
Harness* DataServiceTest::s_h = nullptr;

} // namespace

// Walks one session through its life: sign in, fail to sign in, register, be refused, refresh.
// Carol stays registered in the shared Harness afterwards, so tests that list users cannot expect
// an exact roster.
TEST_F(DataServiceTest, LoginRegisterAndRefreshAnswerTheSessionRecord)
{
    const HttpReply login = request(h().data(), "POST", "/v1/auth/login", {},
        json({ { "username", "alice" }, { "password", "verdanix" } }));
    // Fatal, because everything below reads fields and the token from this body.
    ASSERT_EQ(login.status, 200);
    const QJsonObject s = login.object();
    expectKeys(s, { "token", "user", "display_name", "entitlements", "role", "exp" });
    EXPECT_EQ(s["user"].toString(), "alice");
    EXPECT_EQ(s["display_name"].toString(), "Alice");
    EXPECT_EQ(strings(s["entitlements"].toArray()), QStringList({ "md.BTC-USD", "md.ETH-USD" }));
    EXPECT_EQ(s["role"].toString(), "user");
    // Exact equality works because time comes from the harness clock, not the wall clock. JSON
    // numbers arrive as doubles, which hold millisecond stamps of this size without loss, so the
    // cast back to qint64 is exact.
    EXPECT_EQ(qint64(s["exp"].toDouble()), h().clock().now->load() + Accounts::TOKEN_TTL_MS);
    // 256 bits at 6 bits a character is 42.7, so 43 characters unpadded and 44 with padding; the
    // lower bound accepts both.
    EXPECT_GE(s["token"].toString().size(), 43); // 256 bits, base64

    // A known user with a wrong password gets 401 and a readable reason.
    const HttpReply wrong = request(h().data(), "POST", "/v1/auth/login", {},
        json({ { "username", "alice" }, { "password", "nope" } }));
    EXPECT_EQ(wrong.status, 401);
    EXPECT_FALSE(wrong.detail().isEmpty());

    const HttpReply reg = request(h().data(), "POST", "/v1/auth/register", {},
        json({ { "username", "carol" }, { "password", "carol-pw" },
            { "display_name", "Carol C" } }));
    ASSERT_EQ(reg.status, 200) << reg.body.constData();
    EXPECT_EQ(reg.object()["display_name"].toString(), "Carol C");
    // A new account starts with the basic tier, whatever that list holds, so a change to the tier
    // needs no change here.
    EXPECT_EQ(strings(reg.object()["entitlements"].toArray()), Accounts::basicTier());

    // The first two rows rely on carol having just been registered: her name is taken in any
    // letter case, which is a conflict (409). The rest are malformed input (422): an empty name,
    // an empty password, and a name with a colon, the character that separates the parts of a
    // direct-message channel such as dm:alice:bob.
    const struct
    {
        QJsonObject body;
        int status;
    } refusals[] = {
        { { { "username", "carol" }, { "password", "long-enough" } }, 409 },
        { { { "username", "CAROL" }, { "password", "long-enough" } }, 409 },
        { { { "username", "" }, { "password", "long-enough" } }, 422 },
        { { { "username", "dave" }, { "password", "" } }, 422 },
        { { { "username", "a:b" }, { "password", "long-enough" } }, 422 },
    };
    for (const auto& c : refusals) {
        // The loop shares its assertions between rows, so the trace names the body that failed.
        SCOPED_TRACE(json(c.body).toStdString());
        const HttpReply r = request(h().data(), "POST", "/v1/auth/register", {}, json(c.body));
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.detail().isEmpty());
    }

    // Alice's first token is kept so that it can be tried again after the refresh.
    const QString oldToken = s["token"].toString();
    const HttpReply refreshed = request(h().data(), "POST", "/v1/auth/refresh", oldToken);
    ASSERT_EQ(refreshed.status, 200);
    const QString newToken = refreshed.object()["token"].toString();
    EXPECT_NE(newToken, oldToken);
    // The gateway keeps the token it connected with, so refreshing must not revoke it.
    EXPECT_EQ(h().get("/v1/watchlist", oldToken).status, 200);
    EXPECT_EQ(h().get("/v1/watchlist", newToken).status, 200);
    // A refresh needs a token to start from; without one it is refused like any other call.
    EXPECT_EQ(request(h().data(), "POST", "/v1/auth/refresh", {}).status, 401);
}

// Sends an empty and a made-up token to each listed path and expects the same 401 with a reason.
// The paths are otherwise well formed, so a different status would mean something else was checked
// before the token.
TEST_F(DataServiceTest, EveryEndpointButSignInNeedsAValidToken)
{
    // The list is kept by hand: a new endpoint is covered only once its path is added here.
    const QByteArray paths[]
        = { "/v1/bars/BTC-USD?granularity=60", "/v1/search?q=a", "/v1/watchlist", "/v1/positions",
              "/v1/alerts", "/v1/workspace", "/v1/news", "/v1/users", "/v1/drawings/BTC-USD",
              "/v1/channels", "/v1/chat/general", "/v1/admin/users", "/v1/yieldcurve",
              "/v1/commodities", "/v1/eco", "/v1/events/AAPL", "/v1/fundamentals/AAPL" };
    for (const QByteArray& p : paths) {
        SCOPED_TRACE(p.toStdString());
        for (const QString& token : { QString(), QStringLiteral("forged-token") }) {
            const HttpReply r = h().get(p, token);
            EXPECT_EQ(r.status, 401);
            EXPECT_FALSE(r.detail().isEmpty());
        }
    }
    // These two paths are reached through the analytics helper instead of the data one, and must
    // apply the same rule.
    for (const QByteArray& p : { QByteArray("/v1/describe/AAPL"), QByteArray("/v1/risk") })
        EXPECT_EQ(h().getAnalytics(p, {}).status, 401);
}

// Uses its own Harness, since moving the shared clock forward by a full token lifetime would
// disturb the stamps and tokens of the other tests.
TEST_F(DataServiceTest, TokensExpire)
{
    Harness own;
    const QString token = own.login("bob");
    EXPECT_EQ(own.get("/v1/watchlist", token).status, 200);
    // Tests the boundary itself: a token issued at time T expires at T + TOKEN_TTL_MS, and the
    // clock now reads exactly that. The 401 below shows that the expiry instant already counts as
    // expired.
    own.clock().advance(Accounts::TOKEN_TTL_MS);
    EXPECT_EQ(own.get("/v1/watchlist", token).status, 401);
}

// Checks the shape of the bars for a crypto pair and a stock at five granularities, then the
// defaults, symbol encoding and refusals.
TEST_F(DataServiceTest, BarsAtEveryGranularity)
{
    const QString token = h().login("alice");
    for (const char* sym : { "BTC-USD", "AAPL" }) {
        // Granularity is in seconds, from one minute (60) to one day (86400).
        for (int g : { 60, 900, 3600, 21600, 86400 }) {
            SCOPED_TRACE(std::string(sym) + " @" + std::to_string(g));
            const HttpReply r = h().get(
                QByteArray("/v1/bars/") + sym + "?granularity=" + QByteArray::number(g), token);
            ASSERT_EQ(r.status, 200);
            const QJsonArray bars = r.array();
            ASSERT_FALSE(bars.isEmpty());
            // Starts below any real stamp so that the first bar passes the ordering check.
            double prevTs = -1;
            for (const QJsonValue& v : bars) {
                const QJsonObject b = v.toObject();
                const double o = b["open"].toDouble(), hi = b["high"].toDouble(),
                             lo = b["low"].toDouble(), c = b["close"].toDouble(),
                             ts = b["ts"].toDouble();
                // Strictly greater, so two bars with the same stamp fail as well as bars out of
                // order. The checks in this loop are fatal so that one bad series does not print a
                // failure for each bar.
                ASSERT_GT(ts, prevTs);
                // Together with the next check this keeps a bar drawable: open and close must both
                // lie between low and high.
                ASSERT_LE(lo, std::min(o, c));
                ASSERT_GE(hi, std::max(o, c));
                prevTs = ts;
            }
            expectKeys(bars.first().toObject(),
                { "symbol", "ts", "open", "high", "low", "close", "volume", "source" });
            // The newest bar, at any of these granularities, must close on the market's current
            // price. The comparison is exact, so rounding on the way through JSON would break it.
            EXPECT_EQ(
                bars.last().toObject()["close"].toDouble(), h().box().market().lastPrice(sym));
            EXPECT_EQ(bars.last().toObject()["symbol"].toString(), QString::fromLatin1(sym));
        }
    }
    // Bars are open to every signed-in user: bob holds no ETH feed and still gets history.
    EXPECT_EQ(h().get("/v1/bars/ETH-USD?granularity=3600", h().login("bob")).status, 200);
    // No granularity means hourly bars.
    const QJsonArray hourly = h().get("/v1/bars/BTC-USD", token).array();
    // The spacing check below reads the first two bars, so a shorter answer must stop the test
    // here.
    ASSERT_GE(hourly.size(), 2);
    // Stamps are in milliseconds: 3600 seconds times 1000 gives 3600000.
    EXPECT_EQ(
        hourly[1].toObject()["ts"].toDouble() - hourly[0].toObject()["ts"].toDouble(), 3600000.0);
    // A futures symbol arrives percent-encoded and is decoded once.
    const HttpReply cl = h().get("/v1/bars/CL%3DF?granularity=86400", token);
    ASSERT_EQ(cl.status, 200);
    EXPECT_EQ(cl.array().last().toObject()["symbol"].toString(), "CL=F");
    // An unknown symbol is 404, while a known symbol with a granularity that is not offered, here
    // 120 seconds, is 422.
    EXPECT_EQ(h().get("/v1/bars/NOPE?granularity=60", token).status, 404);
    EXPECT_EQ(h().get("/v1/bars/BTC-USD?granularity=120", token).status, 422);
}

// The steps build on each other and on alice's seeded list. Each PUT or DELETE that succeeds
// answers the whole updated list, so the replies are compared directly without a second GET.
// Alice's list is left in the order ETH-USD, BTC-USD.
TEST_F(DataServiceTest, WatchlistIsFeedGatedAndKeepsOrder)
{
    const QString token = h().login("alice");
    EXPECT_EQ(
        strings(h().get("/v1/watchlist", token).array()), QStringList({ "BTC-USD", "ETH-USD" }));

    // Alice holds only the BTC and ETH feeds. The refusal must name the feed she lacks, so the
    // user knows what to ask for.
    const HttpReply refused = request(h().data(), "PUT", "/v1/watchlist/SOL-USD", token);
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.detail().contains("md.SOL-USD")) << refused.detail().toStdString();

    EXPECT_EQ(strings(request(h().data(), "DELETE", "/v1/watchlist/BTC-USD", token).array()),
        QStringList({ "ETH-USD" }));
    // Order is order of adding: BTC-USD was first, but after being removed and added again it goes
    // to the end.
    EXPECT_EQ(strings(request(h().data(), "PUT", "/v1/watchlist/BTC-USD", token).array()),
        QStringList({ "ETH-USD", "BTC-USD" }));
    // Adding twice changes nothing.
    EXPECT_EQ(strings(request(h().data(), "PUT", "/v1/watchlist/BTC-USD", token).array()),
        QStringList({ "ETH-USD", "BTC-USD" }));
    // Alice has no feed for NOPE either, yet the answer is 404 and not 403: whether a symbol
    // exists is decided before whether the user may see it.
    EXPECT_EQ(request(h().data(), "PUT", "/v1/watchlist/NOPE", token).status, 404);
    // Records are per user.
    EXPECT_EQ(
        strings(h().get("/v1/watchlist", h().login("bob")).array()), QStringList({ "BTC-USD" }));
}

// Relies on bob starting with no positions, and deletes the one it makes, so the list is empty
// again at the end.
TEST_F(DataServiceTest, PositionsUpsertAndDelete)
{
    const QString token = h().login("bob");
    // A PUT answers the full position list, which lets the caller check both the stored row and
    // the number of rows.
    auto put = [&](const char* sym, double qty, double avg) {
        return request(h().data(), "PUT", QByteArray("/v1/positions/") + sym, token,
            json({ { "qty", qty }, { "avg_cost", avg } }));
    };
    HttpReply r = put("BTC-USD", 0.5, 60000);
    ASSERT_EQ(r.status, 200);
    ASSERT_EQ(r.array().size(), 1);
    // The second PUT for the same symbol replaces the first and does not add to it: the quantity
    // becomes 1.25, not 0.5 + 1.25 = 1.75, and there is still one row.
    r = put("BTC-USD", 1.25, 58000.5);
    ASSERT_EQ(r.array().size(), 1);
    const QJsonObject p = r.array().first().toObject();
    expectKeys(p, { "symbol", "qty", "avg_cost" });
    EXPECT_EQ(p["qty"].toDouble(), 1.25);
    EXPECT_EQ(p["avg_cost"].toDouble(), 58000.5);

    // Bob has no AAPL feed, so positions are gated by entitlement just as the watchlist is.
    const HttpReply refused = put("AAPL", 1, 100);
    EXPECT_EQ(refused.status, 403);
    EXPECT_TRUE(refused.detail().contains("md.AAPL"));
    EXPECT_EQ(request(h().data(), "DELETE", "/v1/positions/BTC-USD", token).array().size(), 0);
}

// Follows one rule from armed to triggered to deleted, counting change announcements for alice
// along the way. The rule is fired by hand through the store, so the test does not wait for the
// market to reach a price.
TEST_F(DataServiceTest, AlertRulesArmFireOnceAndDelete)
{
    const QString token = h().login("alice");
    int changes = 0;
    QObject::connect(&h().box().events(), &SandboxEvents::alertRulesChanged, &h().box(),
        [&](const QString& u) { changes += u == "alice"; });
    auto create = [&](const QJsonObject& body) {
        return request(h().data(), "POST", "/v1/alerts", token, json(body));
    };
    const HttpReply made
        = create({ { "symbol", "BTC-USD" }, { "op", "above" }, { "threshold", 1e6 } });
    ASSERT_EQ(made.status, 200) << made.body.constData();
    ASSERT_EQ(made.array().size(), 1);
    const QJsonObject rule = made.array().first().toObject();
    expectKeys(
        rule, { "id", "symbol", "op", "threshold", "status", "fired_price", "triggered_at" });
    EXPECT_EQ(rule["status"].toString(), "armed");
    // An armed rule still carries both keys, as nulls, so a client can tell not fired yet from a
    // missing field.
    EXPECT_TRUE(rule["fired_price"].isNull());
    EXPECT_TRUE(rule["triggered_at"].isNull());
    // The announcement has already been counted by the time the request returns.
    EXPECT_EQ(changes, 1);

    // A bad operator, a threshold sent as a string, a negative one and a missing one are all
    // malformed (422). The last two rows are well formed: AAPL exists but alice lacks its feed
    // (403), and NOPE does not exist (404).
    const struct
    {
        QJsonObject body;
        int status;
    } refusals[] = {
        { { { "symbol", "BTC-USD" }, { "op", "sideways" }, { "threshold", 1 } }, 422 },
        { { { "symbol", "BTC-USD" }, { "op", "below" }, { "threshold", "1" } }, 422 },
        { { { "symbol", "BTC-USD" }, { "op", "below" }, { "threshold", -5 } }, 422 },
        { { { "symbol", "BTC-USD" }, { "op", "below" } }, 422 },
        { { { "symbol", "AAPL" }, { "op", "below" }, { "threshold", 100 } }, 403 },
        { { { "symbol", "NOPE" }, { "op", "below" }, { "threshold", 100 } }, 404 },
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(json(c.body).toStdString());
        const HttpReply r = create(c.body);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.detail().isEmpty());
    }

    // The id travels as a JSON number, so it is read as a double and cast back for the store call
    // and the path below.
    const qint64 id = qint64(rule["id"].toDouble());
    UserStore& store = h().box().store();
    EXPECT_TRUE(store.markTriggered(id, 1000001.5, 1797345000123));
    // The refused second call must also leave the record alone: the reads below still find
    // 1000001.5 and the stamp ending in 123, not 1000002 and 999.
    EXPECT_FALSE(store.markTriggered(id, 1000002, 1797345000999)); // fires once
    const QJsonObject fired = h().get("/v1/alerts", token).array().first().toObject();
    EXPECT_EQ(fired["status"].toString(), "triggered");
    EXPECT_EQ(fired["fired_price"].toDouble(), 1000001.5);
    EXPECT_EQ(fired["triggered_at"].toDouble(), 1797345000123.0);

    // Another user cannot delete it; the owner can, once.
    const QByteArray path = "/v1/alerts/" + QByteArray::number(id);
    // Bob gets the same 404 as for a rule that does not exist, not a 403, so the reply does not
    // tell him that the id belongs to someone else.
    EXPECT_EQ(request(h().data(), "DELETE", path, h().login("bob")).status, 404);
    EXPECT_EQ(request(h().data(), "DELETE", path, token).array().size(), 0);
    EXPECT_EQ(request(h().data(), "DELETE", path, token).status, 404);
    // Three changes were announced: the creation, the first trigger and the successful delete. The
    // six refused rules, the second trigger and the two failed deletes added nothing.
    EXPECT_EQ(changes, 3);
}

// Needs bob to have no saved workspace at the start, and ends by saving a null layout, which
// brings him back to that state.
TEST_F(DataServiceTest, WorkspaceIsNullUntilSavedAndPerUser)
{
    const QString token = h().login("bob");
    HttpReply r = h().get("/v1/workspace", token);
    ASSERT_EQ(r.status, 200);
    // Compared as raw text, because a bare null is not an object or array and would look the same
    // as an empty object once parsed.
    EXPECT_EQ(r.body, "null");

    // Nests objects and mixes a number, a string and a null in one array, so a store that
    // flattened or converted values would be noticed.
    const QJsonObject layout { { "v", 1 },
        { "grid", QJsonObject { { "root", QJsonArray { 1, "two", QJsonValue() } } } } };
    ASSERT_EQ(
        request(h().data(), "PUT", "/v1/workspace", token, json({ { "layout", layout } })).status,
        200);
    r = h().get("/v1/workspace", token);
    // Compares parsed values, so the order of keys in the reply does not matter.
    EXPECT_EQ(r.object()["layout"].toObject(), layout);
    // Bob's save must not show up for another user.
    EXPECT_EQ(h().get("/v1/workspace", h().login("admin")).body, "null");

    // Any JSON value is opaque and stored as given.
    ASSERT_EQ(
        request(h().data(), "PUT", "/v1/workspace", token, "{\"layout\":\"text\"}").status, 200);
    EXPECT_EQ(h().get("/v1/workspace", token).object()["layout"].toString(), "text");
    // Saving an explicit null is accepted and reads back exactly like a workspace that was never
    // saved.
    ASSERT_EQ(request(h().data(), "PUT", "/v1/workspace", token, "{\"layout\":null}").status, 200);
    EXPECT_EQ(h().get("/v1/workspace", token).body, "null");
    // Leaving the key out is an error, unlike giving it the value null.
    EXPECT_EQ(request(h().data(), "PUT", "/v1/workspace", token, "{\"other\":1}").status, 422);
}

// Saves a set of drawings, reads it back, replaces it and finally empties it. Bob holds no ETH
// feed here, so the successful calls also show that drawings, unlike watchlist entries and
// positions, are not gated by entitlement.
TEST_F(DataServiceTest, DrawingsAreReplacedWholeAndKeptPerUserAndSymbol)
{
    const QString bob = h().login("bob");
    const QString alice = h().login("alice");
    HttpReply r = h().get("/v1/drawings/ETH-USD", bob);
    ASSERT_EQ(r.status, 200);
    // With nothing saved the answer is an empty document, not null as for the workspace, so a
    // client can read items without a special case.
    EXPECT_EQ(r.object(), (QJsonObject { { "v", 1 }, { "items", QJsonArray() } }));

    // Covers kinds with one and with two points. The text is 500 accented characters, which take
    // 1000 bytes in UTF-8, so it distinguishes a length counted in characters from one counted in
    // bytes.
    const QJsonArray items {
        QJsonObject { { "id", "h1" }, { "kind", "hline" },
            { "points", QJsonArray { QJsonObject { { "ts", 1.7e12 }, { "price", 2450.25 } } } },
            { "color", "#ff8800" } },
        QJsonObject { { "id", "n1" }, { "kind", "text" },
            { "points",
                QJsonArray { QJsonObject { { "ts", 1.7e12 + 60000 }, { "price", 2400 } } } },
            { "color", "#00aaff" }, { "text", QString(500, QChar(0x00e9)) } },
        QJsonObject { { "id", "f1" }, { "kind", "fib" },
            { "points",
                QJsonArray { QJsonObject { { "ts", 1.6e12 }, { "price", 2000 } },
                    QJsonObject { { "ts", 1.7e12 }, { "price", 3000 } } } },
            { "color", "#aabbcc" } },
    };
    const QJsonObject doc { { "v", 1 }, { "items", items } };
    r = request(h().data(), "PUT", "/v1/drawings/ETH-USD", bob, json(doc));
    ASSERT_EQ(r.status, 200) << r.body.constData();
    // The PUT echoes the stored document, and the GET after it shows that the same content was
    // kept.
    EXPECT_EQ(r.object(), doc);
    EXPECT_EQ(h().get("/v1/drawings/ETH-USD", bob).object(), doc);
    // Another symbol and another user see nothing of them.
    EXPECT_EQ(h().get("/v1/drawings/BTC-USD", bob).object()["items"].toArray().size(), 0);
    EXPECT_EQ(h().get("/v1/drawings/ETH-USD", alice).object()["items"].toArray().size(), 0);

    // A PUT replaces the whole set; fields the service does not know are not kept.
    QJsonObject one = items[0].toObject();
    // Only this copy gets the unknown field; items[0] stays as it was and serves as the expected
    // result below.
    one.insert("extra", "dropped");
    r = request(h().data(), "PUT", "/v1/drawings/ETH-USD", bob,
        json({ { "v", 1 }, { "items", QJsonArray { one } } }));
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(h().get("/v1/drawings/ETH-USD", bob).object(),
        (QJsonObject { { "v", 1 }, { "items", QJsonArray { items[0] } } }));
    // An empty list is a valid document and is how drawings are cleared. It also leaves nothing of
    // bob's behind for this symbol.
    EXPECT_EQ(
        request(h().data(), "PUT", "/v1/drawings/ETH-USD", bob, R"({"v":1,"items":[]})").status,
        200);
    EXPECT_EQ(h().get("/v1/drawings/ETH-USD", bob).object()["items"].toArray().size(), 0);

    EXPECT_EQ(h().get("/v1/drawings/ETH-USD", {}).status, 401);
    EXPECT_EQ(request(h().data(), "PUT", "/v1/drawings/ETH-USD", {}, json(doc)).status, 401);
}

// Checks first that a normal user is refused, then grants and revokes bob's feeds as the
// administrator. Bob's token is taken before the grant so that the test can show it picks up the
// change without a new login.
TEST_F(DataServiceTest, AdministrationIsForAdministratorsOnly)
{
    const QString bob = h().login("bob");
    const HttpReply denied = h().get("/v1/admin/users", bob);
    EXPECT_EQ(denied.status, 403);
    EXPECT_FALSE(denied.detail().isEmpty());
    EXPECT_EQ(request(h().data(), "PUT", "/v1/admin/entitlements/bob/md.ETH-USD", bob).status, 403);

    const QString admin = h().login("admin");
    QStringList announced;
    // Records each announcement as user=feed,feed so that both its number and its content can be
    // checked.
    QObject::connect(&h().box().events(), &SandboxEvents::entitlementsChanged, &h().box(),
        [&](const QString& u, const QStringList& e) { announced << u + "=" + e.join(','); });
    const HttpReply roster = h().get("/v1/admin/users", admin);
    ASSERT_EQ(roster.status, 200);
    for (const QJsonValue& v : roster.array())
        expectKeys(v.toObject(), { "username", "display_name", "role", "entitlements" });

    // Grants and revocations answer the whole roster, the same shape as the GET, so this finds
    // bob's feeds in any of them. The placeholder entry is returned when he is not listed, and is
    // spelled as a QStringList because a lambda's return statements must agree on one type.
    auto bobFeeds = [&](const HttpReply& r) {
        for (const QJsonValue& v : r.array())
            if (v.toObject()["username"].toString() == "bob")
                return strings(v.toObject()["entitlements"].toArray());
        return QStringList { "missing" };
    };
    const HttpReply granted
        = request(h().data(), "PUT", "/v1/admin/entitlements/bob/md.ETH-USD", admin);
    ASSERT_EQ(granted.status, 200);
    EXPECT_TRUE(bobFeeds(granted).contains("md.ETH-USD"));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced.first().startsWith("bob=") && announced.first().contains("md.ETH-USD"));
    // Bob's existing token carries the new grant at once.
    EXPECT_EQ(request(h().data(), "PUT", "/v1/watchlist/ETH-USD", bob).status, 200);
    // Undone at once, since the watchlist test expects bob to have BTC-USD alone.
    EXPECT_EQ(request(h().data(), "DELETE", "/v1/watchlist/ETH-USD", bob).status, 200);

    // Hand-typed codes land on the canonical code.
    for (const char* typed : { "md.spy", "MD.SPY" }) {
        SCOPED_TRACE(typed);
        const HttpReply r
            = request(h().data(), "PUT", QByteArray("/v1/admin/entitlements/bob/") + typed, admin);
        ASSERT_EQ(r.status, 200);
        EXPECT_EQ(bobFeeds(r).count("md.SPY"), 1);
        EXPECT_FALSE(bobFeeds(r).contains(typed));
    }
    // Revoking accepts the lower-case spelling too and removes the canonical code.
    EXPECT_FALSE(bobFeeds(request(h().data(), "DELETE", "/v1/admin/entitlements/bob/md.spy", admin))
                     .contains("md.SPY"));
    // The SPY grants and revocation may have been announced as well; clearing lets the next count
    // cover the ETH revocation alone.
    announced.clear();

    const HttpReply revoked
        = request(h().data(), "DELETE", "/v1/admin/entitlements/bob/md.ETH-USD", admin);
    EXPECT_FALSE(bobFeeds(revoked).contains("md.ETH-USD"));
    ASSERT_EQ(announced.size(), 1);

    // An unknown user or an unknown symbol is 404. A code without the md. prefix, one with nothing
    // after it, and one naming a single dated futures contract are 422: they are not accepted as
    // feed codes at all.
    const struct
    {
        QByteArray path;
        int status;
    } refusals[] = {
        { "/v1/admin/entitlements/nobody/md.BTC-USD", 404 },
        { "/v1/admin/entitlements/bob/md.NOPE", 404 },
        { "/v1/admin/entitlements/bob/BTC-USD", 422 },
        { "/v1/admin/entitlements/bob/md.", 422 },
        { "/v1/admin/entitlements/bob/md.CLF27", 422 },
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.path.toStdString());
        const HttpReply r = request(h().data(), "PUT", c.path, admin);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(r.detail().isEmpty());
    }
    // Still the one entry from the revocation, so none of the five refusals was announced.
    EXPECT_EQ(announced.size(), 1);
}

// Writes lines straight into the store and reads them back over HTTP, so that history can be
// tested without a chat client.
TEST_F(DataServiceTest, ChatHistoryIsOrderedLimitedAndPrivate)
{
    UserStore& store = h().box().store();
    QList<qint64> persisted;
    QObject::connect(&h().box().events(), &SandboxEvents::chatPersisted, &h().box(),
        [&](const QString&, const QString&, const QString&, qint64 ts) { persisted << ts; });
    for (int i = 0; i < 5; ++i) {
        // Moving the clock by a second before each line gives each a distinct stamp, without which
        // the ordering checks would prove nothing.
        h().clock().advance(1000);
        store.appendChat("macro", "alice", "Alice", QStringLiteral("line %1").arg(i));
    }
    const QString alice = h().login("alice");
    const QJsonArray last3 = h().get("/v1/chat/macro?limit=3", alice).array();
    ASSERT_EQ(last3.size(), 3);
    EXPECT_EQ(last3[0].toObject()["body"].toString(), "line 2");
    EXPECT_EQ(last3[2].toObject()["body"].toString(), "line 4");
    expectKeys(last3[0].toObject(), { "channel", "sender", "body", "ts" });
    // The sender shown is the display name, not the user name alice that the line was stored
    // under.
    EXPECT_EQ(last3[0].toObject()["sender"].toString(), "Alice");
    EXPECT_LT(last3[0].toObject()["ts"].toDouble(), last3[2].toObject()["ts"].toDouble());
    // The gateway hears of every stored line with the very stamp history will answer.
    ASSERT_EQ(persisted.size(), 5);
    EXPECT_EQ(persisted.last(), qint64(last3[2].toObject()["ts"].toDouble()));

    store.appendChat("dm:alice:bob", "bob", "Bob", "psst");
    // %3A is an encoded colon, so this asks for the channel dm:alice:bob.
    const QByteArray dm = "/v1/chat/dm%3Aalice%3Abob";
    EXPECT_EQ(h().get(dm, alice).array().size(), 1);
    EXPECT_EQ(h().get(dm, h().login("bob")).array().first().toObject()["channel"].toString(),
        "dm:alice:bob");
    // The administrator role opens no door here: a direct message can be read by its two parties
    // only.
    const HttpReply outsider = h().get(dm, h().login("admin"));
    EXPECT_EQ(outsider.status, 403);
    EXPECT_FALSE(outsider.detail().isEmpty());
    EXPECT_EQ(h().get("/v1/chat/nowhere", alice).status, 404);
    EXPECT_EQ(h().get("/v1/chat/dm%3Abob%3Aalice", alice).status, 404); // not the canonical name
    // A conversation with oneself is not a channel either.
    EXPECT_EQ(h().get("/v1/chat/dm%3Aalice%3Aalice", alice).status, 404);

    const QJsonArray users = h().get("/v1/users", alice).array();
    QStringList names;
    for (const QJsonValue& u : users) {
        expectKeys(u.toObject(), { "username", "display_name" });
        names << u.toObject()["username"].toString();
    }
    // Tests for membership and not equality, because the registration test may have added carol to
    // the same Harness.
    EXPECT_TRUE(names.contains("alice") && names.contains("bob") && names.contains("admin"));
    EXPECT_EQ(strings(h().get("/v1/channels", alice).array()),
        QStringList({ "general", "crypto", "equities", "macro" }));
}

// Alice holds two feeds, so her news may contain items for those symbols and items with no symbol.
// The full list is fetched first and then serves as the yardstick for the limit checks.
TEST_F(DataServiceTest, NewsIsNewestFirstAndEntitlementFiltered)
{
    const QString alice = h().login("alice");
    const QJsonArray items = h().get("/v1/news?limit=200", alice).array();
    ASSERT_FALSE(items.isEmpty());
    // Larger than any millisecond stamp, so the first item passes; after that each item is
    // compared with the one before it.
    double prev = 1e300;
    for (const QJsonValue& v : items) {
        const QJsonObject n = v.toObject();
        expectKeys(n, { "id", "symbol", "headline", "source", "url", "ts", "score", "tone" });
        const QString sym = n["symbol"].toString();
        EXPECT_TRUE(sym.isEmpty() || sym == "BTC-USD" || sym == "ETH-USD") << sym.toStdString();
        // Equal stamps are allowed, unlike for bars: two stories may share a moment.
        EXPECT_LE(n["ts"].toDouble(), prev);
        prev = n["ts"].toDouble();
        EXPECT_GE(n["score"].toDouble(), -1.0);
        EXPECT_LE(n["score"].toDouble(), 1.0);
        EXPECT_TRUE(QSet<QString>({ "pos", "neg", "neu" }).contains(n["tone"].toString()));
    }
    // The same request returns more for the administrator, which shows that the filter really
    // removed something from alice's list.
    EXPECT_GT(h().get("/v1/news?limit=200", h().login("admin")).array().size(), items.size());
    EXPECT_EQ(h().get("/v1/news?limit=2", alice).array().size(), 2);
    // A limit is a ceiling, so the answer has 50 items or all of them if there are fewer. The
    // template argument is needed because 50 is an int and size() is a qsizetype.
    EXPECT_EQ(
        h().get("/v1/news?limit=50", alice).array().size(), std::min<qsizetype>(50, items.size()));
    for (const QJsonValue& v : h().get("/v1/news?symbol=BTC-USD&limit=50", alice).array())
        EXPECT_EQ(v.toObject()["symbol"].toString(), "BTC-USD");
}

// Looks a company up by name, where the ticker 7203.T shares no text with the query, and a future
// by its percent-encoded ticker.
TEST_F(DataServiceTest, SearchFindsByTickerAndName)
{
    const QString token = h().login("bob");
    const QJsonArray hits = h().get("/v1/search?q=toyota", token).array();
    ASSERT_FALSE(hits.isEmpty());
    expectKeys(hits.first().toObject(), { "symbol", "name", "exchange", "type" });
    EXPECT_EQ(hits.first().toObject()["symbol"].toString(), "7203.T");
    EXPECT_EQ(h().get("/v1/search?q=CL%3DF", token).array().first().toObject()["symbol"].toString(),
        "CL=F");
    // An empty query is a normal request with no hits, not an error.
    EXPECT_TRUE(h().get("/v1/search?q=", token).array().isEmpty());
}

// Goes through the reference endpoints in turn, checking their keys and then the figures that must
// agree with each other, with the bars or with the market. Most fatal checks guard a later read of
// a first, last or second-to-last element.
TEST_F(DataServiceTest, ReferenceReportsCarryTheirKeys)
{
    const QString token = h().login("bob");
    const QJsonObject yc = h().get("/v1/yieldcurve", token).object();
    expectKeys(yc, { "date", "points", "spread_2s10s_bps", "spread_3m10y_bps", "source" });
    const QJsonArray points = yc["points"].toArray();
    ASSERT_GE(points.size(), 8);
    EXPECT_EQ(points.first().toObject()["tenor"].toString(), "1M");
    EXPECT_EQ(points.last().toObject()["tenor"].toString(), "30Y");
    double y2 = 0, y10 = 0;
    for (const QJsonValue& v : points) {
        const QJsonObject p = v.toObject();
        expectKeys(p, { "tenor", "yield_pct", "chg_1d_bps", "chg_1m_bps" });
        EXPECT_TRUE(p["chg_1d_bps"].isDouble() && p["chg_1m_bps"].isDouble());
        // Each line keeps its earlier value unless this point is the wanted tenor, so one pass
        // collects both yields.
        y2 = p["tenor"].toString() == "2Y" ? p["yield_pct"].toDouble() : y2;
        y10 = p["tenor"].toString() == "10Y" ? p["yield_pct"].toDouble() : y10;
    }
    // Yields are in percent and spreads in basis points, hence the factor 100: 4.25 and 4.10 give
    // -15. The tolerance leaves room for a spread rounded to a tenth, which can be off by 0.05.
    EXPECT_NEAR(yc["spread_2s10s_bps"].toDouble(), (y10 - y2) * 100, 0.06);
    // The 10-year point is the latest daily print of UST10Y and moves by its last daily change.
    const QJsonArray ust10 = h().get("/v1/bars/UST10Y?granularity=86400", token).array();
    ASSERT_GE(ust10.size(), 2);
    const double last10 = ust10.last().toObject()["close"].toDouble();
    const double prev10 = ust10[ust10.size() - 2].toObject()["close"].toDouble();
    EXPECT_EQ(y10, last10);
    for (const QJsonValue& v : points)
        if (v.toObject()["tenor"].toString() == "10Y") {
            // Same conversion and nearly the same tolerance: the change from the previous daily
            // close, times 100, allowing for rounding to a tenth of a basis point.
            EXPECT_NEAR(v.toObject()["chg_1d_bps"].toDouble(), (last10 - prev10) * 100, 0.051);
        }

    const QJsonObject board = h().get("/v1/commodities", token).object();
    expectKeys(board, { "asof", "rows", "source" });
    QSet<QString> sectors;
    for (const QJsonValue& v : board["rows"].toArray()) {
        const QJsonObject r = v.toObject();
        expectKeys(r,
            { "symbol", "name", "sector", "unit", "currency", "price", "prev_close", "change",
                "change_pct" });
        sectors << r["sector"].toString();
        EXPECT_EQ(r["price"].toDouble(), h().box().market().lastPrice(r["symbol"].toString()));
        EXPECT_NEAR(
            r["change"].toDouble(), r["price"].toDouble() - r["prev_close"].toDouble(), 1e-6);
    }
    // Set equality works both ways: a missing sector fails, and so does an unexpected one.
    EXPECT_EQ(sectors, QSet<QString>({ "ENERGY", "METALS", "AGRICULTURE" }));

    for (const char* sym : { "CL%3DF", "GC%3DF", "NG%3DF" }) {
        SCOPED_TRACE(sym);
        const QJsonObject curve
            = h().get(QByteArray("/v1/commodities/curve/") + sym, token).object();
        expectKeys(curve,
            { "symbol", "name", "sector", "unit", "currency", "asof", "points", "front_price",
                "back_price", "shape", "spread_pct", "source" });
        const QJsonArray pts = curve["points"].toArray();
        ASSERT_GE(pts.size(), 2);
        expectKeys(pts.first().toObject(), { "symbol", "label", "year", "month", "price" });
        EXPECT_EQ(curve["front_price"].toDouble(), pts.first().toObject()["price"].toDouble());
        EXPECT_EQ(curve["back_price"].toDouble(), pts.last().toObject()["price"].toDouble());
        const double spread = curve["spread_pct"].toDouble();
        const QString shape = curve["shape"].toString();
        // The shape follows from the spread, with a flat band of 0.25 percent on either side: 0.3
        // is contango, -0.3 is backwardation, and exactly 0.25 is still flat.
        EXPECT_EQ(shape, spread > 0.25 ? "contango" : spread < -0.25 ? "backwardation" : "flat");
        // Every contract on the curve is chartable.
        const QByteArray contract = pts.last().toObject()["symbol"].toString().toLatin1();
        EXPECT_EQ(h().get("/v1/bars/" + contract + "?granularity=86400", token).status, 200);
    }
    // AAPL is a known symbol, but it has no futures curve to show.
    EXPECT_EQ(h().get("/v1/commodities/curve/AAPL", token).status, 404);

    const QJsonObject eco = h().get("/v1/eco", token).object();
    QSet<QString> categories, kinds;
    for (const QJsonValue& v : eco["rows"].toArray()) {
        const QJsonObject r = v.toObject();
        expectKeys(r,
            { "id", "label", "category", "unit", "kind", "freq", "asof", "value", "prior", "chg",
                "chg_pct", "yoy_pct", "yoy_chg" });
        categories << r["category"].toString();
        kinds << r["kind"].toString();
        // A growth figure is already a rate of change, so a year-on-year change of it is left
        // null; the keys must still be there.
        if (r["kind"].toString() == "growth") {
            EXPECT_TRUE(r["yoy_pct"].isNull());
            EXPECT_TRUE(r["yoy_chg"].isNull());
        }
    }
    EXPECT_EQ(categories,
        QSet<QString>({ "GROWTH", "INFLATION", "LABOR", "RATES", "CONSUMER & HOUSING" }));
    EXPECT_EQ(kinds, QSet<QString>({ "index", "rate", "count", "growth" }));

    const QJsonObject ev = h().get("/v1/events/AAPL", token).object();
    expectKeys(ev,
        { "symbol", "name", "currency", "price", "next_earnings", "ex_dividend", "dividend_date",
            "dividend_rate", "dividend_yield", "target_mean", "target_high", "target_low",
            "rec_key", "rec_mean", "num_analysts", "ratings", "earnings", "source" });
    ASSERT_FALSE(ev["ratings"].toArray().isEmpty());
    expectKeys(ev["ratings"].toArray().first().toObject(),
        { "period", "strong_buy", "buy", "hold", "sell", "strong_sell" });
    const QJsonArray earnings = ev["earnings"].toArray();
    // Four quarters, which the loop below requires to be in rising date order, oldest first.
    ASSERT_EQ(earnings.size(), 4);
    for (int i = 1; i < earnings.size(); ++i)
        EXPECT_LT(earnings[i - 1].toObject()["quarter"].toDouble(),
            earnings[i].toObject()["quarter"].toDouble());
    // Next means after the harness clock, the time the service itself runs on, not the time of the
    // machine.
    EXPECT_GT(ev["next_earnings"].toDouble(), double(h().clock().now->load()));
    // A crypto pair exists as a symbol but has no corporate events, so it is 404 like an unknown
    // one.
    EXPECT_EQ(h().get("/v1/events/BTC-USD", token).status, 404);
    // A company that pays no dividend has no dividend dates; one that pays has both.
    const QJsonObject tsla = h().get("/v1/events/TSLA", token).object();
    for (const char* k : { "ex_dividend", "dividend_date", "dividend_rate", "dividend_yield" })
        EXPECT_TRUE(tsla[k].isNull()) << k;
    EXPECT_FALSE(tsla["earnings"].toArray().isEmpty());
    const QJsonObject spy = h().get("/v1/events/SPY", token).object();
    // The payment date has to come after the ex-dividend date.
    EXPECT_GT(spy["dividend_date"].toDouble(), spy["ex_dividend"].toDouble());
    EXPECT_TRUE(spy["earnings"].toArray().isEmpty()) << "a fund reports no earnings";
    EXPECT_TRUE(spy["rec_key"].isNull());

    const QJsonObject fa = h().get("/v1/fundamentals/AAPL", token).object();
    expectKeys(fa, { "symbol", "name", "cik", "years", "income", "balance", "ratios", "source" });
    // The number of fiscal years sets the width of the table that the rows below must match.
    const int years = int(fa["years"].toArray().size());
    ASSERT_GE(years, 3);
    QStringList ratioLabels;
    for (const char* section : { "income", "balance", "ratios" })
        for (const QJsonValue& v : fa[section].toArray()) {
            const QJsonObject row = v.toObject();
            expectKeys(row, { "label", "values", "unit" });
            // Values are matched to years by position, so a row that is one short would put its
            // figures under the wrong year.
            EXPECT_EQ(row["values"].toArray().size(), years)
                << row["label"].toString().toStdString();
            EXPECT_TRUE(
                QSet<QString>({ "USD", "USD/sh", "%", "x" }).contains(row["unit"].toString()));
            if (QByteArray(section) == "ratios")
                ratioLabels << row["label"].toString();
        }
    EXPECT_TRUE(ratioLabels.contains("REVENUE GROWTH"));
    const HttpReply none = h().get("/v1/fundamentals/BTC-USD", token);
    EXPECT_EQ(none.status, 404);
    EXPECT_FALSE(none.detail().isEmpty());
}

// A plain TEST and not a fixture test, because each pass needs a Harness built from its own seed.
TEST(ReferenceDataShapes, TheParCurveIsInvertedWhateverTheSeed)
{
    // The curve's inversion is its built-in shape, not luck of one seed: the 2s10s spread stays
    // negative and the bills yield above the 10-year.
    for (const std::uint64_t seed : { 42ull, 7ull, 20261215ull }) {
        SCOPED_TRACE(seed);
        Harness h(seed);
        const QJsonObject yc = h.get("/v1/yieldcurve", h.login("bob")).object();
        EXPECT_LT(yc["spread_2s10s_bps"].toDouble(), 0);
        EXPECT_LT(yc["spread_3m10y_bps"].toDouble(), 0);
        QStringList tenors;
        for (const QJsonValue& v : yc["points"].toArray())
            tenors << v.toObject()["tenor"].toString();
        // List equality fixes both the set of tenors and their order from shortest to longest.
        EXPECT_EQ(tenors,
            QStringList({ "1M", "3M", "6M", "1Y", "2Y", "3Y", "5Y", "7Y", "10Y", "20Y", "30Y" }));
    }
}

// Checks the shape label against the prices themselves, one commodity for each shape, so a label
// that does not match its curve is caught.
TEST_F(DataServiceTest, CommodityCurvesComeInEveryShape)
{
    const QString token = h().login("bob");
    const struct
    {
        const char* symbol;
        const char* shape;
    } cases[] = { { "CL%3DF", "backwardation" }, { "GC%3DF", "contango" }, { "ZS%3DF", "flat" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const QJsonObject curve
            = h().get(QByteArray("/v1/commodities/curve/") + c.symbol, token).object();
        EXPECT_EQ(curve["shape"].toString(), c.shape);
        const QJsonArray pts = curve["points"].toArray();
        ASSERT_GE(pts.size(), 2);
        const double front = pts.first().toObject()["price"].toDouble();
        // Each contract is compared with its neighbour, so the curve must move in one direction
        // throughout and not just end higher or lower. Equal neighbours are allowed on sloping
        // curves, while a flat curve must match the front price exactly.
        for (int i = 1; i < pts.size(); ++i) {
            const double prev = pts[i - 1].toObject()["price"].toDouble();
            const double px = pts[i].toObject()["price"].toDouble();
            if (QByteArray(c.shape) == "contango")
                EXPECT_GE(px, prev);
            else if (QByteArray(c.shape) == "backwardation")
                EXPECT_LE(px, prev);
            else
                EXPECT_EQ(px, front); // a flat curve: every contract at the front's price
        }
    }
}

// Ties four views of one price together: the board row, the curve's front price, the continuous
// chart and the chart of the front contract. All are compared exactly, so they must come from the
// same number.
TEST_F(DataServiceTest, TheBoardQuotesEachCurvesFrontContract)
{
    const QString token = h().login("admin");
    const QJsonArray rows = h().get("/v1/commodities", token).object()["rows"].toArray();
    ASSERT_FALSE(rows.isEmpty());
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString sym = row["symbol"].toString();
        SCOPED_TRACE(sym.toStdString());
        // Symbols such as CL=F have to be encoded for the path, giving CL%3DF. The contract symbol
        // further down goes in as it is.
        const QJsonObject curve
            = h().get("/v1/commodities/curve/" + QUrl::toPercentEncoding(sym), token).object();
        const QJsonObject front = curve["points"].toArray().first().toObject();
        EXPECT_EQ(row["price"].toDouble(), curve["front_price"].toDouble());
        EXPECT_EQ(row["price"].toDouble(), front["price"].toDouble());
        // Charting the front symbol and charting its front contract end at the same price.
        const QJsonArray continuous
            = h().get("/v1/bars/" + QUrl::toPercentEncoding(sym) + "?granularity=60", token)
                  .array();
        const QJsonArray contract
            = h().get(
                     "/v1/bars/" + front["symbol"].toString().toLatin1() + "?granularity=60", token)
                  .array();
        ASSERT_FALSE(continuous.isEmpty());
        ASSERT_FALSE(contract.isEmpty());
        EXPECT_EQ(continuous.last().toObject()["close"].toDouble(), row["price"].toDouble());
        EXPECT_EQ(contract.last().toObject()["close"].toDouble(), row["price"].toDouble());
    }
}

// Indexes the macro rows by id, then checks chosen series for unit, kind and agreement with the
// charted Treasury yield.
TEST_F(DataServiceTest, MacroSetCoversEveryCategoryKindAndFrequency)
{
    const QString token = h().login("bob");
    QHash<QString, QJsonObject> byId;
    QSet<QString> freqs;
    for (const QJsonValue& v : h().get("/v1/eco", token).object()["rows"].toArray()) {
        byId.insert(v.toObject()["id"].toString(), v.toObject());
        freqs << v.toObject()["freq"].toString();
    }
    EXPECT_EQ(freqs, QSet<QString>({ "Quarterly", "Monthly", "Weekly", "Daily" }));
    // Retail sales are a dollar index in millions, starts an index in thousands, payrolls a
    // count in thousands: each of the monitor's formats has a row.
    EXPECT_EQ(byId["RSAFS"]["unit"].toString(), "$M");
    EXPECT_EQ(byId["RSAFS"]["kind"].toString(), "index");
    EXPECT_EQ(byId["HOUST"]["kind"].toString(), "index");
    EXPECT_EQ(byId["HOUST"]["unit"].toString(), "K");
    EXPECT_EQ(byId["PAYEMS"]["kind"].toString(), "count");
    const double payrolls = byId["PAYEMS"]["value"].toDouble();
    // Payrolls are counted in whole thousands, so rounding must change nothing.
    EXPECT_EQ(payrolls, std::round(payrolls));

    // The daily 10-year series is the Treasury the curve and the chart show.
    const QJsonObject dgs10 = byId["DGS10"];
    EXPECT_EQ(dgs10["category"].toString(), "RATES");
    EXPECT_EQ(dgs10["kind"].toString(), "rate");
    const QJsonArray bars = h().get("/v1/bars/UST10Y?granularity=86400", token).array();
    ASSERT_GE(bars.size(), 2);
    const QJsonObject last = bars.last().toObject();
    // Leaves room for a series rounded to two decimals: a close of 4.237 would be reported as
    // 4.24, which is off by 0.003.
    EXPECT_NEAR(dgs10["value"].toDouble(), last["close"].toDouble(), 0.005);
    // The date is taken in UTC; converting the bar's stamp in local time could land on the day
    // before or after, depending on the machine.
    EXPECT_EQ(dgs10["asof"].toString(),
        QDateTime::fromMSecsSinceEpoch(qint64(last["ts"].toDouble()), QTimeZone::utc())
            .date()
            .toString(Qt::ISODate));
    // A rate reports its yearly move as a difference only; the percentage change is left null.
    EXPECT_TRUE(dgs10["yoy_chg"].isDouble());
    EXPECT_TRUE(dgs10["yoy_pct"].isNull());
}
