/*
 * Tests the describe and stats panels, which both show a symbol's data as label and value rows.
 * The row builders are checked first as plain functions: the text of each value, and the optional
 * sign that later decides its colour. The panels are then run against a server whose handler
 * builds its answer from the symbol in the request path, which lets a test see whose answer is on
 * screen. That covers loading, errors and an answer that arrives after a newer one.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/DescribePanel.h"
#include "components/functions/StatsPanel.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;

namespace {

// A description with every row filled in, so each edge case need only change what it is about. The
// volume and the score carry more digits than are shown, which makes rounding visible.
core::Description description()
{
    core::Description d;
    d.symbol = "AAPL";
    d.assetClass = "equity";
    d.name = "Apple Inc.";
    d.exchange = "NASDAQ";
    d.currency = "USD";
    d.price = 1500.5;
    d.dayLow = 1490;
    d.dayHigh = 1510.25;
    d.week52Low = 1200;
    d.week52High = 1600;
    d.volume = 51234567.6;
    d.source = "sandbox";
    d.newsN = 4;
    d.newsScore = 0.456;
    d.newsPos = 3;
    d.newsNeg = 1;
    return d;
}

// The fallback text matches no expected value, so a renamed or lost row fails instead of passing
// as empty.
QString valueOf(const QList<ui::KvRow>& rows, const QString& label)
{
    for (const ui::KvRow& r : rows)
        if (r.label == label)
            return r.value;
    return "<missing>";
}

// Null means either a row without a sign or no such row; callers tell the two apart by checking
// valueOf() for the same label.
std::optional<double> signOf(const QList<ui::KvRow>& rows, const QString& label)
{
    for (const ui::KvRow& r : rows)
        if (r.label == label)
            return r.sign;
    return std::nullopt;
}

} // namespace

TEST(DescribeRows, EveryRowInOrder)
{
    const QList<ui::KvRow> rows = ui::describeRows(description());
    QStringList labels;
    for (const ui::KvRow& r : rows)
        labels << r.label;
    // Fixes the order that the values below, matched by index, rely on.
    EXPECT_EQ(labels,
        (QStringList { "NAME", "CLASS", "EXCHANGE", "CURRENCY", "LAST", "DAY RANGE", "52W RANGE",
            "VOLUME", "NEWS TONE", "SOURCE" }));
    // The volume 51234567.6 rounds to a grouped integer, and the score 0.456 to two decimals with
    // a plus sign.
    const QStringList values { "Apple Inc.", "EQUITY", "NASDAQ", "USD", "1,500.50",
        "1,490.00 – 1,510.25", "1,200.00 – 1,600.00", "51,234,568", "+0.46 · 4 HEADLINES (3↑ 1↓)",
        "sandbox" };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].label.toStdString());
        EXPECT_EQ(rows[i].value, values[i]);
        // Of these rows only the news tone carries a sign, so a price or a range is never coloured
        // by its value.
        EXPECT_EQ(rows[i].sign.has_value(), rows[i].label == "NEWS TONE");
    }
}

TEST(DescribeRows, EdgeCases)
{
    // Decimals depend on size: the prices below 100 here read four decimals (1.04123 gives
    // 1.0412), while 100 reads two. Halves round away from zero, as in 1234.5 to 1,235 and -0.125
    // to -0.13.
    const struct
    {
        const char* name;
        std::function<void(core::Description&)> change;
        const char* label;
        const char* value;
        std::optional<double> sign;
    } rows[] = {
        { "no headlines: no tone, coloured by the score all the same",
            [](auto& d) {
                // The count alone decides whether a tone is written; the score still goes into the
                // sign, so the two can differ.
                d.newsN = 0;
                d.newsScore = -0.3;
            },
            "NEWS TONE", "—", -0.3 },
        { "a zero score reads without sign", [](auto& d) { d.newsScore = 0.0; }, "NEWS TONE",
            "0.00 · 4 HEADLINES (3↑ 1↓)", 0.0 },
        { "a null score with headlines reads 0.00", [](auto& d) { d.newsScore.reset(); },
            "NEWS TONE", "0.00 · 4 HEADLINES (3↑ 1↓)", std::nullopt },
        { "a negative score carries its own minus", [](auto& d) { d.newsScore = -0.125; },
            "NEWS TONE", "-0.13 · 4 HEADLINES (3↑ 1↓)", -0.125 },
        { "a fractional volume is a grouped integer", [](auto& d) { d.volume = 1234.5; }, "VOLUME",
            "1,235", std::nullopt },
        { "a price under half a cent", [](auto& d) { d.price = 0.004; }, "LAST", "0.0040",
            std::nullopt },
        { "an FX pair reads its fourth decimal", [](auto& d) { d.price = 1.04123; }, "LAST",
            "1.0412", std::nullopt },
        { "a coin's day range under a dollar",
            [](auto& d) {
                // Both ends of the range lie under a dollar, and both get four decimals.
                d.dayLow = 0.0598;
                d.dayHigh = 0.06125;
            },
            "DAY RANGE", "0.0598 – 0.0613", std::nullopt },
        { "from 100 up, two fixed decimals", [](auto& d) { d.price = 100; }, "LAST", "100.00",
            std::nullopt },
        { "no exchange", [](auto& d) { d.exchange.reset(); }, "EXCHANGE", "—", std::nullopt },
        { "no currency", [](auto& d) { d.currency.reset(); }, "CURRENCY", "—", std::nullopt },
        { "a missing 52-week low", [](auto& d) { d.week52Low.reset(); }, "52W RANGE",
            "— – 1,600.00", std::nullopt },
        { "a missing price", [](auto& d) { d.price.reset(); }, "LAST", "—", std::nullopt },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // A fresh copy for each case, so one change does not leak into the next.
        core::Description d = description();
        r.change(d);
        const QList<ui::KvRow> out = ui::describeRows(d);
        EXPECT_EQ(valueOf(out, r.label), QString::fromUtf8(r.value));
        EXPECT_EQ(signOf(out, r.label), r.sign);
    }
}

TEST(StatsRows, ValuesSignsAndEdgeCases)
{
    core::StatReport s;
    s.last = 1234.567;
    // Rounds to 0.00% but is still below zero, so text and sign must be taken from the value
    // separately.
    s.return1dPct = -0.004;
    s.return1wPct = 2.5;
    // A missing return gives a dash and no sign, whereas the 0.0 below keeps a sign of zero.
    s.return1mPct = std::nullopt;
    s.return3mPct = 0.0;
    s.vol30dPct = 31.256;
    s.maxDrawdown1yPct = -12.3456;
    s.bestDayPct = 5.0;
    s.worstDayPct = -6.25;
    s.barsUsed = 252;
    // Differs from barsUsed, so the BARS row would show it if the two numbers were swapped.
    s.basisDays = 365;
    const QList<ui::KvRow> rows = ui::statsRows(s);
    const struct
    {
        const char* label;
        const char* value;
        std::optional<double> sign;
    } want[] = {
        { "LAST", "1,234.57", std::nullopt },
        { "RET 1D", "0.00%", -0.004 }, // reads as zero, without a minus, but keeps its red
        { "RET 1W", "2.50%", 2.5 }, // no plus sign: the colour tells the direction
        { "RET 1M", "—", std::nullopt },
        { "RET 3M", "0.00%", 0.0 },
        { "VOL 30D (ANN.)", "31.26%", std::nullopt },
        { "MAX DD 1Y", "-12.35%", -12.3456 },
        { "BEST DAY", "5.00%", 5.0 },
        { "WORST DAY", "-6.25%", -6.25 },
        { "BARS", "252 daily · 365d basis", std::nullopt },
    };
    // Stops on a mismatch, because want is indexed by the row number below.
    ASSERT_EQ(rows.size(), std::size(want));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(want[i].label);
        EXPECT_EQ(rows[i].label, want[i].label);
        EXPECT_EQ(rows[i].value, QString::fromUtf8(want[i].value));
        EXPECT_EQ(rows[i].sign, want[i].sign);
    }
    // A coin under a dollar reads its moves, as in the monitor.
    s.last = 0.06123;
    EXPECT_EQ(ui::statsRows(s).first().value, "0.0612");
}

namespace {

// Serves both panels from one handler that needs no setup in each test: any symbol is known except
// NOPE and the empty one.
class KeyValuePanels : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        // The override replaces the base's version, so that has to be called by hand before the
        // handler is set.
        PanelFixture::SetUp();
        server.setHandler([](const test::RecordedRequest& r) -> CannedResponse {
            // Takes what follows the last slash: "/v1/stats/AAPL" gives AAPL, and "/v1/describe/"
            // gives an empty symbol.
            const QByteArray sym = r.target.mid(r.target.lastIndexOf('/') + 1);
            // The two failures differ in their body: this one has a detail text for the panel to
            // show, the next has none and leaves just the status.
            if (sym == "NOPE")
                return { 404, R"({"detail":"unknown symbol NOPE"})" };
            if (sym.isEmpty())
                return { 404, "" };
            // The name is made from the symbol, such as "AAPL Corp", so the first row shows which
            // request was answered.
            if (r.target.startsWith("/v1/describe/"))
                return {
                    200,
                    R"({"symbol":")" + sym + R"(","asset_class":"equity","name":")" + sym
                        + R"( Corp","exchange":null,"currency":"USD","price":101.5,"day_low":100,)"
                          R"("day_high":102,"week52_low":80,"week52_high":120,"volume":1000,)"
                          R"("source":"sandbox","news_n":2,"news_score":-0.5,"news_pos":0,"news_neg":2})"
                };
            return { 200,
                R"({"symbol":")" + sym
                    + R"(","asof":0,"last":101.5,"return_1d_pct":1.5,)"
                      R"("return_1w_pct":-2,"return_1m_pct":null,"return_3m_pct":0,"vol_30d_pct":20,)"
                      R"("max_drawdown_1y_pct":-10,"best_day_pct":3,"worst_day_pct":-4,"bars_used":252,)"
                      R"("basis_days":365})" };
        });
    }
};

} // namespace

TEST_F(KeyValuePanels, DescribeLoadsShowsErrorsAndDropsAStaleAnswer)
{
    ui::DescribePanel panel("AAPL");
    test::panelHost(&panel);
    panel.resize(700, 500);
    panel.show();
    ui::PanelFrame* frame = panel.frame();
    // Read before the event loop has run, so no answer can have replaced it yet.
    EXPECT_EQ(ui::TestAccess::statusLine(*frame)->text(), "loading…");
    ASSERT_TRUE(test::waitFor([&] { return frame->state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(server.requests().last().target, "/v1/describe/AAPL");
    EXPECT_EQ(panel.list()->valueAt(0)->text(), "AAPL Corp");
    EXPECT_EQ(panel.list()->valueAt(2)->text(), "—") << "no exchange";
    EXPECT_EQ(panel.list()->valueAt(8)->text(), "-0.50 · 2 HEADLINES (0↑ 2↓)");
    // The score of -0.5 turns the tone red; the price below has no sign and stays white.
    EXPECT_PRED2(test::sameInk, test::inkColor(panel.list()->valueAt(8)), QColor("#ff5555"));
    EXPECT_PRED2(test::sameInk, test::inkColor(panel.list()->valueAt(4)), QColor("#ffffff"));

    // a new symbol: the loading line replaces the list; the earlier answer, arriving last, is
    // dropped
    server.setHolding(true);
    // Two changes in a row leave two requests open, MSFT at index 0 and NVDA at index 1.
    panel.setSymbol("MSFT");
    panel.setSymbol("NVDA");
    EXPECT_EQ(frame->state(), ui::PanelFrame::State::Loading);
    EXPECT_FALSE(panel.list()->isVisible());
    // Both must have reached the server before they can be released in reverse order.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    server.release(1);
    ASSERT_TRUE(test::waitFor([&] { return panel.list()->valueAt(0)->text() == "NVDA Corp"; }));
    server.release(0);
    // The result is ignored on purpose: this gives the late MSFT answer up to 300 ms to do damage,
    // and running into the timeout is the good outcome.
    test::waitFor([&] { return panel.list()->valueAt(0)->text() != "NVDA Corp"; }, 300);
    EXPECT_EQ(panel.list()->valueAt(0)->text(), "NVDA Corp");
    server.setHolding(false);

    panel.setSymbol("NOPE");
    ASSERT_TRUE(test::waitFor([&] { return frame->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*frame)->text(), "✗ unknown symbol NOPE");
    EXPECT_FALSE(panel.list()->isVisible()) << "only the error line";
    EXPECT_PRED2(
        test::sameInk, test::inkColor(ui::TestAccess::statusLine(*frame)), QColor("#ff5555"));

    panel.setSymbol("");
    // Waits for the text rather than the state, since the panel was already in the Error state
    // from NOPE.
    ASSERT_TRUE(test::waitFor([&] {
        return ui::TestAccess::statusLine(*frame)->text() == "✗ 404";
    })) << "an empty symbol is asked for; the bare status shows";
    EXPECT_EQ(server.requests().last().target, "/v1/describe/");
}

TEST_F(KeyValuePanels, StatsShowsSignedReturnsInTheirColours)
{
    ui::StatsPanel panel("AAPL");
    test::panelHost(&panel);
    panel.resize(700, 500);
    panel.show();
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(server.requests().last().target, "/v1/stats/AAPL");
    ui::KvList* list = panel.list();
    // Stops here on a mismatch, as the rows below are read by index up to 9.
    ASSERT_EQ(list->count(), 10);
    // Green and red follow the sign. A null and a zero return stay white, and so does the
    // volatility: 20 is positive, but that row carries no sign.
    const struct
    {
        int row;
        const char* value;
        QColor colour;
    } rows[] = { { 1, "1.50%", QColor("#39d353") }, { 2, "-2.00%", QColor("#ff5555") },
        { 3, "—", QColor("#ffffff") }, { 4, "0.00%", QColor("#ffffff") },
        { 5, "20.00%", QColor("#ffffff") }, { 9, "252 daily · 365d basis", QColor("#ffffff") } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(list->valueAt(r.row)->text(), QString::fromUtf8(r.value));
        EXPECT_PRED2(test::sameInk, test::inkColor(list->valueAt(r.row)), r.colour);
    }
    EXPECT_EQ(list->mapTo(&panel, QPoint(0, 0)), QPoint(12, 10)) << "10 px × 12 px body padding";
}
