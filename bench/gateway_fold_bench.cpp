// Throughput of the gateway client's hot path: quote frames decoded and folded into the state.
// BM_DecodeOnly is the baseline (bare protobuf parsing of the same frames); compare the two
// items_per_second figures of one run rather than absolute numbers.

#include "NullSocket.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>

using namespace verdanix;
using bench::NullSocket;

namespace {
/// A socket that never connects: the benchmark feeds frames straight into the client.
/// A realistic stream: ticks of `SYMBOLS` symbols (500 unless the benchmark's argument says)
/// in random order, prices walking, bid/ask set.
const QList<QByteArray>& quoteFrames(int SYMBOLS = 500)
{
    static std::map<int, QList<QByteArray>> streams;
    auto [at, made] = streams.try_emplace(SYMBOLS);
    if (!made)
        return at->second;
    at->second = [SYMBOLS] {
        // Enough frames that nearly every symbol ticks in one pass.
        const int FRAMES = std::max(20000, 5 * SYMBOLS);
        std::mt19937 rng(7);
        std::uniform_int_distribution<int> pick(0, SYMBOLS - 1);
        std::normal_distribution<double> step(0, 0.001);
        std::vector<std::string> symbols;
        std::vector<double> prices;
        for (int i = 0; i < SYMBOLS; ++i) {
            symbols.push_back(
                i % 5 == 0 ? "SYM" + std::to_string(i) + "-USD" : "TICK" + std::to_string(i));
            prices.push_back(10.0 + i * 3.7);
        }
        QList<QByteArray> out;
        qint64 ts = 1'765'800'000'000;
        for (int i = 0; i < FRAMES; ++i) {
            const int s = pick(rng);
            prices[size_t(s)] *= 1.0 + step(rng);
            verdanix::v1::ServerMessage m;
            auto* q = m.mutable_quote();
            q->set_symbol(symbols[size_t(s)]);
            q->set_price(prices[size_t(s)]);
            q->set_bid(prices[size_t(s)] * 0.9999);
            q->set_ask(prices[size_t(s)] * 1.0001);
            q->set_ts(ts += 3);
            q->set_source("sim");
            const std::string bytes = m.SerializeAsString();
            out.append(QByteArray(bytes.data(), qsizetype(bytes.size())));
        }
        return out;
    }();
    return at->second;
}

void BM_DecodeOnly(benchmark::State& state)
{
    const QList<QByteArray>& frames = quoteFrames(int(state.range(0)));
    verdanix::v1::ServerMessage message;
    qsizetype i = 0;
    for (auto _ : state) {
        const QByteArray& frame = frames[i];
        benchmark::DoNotOptimize(message.ParseFromArray(frame.constData(), int(frame.size())));
        benchmark::DoNotOptimize(message.quote().price());
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
// 500 symbols as most sessions have; 4,200 and 20,000 past where the index used to start afresh.
BENCHMARK(BM_DecodeOnly)->Arg(500)->Arg(4200)->Arg(20000);

void BM_DecodeAndFold(benchmark::State& state)
{
    // Every REST request is refused at once: the client's seeding stays off the network.
    core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
    core::AuthState session { "t", "alice", "Alice", {}, std::nullopt, 4e12 };
    core::Gateway gateway(
        session, [] {}, new NullSocket);
    QObject receiver;
    qint64 changes = 0;
    QObject::connect(&gateway.state(), &core::GatewayState::quoteChanged, &receiver,
        [&changes](const QString&) { ++changes; });

    const QList<QByteArray>& frames = quoteFrames(int(state.range(0)));
    qsizetype i = 0;
    for (auto _ : state) {
        gateway.handleFrame(frames[i]);
        if (++i == frames.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["changes"] = double(changes);
    state.counters["symbols"] = double(gateway.state().quotes().size());
}
BENCHMARK(BM_DecodeAndFold)->Arg(500)->Arg(4200)->Arg(20000);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
