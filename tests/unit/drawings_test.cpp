/*
 * Checks how chart drawings are turned into JSON and back, and how a symbol's list is fetched from
 * and saved to the service. The codec tests need no server: they build or paste a record, read it
 * back and compare whole Drawing values. The client tests sign in, install a handler on the
 * fixture's server, start a request whose callback fills a local optional, wait for that optional,
 * and then inspect the request the server recorded last.
 */
#include "ServiceFixture.h"

#include "lib/drawings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

using namespace verdanix;
using core::Drawing;
using core::DrawingKind;

namespace {

// Text that is not a JSON object comes out as an empty object, because fromJson then gives a
// document whose object() is empty. A typing slip in a literal would therefore look like a record
// with no fields.
QJsonValue parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

} // namespace

TEST(DrawingsCodec, EveryKindRoundTripsThroughItsWireForm)
{
    // The values sit where a lossy codec would slip: a negative price, a time one day before 1970
    // (-86400000 ms), a price with six decimals, and text with a non-ASCII sign and markup that
    // must come back unchanged.
    const QList<Drawing> items {
        { "t", DrawingKind::Trend, { { 1700000000000, 10.5 }, { 1700003600000, 12.25 } }, "#00aaff",
            {} },
        { "r", DrawingKind::Ray, { { 1, -3 }, { 2, 4 } }, "#112233", {} },
        { "h", DrawingKind::HLine, { { 1700000000000, 0.000123 } }, "#ff8800", {} },
        { "v", DrawingKind::VLine, { { -86400000, 7 } }, "#ffffff", {} },
        { "x", DrawingKind::Rect, { { 5, 1 }, { 6, 2 } }, "#000000", {} },
        { "f", DrawingKind::Fib, { { 5, 100 }, { 9, 200 } }, "#abcdef", {} },
        { "n", DrawingKind::Text, { { 5, 100 } }, "#abcdef", QString::fromUtf8("stop ≤ 1.2 <b>") },
    };
    const QJsonObject wire = core::drawingsJson(items);
    EXPECT_EQ(wire.value("v").toInt(), 1);
    const QJsonArray list = wire.value("items").toArray();
    ASSERT_EQ(list.size(), items.size());
    // In the same order as the items above, since the loop pairs name, wire item and drawing by
    // index.
    const char* names[] = { "trend", "ray", "hline", "vline", "rect", "fib", "text" };
    for (int i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(list[i].toObject().value("kind").toString(), names[i]);
        // The text key is written for the Text kind alone; for the other kinds it has to be
        // absent, not merely empty.
        EXPECT_EQ(list[i].toObject().contains("text"), items[i].kind == DrawingKind::Text);
    }
    // Through text, as the service sends it back.
    EXPECT_EQ(core::readDrawings(parse(compact(wire))), items);
}

TEST(DrawingsCodec, ItemsThatCannotBeDrawnAreLeftOutAndTheRestKept)
{
    // Placed after the bad item in every record, so a reader that stopped at the first bad item
    // would lose it and fail the size check.
    const char* good
        = R"({"id":"ok","kind":"hline","points":[{"ts":1,"price":2}],"color":"#010203"})";
    const struct
    {
        const char* what;
        // Pasted into the record as raw JSON, so "7" becomes a bare number in the list. The 1e300
        // time is a valid JSON number, which means that a check of the type alone would let it
        // through.
        QByteArray item;
    } cases[] = {
        { "unknown kind",
            R"({"id":"a","kind":"spiral","points":[{"ts":1,"price":2}],"color":"#010203"})" },
        { "trend with one point",
            R"({"id":"a","kind":"trend","points":[{"ts":1,"price":2}],"color":"#010203"})" },
        { "hline with two points",
            R"({"id":"a","kind":"hline","points":[{"ts":1,"price":2},{"ts":1,"price":2}],"color":"#010203"})" },
        { "price as text",
            R"({"id":"a","kind":"hline","points":[{"ts":1,"price":"2"}],"color":"#010203"})" },
        { "time missing", R"({"id":"a","kind":"hline","points":[{"price":2}],"color":"#010203"})" },
        { "time beyond any date",
            R"({"id":"a","kind":"hline","points":[{"ts":1e300,"price":2}],"color":"#010203"})" },
        { "points not a list", R"({"id":"a","kind":"hline","points":{},"color":"#010203"})" },
        { "item not an object", "7" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<Drawing> read
            = core::readDrawings(parse("{\"v\":1,\"items\":[" + c.item + "," + good + "]}"));
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read[0].id, "ok");
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        EXPECT_EQ(read[0].points, (QList<core::DrawingPoint> { { 1, 2 } }));
    }
}

// A fault in the record itself throws, unlike a fault in one item, which costs that item alone. A
// missing version counts as a wrong one, and an object in place of the list counts as no list.
TEST(DrawingsCodec, AnotherVersionOrNoListIsABadRecord)
{
    for (const QByteArray& body :
        { QByteArray(R"({"v":2,"items":[]})"), QByteArray(R"({"items":[]})"),
            QByteArray(R"({"v":1})"), QByteArray(R"({"v":1,"items":{}})") }) {
        SCOPED_TRACE(body.constData());
        EXPECT_THROW(core::readDrawings(parse(body)), core::json::BadRecord);
    }
    // An empty list is a valid record, so "no drawings" stays distinct from "no list".
    EXPECT_TRUE(core::readDrawings(parse(R"({"v":1,"items":[]})")).isEmpty());
}

class DrawingsClient : public test::ServiceFixture
{
};

TEST_F(DrawingsClient, ReadsAndReplacesTheSymbolsDrawings)
{
    signIn("tok-7");
    const QList<Drawing> items { { "h", DrawingKind::HLine, { { 1000, 2.5 } }, "#ff8800", {} } };
    // The handler captures the local items by reference and runs while the test waits, so items
    // has to outlive both requests. Anything but a GET gets an empty object, which the save
    // accepts as success.
    server.setHandler([&](const test::RecordedRequest& r) {
        return r.method == "GET" ? test::CannedResponse { 200, compact(core::drawingsJson(items)) }
                                 : test::CannedResponse { 200, "{}" };
    });
    std::optional<core::Result<QList<Drawing>>> read;
    core::fetchDrawings(&context, "CL=F", [&](core::Result<QList<Drawing>> r) { read = r; });
    ASSERT_TRUE(await(read));
    // The first star opens the optional that the callback filled, the second the Result inside it.
    EXPECT_EQ(**read, items);
    EXPECT_EQ(lastRequest().method, "GET");
    // The equals sign of the symbol is escaped in the path, while the hyphen of BTC-USD below
    // stays as it is.
    EXPECT_EQ(lastRequest().target, "/v1/drawings/CL%3DF");
    EXPECT_EQ(lastRequest().header("Authorization"), "Bearer tok-7");

    std::optional<core::Result<void>> saved;
    core::saveDrawings(&context, "BTC-USD", items, [&](core::Result<void> r) { saved = r; });
    ASSERT_TRUE(await(saved).has_value());
    EXPECT_EQ(lastRequest().method, "PUT");
    EXPECT_EQ(lastRequest().target, "/v1/drawings/BTC-USD");
    // Compared as parsed objects, so spacing and key order in the body do not matter.
    EXPECT_EQ(QJsonDocument::fromJson(lastRequest().body).object(), core::drawingsJson(items));
}

TEST_F(DrawingsClient, ARefusedSaveCarriesTheServicesReason)
{
    signIn();
    server.setHandler([](const test::RecordedRequest&) {
        return test::CannedResponse { 422, R"({"detail":"item 0: unknown kind"})" };
    });
    std::optional<core::Result<void>> saved;
    core::saveDrawings(&context, "BTC-USD", {}, [&](core::Result<void> r) { saved = r; });
    const core::Result<void> r = await(saved);
    // Stops the test here if the save succeeded, because error() may only be read from a failed
    // result.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message, "item 0: unknown kind");
}
