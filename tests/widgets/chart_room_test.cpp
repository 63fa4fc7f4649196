#include "chart_options.h"
#include "testing.h"

#include "chart/ChartWidget.h"

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

constexpr chart::Time T0 = 1'700'000'000;

/// The series' own data, read without keeping a second reference to it.
const void* dataOf(const chart::ChartWidget& c, chart::SeriesId id, chart::SeriesKind kind)
{
    switch (kind) {
    case chart::SeriesKind::Candles:
        return c.candles(id).constData();
    case chart::SeriesKind::Line:
        return c.line(id).constData();
    case chart::SeriesKind::Histogram:
        return c.histogram(id).constData();
    }
    return nullptr;
}

} // namespace

// The first bars after a load, and every one of the next thousands, append to the data as
// handed in: a long history is never copied whole when a bar opens. The lists come tight (as
// built with an exact reserve) and shared with the caller, who keeps its own.
TEST(ChartRoom, NewBarsAfterALoadLeaveTheHistoryWhereItIs)
{
    struct Case
    {
        const char* name;
        chart::SeriesKind kind;
        int bars;
        bool shared;
    };
    const Case cases[] = {
        { "candles, moved in", chart::SeriesKind::Candles, 20'000, false },
        { "candles, shared", chart::SeriesKind::Candles, 20'000, true },
        { "line, moved in", chart::SeriesKind::Line, 20'000, false },
        { "line, shared", chart::SeriesKind::Line, 20'000, true },
        { "histogram, shared", chart::SeriesKind::Histogram, 20'000, true },
        { "one candle", chart::SeriesKind::Candles, 1, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart::ChartWidget chart(test::chartOptions());
        chart.resize(600, 400);
        chart::SeriesId id = 0;
        QList<chart::Candle> candles;
        QList<chart::LinePoint> line;
        QList<chart::HistogramPoint> bars;
        candles.reserve(c.bars);
        line.reserve(c.bars);
        bars.reserve(c.bars);
        for (int i = 0; i < c.bars; ++i) {
            const chart::Time t = T0 + 60 * i;
            candles.append({ t, 10, 11, 9, 10.5, 3 });
            line.append({ t, 10.0 + i % 3 });
            bars.append({ t, 3.0 + i % 5, Qt::green });
        }
        switch (c.kind) {
        case chart::SeriesKind::Candles:
            id = chart.addCandles({ Qt::green, Qt::red });
            chart.setCandles(id, c.shared ? candles : std::move(candles));
            break;
        case chart::SeriesKind::Line:
            id = chart.addLine({ Qt::white, 1, {}, std::nullopt, false });
            chart.setLine(id, c.shared ? line : std::move(line));
            break;
        case chart::SeriesKind::Histogram:
            id = chart.addHistogram({});
            chart.setHistogram(id, c.shared ? bars : std::move(bars));
            break;
        }
        chart.fitContent();
        const void* before = dataOf(chart, id, c.kind);
        // Hours of minute bars.
        for (int i = c.bars; i < c.bars + 1'000; ++i) {
            const chart::Time t = T0 + 60 * i;
            if (c.kind == chart::SeriesKind::Candles)
                chart.updateCandle(id, { t, 10, 11, 9, 10.5, 3 });
            else if (c.kind == chart::SeriesKind::Line)
                chart.updateLine(id, { t, 10 });
            else
                chart.updateHistogram(id, { t, 3, Qt::green });
        }
        EXPECT_EQ(dataOf(chart, id, c.kind), before);
        EXPECT_EQ(chart.times().size(), c.bars + 1'000);
    }
}

// Handing a series new data rebuilds the scale only when the union of every series' times could
// change; whichever way it goes, the scale is that union.
TEST(ChartRoom, TheScaleIsTheUnionOfEverySeriesWhateverASeriesIsHanded)
{
    const auto at = [](std::initializer_list<int> minutes) {
        QList<chart::LinePoint> out;
        for (int m : minutes)
            out.append({ T0 + 60 * m, double(m) });
        return out;
    };
    struct Case
    {
        const char* name;
        QList<chart::LinePoint> before;
        QList<chart::LinePoint> after;
        QList<int> scale; ///< in minutes; the other series holds minutes 0 to 4
    };
    const Case cases[] = {
        { "a study handed bars the scale has", {}, at({ 1, 2, 3 }), { 0, 1, 2, 3, 4 } },
        { "the same times again", at({ 1, 2 }), at({ 1, 2 }), { 0, 1, 2, 3, 4 } },
        { "fewer times, all held by the other", at({ 1, 2, 3 }), at({ 2 }), { 0, 1, 2, 3, 4 } },
        { "a time only it had dropped", at({ 2, 9 }), at({ 2 }), { 0, 1, 2, 3, 4 } },
        { "a time the scale lacks", at({ 2 }), at({ 2, 7 }), { 0, 1, 2, 3, 4, 7 } },
        { "emptied", at({ 3, 8 }), {}, { 0, 1, 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart::ChartWidget chart(test::chartOptions());
        const chart::SeriesId base = chart.addLine({ Qt::white, 1, {}, std::nullopt, false });
        const chart::SeriesId study = chart.addLine({ Qt::blue, 1, {}, std::nullopt, false });
        chart.setLine(base, at({ 0, 1, 2, 3, 4 }));
        chart.setLine(study, c.before);
        chart.setLine(study, c.after);
        QVector<chart::Time> expected;
        for (int m : c.scale)
            expected.append(T0 + 60 * m);
        EXPECT_EQ(chart.times(), expected);
        EXPECT_EQ(chart.line(study), c.after);
    }
}
