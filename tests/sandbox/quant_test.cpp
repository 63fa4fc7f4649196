#include "Quant.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sandbox::quant;

namespace {

constexpr double EPS = 1e-9;

void expectSeries(
    const std::vector<std::optional<double>>& got, const std::vector<std::optional<double>>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(got[i].has_value(), want[i].has_value());
        if (want[i]) {
            EXPECT_NEAR(*got[i], *want[i], 1e-4);
        }
    }
}

} // namespace

TEST(Quant, ReturnsAndMoments)
{
    const auto r = simpleReturns({ 100, 110, 99 });
    ASSERT_EQ(r.size(), 2u);
    EXPECT_NEAR(r[0], 0.1, EPS);
    EXPECT_NEAR(r[1], -0.1, EPS);
    EXPECT_TRUE(simpleReturns({ 5 }).empty());

    EXPECT_NEAR(*stdev({ 1, 2, 3, 4 }), std::sqrt(5.0 / 3.0), EPS); // sample, n - 1
    EXPECT_FALSE(stdev({ 7 }).has_value());
    EXPECT_NEAR(*annualisedVol({ 0.01, -0.01 }, 252), std::sqrt(0.0002) * std::sqrt(252.0), EPS);
    EXPECT_NEAR(compound({ 0.1, -0.1 }), -0.01, EPS);
}

TEST(Quant, BetaAndCorrelationOnHandComputedCase)
{
    // Deviations from the means 0.005 and 0.0025 give cov = 0.0008/3 and var(bench) = 0.000525/3.
    const std::vector<double> asset { 0.01, -0.02, 0.03, 0.0 };
    const std::vector<double> bench { 0.005, -0.01, 0.02, -0.005 };
    EXPECT_NEAR(*covariance(asset, bench), 0.0008 / 3, EPS);
    EXPECT_NEAR(*beta(asset, bench), 0.0008 / 0.000525, EPS);
    EXPECT_NEAR(*correlation(asset, bench), 0.0008 / std::sqrt(0.0013 * 0.000525), EPS);

    EXPECT_NEAR(*correlation({ 1, 2, 3 }, { 3, 2, 1 }), -1.0, EPS);
    EXPECT_NEAR(*beta({ 2, 4, 6 }, { 1, 2, 3 }), 2.0, EPS);
    // A flat benchmark explains nothing: no beta, no correlation rather than a division by zero.
    EXPECT_FALSE(beta(asset, { 0.01, 0.01, 0.01, 0.01 }).has_value());
    EXPECT_FALSE(correlation(asset, { 0.01, 0.01, 0.01, 0.01 }).has_value());
    EXPECT_FALSE(correlation({ 0.1 }, { 0.2 }).has_value());
}

TEST(Quant, MaxDrawdown)
{
    const struct
    {
        std::vector<double> closes;
        std::optional<double> want;
    } cases[] = {
        { { 100, 120, 90, 110, 80, 130 }, 80.0 / 120.0 - 1 }, // deepest trough after the high
        { { 100, 101, 102 }, 0.0 }, // never falls
        { { 100, 50 }, -0.5 },
        { {}, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.closes));
        const auto got = maxDrawdown(c.closes);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_NEAR(*got, *c.want, EPS);
        }
    }
}

TEST(Quant, ValueAtRiskOnTenReturns)
{
    const std::vector<double> r { 0.03, -0.05, 0.0, 0.06, -0.01, 0.02, -0.03, 0.04, 0.01, 0.05 };
    // Sorted: -0.05 -0.03 -0.01 0 ... ; the 5 % quantile sits 0.45 of the way from -0.05 to -0.03.
    EXPECT_NEAR(*quantile(r, 0.05), -0.041, EPS);
    EXPECT_NEAR(*historicalVaR(r, 0.95), 0.041, EPS);
    EXPECT_NEAR(*historicalVaR(r, 0.99), 0.05 - 0.09 * 0.02, EPS);
    // Only -0.05 lies at or beyond the 95 % quantile.
    EXPECT_NEAR(*conditionalVaR(r, 0.95), 0.05, EPS);
    // At 80 % the quantile is -0.03 + 0.8 * 0.02 = -0.014: the tail is -0.05 and -0.03.
    EXPECT_NEAR(*conditionalVaR(r, 0.80), 0.04, EPS);
    EXPECT_GE(*conditionalVaR(r, 0.95), *historicalVaR(r, 0.95));
    EXPECT_FALSE(historicalVaR({}, 0.95).has_value());
}

TEST(Quant, ParametricVaRAndNormalQuantile)
{
    EXPECT_NEAR(normalQuantile(0.5), 0.0, 1e-9);
    EXPECT_NEAR(normalQuantile(0.975), 1.959963985, 1e-8);
    EXPECT_NEAR(normalQuantile(0.05), -1.644853627, 1e-8);
    EXPECT_NEAR(normalQuantile(0.001), -3.090232306, 1e-8);
    // mean 0.01, sample sd sqrt(0.002 / 3)
    const std::vector<double> r { -0.02, 0.0, 0.02, 0.04 };
    EXPECT_NEAR(*parametricVaR(r, 0.95), -(0.01 - 1.644853627 * std::sqrt(0.002 / 3)), 1e-8);
    EXPECT_NEAR(*parametricVaR(r, 0.99), -(0.01 - 2.326347874 * std::sqrt(0.002 / 3)), 1e-8);
}

TEST(Quant, MovingAverages)
{
    const std::vector<double> v { 1, 2, 3, 4, 5 };
    expectSeries(sma(v, 3), { std::nullopt, std::nullopt, 2.0, 3.0, 4.0 });
    // Seeded with the first three values' mean, then alpha = 0.5.
    expectSeries(ema(v, 3), { std::nullopt, std::nullopt, 2.0, 3.0, 4.0 });
    expectSeries(ema({ 2, 4, 9 }, 2), { std::nullopt, 3.0, 3.0 + 2.0 / 3.0 * 6.0 });
    expectSeries(sma({ 1, 2 }, 3), { std::nullopt, std::nullopt });
    expectSeries(ema({ 1, 2 }, 3), { std::nullopt, std::nullopt });
}

TEST(Quant, RsiFollowsWilderSmoothing)
{
    // Moves +1 +1 -1 +1: first average gain 1 / loss 0 (100), then 0.5 / 0.5 (50), then 0.75 /
    // 0.25.
    expectSeries(rsi({ 1, 2, 3, 2, 3 }, 2), { std::nullopt, std::nullopt, 100.0, 50.0, 75.0 });
    // No movement at all is neutral, not a division by zero.
    expectSeries(rsi({ 5, 5, 5 }, 2), { std::nullopt, std::nullopt, 50.0 });
}

TEST(Quant, MacdLineSignalAndHistogram)
{
    const auto m = macd({ 1, 2, 3, 4, 6 }, 2, 3, 2);
    ASSERT_EQ(m.size(), 5u);
    EXPECT_FALSE(m[1].macd.has_value()); // slow EMA not ready
    ASSERT_TRUE(m[2].macd.has_value());
    EXPECT_NEAR(*m[2].macd, 0.5, EPS);
    EXPECT_FALSE(m[2].signal.has_value()); // signal needs two MACD points
    ASSERT_TRUE(m[3].signal.has_value());
    EXPECT_NEAR(*m[3].signal, 0.5, EPS);
    EXPECT_NEAR(*m[3].hist, 0.0, EPS);
    // fast EMA 31/6, slow EMA 4.5 -> MACD 2/3; signal 2/3 * 2/3 + 1/3 * 0.5 = 11/18.
    EXPECT_NEAR(*m[4].macd, 2.0 / 3.0, EPS);
    EXPECT_NEAR(*m[4].signal, 11.0 / 18.0, EPS);
    EXPECT_NEAR(*m[4].hist, 2.0 / 3.0 - 11.0 / 18.0, EPS);
}
