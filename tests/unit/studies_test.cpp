#include "lib/studies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace verdanix::core;

namespace {

constexpr double N = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 HOUR = 3600;
constexpr qint64 DAY = 86400;

QList<Candle> closes(const std::vector<double>& values)
{
    QList<Candle> out;
    for (size_t i = 0; i < values.size(); ++i)
        out.append({ qint64(i) * DAY, values[i], values[i], values[i], values[i], 100 });
    return out;
}

// ChartSchool (StockCharts), "Moving Averages - Simple and Exponential": the 10-day EMA table.
// Closes and the printed EMA column, seeded with the 10-day SMA of 22.22.
const std::vector<double> CS_EMA_CLOSES { 22.27, 22.19, 22.08, 22.17, 22.18, 22.13, 22.23, 22.43,
    22.24, 22.29, 22.15, 22.39, 22.38, 22.61, 23.36, 24.05, 23.75, 23.83, 23.95, 23.63, 23.82,
    23.87, 23.65, 23.19, 23.10, 23.33, 22.68, 23.10, 22.40, 22.17 };
const std::vector<double> CS_EMA10 { N, N, N, N, N, N, N, N, N, 22.22, 22.21, 22.24, 22.27, 22.33,
    22.52, 22.80, 22.97, 23.13, 23.28, 23.34, 23.43, 23.51, 23.53, 23.47, 23.40, 23.39, 23.26,
    23.23, 23.08, 22.92 };

// The 33 closes of ChartSchool's RSI worked example (StockCharts, "Relative Strength Index");
// the 14-period values computed by hand from Wilder's definition (first averages the plain means
// of 14 changes, then Wilder's smoothing), kept at full precision and rounded to 2 decimals.
const std::vector<double> CS_RSI_CLOSES { 44.34, 44.09, 44.15, 43.61, 44.33, 44.83, 45.10, 45.42,
    45.84, 46.08, 45.89, 46.03, 45.61, 46.28, 46.28, 46.00, 46.03, 46.41, 46.22, 45.64, 46.21,
    46.25, 45.71, 46.45, 45.78, 45.35, 44.03, 44.18, 44.22, 44.57, 43.42, 42.66, 43.13 };
const std::vector<double> CS_RSI14 { N, N, N, N, N, N, N, N, N, N, N, N, N, N, 70.46, 66.25, 66.48,
    69.35, 66.29, 57.92, 62.88, 63.21, 56.01, 62.34, 54.67, 50.39, 40.02, 41.49, 41.90, 45.50,
    37.32, 33.09, 37.79 };

// Five bars small enough to work out on paper. True ranges 2, 2, 3, 1, 1; highest highs and lowest
// lows over three bars 12/8 then 12/9.
const QList<Candle> SMALL { { 0, 9, 10, 8, 9, 100 }, { DAY, 9, 11, 9, 10, 200 },
    { 2 * DAY, 10, 12, 9, 11, 300 }, { 3 * DAY, 11, 11, 10, 10, 400 },
    { 4 * DAY, 10, 10.5, 9.5, 10, 50 } };

// Two intraday bars of one UTC day, then the first bar of the next: typical prices 10, 12, 20.
const QList<Candle> SESSIONS { { 10 * HOUR, 9, 12, 9, 9, 100 }, { 11 * HOUR, 12, 13, 11, 12, 300 },
    { DAY + 10 * HOUR, 20, 21, 19, 20, 10 }, { DAY + 11 * HOUR, 20, 21, 19, 20, 0 } };

struct Row
{
    const char* name;
    StudySpec spec;
    QList<Candle> bars;
    int line;
    std::vector<double> expected;
    double tolerance;
};

std::vector<Row> rows()
{
    return {
        // ChartSchool's SMA example: closes 11 to 17, the 5-day average 13, 14, 15.
        { "sma5 chartschool", { StudyKind::Sma, 5 }, closes({ 11, 12, 13, 14, 15, 16, 17 }), 0,
            { N, N, N, N, 13, 14, 15 }, 1e-9 },
        { "ema10 chartschool", { StudyKind::Ema, 10 }, closes(CS_EMA_CLOSES), 0, CS_EMA10, 0.005 },
        { "rsi14 chartschool closes", { StudyKind::Rsi, 14 }, closes(CS_RSI_CLOSES), 0, CS_RSI14,
            0.005 },
        // Closes 1, 2, 3, 4 over 3 bars: mean 2 then 3, population deviation sqrt(2/3).
        { "bb3 middle", { StudyKind::Bollinger, 3, 2 }, closes({ 1, 2, 3, 4 }), 0, { N, N, 2, 3 },
            1e-9 },
        { "bb3 upper", { StudyKind::Bollinger, 3, 2 }, closes({ 1, 2, 3, 4 }), 1,
            { N, N, 2 + 2 * std::sqrt(2.0 / 3), 3 + 2 * std::sqrt(2.0 / 3) }, 1e-9 },
        { "bb3 lower", { StudyKind::Bollinger, 3, 2 }, closes({ 1, 2, 3, 4 }), 2,
            { N, N, 2 - 2 * std::sqrt(2.0 / 3), 3 - 2 * std::sqrt(2.0 / 3) }, 1e-9 },
        // ATR(3): first (2 + 2 + 3) / 3, then (7/3 · 2 + 1) / 3 = 17/9, then (17/9 · 2 + 1) / 3.
        { "atr3", { StudyKind::Atr, 3 }, SMALL, 0, { N, N, 7.0 / 3, 17.0 / 9, (34.0 / 9 + 1) / 3 },
            1e-9 },
        // Raw %K: (11 − 8) / (12 − 8) = 75, (10 − 9) / (12 − 9) = 33.3, (10 − 9) / (12 − 9).
        { "stoch 3·2·1 %K", { StudyKind::Stochastic, 3, 2, 1 }, SMALL, 0,
            { N, N, 75, 100.0 / 3, 100.0 / 3 }, 1e-9 },
        { "stoch 3·2·1 %D", { StudyKind::Stochastic, 3, 2, 1 }, SMALL, 1,
            { N, N, N, (75 + 100.0 / 3) / 2, 100.0 / 3 }, 1e-9 },
        { "stoch 3·2·2 smoothed %K", { StudyKind::Stochastic, 3, 2, 2 }, SMALL, 0,
            { N, N, N, (75 + 100.0 / 3) / 2, 100.0 / 3 }, 1e-9 },
        // Up 200, up 300, down 400, flat: the flat bar leaves it.
        { "obv", { StudyKind::Obv }, SMALL, 0, { 0, 200, 500, 100, 100 }, 1e-9 },
        // (10 · 100 + 12 · 300) / 400, then the next day starts afresh; a bar without volume keeps
        // it.
        { "vwap sessions", { StudyKind::Vwap }, SESSIONS, 0, { 10, 11.5, 20, 20 }, 1e-9 },
        // MACD(2, 3, 2) of 1, 2, 3, 5, 8: EMA2 1.5, 2.5, 25/6, 121/18; EMA3 2, 3.5, 5.75.
        { "macd 2·3·2 line", { StudyKind::Macd, 2, 3, 2 }, closes({ 1, 2, 3, 5, 8 }), 0,
            { N, N, 0.5, 25.0 / 6 - 3.5, 121.0 / 18 - 5.75 }, 1e-9 },
        { "macd 2·3·2 signal", { StudyKind::Macd, 2, 3, 2 }, closes({ 1, 2, 3, 5, 8 }), 1,
            { N, N, N, (0.5 + 2.0 / 3) / 2,
                (0.5 + 2.0 / 3) / 2 + 2.0 / 3 * (121.0 / 18 - 5.75 - (0.5 + 2.0 / 3) / 2) },
            1e-9 },
        { "macd 2·3·2 histogram", { StudyKind::Macd, 2, 3, 2 }, closes({ 1, 2, 3, 5, 8 }), 2,
            { N, N, N, 2.0 / 3 - (0.5 + 2.0 / 3) / 2,
                (121.0 / 18 - 5.75)
                    - ((0.5 + 2.0 / 3) / 2 + 2.0 / 3 * (121.0 / 18 - 5.75 - (0.5 + 2.0 / 3) / 2)) },
            1e-9 },
        // Fewer bars than the period: nothing defined, nothing out of range.
        { "sma longer than the bars", { StudyKind::Sma, 5 }, closes({ 1, 2 }), 0, { N, N }, 0 },
        { "rsi flat", { StudyKind::Rsi, 2 }, closes({ 5, 5, 5, 5 }), 0, { N, N, 50, 50 }, 1e-9 },
        { "rsi only gains", { StudyKind::Rsi, 2 }, closes({ 1, 2, 3, 4 }), 0, { N, N, 100, 100 },
            1e-9 },
    };
}

void expectLine(const QVector<double>& got, const std::vector<double>& want, double tolerance)
{
    ASSERT_EQ(got.size(), qsizetype(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "bar " << i);
        if (std::isnan(want[i]))
            EXPECT_TRUE(std::isnan(got[i])) << got[i];
        else
            EXPECT_NEAR(got[i], want[i], tolerance);
    }
}

TEST(Studies, MatchWorkedExamples)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const StudySeries s = computeStudy(row.spec, row.bars);
        ASSERT_EQ(s.lines.size(), row.spec.lineCount());
        expectLine(s.lines[row.line], row.expected, row.tolerance);
    }
}

// The forming bar is recomputed alone from the state of the bar before: after every change of
// the last bar, and after a new one, the series equals a full computation of the same bars.
TEST(Studies, FormingBarUpdateEqualsFullComputation)
{
    QList<Candle> bars = closes(CS_RSI_CLOSES);
    for (int i = 0; i < bars.size(); ++i)
        bars[i].volume = 100 + 10 * i;
    for (StudyKind kind : studyKinds()) {
        const StudySpec spec = kind == StudyKind::Macd ? StudySpec { StudyKind::Macd, 3, 6, 4 }
                                                       : StudySpec::defaults(kind);
        SCOPED_TRACE(studyKeyword(kind).toStdString());
        QList<Candle> grown = bars.mid(0, 20);
        StudySeries live = computeStudy(spec, grown);
        for (int i = 20; i < bars.size(); ++i) {
            grown.append(bars[i]);
            grown.last().close = grown.last().open = bars[i - 1].close;
            updateStudy(spec, grown, live);
            // Ticks move the close and stretch the range.
            for (double move : { 0.3, -0.7, 0.1 }) {
                grown.last().close += move;
                grown.last().high = std::max(grown.last().high, grown.last().close);
                grown.last().low = std::min(grown.last().low, grown.last().close);
                grown.last().volume += 5;
                updateStudy(spec, grown, live);
            }
            const StudySeries full = computeStudy(spec, grown);
            ASSERT_EQ(live.lines.size(), full.lines.size());
            for (int j = 0; j < full.lines.size(); ++j)
                expectLine(live.lines[j],
                    std::vector<double>(full.lines[j].begin(), full.lines[j].end()), 1e-9);
        }
    }
}

TEST(Studies, KeysRoundTripAndBadOnesAreRefused)
{
    for (StudyKind kind : studyKinds()) {
        const StudySpec spec = StudySpec::defaults(kind);
        SCOPED_TRACE(spec.key().toStdString());
        EXPECT_EQ(StudySpec::parse(spec.key()), spec);
    }
    EXPECT_EQ(StudySpec({ StudyKind::Bollinger, 20, 2 }).label(), QStringLiteral("BB 20·2"));
    EXPECT_EQ(StudySpec({ StudyKind::Bollinger, 20, 2.5 }).key(), QStringLiteral("BB:20:2.5"));
    EXPECT_EQ(StudySpec::defaults(StudyKind::Vwap).label(), QStringLiteral("VWAP"));
    EXPECT_EQ(StudySpec::defaults(StudyKind::Stochastic).label(), QStringLiteral("STOCH 14·3·3"));
    for (const char* bad : { "", "BB", "BB:20", "BB:20:2:1", "SMA:0", "SMA:501", "SMA:2.5", "SMA:x",
             "BB:20:0", "BB:20:11", "MACD:26:12:9", "ZIGZAG:5", "sma:20" }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(StudySpec::parse(QString::fromLatin1(bad)), std::nullopt);
    }
}

} // namespace
