/*
 * Sends the sandbox requests it has to refuse and checks how it refuses them. The first test
 * stores some data, takes a snapshot of the answers that show it, runs a table of bad requests
 * through request() as alice and compares a second snapshot byte for byte. The second writes whole
 * requests by hand through rawRequest(), with one valid request among them as a contrast. The
 * third lowers the registration limit and moves the harness clock to see it lift. Each test builds
 * its own Harness, so nothing stored by one is seen by another.
 */
#include "SandboxHarness.h"

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;

namespace {

/// Everything a bad request could have damaged, as JSON text.
QByteArray snapshot(Harness& h, const QString& alice, const QString& admin)
{
    // Alice's own data is read with her token and the user list with the admin's, since her token
    // is refused on the admin paths.
    QByteArray s;
    for (const QByteArray& p : { QByteArray("/v1/watchlist"), QByteArray("/v1/positions"),
             QByteArray("/v1/alerts"), QByteArray("/v1/workspace"),
             QByteArray("/v1/chat/general?limit=1000"), QByteArray("/v1/drawings/BTC-USD") })
        s += h.get(p, alice).body + '\n';
    s += h.get("/v1/admin/users", admin).body + '\n';
    return s;
}

} // namespace

TEST(BadInput, RefusedWithAClearStatusAndTheStoreUnchanged)
{
    Harness h;
    const QString alice = h.login("alice");
    const QString admin = h.login("admin");
    // Some state worth corrupting.
    request(h.data(), "PUT", "/v1/positions/BTC-USD", alice, R"({"qty":1,"avg_cost":50000})");
    request(h.data(), "POST", "/v1/alerts", alice,
        R"({"symbol":"ETH-USD","op":"below","threshold":1000})");
    request(h.data(), "PUT", "/v1/workspace", alice, R"({"layout":{"v":1}})");
    // The form that the drawings cases below depart from: a version and items, each with an id, a
    // kind, its points and a colour of # and six hex digits. An hline takes one point, a trend
    // two.
    request(h.data(), "PUT", "/v1/drawings/BTC-USD", alice,
        R"({"v":1,"items":[{"id":"a","kind":"hline","points":[{"ts":1,"price":2}],"color":"#ff8800"}]})");
    const QByteArray before = snapshot(h, alice, admin);

    // Well-formed JSON of just over 2 MiB, so it is the size and not the syntax that has to bring
    // the 413.
    const QByteArray huge = "{\"layout\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}";
    // Decodes to '; DROP TABLE watchlist;-- and is expected to be looked up as a plain name that
    // does not exist.
    const QByteArray sqlName = "%27%3B%20DROP%20TABLE%20watchlist%3B--";
    // A body of @p count copies of @p item, "$i" in each replaced by its index.
    const auto drawings = [](const QByteArray& item, int count = 1) {
        QByteArray items;
        // replace() edits in place, so it works on a copy of item. With count 2 a trend gives the
        // ids t0 and t1; the case that puts "same" in place of t$i gives both items one id.
        for (int i = 0; i < count; ++i)
            items += (i ? "," : "") + QByteArray(item).replace("$i", QByteArray::number(i));
        return "{\"v\":1,\"items\":[" + items + "]}";
    };
    // Valid as it stands. Each drawings case made from it by replace() spoils one thing, so the
    // expected status can be put down to that change.
    const QByteArray trend
        = R"({"id":"t$i","kind":"trend","points":[{"ts":1,"price":2},{"ts":3,"price":4}],"color":"#00aaff"})";
    // Valid in every other way: 199 notes of 480 escaped characters, 6 bytes each.
    const QByteArray overBudget = drawings(
        R"({"id":"n$i","kind":"text","points":[{"ts":1,"price":2}],"color":"#00aaff","text":")"
            + QByteArray("\\u20ac").repeated(480) + "\"}",
        199);
    const struct
    {
        const char* what;
        bool analytics;
        // The path goes out as written, so the escapes are the server's to decode. CL%253DF
        // decoded once is CL%3DF, which is no symbol; decoded twice it would be CL=F. An empty
        // body is sent as no body at all, without a content type.
        QByteArray method, path, body;
        // 422 stands for input of the wrong form, 404 for a name or path that leads to nothing,
        // 401 for a failed login, 403 for what alice may not see or do, 409 for a clash with an
        // existing name, 413 for size and 405 for the wrong method.
        int status;
    } cases[] = {
        { "login body not JSON", false, "POST", "/v1/auth/login", "username=alice", 422 },
        { "login body an array", false, "POST", "/v1/auth/login", "[\"alice\"]", 422 },
        { "login username a number", false, "POST", "/v1/auth/login",
            R"({"username":5,"password":"x"})", 422 },
        { "login body missing", false, "POST", "/v1/auth/login", "", 422 },
        { "login with SQL in the name", false, "POST", "/v1/auth/login",
            R"({"username":"alice' OR '1'='1","password":"x"})", 401 },
        { "register SQL as username", false, "POST", "/v1/auth/register",
            R"({"username":"x'; DROP TABLE users;--","password":"p"})", 422 },
        { "register a lookalike of Alice", false, "POST", "/v1/auth/register",
            R"({"username":"mallory","password":"long enough","display_name":"AIice"})", 409 },
        { "register a name that mixes scripts", false, "POST", "/v1/auth/register",
            "{\"username\":\"mallory\",\"password\":\"long "
            "enough\",\"display_name\":\"\xd0\x90lice\"}",
            422 },
        { "register name too long", false, "POST", "/v1/auth/register",
            "{\"username\":\"" + QByteArray(40, 'a') + "\",\"password\":\"p\"}", 422 },
        { "invalid UTF-8 body", false, "POST", "/v1/alerts",
            "{\"symbol\":\"\xff\xfe\",\"op\":\"above\",\"threshold\":1}", 422 },
        { "qty as text", false, "PUT", "/v1/positions/BTC-USD", R"({"qty":"3","avg_cost":1})",
            422 },
        { "avg_cost missing", false, "PUT", "/v1/positions/BTC-USD", R"({"qty":3})", 422 },
        { "qty overflows to infinity", false, "PUT", "/v1/positions/BTC-USD",
            R"({"qty":1e400,"avg_cost":1})", 422 },
        { "negative cost", false, "PUT", "/v1/positions/BTC-USD", R"({"qty":1,"avg_cost":-1})",
            422 },
        { "position body not JSON", false, "PUT", "/v1/positions/BTC-USD", "{qty: 1", 422 },
        { "symbol as array", false, "POST", "/v1/alerts",
            R"({"symbol":["BTC-USD"],"op":"above","threshold":1})", 422 },
        { "threshold as text", false, "POST", "/v1/alerts",
            R"({"symbol":"BTC-USD","op":"above","threshold":"high"})", 422 },
        { "alert id not a number", false, "DELETE", "/v1/alerts/abc", "", 422 },
        { "alert id with SQL", false, "DELETE", "/v1/alerts/1%20OR%201%3D1", "", 422 },
        { "alert id unknown", false, "DELETE", "/v1/alerts/999999", "", 404 },
        { "oversized body", false, "PUT", "/v1/workspace", huge, 413 },
        { "workspace not JSON", false, "PUT", "/v1/workspace", "garbage", 422 },
        { "unknown symbol", false, "GET", "/v1/bars/NOPE?granularity=60", "", 404 },
        { "negative granularity", false, "GET", "/v1/bars/BTC-USD?granularity=-60", "", 422 },
        { "granularity not integer", false, "GET", "/v1/bars/BTC-USD?granularity=1e3", "", 422 },
        { "encoded traversal as symbol", false, "GET", "/v1/bars/..%2F..%2Fetc%2Fpasswd", "", 404 },
        { "encoded slash inside symbol", false, "GET", "/v1/bars/BTC-USD%2F..?granularity=60", "",
            404 },
        { "decoded once, not twice", false, "GET", "/v1/bars/CL%253DF?granularity=86400", "", 404 },
        { "dot-dot segment", false, "GET", "/v1/bars/%2E%2E?granularity=60", "", 404 },
        { "NUL in symbol", false, "PUT", "/v1/watchlist/BTC-USD%00", "", 404 },
        { "SQL in symbol", false, "PUT", "/v1/watchlist/" + sqlName, "", 404 },
        { "SQL in channel", false, "GET", "/v1/chat/" + sqlName, "", 404 },
        { "someone else's conversation", false, "GET", "/v1/chat/dm%3Aadmin%3Abob", "", 403 },
        { "limit not a number", false, "GET", "/v1/chat/general?limit=abc", "", 422 },
        { "limit zero", false, "GET", "/v1/chat/general?limit=0", "", 422 },
        { "news limit negative", false, "GET", "/v1/news?limit=-1", "", 422 },
        { "admin as a user", false, "PUT", "/v1/admin/entitlements/alice/md.AAPL", "", 403 },
        { "drawings unknown kind", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("trend", "spiral")), 422 },
        { "drawings hline with two points", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("trend", "hline")), 422 },
        { "drawings trend with one point", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(
                R"({"id":"a","kind":"trend","points":[{"ts":1,"price":2}],"color":"#00aaff"})"),
            422 },
        { "drawings no points", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(R"({"id":"a","kind":"vline","points":[],"color":"#00aaff"})"), 422 },
        { "drawings infinite price", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("\"price\":4", "\"price\":1e400")), 422 },
        { "drawings time as text", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("\"ts\":3", "\"ts\":\"3\"")), 422 },
        { "drawings price missing", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace(",\"price\":4", "")), 422 },
        { "drawings 201 items", false, "PUT", "/v1/drawings/BTC-USD", drawings(trend, 201), 422 },
        { "drawings note of 501 characters", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(
                R"({"id":"a","kind":"text","points":[{"ts":1,"price":2}],"color":"#00aaff","text":")"
                + QByteArray(501, 'x') + "\"}"),
            422 },
        { "drawings colour by name", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("#00aaff", "red")), 422 },
        { "drawings short colour", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("#00aaff", "#0af")), 422 },
        { "drawings id missing", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("\"id\":\"t$i\",", "")), 422 },
        { "drawings id twice", false, "PUT", "/v1/drawings/BTC-USD",
            drawings(QByteArray(trend).replace("t$i", "same"), 2), 422 },
        { "drawings item not an object", false, "PUT", "/v1/drawings/BTC-USD", drawings("[1]"),
            422 },
        { "drawings without version", false, "PUT", "/v1/drawings/BTC-USD", R"({"items":[]})",
            422 },
        { "drawings items not a list", false, "PUT", "/v1/drawings/BTC-USD",
            R"({"v":1,"items":{}})", 422 },
        { "drawings over 256 KiB", false, "PUT", "/v1/drawings/BTC-USD", overBudget, 413 },
        { "drawings of an unknown symbol", false, "PUT", "/v1/drawings/NOPE", drawings(trend),
            404 },
        { "drawings wrong method", false, "DELETE", "/v1/drawings/BTC-USD", "", 405 },
        { "unknown path", false, "GET", "/v1/nothing", "", 404 },
        { "root", false, "GET", "/", "", 404 },
        { "double slash", false, "GET", "/v1//watchlist", "", 404 },
        { "wrong method", false, "PATCH", "/v1/watchlist", "", 405 },
        { "analytics unknown symbol", true, "GET", "/v1/describe/NOPE", "", 404 },
        { "analytics bad granularity", true, "GET", "/v1/technicals/BTC-USD?granularity=7", "",
            422 },
        { "analytics bad expiry", true, "GET", "/v1/omon/BTC-USD?expiry=soon", "", 422 },
        { "analytics unknown report", true, "GET", "/v1/secrets", "", 404 },
        { "analytics wrong method", true, "POST", "/v1/risk", "{}", 405 },
    };
    // Every case carries alice's token, so the admin case and the one about another conversation
    // are refused for lack of rights, not for lack of a login.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r
            = request(c.analytics ? h.analytics() : h.data(), c.method, c.path, alice, c.body);
        EXPECT_EQ(r.status, c.status) << r.body.left(200).constData();
        // detail() is empty for a body that is not a JSON object, so a plain text error fails here
        // too.
        EXPECT_FALSE(r.detail().isEmpty()) << r.body.left(200).constData();
    }
    // Compared once, after all the cases. The user list is part of it, so an account made by one
    // of the refused registrations would show.
    EXPECT_EQ(snapshot(h, alice, admin), before);
}

TEST(BadInput, RawRequestsTheHttpClientWouldNotSend)
{
    Harness h;
    const QString alice = h.login("alice");
    const QByteArray auth = "Authorization: Bearer " + alice.toLatin1() + "\r\n";
    // The port belongs to the Host value. The case with an absolute target for this host repeats
    // the same address and expects 200; another host name expects 421.
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(h.data()) + "\r\n";
    // A client that tidied the path would turn /v1/../v1/watchlist into the valid /v1/watchlist,
    // so the 404 shows that the server takes the path as sent. Each request ends with an empty
    // line, which is what closes the headers in HTTP.
    const struct
    {
        const char* what;
        QByteArray raw;
        int status;
    } cases[] = {
        { "plain dot-dot",
            "GET /v1/../v1/watchlist HTTP/1.1\r\n" + host + auth + "Connection: close\r\n\r\n",
            404 },
        { "basic auth",
            "GET /v1/watchlist HTTP/1.1\r\n" + host
                + "Authorization: Basic "
                  "YWxpY2U6dmVyZGFuaXg=\r\nConnection: close\r\n\r\n",
            401 },
        { "absolute target for another host",
            "GET http://evil.example/v1/watchlist HTTP/1.1\r\n" + host + auth
                + "Connection: close\r\n\r\n",
            421 },
        { "absolute target for this host",
            "GET http://127.0.0.1:" + QByteArray::number(h.data()) + "/v1/watchlist HTTP/1.1\r\n"
                + host + auth + "Connection: close\r\n\r\n",
            200 },
        { "bearer without token",
            "GET /v1/watchlist HTTP/1.1\r\n" + host
                + "Authorization: Bearer \r\nConnection: "
                  "close\r\n\r\n",
            401 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpReply r = rawRequest(h.data(), c.raw);
        EXPECT_EQ(r.status, c.status) << r.body.constData();
    }
}

TEST(BadInput, RegistrationsAreLimitedPerAddress)
{
    // Replaces the harness default of 100000. The harness clock stands still, so the registrations
    // before advance() all fall at the same instant.
    Harness h(42, [](SandboxOptions& o) { o.registrationsPerMinute = 5; });
    // The index goes into both names: 0 gives user0 and User A, 5 gives user5 and User F. Both
    // differ between accounts, so no registration here can fail for repeating a name.
    auto registerAs = [&](int i) {
        return request(h.data(), "POST", "/v1/auth/register", QString(),
            QStringLiteral(
                R"({"username":"user%1","password":"long enough","display_name":"User %2"})")
                .arg(i)
                .arg(QChar('A' + i))
                .toUtf8());
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The registerAs(i) after the << runs only when the assertion has failed, so a passing
        // loop makes five registrations and no more.
        ASSERT_EQ(registerAs(i).status, 200) << registerAs(i).body.constData();
    }
    const HttpReply refused = registerAs(5);
    EXPECT_EQ(refused.status, 429);
    EXPECT_TRUE(refused.detail().contains("too many registrations")) << refused.body.constData();
    // A minute on, the address may register again.
    h.clock().advance(60'000);
    // Index 6 has not been used before, so the answer does not depend on what became of the
    // refused user5.
    EXPECT_EQ(registerAs(6).status, 200);
}
