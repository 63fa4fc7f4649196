// A full replot of the price chart with 100,000 candles and 50 drawings of every kind, beside the
// same chart with its candles alone, in one run.

#include "BenchDrawings.h"
#include "WidgetBenchMain.h"

#include "chart/ChartWidget.h"
#include "chart/DrawingLayer.h"
#include "components/functions/GpPanel.h"
#include "theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

#include <memory>

using namespace verdanix;
namespace theme = verdanix::ui::theme;

namespace {

constexpr chart::Time T0 = 1'765'800'000;
constexpr qint64 STEP = 60;
constexpr int CANDLES = 100'000;
constexpr int DRAWINGS = 50;

QList<chart::Candle> makeCandles(int n)
{
    // The fixed seed gives the same series on every run, so timings from separate runs cover the
    // same data.
    QRandomGenerator rng(42);
    QList<chart::Candle> out;
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        // The draw lies in [0, 1), so a step lies in [-1, 1): a draw of 0.75 takes 100 to 100.5.
        // The floor of 1.0 keeps the walk positive.
        const double close = std::max(1.0, open + (rng.generateDouble() - 0.5) * 2);
        // High and low start from the candle's body, so they always enclose it. The low subtracts
        // less than 1 from at least 1 and so stays above zero.
        out.append({ T0 + i * STEP, open, std::max(open, close) + rng.generateDouble(),
            std::min(open, close) - rng.generateDouble(), close });
        price = close;
    }
    return out;
}

/// The GP's price chart of `candles`, shown, with the drawing layer when asked.
struct Chart
{
    Chart(const QList<chart::Candle>& candles, bool drawings)
        : widget(ui::chartOptions())
    {
        const chart::SeriesId id = widget.addCandles({ theme::GREEN, theme::DOWN });
        widget.setCandles(id, candles);
        widget.setScaleMargins({}, 0.06, 0.08);
        widget.fitContent();
        if (drawings)
            layer = bench::addDrawingLayer(widget, bench::makeDrawings(candles, DRAWINGS));
        widget.resize(1000, 600);
        widget.show();
        // Show and resize events are handled here, and one replot follows, so first-time layout
        // stays out of the timed loops.
        QApplication::processEvents();
        replot();
    }
    // An immediate refresh repaints before returning; a queued one would let the paint fall
    // outside the measured time.
    void replot() { widget.plot()->replot(QCustomPlot::rpImmediateRefresh); }

    chart::ChartWidget widget;
    chart::DrawingLayer* layer = nullptr;
};

const QList<chart::Candle>& candles()
{
    // Built on the first call and then shared, so both kinds of chart draw identical candles.
    static const QList<chart::Candle> c = makeCandles(CANDLES);
    return c;
}

void BM_ReplotCandlesOnly(benchmark::State& state)
{
    Chart chart(candles(), false);
    for (auto _ : state)
        chart.replot();
}
BENCHMARK(BM_ReplotCandlesOnly)->Unit(benchmark::kMillisecond);

void BM_ReplotWith50Drawings(benchmark::State& state)
{
    Chart chart(candles(), true);
    for (auto _ : state)
        chart.replot();
}
BENCHMARK(BM_ReplotWith50Drawings)->Unit(benchmark::kMillisecond);

/// Both charts replotted in turn, so drift of the machine touches both alike; the ratio is the
/// cost of the drawings.
void BM_ReplotRatio(benchmark::State& state)
{
    Chart bare(candles(), false);
    Chart drawn(candles(), true);
    qint64 bareNs = 0;
    qint64 drawnNs = 0;
    QElapsedTimer t;
    // The benchmark's own time per iteration covers both replots; the counters below split it.
    for (auto _ : state) {
        t.start();
        bare.replot();
        bareNs += t.nsecsElapsed();
        t.start();
        drawn.replot();
        drawnNs += t.nsecsElapsed();
    }
    const double n = double(state.iterations());
    state.counters["candles_ms"] = double(bareNs) / n / 1e6;
    state.counters["drawings_ms"] = double(drawnNs) / n / 1e6;
    // Totals of 800 ms bare and 1000 ms drawn give 1.25, a quarter more for the drawings. A zero
    // bare total reports 0 instead of dividing.
    state.counters["ratio"] = bareNs ? double(drawnNs) / double(bareNs) : 0;
}
BENCHMARK(BM_ReplotRatio)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return verdanix::bench::runWidgetBenchmarks(argc, argv); }
