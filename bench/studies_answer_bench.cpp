// The studies answer a chart of two days of minute bars asks for again as each bar closes: the
// GUI thread's time to decode it in place, beside its longest stretch on the GUI thread when the
// decode runs on a worker (the hand-off and the delivery of the result; the GUI thread runs its
// loop in between).

#include "OffThreadStretch.h"

#include "lib/records.h"
#include "lib/reports.h"
#include "lib/service.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace verdanix;

namespace {

/// Shaped as the sandbox answers a chart of 1-minute bars over two days (2,881 bars, 690 KB).
QByteArray studiesBody(int points)
{
    QJsonArray sma, ema, rsi, macd;
    for (int i = 0; i < points; ++i) {
        const double ts = 1.7e12 + i * 60'000.0;
        sma.append(QJsonObject { { "ts", ts }, { "value", 45871.722499999916 + i } });
        ema.append(QJsonObject { { "ts", ts }, { "value", 45869.03160511271 + i } });
        rsi.append(QJsonObject { { "ts", ts }, { "value", 48.60716373401117 } });
        macd.append(QJsonObject { { "ts", ts }, { "macd", 49.50793617393356 },
            { "signal", 63.08862895686889 }, { "hist", -13.58069278293533 } });
    }
    return QJsonDocument(
        QJsonObject { { "symbol", "BTC-USD" }, { "granularity", 60 }, { "asof", 1.7e12 },
            { "bars_used", points }, { "sma_period", 20 }, { "ema_period", 50 },
            { "rsi_period", 14 }, { "macd_fast", 12 }, { "macd_slow", 26 }, { "macd_signal", 9 },
            { "sma", sma }, { "ema", ema }, { "rsi", rsi }, { "macd", macd } })
        .toJson(QJsonDocument::Compact);
}

core::TechnicalsReport readStudies(const QJsonValue& v)
{
    return core::readTechnicalsReport(v.toObject());
}

void BM_StudiesOnGuiThread(benchmark::State& state)
{
    const QByteArray body = studiesBody(int(state.range(0)));
    state.counters["answer_kb"] = double(body.size()) / 1024.0;
    for (auto _ : state) {
        const core::Result<QJsonValue> json = core::parseJsonBody(body);
        benchmark::DoNotOptimize(readStudies(*json));
    }
}
BENCHMARK(BM_StudiesOnGuiThread)->Arg(2'881)->Unit(benchmark::kMillisecond);

/// As BM_DecodeOffThread: the longest the GUI thread was busy with the studies answer.
void BM_StudiesOffThread(benchmark::State& state)
{
    const QByteArray body = studiesBody(int(state.range(0)));
    QObject context;
    for (auto _ : state) {
        const bench::Stretch s = bench::offThreadStretch([&](const bench::Timed& timed) {
            core::decodeOffThread<core::TechnicalsReport>(&context, body, 200,
                QStringLiteral("analytics"), readStudies,
                [&, timed](core::Result<core::TechnicalsReport> report) {
                    timed([&] { benchmark::DoNotOptimize(report->sma.size()); });
                });
        });
        state.SetIterationTime(double(s.longestNs) / 1e9);
    }
}
BENCHMARK(BM_StudiesOffThread)
    ->Arg(2'881)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
