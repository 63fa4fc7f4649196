// The price chart's hot paths, each beside a bare QCustomPlot baseline in the same run: a full
// replot of N candles with two overlay lines, and one live tick (merge into the forming candle and
// its throttled redraw of the live layer), both including the widget's repaint.

#include "WidgetBenchMain.h"
#include "chart/ChartWidget.h"
#include "components/functions/GpPanel.h"
#include "lib/candles.h"

#include <QApplication>
#include <QRandomGenerator>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

using namespace verdanix;

namespace {

// Builds one seeded run of candles with two moving averages, loads it either into a bare
// QCustomPlot or into the chart widget, and times how long each takes to redraw. The two replot
// benchmarks make the same immediate replot call, so the gap between them is what the widget adds.
// The tick benchmarks pass prices through LiveCandles and hand the candles it returns to the
// widget. Both fixtures are filled, shown at the same size and given a turn of the event loop
// before timing starts.
constexpr chart::Time T0 = 1'765'800'000;
constexpr qint64 STEP = 60;

struct Data
{
    QList<chart::Candle> candles;
    QList<chart::LinePoint> fast;
    QList<chart::LinePoint> slow;
};

// Makes one pass with a running sum. The first point comes at index period - 1 and carries that
// candle's time, so 500 candles with period 20 give 481 points, and fewer candles than the period
// give none.
QList<chart::LinePoint> movingAverage(const QList<chart::Candle>& candles, int period)
{
    QList<chart::LinePoint> out;
    double sum = 0;
    for (qsizetype i = 0; i < candles.size(); ++i) {
        sum += candles[i].close;
        // Drops the close that has left the window: at i = 20 with period 20, close 0 goes and the
        // sum covers closes 1 to 20.
        if (i >= period)
            sum -= candles[i - period].close;
        if (i + 1 >= period)
            out.append({ candles[i].time, sum / period });
    }
    return out;
}

Data makeData(int n)
{
    // The fixed seed gives both fixtures identical candles for the same n, which the comparison
    // relies on.
    QRandomGenerator rng(42);
    Data d;
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        // Each step is between -1 and 1. The floor of 1.0 also keeps low above zero, since less
        // than 1 is subtracted from it below.
        const double close = std::max(1.0, open + (rng.generateDouble() - 0.5) * 2);
        const double high = std::max(open, close) + rng.generateDouble();
        const double low = std::min(open, close) - rng.generateDouble();
        d.candles.append({ T0 + i * STEP, open, high, low, close });
        price = close;
    }
    d.fast = movingAverage(d.candles, 20);
    d.slow = movingAverage(d.candles, 50);
    return d;
}

/// The same candles and lines in a bare QCustomPlot, keys by index.
struct Bare
{
    explicit Bare(const Data& d)
    {
        auto* f = new QCPFinancial(plot.xAxis, plot.yAxis);
        f->setChartStyle(QCPFinancial::csCandlestick);
        f->setTwoColored(true);
        f->setWidthType(QCPFinancial::wtPlotCoords);
        // Width is in key units and the keys are 1 apart, so 0.8 leaves a gap of 0.2 between
        // candles at any zoom.
        f->setWidth(0.8);
        QVector<QCPFinancialData> fd;
        for (qsizetype i = 0; i < d.candles.size(); ++i)
            fd.append(QCPFinancialData(double(i), d.candles[i].open, d.candles[i].high,
                d.candles[i].low, d.candles[i].close));
        // The true promises that the keys are already sorted, which holds because they are
        // ascending indices.
        f->data()->set(fd, true);
        for (const auto* line : { &d.fast, &d.slow }) {
            auto* g = plot.addGraph();
            QVector<QCPGraphData> gd;
            // An average starts later than the candles. With 500 candles and 481 points the offset
            // is 19, which puts the first point on the candle that completed its window.
            const qsizetype offset = d.candles.size() - line->size();
            for (qsizetype i = 0; i < line->size(); ++i)
                gd.append(QCPGraphData(double(i + offset), (*line)[i].value));
            g->data()->set(gd, true);
        }
        plot.rescaleAxes();
        plot.resize(1000, 600);
        plot.show();
        QApplication::processEvents();
    }
    QCustomPlot plot;
};

/// The price chart as the GP view builds it.
struct Gp
{
    explicit Gp(const Data& d)
        : chart(ui::chartOptions())
    {
        candles = chart.addCandles({ QColor(0x39, 0xd3, 0x53), QColor(0xff, 0x55, 0x63) });
        const chart::SeriesId fast
            = chart.addLine({ QColor(0x5a, 0xa9, 0xe6), 1, {}, std::nullopt, false });
        const chart::SeriesId slow
            = chart.addLine({ QColor(0xe0, 0x6a, 0xff), 1, {}, std::nullopt, false });
        chart.setCandles(candles, d.candles);
        chart.setLine(fast, d.fast);
        chart.setLine(slow, d.slow);
        chart.setScaleMargins({}, 0.06, 0.08);
        chart.fitContent();
        chart.resize(1000, 600);
        chart.show();
        QApplication::processEvents();
        // Forces one full draw now, so the first timed iteration does not pay for it.
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    chart::ChartWidget chart;
    // Kept because the tick benchmarks address the candle series by it; the line ids are needed
    // only during construction.
    chart::SeriesId candles = 0;
};

void BM_BareReplot(benchmark::State& state)
{
    const Data d = makeData(int(state.range(0)));
    Bare bare(d);
    for (auto _ : state)
        bare.plot.replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_BareReplot)->Arg(500)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ChartReplot(benchmark::State& state)
{
    const Data d = makeData(int(state.range(0)));
    Gp gp(d);
    for (auto _ : state)
        gp.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
}
BENCHMARK(BM_ChartReplot)
    ->Arg(500)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);

/// One tick every 500 ms within the forming candle's range: every tick is merged and redrawn,
/// which is the most a tick can cost without moving the price scale.
void BM_ChartLiveTick(benchmark::State& state)
{
    const Data d = makeData(int(state.range(0)));
    Gp gp(d);
    const chart::Candle last = d.candles.last();
    core::LiveCandles live;
    // Starts the merge from the last candle on the chart, so the ticks continue that candle.
    live.reset(core::Candle { last.time, last.open, last.high, last.low, last.close });
    qint64 now = 1'000'000;
    int i = 0;
    // Read after setup, so that full_replots counts only what the timed loop caused.
    const int before = gp.chart.fullReplots();
    for (auto _ : state) {
        now += core::LiveCandles::REDRAW_THROTTLE_MS;
        // Cycles through ten prices from low to nine tenths of the range: with low 99 and high 101
        // they are 99, 99.2 and so on to 100.8, then 99 again.
        const double price = last.low + (last.high - last.low) * ((i++ % 10) / 10.0);
        // Candle times are in seconds and tick times in milliseconds. The stamp stays 30 s into
        // the 60 s candle, so no tick opens a new one, while now alone advances the throttle.
        const core::LiveCandles::Step step
            = live.tick(price, double(last.time) * 1000 + 30'000, STEP, now);
        for (const core::Candle& c : step.draw)
            gp.chart.updateCandle(gp.candles, { c.time, c.open, c.high, c.low, c.close });
        // Paints synchronously. A queued update would not be painted here, because no event loop
        // runs inside the timed loop.
        gp.chart.plot()->repaint();
    }
    state.counters["full_replots"] = double(gp.chart.fullReplots() - before);
    state.counters["layer_repaints"] = double(gp.chart.layerRepaints());
}
BENCHMARK(BM_ChartLiveTick)->Arg(500)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// Ticks 100 ms apart: four of five are merged without a redraw.
void BM_ChartThrottledTick(benchmark::State& state)
{
    const Data d = makeData(int(state.range(0)));
    Gp gp(d);
    const chart::Candle last = d.candles.last();
    core::LiveCandles live;
    live.reset(core::Candle { last.time, last.open, last.high, last.low, last.close });
    qint64 now = 1'000'000;
    int i = 0;
    for (auto _ : state) {
        now += 100;
        const double price = last.low + (last.high - last.low) * ((i++ % 10) / 10.0);
        const core::LiveCandles::Step step
            = live.tick(price, double(last.time) * 1000 + 30'000, STEP, now);
        for (const core::Candle& c : step.draw)
            gp.chart.updateCandle(gp.candles, { c.time, c.open, c.high, c.low, c.close });
        // A throttled tick returns nothing to draw, so the reported time averages cheap merges
        // with the occasional redraw.
        if (!step.draw.isEmpty())
            gp.chart.plot()->repaint();
    }
}
BENCHMARK(BM_ChartThrottledTick)->Arg(500)->Arg(5'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// A new bucket: the forming candle closes and the next one starts, as at every minute of a
/// 1-minute chart, with the replot it queues.
void BM_ChartNewBucket(benchmark::State& state)
{
    const Data d = makeData(int(state.range(0)));
    Gp gp(d);
    chart::Candle next = d.candles.last();
    for (auto _ : state) {
        next.time += STEP;
        next.open = next.close;
        gp.chart.updateCandle(gp.candles, next);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ChartNewBucket)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return verdanix::bench::runWidgetBenchmarks(argc, argv); }
