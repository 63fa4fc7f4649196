// A bars answer of N bars: the GUI thread's time to decode it in place, as every answer was
// decoded, beside its longest stretch on the GUI thread when the decode runs on a worker (the
// hand-off and the delivery of the result; the GUI thread runs its loop in between); and the
// longest stretch from the answer to the drawn price chart, candles, volume and studies, as the
// price chart takes an answer.
//
// Where the GUI thread's 0.7 s of a 1 M-bar answer went before the chart's data was prepared on
// the worker (perf, self time on the GUI thread, share of the answer's stretch): the terminal's
// own studies' values about 30 %; the extremes pyramids of every series about 24 %; building the
// candle, volume and study point lists about 15 %; the keys and the first body fill about 16 %;
// the time scale's tick steps and weights about 7 %.

#include "OffThreadStretch.h"
#include "WidgetBenchMain.h"

#include "chart/ChartWidget.h"
#include "chart/PreparedSeries.h"
#include "components/functions/GpPanel.h"
#include "components/functions/GpStudies.h"
#include "lib/records.h"
#include "lib/service.h"
#include "theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <qcustomplot.h>

#include <benchmark/benchmark.h>

using namespace verdanix;

namespace {

QByteArray barsBody(int count)
{
    QJsonArray bars;
    for (int i = 0; i < count; ++i)
        bars.append(QJsonObject { { "symbol", "BTC-USD" }, { "ts", 1.7e12 + i * 60'000.0 },
            { "open", 100.0 + i }, { "high", 101.5 + i }, { "low", 99.25 + i },
            { "close", 100.5 + i }, { "volume", 10.0 * i }, { "source", "sandbox" } });
    return QJsonDocument(bars).toJson(QJsonDocument::Compact);
}

QList<core::Bar> readBars(const QJsonValue& v) { return core::json::list(v, core::readBar); }

void BM_DecodeOnGuiThread(benchmark::State& state)
{
    const QByteArray body = barsBody(int(state.range(0)));
    for (auto _ : state) {
        const core::Result<QJsonValue> json = core::parseJsonBody(body);
        benchmark::DoNotOptimize(readBars(*json));
    }
}
BENCHMARK(BM_DecodeOnGuiThread)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

/// The iteration time is the longest the GUI thread was busy with the answer; `wall_ms` is the
/// time until the bars were handed over.
void BM_DecodeOffThread(benchmark::State& state)
{
    const QByteArray body = barsBody(int(state.range(0)));
    QObject context;
    double wallMs = 0;
    for (auto _ : state) {
        const bench::Stretch s = bench::offThreadStretch([&](const bench::Timed& timed) {
            core::decodeOffThread<QList<core::Bar>>(&context, body, 200, QStringLiteral("data"),
                readBars, [&, timed](core::Result<QList<core::Bar>> bars) {
                    timed([&] { benchmark::DoNotOptimize(bars->size()); });
                });
        });
        wallMs += s.wallMs;
        state.SetIterationTime(double(s.longestNs) / 1e9);
    }
    state.counters["wall_ms"] = wallMs / double(state.iterations());
}
BENCHMARK(BM_DecodeOffThread)
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    // The manual time is a sliver of the wall time: a fixed count keeps the run short.
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

/// The price chart's series: candles, volume in its pane, and the library's studies over them.
struct PriceChart
{
    PriceChart()
        : chart(ui::chartOptions())
        , studies(&chart)
    {
        candles = chart.addCandles({ ui::theme::GREEN, ui::theme::DOWN });
        chart.addPane(QStringLiteral("volume"), QStringLiteral("VOL"), 0.22);
        volume = chart.addHistogram({ QStringLiteral("volume") });
        studies.setSpecs(
            { { core::StudyKind::Bollinger, 20, 2 }, { core::StudyKind::Rsi, 14 },
                { core::StudyKind::Macd, 12, 26, 9 }, { core::StudyKind::Stochastic, 14, 3, 3 } },
            {});
        chart.resize(1000, 700);
        chart.show();
        QApplication::processEvents();
    }
    /// What the chart does with an answer's bars on the GUI thread, up to the drawn chart.
    void take(const QList<core::Bar>& answer)
    {
        QList<core::Candle> raw;
        QList<chart::Candle> shown;
        QList<chart::HistogramPoint> bars;
        raw.reserve(answer.size());
        shown.reserve(answer.size());
        bars.reserve(answer.size());
        for (const core::Bar& b : answer) {
            const auto t = chart::Time(b.ts / 1000);
            raw.append({ t, b.open, b.high, b.low, b.close, b.volume });
            shown.append({ t, b.open, b.high, b.low, b.close, b.volume });
            bars.append(
                { t, b.volume, b.close >= b.open ? ui::theme::VOLUME_UP : ui::theme::VOLUME_DOWN });
        }
        chart.setCandles(candles, std::move(shown));
        chart.setHistogram(volume, std::move(bars));
        studies.setBars(raw);
        chart.fitSeries(candles);
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    /// What the price chart makes on the worker from an answer's bars: the chart's series
    /// indexed on their time scale, as a GP chart does.
    struct Ready
    {
        QList<core::Candle> raw;
        chart::PreparedChart chart;
        ui::LibraryStudies::Prepared studies;
    };
    static Ready prepare(const QList<core::Bar>& answer, const QList<core::StudySpec>& specs,
        chart::SeriesId candles, chart::SeriesId volume, std::vector<ui::LibraryStudies::Ids> ids)
    {
        Ready r;
        QList<chart::Candle> shown;
        QList<chart::HistogramPoint> bars;
        r.raw.reserve(chart::withRoom(answer.size()));
        shown.reserve(chart::withRoom(answer.size()));
        bars.reserve(chart::withRoom(answer.size()));
        for (const core::Bar& b : answer) {
            const auto t = chart::Time(b.ts / 1000);
            r.raw.append({ t, b.open, b.high, b.low, b.close, b.volume });
            shown.append({ t, b.open, b.high, b.low, b.close, b.volume });
            bars.append(
                { t, b.volume, b.close >= b.open ? ui::theme::VOLUME_UP : ui::theme::VOLUME_DOWN });
        }
        r.studies = ui::LibraryStudies::prepare(specs, r.raw);
        std::vector<chart::PreparedSeries> series;
        series.push_back(chart::preparedCandles(candles, std::move(shown)));
        series.push_back(chart::preparedHistogram(volume, std::move(bars)));
        ui::LibraryStudies::chartSeries(r.studies, std::move(ids), series);
        r.chart = chart::prepareChart(std::move(series));
        return r;
    }
    /// What is left for the GUI thread when the worker made the chart's data.
    void adopt(Ready& r)
    {
        chart.adopt(std::move(r.chart));
        raw = std::move(r.raw);
        studies.adoptValues(std::move(r.studies));
        chart.fitSeries(candles);
        chart.plot()->replot(QCustomPlot::rpImmediateRefresh);
    }
    chart::ChartWidget chart;
    ui::LibraryStudies studies;
    QList<core::Candle> raw;
    chart::SeriesId candles = 0;
    chart::SeriesId volume = 0;
};

/// The iteration time is the longest the GUI thread was busy with the answer, from its arrival
/// to the drawn chart; `wall_ms` is the time until the chart was drawn.
void BM_AnswerToChart(benchmark::State& state)
{
    const QByteArray body = barsBody(int(state.range(0)));
    double wallMs = 0;
    qint64 worstNs = 0;
    for (auto _ : state) {
        PriceChart c;
        const bench::Stretch s = bench::offThreadStretch([&](const bench::Timed& timed) {
            core::decodeOffThread<QList<core::Bar>>(&c.chart, body, 200, QStringLiteral("data"),
                readBars,
                [&, timed](core::Result<QList<core::Bar>> bars) { timed([&] { c.take(*bars); }); });
        });
        wallMs += s.wallMs;
        worstNs = std::max(worstNs, s.longestNs);
        state.SetIterationTime(double(s.longestNs) / 1e9);
    }
    state.counters["wall_ms"] = wallMs / double(state.iterations());
    state.counters["worst_ms"] = double(worstNs) / 1e6;
}
BENCHMARK(BM_AnswerToChart)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

// GCC 12 takes the moved-from lists inside the worker's Result for uninitialised.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
/// The same with the chart's candles, volume and studies made on the worker after the decode,
/// as the price chart takes an answer now.
void BM_AnswerToChartPrepared(benchmark::State& state)
{
    const QByteArray body = barsBody(int(state.range(0)));
    double wallMs = 0;
    qint64 worstNs = 0;
    for (auto _ : state) {
        PriceChart c;
        const bench::Stretch s = bench::offThreadStretch([&](const bench::Timed& timed) {
            core::decodeOffThread<PriceChart::Ready>(
                &c.chart, body, 200, QStringLiteral("data"),
                [specs = c.studies.specs(), candles = c.candles, volume = c.volume,
                    ids = c.studies.seriesIds()](const QJsonValue& v) {
                    return PriceChart::prepare(readBars(v), specs, candles, volume, ids);
                },
                [&, timed](
                    core::Result<PriceChart::Ready> ready) { timed([&] { c.adopt(*ready); }); });
        });
        wallMs += s.wallMs;
        worstNs = std::max(worstNs, s.longestNs);
        state.SetIterationTime(double(s.longestNs) / 1e9);
    }
    state.counters["wall_ms"] = wallMs / double(state.iterations());
    state.counters["worst_ms"] = double(worstNs) / 1e6;
}
#pragma GCC diagnostic pop
BENCHMARK(BM_AnswerToChartPrepared)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return verdanix::bench::runWidgetBenchmarks(argc, argv); }
