#include "lib/rangeplan.h"

#include <gtest/gtest.h>

using namespace verdanix::core;

namespace {

constexpr qint64 DAY = 86400;

struct PlanCase
{
    const char* symbol;
    const char* range;
    bool dailyOnly;
    const char* resolved;
    GpPlan plan;
};

// One row per symbol/range pair; every row checks all four functions so that a class decided
// wrongly shows up in the plan, the resolution and the predicate at once.
const PlanCase CASES[] = {
    // crypto column
    { "BTC-USD", "1D", false, "1D", { 60, 1 * DAY, "1-MIN" } },
    { "BTC-USD", "5D", false, "5D", { 3600, 5 * DAY, "1-HR" } },
    { "BTC-USD", "1M", false, "1M", { 21600, 30 * DAY, "6-HR" } },
    { "BTC-USD", "3M", false, "3M", { 86400, 90 * DAY, "1-DAY" } },
    { "BTC-USD", "1Y", false, "1Y", { 86400, 365 * DAY, "1-DAY" } },
    { "ETH-USD", "", false, "1D", { 60, 1 * DAY, "1-MIN" } },
    // equity column
    { "AAPL", "1D", false, "1D", { 60, 1 * DAY, "1-MIN" } },
    { "AAPL", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "AAPL", "1M", false, "1M", { 3600, 30 * DAY, "1-HR" } },
    { "AAPL", "3M", false, "3M", { 3600, 90 * DAY, "1-HR" } },
    { "AAPL", "1Y", false, "1Y", { 86400, 365 * DAY, "1-DAY" } },
    { "AAPL", "", false, "1D", { 60, 1 * DAY, "1-MIN" } },
    // a range outside the table comes back unchanged and is planned as 1D
    { "AAPL", "10Y", false, "10Y", { 60, 1 * DAY, "1-MIN" } },
    { "BTC-USD", "1y", false, "1y", { 60, 1 * DAY, "1-MIN" } },
    // daily-only: FX pairs and Treasury tenors always get daily bars, 1D and "" resolve to 1M
    { "EURUSD", "", true, "1M", { 86400, 1 * DAY, "1-DAY" } },
    { "EURUSD", "1D", true, "1M", { 86400, 1 * DAY, "1-DAY" } },
    { "EURUSD", "5D", true, "5D", { 86400, 5 * DAY, "1-DAY" } },
    { "EURUSD", "3M", true, "3M", { 86400, 90 * DAY, "1-DAY" } },
    { "EURUSD", "1Y", true, "1Y", { 86400, 365 * DAY, "1-DAY" } },
    { "USDJPY", "1M", true, "1M", { 86400, 30 * DAY, "1-DAY" } },
    { "UST2Y", "1D", true, "1M", { 86400, 1 * DAY, "1-DAY" } },
    { "UST10Y", "1D", true, "1M", { 86400, 1 * DAY, "1-DAY" } },
    { "UST3M", "3M", true, "3M", { 86400, 90 * DAY, "1-DAY" } },
    { "UST30Y", "", true, "1M", { 86400, 1 * DAY, "1-DAY" } },
    // look-alikes that are not daily-only
    { "usdjpy", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "UST10", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "UST100Y", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "USTXY", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "EURUSDX", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "EURUS", "5D", false, "5D", { 900, 5 * DAY, "15-MIN" } },
    { "EUR-US", "5D", false, "5D", { 3600, 5 * DAY, "1-HR" } },
    { "", "", false, "1D", { 60, 1 * DAY, "1-MIN" } },
};

} // namespace

TEST(RangePlan, RangesAreOfferedInOrder)
{
    EXPECT_EQ(GP_RANGES, QStringList({ "1D", "5D", "1M", "3M", "1Y" }));
}

TEST(RangePlan, PlansResolvesAndClassifiesEverySymbolAndRange)
{
    for (const PlanCase& c : CASES) {
        SCOPED_TRACE(std::string(c.symbol) + " / " + c.range);
        const QString symbol = QString::fromLatin1(c.symbol);
        const QString range = QString::fromLatin1(c.range);
        EXPECT_EQ(isDailyOnly(symbol), c.dailyOnly);
        EXPECT_EQ(resolveRange(symbol, range), QString::fromLatin1(c.resolved));
        const GpPlan plan = gpPlan(symbol, range);
        EXPECT_EQ(plan.granularity, c.plan.granularity);
        EXPECT_EQ(plan.windowSecs, c.plan.windowSecs);
        EXPECT_EQ(plan.label, c.plan.label);
    }
}
