// The price chart with everything on, beside today's candles-only chart of the same bars in the
// same run: a full replot of 100 000 candles with Bollinger bands over them, a volume pane and
// three study panes (RSI, MACD, stochastic) and 50 drawings of every kind; the two replotted in
// turn for their ratio; one live tick of each (the forming candle, every study's forming value
// and the volume bar, then the repaint); and the study library over the same bars.

#include "BenchDrawings.h"
#include "WidgetBenchMain.h"

#include "chart/ChartWidget.h"
#include "components/functions/GpPanel.h"
#include "components/functions/GpStudies.h"
#include "lib/candles.h"
#include "lib/studies.h"
#include "theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

using namespace verdanix;

namespace {

constexpr chart::Time T0 = 1'765'800'000;
constexpr qint64 STEP = 60;
constexpr int DRAWINGS = 50;

QList<core::Candle> makeBars(int n)
{
    QRandomGenerator rng(42);
    QList<core::Candle> bars;
    bars.reserve(n);
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        const double close = std::max(1.0, open + (rng.generateDouble() - 0.5) * 2);
        bars.append({ T0 + i * STEP, open, std::max(open, close) + rng.generateDouble(),
            std::min(open, close) - rng.generateDouble(), close,
            100 + rng.generateDouble() * 1000 });
        price = close;
    }
    return bars;
}

chart::Candle toChart(const core::Candle& c)
{
    return { c.time, c.open, c.high, c.low, c.close, c.volume };
}

QList<chart::LinePoint> line(const core::StudySpec& spec, const QList<core::Candle>& bars)
{
    const core::StudySeries s = core::computeStudy(spec, bars);
    QList<chart::LinePoint> out;
    for (int i = 0; i < bars.size(); ++i)
        if (std::isfinite(s.lines[0][i]))
            out.append({ bars[i].time, s.lines[0][i] });
    return out;
}

/// Today's chart: candles with the SMA and EMA over them.
struct CandlesOnly
{
    explicit CandlesOnly(const QList<core::Candle>& bars)
        : chart(ui::chartOptions())
    {
        candles = chart.addCandles({ ui::theme::GREEN, ui::theme::DOWN });
        const chart::SeriesId sma = chart.addLine({ ui::theme::BLUE, 1, {}, std::nullopt, false });
        const chart::SeriesId ema
            = chart.addLine({ ui::theme::VIOLET, 1, {}, std::nullopt, false });
        QList<chart::Candle> c;
        for (const core::Candle& b : bars)
            c.append(toChart(b));
        chart.setCandles(candles, c);
        chart.setLine(sma, line({ core::StudyKind::Sma, 20 }, bars));
        chart.setLine(ema, line({ core::StudyKind::Ema, 50 }, bars));
        chart.setScaleMargins({}, 0.06, 0.08);
        show();
    }
    void show()
    {
        chart.fitContent();
        chart.resize(1000, 700);
        chart.show();
        QApplication::processEvents();
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    chart::ChartWidget chart;
    chart::SeriesId candles = 0;
};

/// The chart with everything on: the same, plus Bollinger bands, volume, three study panes and
/// the drawings.
struct Full : CandlesOnly
{
    explicit Full(const QList<core::Candle>& bars)
        : CandlesOnly(bars)
        , studies(&chart)
    {
        chart.addPane(QStringLiteral("volume"), QStringLiteral("VOL"), 0.22);
        volume = chart.addHistogram({ QStringLiteral("volume"), chart::ColumnValue::Sum });
        QList<chart::HistogramPoint> v;
        for (const core::Candle& b : bars)
            v.append({ b.time, b.volume,
                b.close >= b.open ? ui::theme::VOLUME_UP : ui::theme::VOLUME_DOWN });
        chart.setHistogram(volume, v);
        studies.setSpecs(
            { { core::StudyKind::Bollinger, 20, 2 }, { core::StudyKind::Rsi, 14 },
                { core::StudyKind::Macd, 12, 26, 9 }, { core::StudyKind::Stochastic, 14, 3, 3 } },
            bars);
        QList<chart::Candle> c;
        for (const core::Candle& b : bars)
            c.append(toChart(b));
        drawings = bench::addDrawingLayer(chart, bench::makeDrawings(c, DRAWINGS));
        show();
    }
    ui::LibraryStudies studies;
    chart::SeriesId volume = 0;
    chart::DrawingLayer* drawings = nullptr;
};

template <class Chart> void replot(benchmark::State& state)
{
    const QList<core::Candle> bars = makeBars(int(state.range(0)));
    Chart c(bars);
    for (auto _ : state)
        c.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
}

void BM_CandlesOnlyReplot(benchmark::State& state) { replot<CandlesOnly>(state); }
void BM_FullReplot(benchmark::State& state)
{
    replot<Full>(state);
    state.counters["drawings"] = DRAWINGS;
}
BENCHMARK(BM_CandlesOnlyReplot)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullReplot)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

/// Both charts replotted in turn, so that drift of the shared machine touches both alike; the
/// ratio is what everything on costs against today's chart.
void BM_FullReplotRatio(benchmark::State& state)
{
    const QList<core::Candle> bars = makeBars(int(state.range(0)));
    CandlesOnly bare(bars);
    Full full(bars);
    qint64 bareNs = 0;
    qint64 fullNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        bare.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        bareNs += t.nsecsElapsed();
        t.start();
        full.chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
        fullNs += t.nsecsElapsed();
    }
    const double n = double(state.iterations());
    state.counters["candles_ms"] = double(bareNs) / n / 1e6;
    state.counters["full_ms"] = double(fullNs) / n / 1e6;
    state.counters["ratio"] = bareNs ? double(fullNs) / double(bareNs) : 0;
    state.counters["drawings"] = double(full.drawings->drawings().size());
}
BENCHMARK(BM_FullReplotRatio)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// One tick redrawn within the forming candle's range, as every 500 ms while the market moves.
template <class Chart> void tick(benchmark::State& state)
{
    QList<core::Candle> bars = makeBars(int(state.range(0)));
    Chart c(bars);
    const core::Candle last = bars.last();
    core::LiveCandles live;
    live.reset(last);
    qint64 now = 1'000'000;
    int i = 0;
    const int before = c.chart.fullReplots();
    for (auto _ : state) {
        now += core::LiveCandles::REDRAW_THROTTLE_MS;
        const double price = last.low + (last.high - last.low) * ((i++ % 10) / 10.0);
        const core::LiveCandles::Step step
            = live.tick(price, double(last.time) * 1000 + 30'000, STEP, now);
        for (const core::Candle& k : step.draw) {
            c.chart.updateCandle(c.candles, toChart(k));
            if constexpr (std::is_same_v<Chart, Full>) {
                bars.last() = k;
                c.studies.updateLast(bars);
                c.chart.updateHistogram(c.volume,
                    { k.time, k.volume,
                        k.close >= k.open ? ui::theme::VOLUME_UP : ui::theme::VOLUME_DOWN });
            }
        }
        c.chart.plot()->repaint();
    }
    state.counters["full_replots"] = double(c.chart.fullReplots() - before);
    // The loop runs no event loop: a replot asked for would still be waiting.
    state.counters["replot_queued"] = c.chart.replotQueued() ? 1 : 0;
}

void BM_CandlesOnlyTick(benchmark::State& state) { tick<CandlesOnly>(state); }
void BM_FullTick(benchmark::State& state) { tick<Full>(state); }
BENCHMARK(BM_CandlesOnlyTick)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullTick)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// A new bucket on the full chart: the forming candle closes and the next one opens, with every
/// study's next value, the volume bar and the replot they queue.
void BM_FullNewBucket(benchmark::State& state)
{
    QList<core::Candle> bars = makeBars(int(state.range(0)));
    Full c(bars);
    // With room for the bars to come, as the panel keeps its own.
    bars.reserve(chart::withRoom(bars.size()));
    core::Candle next = bars.last();
    qint64 worstNs = 0;
    QElapsedTimer t;
    for (auto _ : state) {
        t.start();
        next.time += STEP;
        next.open = next.close;
        bars.append(next);
        c.chart.updateCandle(c.candles, toChart(next));
        c.studies.updateLast(bars);
        c.chart.updateHistogram(c.volume, { next.time, next.volume, ui::theme::VOLUME_UP });
        QApplication::processEvents();
        worstNs = std::max(worstNs, t.nsecsElapsed());
    }
    // The slowest bucket: a container that grows copies the history at once.
    state.counters["worst_ms"] = double(worstNs) / 1e6;
}
BENCHMARK(BM_FullNewBucket)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_Library(benchmark::State& state)
{
    const QList<core::Candle> bars = makeBars(int(state.range(0)));
    for (auto _ : state)
        for (core::StudyKind kind : core::studyKinds())
            benchmark::DoNotOptimize(core::computeStudy(core::StudySpec::defaults(kind), bars));
}
BENCHMARK(BM_Library)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return verdanix::bench::runWidgetBenchmarks(argc, argv); }
