/*
 * Checks that the figures fundamentalsOf returns for four stocks agree with each other: statement
 * lines must add up, and each ratio is recomputed from the statement lines it depends on. Rows are
 * looked up by label, and index y means the same fiscal year in every row. Two other symbols must
 * give no result.
 */
#include "Fundamentals.h"

#include <gtest/gtest.h>

#include <QDate>

using namespace sandbox;

namespace {

const FaLine& line(const std::vector<FaLine>& lines, const char* label)
{
    for (const FaLine& l : lines)
        if (l.label == QLatin1String(label))
            return l;
    // ADD_FAILURE records the failure and carries on; FAIL would not compile here, since it
    // returns without a value.
    ADD_FAILURE() << "no line " << label;
    // Static, so the returned reference stays valid after the call.
    static const FaLine none;
    return none;
}

} // namespace

TEST(Fundamentals, StatementsAndRatiosAgree)
{
    // Milliseconds since the epoch. Keep it in step with the QDate below: a year ending 2026-10-31
    // would fail there, as two months later is 2026-12-31.
    const std::int64_t now = 1797345000000; // 2026-12-15
    const Instruments ins(now);
    for (const char* sym : { "AAPL", "MSFT", "NVDA", "JPM" }) {
        SCOPED_TRACE(sym);
        const auto fa = fundamentalsOf(*ins.find(sym), 42, now);
        ASSERT_TRUE(fa);
        const int years = int(fa->years.size());
        ASSERT_EQ(years, 4);
        for (int y = 1; y < years; ++y)
            EXPECT_LT(fa->years[y - 1], fa->years[y]); // oldest first, ISO dates sort as text
        // The latest fiscal year ended, and its filing was out, before now.
        EXPECT_LT(
            QDate::fromString(fa->years.back(), Qt::ISODate).addMonths(2), QDate(2026, 12, 15));

        const FaLine& revenue = line(fa->income, "REVENUE");
        const FaLine& net = line(fa->income, "NET INCOME");
        const FaLine& gross = line(fa->income, "GROSS PROFIT");
        const FaLine& cost = line(fa->income, "COST OF REVENUE");
        const FaLine& assets = line(fa->balance, "TOTAL ASSETS");
        const FaLine& liabilities = line(fa->balance, "TOTAL LIABILITIES");
        const FaLine& equity = line(fa->balance, "SHAREHOLDERS' EQUITY");
        const FaLine& growth = line(fa->ratios, "REVENUE GROWTH");
        const FaLine& margin = line(fa->ratios, "NET MARGIN");
        const FaLine& roe = line(fa->ratios, "RETURN ON EQUITY");
        EXPECT_EQ(growth.unit, "%");
        EXPECT_FALSE(growth.values.front().has_value()); // no year before the first
        for (int y = 0; y < years; ++y) {
            SCOPED_TRACE(y);
            const double rev = *revenue.values[y];
            EXPECT_NEAR(*gross.values[y] + *cost.values[y], rev, 1.0);
            EXPECT_NEAR(*assets.values[y], *liabilities.values[y] + *equity.values[y], 1.0);
            // 0.051 leaves room for a percentage rounded to one decimal: 25.349 stored as 25.3 is
            // off by 0.049.
            EXPECT_NEAR(*margin.values[y], *net.values[y] / rev * 100, 0.051);
            EXPECT_NEAR(*roe.values[y], *net.values[y] / *equity.values[y] * 100, 0.051);
            if (y > 0) {
                // Revenue going from 100 to 110 must give 10.
                EXPECT_NEAR(*growth.values[y], (rev / *revenue.values[y - 1] - 1) * 100, 0.051);
            }
        }
        EXPECT_NEAR(fa->netMarginPct, *margin.values.back(), 0.051);
        EXPECT_NEAR(*fa->revGrowthPct, *growth.values.back(), 0.051);
        EXPECT_GT(fa->eps, 0);
    }
    EXPECT_FALSE(fundamentalsOf(*ins.find("BTC-USD"), 42, now));
    EXPECT_FALSE(fundamentalsOf(*ins.find("SPY"), 42, now));
}
