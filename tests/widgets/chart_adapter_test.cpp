/*
 * Checks the chart widget built on QCustomPlot, from the merged time scale and the price scales to
 * ticks, labels, dragging and repainting. Data goes in per series; the widget merges the times of
 * its series into one sorted list, and x coordinates are positions in that list, so a fitted view
 * runs half a bar past either end. Tests that read pixels show the widget and wait for a full
 * replot to finish, because replots are queued. Several tables of cases run on one widget, with
 * rows starting from the state the previous row left.
 */
#include "MessageLog.h"
#include "chart_options.h"
#include "testing.h"

#include "chart/ChartWidget.h"

#include <QDateTime>
#include <QStackedWidget>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

using namespace verdanix;
using chart::Candle;
using chart::LinePoint;
using chart::TickWeight;

namespace {

chart::ChartOptions options() { return test::chartOptions(); }

// Seconds since the epoch for a wall-clock time in the machine's own zone, so midnights and hour
// starts fall where a label in local time expects them.
chart::Time local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toSecsSinceEpoch();
}

chart::LineStyle lineStyle() { return { Qt::blue, 1, {}, std::nullopt, false }; }

// Opens at its low and closes at its high, so it is a rising candle without wicks and its range is
// exactly low to high.
Candle candle(chart::Time t, double low, double high) { return { t, low, high, low, high }; }

} // namespace

TEST(ChartAdapter, SeriesShareOneTimeScaleWithoutGaps)
{
    chart::ChartWidget w(options());
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    const chart::SeriesId l = w.addLine(lineStyle());
    // a Friday close and the Monday open are neighbours on the scale
    const chart::Time fri = local(2025, 12, 12, 16), mon = local(2025, 12, 15, 9),
                      tue = local(2025, 12, 16, 9);
    // Monday is in both series yet takes one place on the scale. With three distinct times at
    // positions 0, 1 and 2, fitting gives -0.5 to 2.5.
    w.setCandles(c, { candle(fri, 1, 2), candle(mon, 2, 3) });
    w.setLine(l, { { mon, 2.5 }, { tue, 2.6 } });
    EXPECT_EQ(w.times(), (QVector<chart::Time> { fri, mon, tue }));
    w.fitContent();
    EXPECT_EQ(w.visibleRange(), std::pair(-0.5, 2.5));

    // Tuesday came from the line alone, so it leaves the scale with it; Monday stays because the
    // candles still use it.
    w.removeSeries(l);
    EXPECT_EQ(w.times(), (QVector<chart::Time> { fri, mon }));
    EXPECT_EQ(w.seriesIds(), QList<chart::SeriesId> { c });
}

TEST(ChartAdapter, TheViewKeepsItsTimesWhenAnotherSeriesReshapesTheScale)
{
    chart::ChartWidget w(options());
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    const chart::SeriesId l = w.addLine(lineStyle());
    QList<Candle> candles;
    for (chart::Time t = 10; t <= 100; t += 10)
        candles.append(candle(t, 1, 2));
    w.setCandles(c, candles);
    // Looks the time up anew on each call, since its position moves whenever the line adds or
    // drops times.
    const auto index = [&](chart::Time t) { return double(w.times().indexOf(t)); };
    const auto times = [&] { return std::pair(index(10), index(100)); };

    const struct
    {
        const char* name;
        QList<LinePoint> line;
    } rows[] = {
        { "points before, between and after the candles", { { 5, 1 }, { 15, 1 }, { 105, 1 } } },
        { "the same times as the candles", { { 10, 1 }, { 100, 1 } } },
        { "a finer grid over the candles", { { 12, 1 }, { 14, 1 }, { 16, 1 }, { 98, 1 } } },
        { "none", {} },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // fitted to the candles, and zoomed in on 40 .. 70
        w.fitSeries(c);
        // The line is empty at this point in each pass, because the previous pass ended by
        // clearing it; the candles thus sit at 0 to 9.
        const auto fitted = times();
        ASSERT_EQ(w.visibleRange(), std::pair(fitted.first - 0.5, fitted.second + 0.5));
        // In the first row 5, 15 and 105 join the scale, which moves time 10 from position 0 to 1
        // and time 100 from 9 to 11. The view must go from -0.5 .. 9.5 to 0.5 .. 11.5 to keep
        // showing the same candles.
        w.setLine(l, r.line);
        EXPECT_EQ(w.visibleRange(), std::pair(index(10) - 0.5, index(100) + 0.5));
        // The same rule in the other direction: clearing the line removes positions, and the
        // zoomed view has to shrink with them. In the first row it goes from 4.5 .. 8.5 back to
        // 2.5 .. 6.5.
        w.plot()->xAxis->setRange(index(40) - 0.5, index(70) + 0.5);
        w.setLine(l, {});
        EXPECT_EQ(w.visibleRange(), std::pair(index(40) - 0.5, index(70) + 0.5));
    }
}

TEST(ChartAdapter, UpdateReplacesOnEqualTimeAppendsOnLaterIgnoresEarlier)
{
    chart::ChartWidget w(options());
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    w.setCandles(c, { candle(60, 1, 2), candle(120, 2, 3) });
    w.fitContent();

    const struct
    {
        const char* name;
        Candle update;
        QList<Candle> after;
        // Following means shifting by one bar at the same width: -0.5 .. 1.5 becomes 0.5 .. 2.5
        // when the third candle arrives.
        std::pair<double, double> view;
    } rows[] = {
        { "equal time replaces", candle(120, 2, 5), { candle(60, 1, 2), candle(120, 2, 5) },
            { -0.5, 1.5 } },
        { "later appends and the view follows", candle(180, 4, 6),
            { candle(60, 1, 2), candle(120, 2, 5), candle(180, 4, 6) }, { 0.5, 2.5 } },
        { "earlier is ignored", candle(60, 9, 9),
            { candle(60, 1, 2), candle(120, 2, 5), candle(180, 4, 6) }, { 0.5, 2.5 } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows build on each other, so their order matters: the third expects the candles the
        // first two left.
        w.updateCandle(c, r.update);
        EXPECT_EQ(w.candles(c), r.after);
        EXPECT_EQ(w.plottedLastCandle(c), r.after.last());
        EXPECT_EQ(w.visibleRange(), r.view);
    }

    // scrolled away from the last bar, a new bar leaves the view where it is
    w.plot()->xAxis->setRange(-0.5, 0.5);
    w.updateCandle(c, candle(240, 5, 6));
    EXPECT_EQ(w.visibleRange(), std::pair(-0.5, 0.5));
    EXPECT_EQ(w.times().size(), 4);

    // What is drawn after new bars came one by one: every candle once, at its index, the last
    // one apart as the forming candle.
    w.updateCandle(c, candle(300, 6, 7));
    // Two updates for time 300 are one candle: the second replaces the first, so the drawing must
    // hold a single bar with high 8.
    w.updateCandle(c, candle(300, 6, 8));
    QList<Candle> drawn;
    for (int i = 0; i < w.plot()->plottableCount(); ++i) {
        const auto* f = qobject_cast<QCPFinancial*>(w.plot()->plottable(i));
        if (!f)
            continue;
        for (auto it = f->data()->constBegin(); it != f->data()->constEnd(); ++it)
            drawn << Candle { w.times()[int(it->key)], it->open, it->high, it->low, it->close };
    }
    std::sort(drawn.begin(), drawn.end(),
        [](const Candle& a, const Candle& b) { return a.time < b.time; });
    EXPECT_EQ(drawn, w.candles(c));
    EXPECT_EQ(w.plottedLastCandle(c), candle(300, 6, 8));
}

TEST(ChartAdapter, ScalesFitTheVisibleDataWithinTheirMargins)
{
    chart::ChartWidget w(options());
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    const chart::SeriesId hidden = w.addLine(lineStyle());
    const chart::SeriesId hist = w.addHistogram({ "osc" });
    w.setCandles(c, { candle(1, 90, 100), candle(2, 95, 110), candle(3, 200, 300) });
    // -1000 on the hidden line and 5000 on the price line lie far outside the candles; either
    // would be plain to see in the range if it were counted.
    w.setLine(hidden, { { 1, -1000 } });
    w.setSeriesVisible(hidden, false);
    w.addPriceLine(c, 5000, { Qt::gray });
    w.setHistogram(hist, { { 1, 2, Qt::green }, { 2, 4, Qt::green }, { 3, 3, Qt::red } });
    w.setScaleMargins("", 0.1, 0.2);
    w.setScaleMargins("osc", 0.5, 0);
    // only the first two candles are in view
    w.plot()->xAxis->setRange(-0.5, 1.5);

    const struct
    {
        const char* scale;
        double lo, hi, top, bottom;
    } rows[] = {
        // price lines and hidden series do not count
        { "", 90, 110, 0.1, 0.2 },
        // histograms include their base at 0
        { "osc", 0, 4, 0.5, 0 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.scale);
        // The share of the height left for data once the margins are taken. For the candles that
        // is 0.7, so the data span of 20 becomes 28.57 in all: the scale runs from 90 - 5.71 =
        // 84.29 to 110 + 2.86 = 112.86. The histogram keeps 0.5, and its 0 .. 4 becomes 0 .. 8.
        const double k = 1 - r.top - r.bottom;
        const auto [lo, hi] = w.scaleRange(r.scale);
        EXPECT_NEAR(lo, r.lo - (r.hi - r.lo) * r.bottom / k, 1e-9);
        EXPECT_NEAR(hi, r.hi + (r.hi - r.lo) * r.top / k, 1e-9);
    }
    // per-point colours: one bar plottable per colour
    int bars = 0;
    for (int i = 0; i < w.plot()->plottableCount(); ++i)
        bars += qobject_cast<QCPBars*>(w.plot()->plottable(i)) != nullptr;
    EXPECT_EQ(bars, 2);

    // a flat range is widened so the line does not sit on an edge
    chart::ChartWidget flat(options());
    const chart::SeriesId f = flat.addLine(lineStyle());
    flat.setLine(f, { { 1, 50 }, { 2, 50 } });
    flat.fitContent();
    const auto [lo, hi] = flat.scaleRange("");
    EXPECT_LT(lo, 50);
    EXPECT_GT(hi, 50);
}

TEST(ChartAdapter, FormingLastBarRepaintsItsLayerUnlessTheScaleMoves)
{
    chart::ChartWidget w(options());
    w.resize(600, 400);
    w.show();
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    w.setCandles(c, { candle(60, 10, 20), candle(120, 12, 18) });
    w.fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0 && !w.replotQueued(); }));

    const struct
    {
        const char* name;
        Candle update;
        int layers, full;
    } rows[] = {
        { "inside the scale: the live layer alone", candle(120, 11, 19), 1, 0 },
        { "beyond the scale: one queued full replot", candle(120, 11, 25), 0, 1 },
        { "a new close within the widened scale", Candle { 120, 11, 25, 11, 20 }, 1, 0 },
        // the forming bar held the top of the scale: dropping it moves the scale
        { "shrinking", candle(120, 11, 19), 0, 1 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Row by row the top of the data goes 20, 25, 25, 20. The scale moves only where that
        // value changes, and those are the rows that expect a full replot.
        const int layers = w.layerRepaints(), full = w.fullReplots();
        w.updateCandle(c, r.update);
        // A full replot is queued at once and done at the end of the turn; a layer is repainted
        // at once.
        EXPECT_EQ(w.replotQueued(), r.full > 0);
        ASSERT_TRUE(test::waitFor([&] { return !w.replotQueued(); }));
        EXPECT_EQ(w.layerRepaints() - layers, r.layers);
        EXPECT_EQ(w.fullReplots() - full, r.full);
    }
}

TEST(ChartAdapter, CandlesMarkTheirLastPriceAcrossThePlotAndOnThePriceAxis)
{
    chart::ChartWidget w(options());
    w.resize(600, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const QColor up(Qt::green), down(Qt::red);
    const chart::SeriesId c = w.addCandles({ up, down });
    w.setCandles(c, { candle(60, 10, 20), Candle { 120, 12, 19, 11, 18 } });
    w.fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0 && !w.replotQueued(); }));

    // Pixels of `color` in the rows around `price`: in the gap between the two candles, and on the
    // price axis just right of the plot.
    const auto inks = [&](double price, const QColor& color) {
        // Colours are compared exactly, so blended edge pixels do not count. Positions 0.45 to
        // 0.55 lie midway between the candles at 0 and 1, where a match comes from the price line.
        const QImage shot = w.plot()->grab().toImage();
        const QCPAxis* x = w.plot()->xAxis;
        const QRect rect = w.plot()->axisRect()->rect();
        const int y = int(std::lround(w.plot()->yAxis2->coordToPixel(price)));
        std::pair<int, int> n { 0, 0 };
        for (int py = y - 2; py <= y + 2; ++py) {
            for (int px = int(x->coordToPixel(0.45)); px < int(x->coordToPixel(0.55)); ++px)
                n.first += shot.pixelColor(px, py) == color;
            for (int px = rect.right() + 2; px < rect.right() + 12; ++px)
                n.second += shot.pixelColor(px, py) == color;
        }
        return n;
    };
    ASSERT_EQ(w.lastPriceMark(c), (chart::LastPriceMark { 18, up, "18.00", true }));
    EXPECT_GT(inks(18, up).first, 3) << "a dashed line across the plot";
    EXPECT_GT(inks(18, up).second, 25) << "a label on the price axis";

    const struct
    {
        const char* name;
        Candle update;
        chart::LastPriceMark mark;
    } rows[] = {
        { "the forming candle ticks within the scale", Candle { 120, 12, 19, 11, 16.5 },
            { 16.5, up, "16.50", true } },
        { "it falls below its open", Candle { 120, 12, 19, 10.5, 11 },
            { 11, down, "11.00", true } },
        { "the next candle opens", Candle { 180, 11, 11, 11, 11 }, { 11, up, "11.00", true } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        w.updateCandle(c, r.update);
        ASSERT_TRUE(test::waitFor([&] { return !w.replotQueued(); }));
        EXPECT_EQ(w.lastPriceMark(c), r.mark);
        // The colour follows the forming candle: close 11 under open 12 turns it to the falling
        // one, and close 11 on open 11 counts as rising. The other colour must then be gone from
        // the line.
        const QColor other = r.mark.color == up ? down : up;
        // Once the third candle opens, the view moves on by one bar and starts at 0.5, which puts
        // the sampled gap on its left edge; the line is sampled only before that.
        if (r.update.time == 120) {
            // between the two first candles: nothing else is drawn there
            EXPECT_GT(inks(r.mark.price, r.mark.color).first, 3);
            EXPECT_EQ(inks(r.mark.price, other).first, 0);
        }
        EXPECT_GT(inks(r.mark.price, r.mark.color).second, 25);
    }

    // Scrolled back to the first candle, the scale no longer reaches the last price: the label
    // leaves the axis, and the line follows the forming candle out of view.
    w.plot()->xAxis->setRange(-0.5, 0.5);
    // The candle is at position 2 while the view ends at 0.5, so the scale fits the first candle's
    // 10 .. 20 and 40 is out of reach. The mark still carries the new price, with its last field
    // false.
    w.updateCandle(c, Candle { 180, 11, 40, 11, 40 });
    EXPECT_EQ(w.lastPriceMark(c), (chart::LastPriceMark { 40, up, "40.00", false }));

    // Hidden candles take their mark with them; lines never have one.
    w.setSeriesVisible(c, false);
    EXPECT_EQ(w.lastPriceMark(c), std::nullopt);
    chart::ChartWidget lines(options());
    const chart::SeriesId l = lines.addLine(lineStyle());
    lines.setLine(l, { { 60, 1 }, { 120, 2 } });
    EXPECT_EQ(lines.lastPriceMark(l), std::nullopt);
}

TEST(ChartAdapter, AChartOutOfSightHoldsNoPaintBuffersAndRedrawsWhenShown)
{
    // A tab strip's stack: the chart, and another panel's page in front of it.
    QStackedWidget tabs;
    auto* w = new chart::ChartWidget(options());
    tabs.addWidget(w);
    tabs.addWidget(new QWidget);
    tabs.resize(600, 400);
    tabs.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tabs));
    const chart::SeriesId c = w->addCandles({ Qt::green, Qt::red });
    w->setCandles(c, { candle(60, 10, 20), candle(120, 12, 18) });
    w->fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w->fullReplots() > 0 && !w->replotQueued(); }));
    ASSERT_TRUE(w->holdsPaintBuffers());

    // Hidden and shown again within one turn, as a re-layout does: the buffers stay.
    tabs.setCurrentIndex(1);
    tabs.setCurrentIndex(0);
    // Both switches happen before events are processed. Running them now would expose a release
    // that was put off at the first switch and not called off by the second.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->holdsPaintBuffers());

    // Behind another tab the buffers go, and ticks change the data without drawing anything.
    tabs.setCurrentIndex(1);
    ASSERT_TRUE(test::waitFor([&] { return !w->holdsPaintBuffers(); }));
    // Taken once the buffers are gone, as the baseline for both checks: no replot while hidden,
    // exactly one on return.
    const int replots = w->fullReplots();
    w->updateCandle(c, candle(180, 30, 40));
    w->updateCandle(c, candle(180, 28, 45));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->replotQueued());
    EXPECT_EQ(w->fullReplots(), replots);
    EXPECT_FALSE(w->holdsPaintBuffers());

    // Shown again, it is drawn at once, with what came in meanwhile.
    tabs.setCurrentIndex(0);
    // The switch draws before it returns, so these checks need no wait. The second tick for 180
    // replaced the first, and its high of 45 must lie within the scale.
    EXPECT_TRUE(w->holdsPaintBuffers());
    EXPECT_EQ(w->fullReplots(), replots + 1);
    EXPECT_GE(w->scaleRange(QString()).second, 45);
    const QImage shot = w->plot()->grab().toImage();
    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            green += shot.pixelColor(x, y) == QColor(Qt::green);
    EXPECT_GT(green, 0);
}

TEST(ChartAdapter, DraggingStopsWithTheNewestOrOldestCandleAtTheMiddleAndADoubleClickFits)
{
    chart::ChartWidget w(options());
    w.resize(800, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    QList<Candle> candles;
    for (int i = 0; i < 100; ++i)
        candles.append(candle(60 * (i + 1), 10 + i % 7, 12 + i % 7));
    w.setCandles(c, candles);
    w.fitSeries(c);
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0 && !w.replotQueued(); }));
    QCustomPlot* plot = w.plot();
    const QRect rect = plot->axisRect()->rect();
    const int y = rect.center().y();
    // A drag by the mouse, in steps as a hand moves it.
    const auto drag = [&](int dx) {
        QPoint at(rect.center().x(), y);
        QTest::mousePress(plot, Qt::LeftButton, {}, at);
        // Integer division drops a remainder, so the whole move can be up to 19 pixels short of
        // dx; the two long drags overshoot their bound by far more than that.
        for (int i = 0; i < 20; ++i) {
            at.rx() += dx / 20;
            QTest::mouseMove(plot, at);
        }
        QTest::mouseRelease(plot, Qt::LeftButton, {}, at);
    };
    const auto xOf = [&](int index) { return plot->xAxis->coordToPixel(index); };
    const double middle = rect.left() + rect.width() / 2.0;

    // The rows run in order: the second drag starts with candle 0 at the middle and has to cover
    // 99 bars, about one plot width, to bring candle 99 there. Six widths therefore push well past
    // the bound.
    const struct
    {
        const char* name;
        int dx;
        int stopsAtMiddle; ///< the candle that ends at the plot's middle
    } rows[] = {
        { "far to the right: the oldest candle stops at the middle", 3 * rect.width(), 0 },
        { "far to the left: the newest candle stops at the middle", -6 * rect.width(), 99 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        drag(r.dx);
        EXPECT_NEAR(xOf(r.stopsAtMiddle), middle, 1.0);
        // the view keeps its width: only the pan is bounded
        EXPECT_NEAR(w.visibleRange().second - w.visibleRange().first, 100, 1e-9);
    }
    // within the bounds a drag moves the view freely
    drag(rect.width() / 4);
    EXPECT_GT(xOf(99), middle + 100);

    QTest::mouseDClick(plot, Qt::LeftButton, {}, QPoint(rect.center().x(), y));
    EXPECT_EQ(w.visibleRange(), std::pair(-0.5, 99.5));
}

// A weight is the largest calendar unit that changed since the previous point: 23:59:45 to
// midnight on 1 January gives Year, not Day, and 1:00 on one day to 1:00 on the next gives Day.
// The first point has no predecessor and counts as Day.
TEST(ChartAdapter, TickWeightsInLocalTime)
{
    const QVector<chart::Time> times {
        local(2025, 12, 31, 23, 59, 0),
        local(2025, 12, 31, 23, 59, 30),
        local(2025, 12, 31, 23, 59, 45),
        local(2026, 1, 1, 0, 0),
        local(2026, 1, 1, 0, 1),
        local(2026, 1, 1, 1, 0),
        local(2026, 1, 2, 1, 0),
        local(2026, 2, 2, 1, 0),
    };
    EXPECT_EQ(chart::tickWeights(times),
        (QVector<TickWeight> { TickWeight::Day, TickWeight::Second, TickWeight::Second,
            TickWeight::Year, TickWeight::Minute, TickWeight::Hour, TickWeight::Day,
            TickWeight::Month }));
}

TEST(ChartAdapter, PickTicksLargestStepFirstWithSpacing)
{
    // steps of a day's start, hours and minutes
    const chart::TickStep D = 18, H = 13, M = 7;
    // Days sit at positions 0 and 6, hours at 3 and 8. Take gap 3 over 0 .. 9: both days go in
    // first, hour 3 is three away from each and fits, hour 8 is two from 6 and fails, minute 9 is
    // three from 6 and fits, which gives 0, 3, 6, 9. With gap 4 nothing fits beside 0 and 6.
    const QVector<chart::TickStep> steps { D, M, M, H, M, M, D, M, H, M };
    const struct
    {
        int first, last, gap;
        chart::TickStep minStep;
        QVector<int> picked;
    } rows[] = {
        { 0, 9, 1, 0, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 } },
        { 0, 9, 3, 0, { 0, 3, 6, 9 } },
        { 0, 9, 4, 0, { 0, 6 } },
        { 1, 9, 5, 0, { 1, 6 } },
        // the larger step wins even when a smaller one comes first
        { 1, 8, 3, 0, { 3, 6 } },
        // only points on the labelled step or a larger one are candidates
        { 0, 9, 1, H, { 0, 3, 6, 8 } },
        { 0, 9, 1, D, { 0, 6 } },
        { 5, 4, 1, 0, {} },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message()
            << r.first << ".." << r.last << " gap " << r.gap << " from step " << int(r.minStep));
        EXPECT_EQ(chart::pickTicks(steps, r.first, r.last, r.gap, r.minStep), r.picked);
    }
}

TEST(ChartAdapter, TimeLabelsFallOnRoundStepsAtEveryZoom)
{
    const auto every = [](chart::Time from, qint64 stepSecs, int count) {
        QList<Candle> out;
        for (int i = 0; i < count; ++i)
            out.append(candle(from + i * stepSecs, 10, 11));
        return out;
    };
    // 26 bars of 900 seconds from 9:30 end with the one at 15:45, so the next session follows
    // after an overnight gap that takes no room on the scale.
    QList<Candle> sessions;
    for (int day = 8; day <= 12; ++day)
        for (int i = 0; i < 26; ++i)
            sessions.append(candle(local(2025, 12, day, 9, 30) + i * 900, 10, 11));
    const struct
    {
        const char* name;
        QList<Candle> candles;
    } data[] = {
        { "one-minute bars of a day", every(local(2025, 12, 14, 12, 7), 60, 1441) },
        { "fifteen-minute bars of five sessions", sessions },
        { "hourly bars of five days", every(local(2025, 12, 10, 13), 3600, 121) },
        { "six-hour bars of a month", every(local(2025, 11, 15, 18), 21600, 121) },
        { "daily bars of a year", every(local(2024, 12, 16), 86400, 365) },
    };
    // Minutes of the day of a time label, none for a date.
    const auto minutesOf = [](const QString& label) -> std::optional<int> {
        const QTime t = QTime::fromString(label, QStringLiteral("HH:mm"));
        return t.isValid() ? std::optional(t.hour() * 60 + t.minute()) : std::nullopt;
    };
    const QList<int> roundMinutes { 1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720 };

    chart::ChartWidget w(options());
    w.resize(900, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    QCPAxis* x = w.plot()->xAxis;
    for (const auto& d : data) {
        SCOPED_TRACE(d.name);
        w.setCandles(c, d.candles);
        const int n = int(d.candles.size());
        for (const int shown : { 12, 25, 40, 70, 120, 200, 400, 800, n }) {
            if (shown > n)
                continue;
            SCOPED_TRACE(testing::Message() << "the last " << shown << " bars");
            const int before = w.fullReplots();
            // With n = 121 and 12 shown this is 108.5 .. 120.5, which covers exactly positions 109
            // to 120.
            x->setRange(n - shown - 0.5, n - 0.5);
            // Replots directly instead of waiting for the queue, so the labels read next belong to
            // this range; the counter proves that the widget saw it.
            w.plot()->replot();
            ASSERT_GT(w.fullReplots(), before);
            const QVector<QString> labels = x->tickVectorLabels();
            ASSERT_GE(labels.size(), 2);
            // Neighbouring time labels of one day step by a round amount, and every one of
            // them is a multiple of it.
            QList<int> times;
            std::optional<int> step;
            for (qsizetype i = 0; i < labels.size(); ++i) {
                const std::optional<int> m = minutesOf(labels[i]);
                if (m)
                    times.append(*m);
                // A date between two times breaks the pair, and a later label with a smaller time
                // has crossed midnight; neither gives a step. The smallest difference is kept:
                // 10:00, 10:30, 11:30 gives 30.
                const std::optional<int> prev = i > 0 ? minutesOf(labels[i - 1]) : std::nullopt;
                if (m && prev && *m > *prev)
                    step = std::min(step.value_or(*m - *prev), *m - *prev);
            }
            if (!step)
                continue;
            EXPECT_TRUE(roundMinutes.contains(*step))
                << *step << " minutes: "
                << QStringList(labels.begin(), labels.end()).join(' ').toStdString();
            // The one-minute bars start at 12:07, which is minute 727. With a step of 5 it leaves
            // 2, so labels merely counted from the first bar would fail; they have to be 12:10,
            // 12:15 and so on.
            for (int m : times)
                EXPECT_EQ(m % *step, 0)
                    << QStringList(labels.begin(), labels.end()).join(' ').toStdString();
        }
    }
}

TEST(ChartAdapter, TimeLabelsComeFromTheFormatter)
{
    chart::ChartOptions o = options();
    // Prints the weight instead of a time, so the labels show which kinds of point were picked.
    o.tickLabel = [](chart::Time, TickWeight w) { return QString::number(int(w)); };
    chart::ChartWidget w(o);
    w.resize(800, 300);
    w.show();
    const chart::SeriesId l = w.addLine(lineStyle());
    QList<LinePoint> points;
    // The points run from 23:00 in steps of a minute, so midnight is the one at position 60.
    for (int i = 0; i < 120; ++i)
        points.append({ local(2025, 12, 14, 23) + i * 60, double(i) });
    w.setLine(l, points);
    w.fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0; }));
    const QStringList labels = w.timeLabels();
    ASSERT_FALSE(labels.isEmpty());
    // midnight is the heaviest point in view and is always labelled
    EXPECT_TRUE(labels.contains(QString::number(int(TickWeight::Day))));
    EXPECT_GT(labels.size(), 3);
    EXPECT_LT(labels.size(), 30) << "labels keep their spacing";
}

TEST(ChartAdapter, CrosshairFollowsThePointerSnappedToABar)
{
    chart::ChartOptions o = options();
    o.crosshairTimeLabel = [](chart::Time t) { return QString::number(t); };
    o.priceLabel = [](double v) { return QString::number(v, 'f', 0); };
    chart::ChartWidget w(o);
    w.resize(600, 400);
    w.show();
    const chart::SeriesId withMarker = w.addLine({ Qt::blue, 2, {}, std::nullopt, true });
    const chart::SeriesId without = w.addLine(lineStyle());
    w.setLine(withMarker, { { 100, 0 }, { 200, 50 }, { 300, 100 } });
    w.setLine(without, { { 100, 1 }, { 300, 2 } });
    w.fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0; }));
    EXPECT_FALSE(w.crosshairLabels().has_value());

    QCPAxis* x = w.plot()->xAxis;
    const QRect rect = w.plot()->axisRect()->rect();
    // a little right of the middle bar still reads the middle bar's time
    const int px = int(x->coordToPixel(1.2));
    const int py = rect.center().y();
    QTest::mouseMove(w.plot(), QPoint(px, py));
    const auto labels = w.crosshairLabels();
    ASSERT_TRUE(labels.has_value());
    EXPECT_EQ(labels->first, "200");
    // the price follows the pointer freely
    EXPECT_EQ(labels->second, QString::number(w.plot()->yAxis2->pixelToCoord(py), 'f', 0));
    // One marker although there are two lines: the other has its marker flag off and no point at
    // time 200.
    EXPECT_EQ(w.crosshairMarkers(), 1);

    // Twenty pixels right of the plot the pointer is over the price axis, and labels and markers
    // have to disappear.
    QTest::mouseMove(w.plot(), QPoint(rect.right() + 20, py));
    EXPECT_FALSE(w.crosshairLabels().has_value());
    EXPECT_EQ(w.crosshairMarkers(), 0);
}

TEST(ChartAdapter, TimeLabelsKeepTheirDistanceWhenTheChartNarrows)
{
    chart::ChartOptions o = options();
    QFont font;
    font.setFamilies({ QStringLiteral("DejaVu Sans Mono"), QStringLiteral("monospace") });
    font.setPixelSize(11);
    o.font = font;
    chart::ChartWidget w(o);
    w.resize(1100, 300);
    w.show();
    // Five days of hourly bars, as a five-day chart of a crypto pair draws them.
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    QList<Candle> candles;
    // The bars start at midnight, so positions 0, 24, 48, 72 and 96 are the midnights the last
    // check looks for.
    for (int i = 0; i < 5 * 24; ++i)
        candles.append(candle(local(2025, 12, 8) + i * 3600, 10, 11));
    w.setCandles(c, candles);
    w.fitContent();
    ASSERT_TRUE(test::waitFor([&] { return w.fullReplots() > 0; }));

    const QFontMetricsF metrics(w.plot()->xAxis->tickLabelFont());
    // Three steps narrower, then wider again: labels chosen for one width must not survive a
    // change in either direction.
    for (int width : { 560, 320, 200, 900 }) {
        SCOPED_TRACE(testing::Message() << width << " px");
        const int before = w.fullReplots();
        w.resize(width, 300);
        // The first replot at the new width is the one checked: no later one tidies up.
        ASSERT_TRUE(
            test::waitFor([&] { return w.plot()->width() == width && w.fullReplots() > before; }));
        QCPAxis* x = w.plot()->xAxis;
        const QVector<double> ticks = x->tickVector();
        const QVector<QString> labels = x->tickVectorLabels();
        ASSERT_GE(ticks.size(), 2);
        ASSERT_EQ(ticks.size(), labels.size());
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            // A label is centred on its tick and reaches half its width to each side. For ticks at
            // pixels 100 and 150 with labels 30 wide, the gap is 135 - 115 = 20.
            const double leftEnd
                = x->coordToPixel(ticks[i - 1]) + metrics.horizontalAdvance(labels[i - 1]) / 2;
            const double rightStart
                = x->coordToPixel(ticks[i]) - metrics.horizontalAdvance(labels[i]) / 2;
            EXPECT_GE(rightStart - leftEnd, 4.0)
                << labels[i - 1].toStdString() << " | " << labels[i].toStdString();
        }
        // Midnights outrank the hours: a day label is always among those kept.
        EXPECT_TRUE(std::any_of(ticks.begin(), ticks.end(), [&](double t) {
            // A tick's coordinate is a position on the time scale, so it indexes the times
            // directly.
            return QDateTime::fromSecsSinceEpoch(w.times()[int(t)]).time() == QTime(0, 0);
        }));
    }
}

TEST(ChartAdapter, CallsOnAMissingOrMismatchedSeriesAreLoggedAndChangeNothing)
{
    chart::ChartWidget w(options());
    const chart::SeriesId c = w.addCandles({ Qt::green, Qt::red });
    const chart::SeriesId l = w.addLine(lineStyle());
    const chart::SeriesId h = w.addHistogram({ "osc" });
    w.setCandles(c, { candle(60, 1, 2) });
    w.setLine(l, { { 60, 1.5 } });
    // An id none of the three series has, for the calls that find no series; the rows using c, l
    // or h find one of the wrong kind.
    const chart::SeriesId missing = 99;

    test::MessageLog log("verdanix.assert");
    const struct
    {
        const char* call;
        std::function<void()> run;
    } rows[] = {
        { "setCandles", [&] { w.setCandles(l, { candle(120, 5, 6) }); } },
        { "setLine",
            [&] {
                w.setLine(c, { { 120, 5 } });
            } },
        { "setHistogram",
            [&] {
                w.setHistogram(missing, { { 120, 5, Qt::red } });
            } },
        { "updateCandle", [&] { w.updateCandle(h, candle(120, 5, 6)); } },
        { "updateLine",
            [&] {
                w.updateLine(missing, { 120, 5 });
            } },
        { "addPriceLine", [&] { w.addPriceLine(missing, 5, { Qt::gray }); } },
        { "setSeriesVisible", [&] { w.setSeriesVisible(missing, false); } },
        { "removeSeries", [&] { w.removeSeries(missing); } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.call);
        log.clear();
        r.run();
        ASSERT_EQ(log.messages().size(), 1);
        EXPECT_TRUE(log.messages().first().contains(QLatin1String(r.call)))
            << log.messages().first().toStdString();
        // The candles and the line hold one point at time 60 while the calls pass 120, so data
        // that slipped through would show in the series or in the scale.
        EXPECT_EQ(w.seriesIds(), (QList<chart::SeriesId> { c, l, h }));
        EXPECT_EQ(w.candles(c), QList<Candle> { candle(60, 1, 2) });
        EXPECT_EQ(w.line(l), (QList<LinePoint> { { 60, 1.5 } }));
        EXPECT_EQ(w.times(), QVector<chart::Time> { 60 });
    }
    // The message names what went wrong.
    w.setLine(c, {});
    // Even an empty list is refused on the wrong kind of series, and the message names the kind
    // found and the kind wanted.
    EXPECT_TRUE(log.messages().last().contains(QLatin1String("is candles, not line")))
        << log.messages().last().toStdString();
}
