// The terminal's own study library over 100 000 bars: every study once with its usual parameters,
// beside one plain pass over the closes (the floor any study pays) in the same run; and the
// forming-bar update of all of them, what one live tick costs.

#include "lib/studies.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

using namespace verdanix::core;

namespace {

QList<Candle> makeBars(int n)
{
    QRandomGenerator rng(7);
    QList<Candle> bars;
    bars.reserve(n);
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        const double close = std::max(1.0, open + (rng.generateDouble() - 0.5) * 2);
        bars.append(
            { 1'765'800'000 + qint64(i) * 60, open, std::max(open, close) + rng.generateDouble(),
                std::min(open, close) - rng.generateDouble(), close,
                100 + rng.generateDouble() * 1000 });
        price = close;
    }
    return bars;
}

QList<StudySpec> library()
{
    QList<StudySpec> specs;
    for (StudyKind kind : studyKinds())
        specs.append(StudySpec::defaults(kind));
    return specs;
}

void BM_ClosesPass(benchmark::State& state)
{
    const QList<Candle> bars = makeBars(int(state.range(0)));
    for (auto _ : state) {
        double sum = 0;
        for (const Candle& b : bars)
            sum += b.close;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ClosesPass)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_WholeLibrary(benchmark::State& state)
{
    const QList<Candle> bars = makeBars(int(state.range(0)));
    const QList<StudySpec> specs = library();
    for (auto _ : state)
        for (const StudySpec& s : specs)
            benchmark::DoNotOptimize(computeStudy(s, bars));
}
BENCHMARK(BM_WholeLibrary)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_FormingBarUpdate(benchmark::State& state)
{
    QList<Candle> bars = makeBars(int(state.range(0)));
    const QList<StudySpec> specs = library();
    QList<StudySeries> series;
    for (const StudySpec& s : specs)
        series.append(computeStudy(s, bars));
    double move = 0.01;
    for (auto _ : state) {
        bars.last().close += move;
        move = -move;
        for (int i = 0; i < specs.size(); ++i)
            updateStudy(specs[i], bars, series[i]);
    }
}
BENCHMARK(BM_FormingBarUpdate)->Arg(100'000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
