/*
 * Talks to the API server over its socket, one JSON object per line, with a fake terminal behind
 * it. A table of requests covers the answers and error codes, each on a fresh connection. The
 * later tests cover what a single answer cannot show: requests without an id, and messages the
 * server sends unasked to subscribers. They move the clock by hand, so the holding back of quotes
 * is tested without sleeping. To prove that nothing was sent, they make a further request and
 * check that its answer is the next message.
 */
#include "ApiFixture.h"

#include <QFileInfo>
#include <QImage>

#include <functional>

using namespace verdanix;
using verdanix::test::ApiFixture;
using verdanix::test::LineClient;

namespace {

// One request and what must come back. A zero errorCode selects the branch that demands a result
// object, and check runs only there; setup runs before the client connects, after the fake's calls
// and refusal have been cleared.
struct ProtocolCase
{
    const char* name;
    QByteArray line; ///< the request as sent, without its newline
    int errorCode = 0; ///< 0: a result is expected
    std::function<void(const QJsonObject& result, test::FakeTerminal&)> check = {};
    std::function<void(test::FakeTerminal&)> setup = {};
};

// Pastes params in as raw JSON, so the caller must pass valid text. For example,
// req("panels.table", "{}") gives {"jsonrpc":"2.0","id":7,"method":"panels.table","params":{}}.
// Without params the key is left out altogether, which is not the same as an empty object. The id
// is always 7, which the loop looks for in the answer.
QByteArray req(const char* method, const char* params = nullptr)
{
    QByteArray line = QByteArray(R"({"jsonrpc":"2.0","id":7,"method":")") + method + '"';
    if (params)
        line += QByteArray(R"(,"params":)") + params;
    return line + '}';
}

class ApiProtocol : public ApiFixture
{
};

TEST_F(ApiProtocol, EveryMethodWithGoodAndBadParameters)
{
    // Two panels with one kind of content each: p1 has a table and no image, chart has an image
    // and no table. Asking either for the other kind must give NO_TABLE or NO_CHART, while an id
    // held by neither gives UNKNOWN_PANEL.
    terminal.tables.insert(
        "p1", api::PanelTable { { "SYMBOL", "LAST" }, { QJsonArray { "AAPL", 189.5 } } });
    terminal.images.insert("chart", QImage(320, 200, QImage::Format_ARGB32));
    // An absolute path, since a relative one is refused in a later case. It goes into the JSON
    // without escaping, so it must not hold quotes or backslashes.
    const QString png = QDir(dir.path()).filePath("out.png");
    const QByteArray pngParams = R"({"id":"chart","path":")" + png.toUtf8() + R"("})";
    const ProtocolCase cases[] = {
        { "session info", req("session.info"), 0,
            [](const QJsonObject& r, auto&) { EXPECT_EQ(r.value("user"), "alice"); } },
        { "command", req("command", R"({"line":"  AAPL DES "})"), 0,
            [](const QJsonObject& r, test::FakeTerminal& t) {
                EXPECT_EQ(r.value("ok"), true);
                EXPECT_EQ(r.value("fn"), "DES");
                EXPECT_EQ(r.value("symbol"), "AAPL");
                // Exactly one call, because the loop clears the list before each case. The line
                // arrives trimmed: "  AAPL DES " was sent and "AAPL DES" is expected.
                ASSERT_EQ(t.calls.size(), 1);
                EXPECT_EQ(t.calls[0].line, "AAPL DES");
                EXPECT_FALSE(t.calls[0].newPanel);
            } },
        { "command in a new panel", req("command", R"({"line":"AAPL GP 1Y","newPanel":true})"), 0,
            [](const QJsonObject&, test::FakeTerminal& t) {
                ASSERT_EQ(t.calls.size(), 1);
                EXPECT_TRUE(t.calls[0].newPanel);
            } },
        { "command without a line", req("command", "{}"), api::code::INVALID_PARAMS },
        { "command with a number for a line", req("command", R"({"line":5})"),
            api::code::INVALID_PARAMS },
        { "command with a blank line", req("command", R"({"line":"   "})"),
            api::code::INVALID_PARAMS },
        { "command with a bad flag", req("command", R"({"line":"GP","newPanel":"yes"})"),
            api::code::INVALID_PARAMS },
        { "command with the gateway down", req("command", R"({"line":"AAPL GP"})"),
            api::code::NOT_CONNECTED, {},
            [](test::FakeTerminal& t) {
                // Makes the fake refuse the command. The loop resets the refusal before each case,
                // so it does not reach the ones that follow.
                t.refusal = api::ApiError { api::code::NOT_CONNECTED, "not connected" };
            } },
        { "every quote", req("quotes.snapshot"), 0,
            [](const QJsonObject& r, auto&) {
                const QJsonArray quotes = r.value("quotes").toArray();
                ASSERT_EQ(quotes.size(), 2);
                EXPECT_TRUE(quotes[0].toObject().value("price").isDouble());
                EXPECT_EQ(quotes[0].toObject().value("price").toDouble(), 64250.5);
            } },
        { "some quotes", req("quotes.snapshot", R"({"symbols":["btc-usd","NOPE"]})"), 0,
            [](const QJsonObject& r, auto&) {
                // Symbols match whatever their case, and the answer carries the terminal's
                // spelling: btc-usd comes back as BTC-USD. An unknown symbol is no error; it is
                // listed under missing beside the quotes that were found.
                ASSERT_EQ(r.value("quotes").toArray().size(), 1);
                EXPECT_EQ(r.value("quotes")[0].toObject().value("symbol"), "BTC-USD");
                EXPECT_EQ(r.value("missing").toArray(), QJsonArray { "NOPE" });
            } },
        { "quotes of a text", req("quotes.snapshot", R"({"symbols":"BTC-USD"})"),
            api::code::INVALID_PARAMS },
        { "quotes of numbers", req("quotes.snapshot", R"({"symbols":[1]})"),
            api::code::INVALID_PARAMS },
        { "subscribe", req("quotes.subscribe", R"({"symbols":["BTC-USD"]})"), 0,
            [](const QJsonObject& r, auto&) {
                EXPECT_EQ(r.value("symbols").toArray(), QJsonArray { "BTC-USD" });
            } },
        { "subscribe to an object", req("quotes.subscribe", R"({"symbols":{}})"),
            api::code::INVALID_PARAMS },
        { "unsubscribe", req("quotes.unsubscribe", R"({"symbols":["BTC-USD"]})"), 0,
            [](const QJsonObject& r, auto&) {
                // This connection never subscribed, so the case also shows that dropping a symbol
                // that is not held succeeds and leaves an empty list.
                EXPECT_TRUE(r.value("symbols").toArray().isEmpty());
            } },
        { "unsubscribe from empty text", req("quotes.unsubscribe", R"({"symbols":[""]})"),
            api::code::INVALID_PARAMS },
        { "panels", req("panels.list"), 0,
            [](const QJsonObject& r, auto&) {
                EXPECT_EQ(r.value("panels")[0].toObject().value("id"), "p1");
            } },
        { "table", req("panels.table", R"({"id":"p1"})"), 0,
            [](const QJsonObject& r, auto&) {
                EXPECT_EQ(r.value("columns").toArray(), (QJsonArray { "SYMBOL", "LAST" }));
                EXPECT_EQ(r.value("rows")[0].toArray()[1].toDouble(), 189.5);
            } },
        { "table without an id", req("panels.table", "{}"), api::code::INVALID_PARAMS },
        { "table by its index", req("panels.table", R"({"id":"p1","index":0})"), 0,
            [](const QJsonObject& r, auto&) {
                // The answer repeats the index and gives the number of tables, so a caller can
                // tell which indexes are valid. With one table, 0 is accepted and 3 is refused as
                // a bad parameter, not as an unknown panel.
                EXPECT_EQ(r.value("index"), 0);
                EXPECT_EQ(r.value("tables"), 1);
            } },
        { "table of a negative index", req("panels.table", R"({"id":"p1","index":-1})"),
            api::code::INVALID_PARAMS },
        { "table of a fractional index", req("panels.table", R"({"id":"p1","index":0.5})"),
            api::code::INVALID_PARAMS },
        { "table past the last", req("panels.table", R"({"id":"p1","index":3})"),
            api::code::INVALID_PARAMS },
        { "table of an unknown panel", req("panels.table", R"({"id":"nope"})"),
            api::code::UNKNOWN_PANEL },
        { "table of a chart", req("panels.table", R"({"id":"chart"})"), api::code::NO_TABLE },
        { "chart as base64", req("chart.image", R"({"id":"chart"})"), 0,
            [](const QJsonObject& r, auto&) {
                // Decodes the picture instead of comparing bytes, so the test does not depend on
                // how the PNG was compressed.
                const QImage image = QImage::fromData(
                    QByteArray::fromBase64(r.value("png").toString().toLatin1()), "PNG");
                EXPECT_EQ(image.size(), QSize(320, 200));
                EXPECT_EQ(r.value("width"), 320);
            } },
        { "chart to a file", req("chart.image", pngParams.constData()), 0,
            [png](const QJsonObject& r, auto&) {
                // With a path the image goes to disk and the answer names the file; the base64
                // text must then be absent. The file is read back to show that it was written in
                // full before the answer came.
                EXPECT_EQ(r.value("path"), png);
                EXPECT_FALSE(r.contains("png"));
                EXPECT_EQ(QImage(png, "PNG").size(), QSize(320, 200));
            } },
        { "chart to a relative path", req("chart.image", R"({"id":"chart","path":"out.png"})"),
            api::code::INVALID_PARAMS },
        { "chart of a table", req("chart.image", R"({"id":"p1"})"), api::code::NO_CHART },
        { "chart of an unknown panel", req("chart.image", R"({"id":"nope"})"),
            api::code::UNKNOWN_PANEL },
        { "alerts", req("alerts.subscribe"), 0,
            [](const QJsonObject& r, auto&) { EXPECT_EQ(r.value("subscribed"), true); } },
        { "log", req("log.subscribe"), 0,
            [](const QJsonObject& r, auto&) { EXPECT_EQ(r.value("subscribed"), true); } },
        { "unknown method", req("panels.drop"), api::code::METHOD_NOT_FOUND },
        { "bad JSON", R"({"jsonrpc":"2.0","id":7,)", api::code::PARSE_ERROR },
        { "a batch", R"([{"jsonrpc":"2.0","id":7,"method":"session.info"}])",
            api::code::INVALID_REQUEST },
        { "another protocol", R"({"jsonrpc":"1.0","id":7,"method":"session.info"})",
            api::code::INVALID_REQUEST },
        { "no method", R"({"jsonrpc":"2.0","id":7})", api::code::INVALID_REQUEST },
        { "params as a list", R"({"jsonrpc":"2.0","id":7,"method":"session.info","params":[1]})",
            api::code::INVALID_PARAMS },
        { "an object for an id", R"({"jsonrpc":"2.0","id":{},"method":"session.info"})",
            api::code::INVALID_REQUEST },
    };
    start();
    for (const ProtocolCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one fake, so what the last one left behind goes first; otherwise the
        // checks that count calls would depend on the order of the table.
        terminal.calls.clear();
        terminal.refusal.reset();
        if (c.setup)
            c.setup(terminal);
        // A new connection for each case keeps the subscriptions made by one case from sending
        // notifications into the next.
        LineClient client(path);
        ASSERT_TRUE(client.connected());
        // Sent raw because some cases are not valid requests, or not even JSON. The newline is
        // what ends a request.
        client.writeRaw(c.line + '\n');
        QJsonObject answer = client.next();
        // A subscription may bring notifications on the same connection. They carry a method and
        // an answer does not, so they are skipped; an empty object has no method either, so the
        // loop ends there and the check for an empty answer reports it.
        while (answer.contains("method"))
            answer = client.next();
        // A request that could not be read has no id to answer to.
        EXPECT_TRUE(answer.value("id") == QJsonValue(7) || answer.value("id").isNull());
        ASSERT_FALSE(answer.isEmpty()) << "no answer";
        EXPECT_EQ(answer.value("jsonrpc"), "2.0");
        // An error and a result exclude each other: an error needs the expected code, some message
        // text and no result key.
        if (c.errorCode) {
            EXPECT_EQ(answer.value("error")["code"].toInt(), c.errorCode);
            EXPECT_FALSE(answer.value("error")["message"].toString().isEmpty());
            EXPECT_FALSE(answer.contains("result"));
        } else {
            ASSERT_TRUE(answer.value("result").isObject())
                << QJsonDocument(answer).toJson().constData();
            if (c.check)
                c.check(answer.value("result").toObject(), terminal);
        }
    }
}

TEST_F(ApiProtocol, ARequestWithoutAnIdIsDoneButNotAnswered)
{
    start();
    LineClient client(path);
    client.writeRaw(R"({"jsonrpc":"2.0","method":"command","params":{"line":"AAPL GP"}})"
                    "\n");
    // The next answer is that of the request after it: the notification had none.
    const QJsonObject answer = client.call("session.info");
    // The raw line does not count in the client's own numbering, so its first call has id 1. An
    // answer to the notification would have been read in its place.
    EXPECT_EQ(answer.value("id"), 1);
    // Requests on one connection are handled in order, so once the later answer is here the
    // command has been carried out.
    ASSERT_EQ(terminal.calls.size(), 1);
    EXPECT_EQ(terminal.calls[0].line, "AAPL GP");
}

TEST_F(ApiProtocol, QuotesAreConflatedPerSymbolAndGoOnlyToTheirSubscribers)
{
    start();
    LineClient btc(path);
    LineClient other(path);
    ASSERT_EQ(btc.call("quotes.subscribe", { { "symbols", QJsonArray { "BTC-USD" } } })
                  .value("result")["symbols"],
        QJsonArray { "BTC-USD" });
    // Waiting for this answer makes sure the second client is known to the server before ticks and
    // log lines are sent.
    ASSERT_TRUE(other.call("log.subscribe").contains("result"));
    // The subscriber gets the current quote first.
    const QJsonObject first = btc.next();
    EXPECT_EQ(first.value("method"), "quote");
    EXPECT_EQ(first.value("params")["price"].toDouble(), 64250.5);

    // Ticks within the interval are held: only the newest goes, once the interval has passed.
    for (double price : { 64251.0, 64252.0, 64253.0 })
        terminal.tick("BTC-USD", price);
    // A symbol the client did not ask for; if it leaked through, it would show up among the
    // messages read next.
    terminal.tick("ETH-USD", 3101);
    clockMs += 100;
    const QJsonObject held = btc.next();
    EXPECT_EQ(held.value("method"), "quote");
    EXPECT_EQ(held.value("params")["price"].toDouble(), 64253.0);
    // Nothing else came: the next message is the answer to this request.
    const int id = btc.request("session.info");
    // request only sends and returns the id, so next gives whatever arrives first. A late 64251 or
    // the ETH-USD tick would come before this answer and fail the comparison.
    EXPECT_EQ(btc.next().value("id"), id);
    EXPECT_TRUE(btc.notifications().isEmpty());

    // A tick after a quiet interval goes at once.
    clockMs += 500;
    terminal.tick("BTC-USD", 64300);
    EXPECT_EQ(btc.next().value("params")["price"].toDouble(), 64300.0);

    // The client of the log heard no quote, and hears the log.
    terminal.writeLog("⌁ AAPL DES");
    // This is the first message read since its subscription was answered, so a quote sent to this
    // client by mistake would turn up here instead of the log line.
    const QJsonObject log = other.next();
    EXPECT_EQ(log.value("method"), "log");
    EXPECT_EQ(log.value("params")["line"], "⌁ AAPL DES");
}

TEST_F(ApiProtocol, AlertsGoToTheirSubscribersOnly)
{
    start();
    LineClient listening(path);
    LineClient deaf(path);
    ASSERT_TRUE(listening.call("alerts.subscribe").contains("result"));
    // Never subscribed, yet unsubscribing is answered with a result. The round trip also makes
    // sure the server has this client before the alert fires, so its silence means something.
    ASSERT_TRUE(deaf.call("alerts.unsubscribe").contains("result"));
    terminal.fire({ { "symbol", "BTC-USD" }, { "price", 65000.0 } });
    const QJsonObject alert = listening.next();
    EXPECT_EQ(alert.value("method"), "alert");
    EXPECT_EQ(alert.value("params")["symbol"], "BTC-USD");
    // An alert sent to this client would be read before the answer to this request.
    const int id = deaf.request("session.info");
    EXPECT_EQ(deaf.next().value("id"), id);
}

} // namespace
