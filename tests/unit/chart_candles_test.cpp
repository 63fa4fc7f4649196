/*
 * Feeds price ticks to LiveCandles and checks which candles each one asks to have drawn and
 * whether indicator studies should be refreshed. A table of scenarios drives one instance tick by
 * tick, comparing the returned step every time and the candle left forming at the end. State
 * carries over between ticks, so the order of rows inside a scenario matters. Time enters twice:
 * the tick's own stamp picks the bucket, while a passed-in "now" drives the redraw and study
 * limits, so nothing has to sleep. Further tests cover reset, a roll right after a redraw, and the
 * bucket arithmetic.
 */
#include "lib/candles.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using verdanix::core::Candle;
using verdanix::core::LiveCandles;

namespace {

// 2025-12-15 12:00:00 UTC, a minute boundary.
constexpr qint64 NOON = 1'765'800'000;
constexpr qint64 MIN = 60;

// One call to LiveCandles::tick and the step it must return. The stamp and "now" are separate so
// that a row can move one without the other: the five-minute burst advances tsMs while nowMs stays
// at t0.
struct Tick
{
    double price;
    double tsMs;
    qint64 nowMs;
    LiveCandles::Step expected;
};

// A start of nullopt begins without a candle. The forming candle is compared after the last tick,
// which also proves that merges held back from drawing were still recorded.
struct Scenario
{
    const char* name;
    qint64 granularity;
    std::optional<Candle> start;
    std::vector<Tick> ticks;
    std::optional<Candle> forming;
};

// Milliseconds are a separate argument so that a stamp can sit on the very end of a bucket:
// at(NOON + 59, 999) is one millisecond before the next minute.
double at(qint64 secs, int ms = 0) { return double(secs) * 1000.0 + ms; }

// Candles are listed oldest first, so on a roll the closed candle stands before the new one.
LiveCandles::Step draw(QList<Candle> candles, bool refresh = false)
{
    return { std::move(candles), refresh };
}

const LiveCandles::Step NOTHING {};

std::vector<Scenario> scenarios()
{
    const qint64 t0 = 100'000; // "now" of the first tick, far from the zero start of both timers
    std::vector<Scenario> rows;

    // The tick at +10 s opens the candle and asks for studies. The one at +20 s lifts high and
    // close to 103 and leaves open and low at 100. The one at +65 s falls into the next minute,
    // but only 2 s after the refresh, so it draws both candles without asking for studies again.
    rows.push_back(
        { "ticks of one minute form one candle, the next minute opens another", MIN, std::nullopt,
            {
                { 100, at(NOON + 10), t0, draw({ { NOON, 100, 100, 100, 100 } }, true) },
                { 103, at(NOON + 20), t0 + 1000, draw({ { NOON, 100, 103, 100, 103 } }) },
                { 99, at(NOON + 65), t0 + 2000,
                    draw({ { NOON, 100, 103, 100, 103 }, { NOON + MIN, 99, 99, 99, 99 } }) },
            },
            Candle { NOON + MIN, 99, 99, 99, 99 } });

    // The wait counts from the last redraw, not from the last tick, and its end is inclusive: t0 +
    // 499 is held back, t0 + 500 draws. The low of 97 comes from a tick that was not drawn itself.
    rows.push_back({ "a merge within 500 ms of the last redraw is kept but not drawn", MIN,
        Candle { NOON, 100, 101, 99, 100 },
        {
            { 102, at(NOON + 1), t0, draw({ { NOON, 100, 102, 99, 102 } }) },
            { 98, at(NOON + 1, 100), t0 + 100, NOTHING },
            { 97, at(NOON + 2), t0 + 499, NOTHING },
            // the next redraw carries every merge the throttle held back
            { 98.5, at(NOON + 3), t0 + 500, draw({ { NOON, 100, 102, 97, 98.5 } }) },
        },
        Candle { NOON, 100, 102, 97, 98.5 } });

    // The roll comes 200 ms after a redraw and is drawn all the same. Without the closed candle in
    // that step the chart would keep 101 as the minute's high and close instead of 105.
    rows.push_back(
        { "a roll right after a throttled merge draws the closed candle's final state first", MIN,
            Candle { NOON, 100, 100, 100, 100 },
            {
                { 101, at(NOON + 5), t0, draw({ { NOON, 100, 101, 100, 101 } }) },
                { 105, at(NOON + 5, 100), t0 + 100, NOTHING },
                { 104, at(NOON + MIN), t0 + 200,
                    draw({ { NOON, 100, 105, 100, 105 }, { NOON + MIN, 104, 104, 104, 104 } },
                        true) },
            },
            Candle { NOON + MIN, 104, 104, 104, 104 } });

    // With "now" standing still, each roll still draws, and neighbouring steps overlap by one
    // candle so that every closed one gets its final state.
    rows.push_back({ "a replayed burst over five minutes fills five new candles, studies once", MIN,
        Candle { NOON, 100, 100, 100, 100 },
        {
            { 101, at(NOON + 1 * MIN + 1), t0,
                draw({ { NOON, 100, 100, 100, 100 }, { NOON + 1 * MIN, 101, 101, 101, 101 } },
                    true) },
            { 102, at(NOON + 2 * MIN + 1), t0,
                draw({ { NOON + 1 * MIN, 101, 101, 101, 101 },
                    { NOON + 2 * MIN, 102, 102, 102, 102 } }) },
            { 103, at(NOON + 3 * MIN + 1), t0,
                draw({ { NOON + 2 * MIN, 102, 102, 102, 102 },
                    { NOON + 3 * MIN, 103, 103, 103, 103 } }) },
            { 104, at(NOON + 4 * MIN + 1), t0,
                draw({ { NOON + 3 * MIN, 103, 103, 103, 103 },
                    { NOON + 4 * MIN, 104, 104, 104, 104 } }) },
            { 105, at(NOON + 5 * MIN + 1), t0,
                draw({ { NOON + 4 * MIN, 104, 104, 104, 104 },
                    { NOON + 5 * MIN, 105, 105, 105, 105 } }) },
        },
        Candle { NOON + 5 * MIN, 105, 105, 105, 105 } });

    // Prices 500 and 1 would show up as a new high and low if merged. The second tick comes 5 s
    // later, so the throttle cannot be what stops it.
    rows.push_back({ "a tick older than the forming candle changes nothing", MIN,
        Candle { NOON, 100, 101, 99, 100 },
        {
            { 500, at(NOON - 1), t0, NOTHING },
            { 1, at(NOON - 10 * MIN), t0 + 5000, NOTHING },
        },
        Candle { NOON, 100, 101, 99, 100 } });

    // Here the limit is exclusive, unlike the 500 ms one: a roll exactly 15'000 ms after the last
    // refresh does not ask, one at 15'001 ms does.
    rows.push_back({ "rolls ask for studies at most once per 15 s", MIN, std::nullopt,
        {
            { 10, at(NOON), t0, draw({ { NOON, 10, 10, 10, 10 } }, true) },
            { 11, at(NOON + MIN), t0 + 10'000,
                draw({ { NOON, 10, 10, 10, 10 }, { NOON + MIN, 11, 11, 11, 11 } }) },
            { 12, at(NOON + 2 * MIN), t0 + 15'000,
                draw({ { NOON + MIN, 11, 11, 11, 11 }, { NOON + 2 * MIN, 12, 12, 12, 12 } }) },
            { 13, at(NOON + 3 * MIN), t0 + 15'001,
                draw({ { NOON + 2 * MIN, 12, 12, 12, 12 }, { NOON + 3 * MIN, 13, 13, 13, 13 } },
                    true) },
            // merges never ask for studies, however long ago the last refresh was
            { 14, at(NOON + 3 * MIN + 1), t0 + 60'000,
                draw({ { NOON + 3 * MIN, 13, 14, 13, 14 } }) },
        },
        Candle { NOON + 3 * MIN, 13, 14, 13, 14 } });

    // NOON - 43'200 is the midnight before noon. The stamp at +43'199.999 s is the last
    // millisecond of that day, and +43'200 s opens the next one.
    rows.push_back({ "daily buckets start at midnight UTC of the tick's own stamp", 86400,
        std::nullopt,
        {
            { 50, at(NOON), t0, draw({ { NOON - 43'200, 50, 50, 50, 50 } }, true) },
            { 52, at(NOON + 43'199, 999), t0 + 600, draw({ { NOON - 43'200, 50, 52, 50, 52 } }) },
            { 51, at(NOON + 43'200), t0 + 700,
                draw({ { NOON - 43'200, 50, 52, 50, 52 }, { NOON + 43'200, 51, 51, 51, 51 } }) },
        },
        Candle { NOON + 43'200, 51, 51, 51, 51 } });

    return rows;
}

} // namespace

TEST(ChartCandles, TickSequences)
{
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        // A new instance per scenario keeps the forming candle and both timers of one row out of
        // the next.
        LiveCandles live;
        live.reset(s.start);
        for (size_t i = 0; i < s.ticks.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "tick " << i);
            const Tick& t = s.ticks[i];
            const LiveCandles::Step step = live.tick(t.price, t.tsMs, s.granularity, t.nowMs);
            EXPECT_EQ(step.draw, t.expected.draw);
            EXPECT_EQ(step.refreshStudies, t.expected.refreshStudies);
        }
        EXPECT_EQ(live.forming(), s.forming);
    }
}

// The ticks are 1 ms apart in "now" but lie on either side of a minute boundary. A merge that
// close would be held back; the roll draws two candles and counts as a redraw itself.
TEST(ChartCandles, FirstTickOfABucketIsDrawnEvenRightAfterARedraw)
{
    LiveCandles live;
    live.tick(100, at(NOON + 59), 60, 10'000);
    const LiveCandles::Step step = live.tick(101, at(NOON + 60), 60, 10'001);
    ASSERT_EQ(step.draw.size(), 2);
    EXPECT_EQ(step.draw.last(), (Candle { NOON + 60, 101, 101, 101, 101 }));
    EXPECT_EQ(live.lastRedrawMs(), 10'001);
}

// The tick at 90 falls into the same minute as the dropped candle. Had that candle survived the
// reset, open and high would still read 100.
TEST(ChartCandles, ResetReplacesOrDropsTheFormingCandle)
{
    LiveCandles live;
    live.tick(100, at(NOON), 60, 1'000'000);
    live.reset(std::nullopt);
    EXPECT_FALSE(live.forming().has_value());
    // after a failed history load the next tick starts a fresh candle
    const LiveCandles::Step step = live.tick(90, at(NOON + 1), 60, 1'000'600);
    EXPECT_EQ(step.draw, (QList<Candle> { { NOON, 90, 90, 90, 90 } }));
}

// Buckets are the stamp rounded down to a multiple of the granularity. Rounding down matters
// before the epoch: -500 ms belongs to bucket -60, where cutting towards zero would give 0.
TEST(ChartCandles, BucketOf)
{
    const struct
    {
        double tsMs;
        qint64 granularity;
        qint64 bucket;
    } rows[] = {
        { at(NOON), 60, NOON },
        { at(NOON + 59, 999), 60, NOON },
        { at(NOON + 60), 60, NOON + 60 },
        { at(NOON + 899), 900, NOON },
        { at(NOON + 1800), 3600, NOON },
        { at(NOON + 3599, 500), 3600, NOON },
        { at(NOON + 21'599), 21'600, NOON },
        { at(NOON - 1), 21'600, NOON - 21'600 },
        { at(NOON), 86'400, NOON - 43'200 },
        { -500.0, 60, -60 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.tsMs << " / " << r.granularity);
        EXPECT_EQ(LiveCandles::bucketOf(r.tsMs, r.granularity), r.bucket);
        EXPECT_EQ(LiveCandles::bucketOf(r.tsMs, r.granularity) % r.granularity, 0);
    }
}
