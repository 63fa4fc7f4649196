// Twenty GP panels on twenty symbols under a stream of 10,000 ticks a second: the GUI thread's
// share of one simulated second (decode, fold, wake-ups, candle merges, throttled redraws and the
// paints they cause). Each iteration is one simulated second of ticks on the injected clock; its
// manual time is the CPU time the GUI thread spent on it (not wall time, which a shared machine
// inflates), so "gui_share" = that time / 1 s. The same stream folded without any panel is the
// baseline in the same run.

#include "NullSocket.h"
#include "WidgetBenchMain.h"
#include "components/functions/GpPanel.h"
#include "lib/Clock.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QApplication>
#include <QGridLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include <time.h>

using namespace verdanix;
using bench::NullSocket;

namespace {

constexpr int PANELS = 20;
constexpr int TICKS_PER_SECOND = 10'000;
// The event loop gets a turn every 10 ms of stream, as it would between socket reads.
constexpr int TICKS_PER_TURN = 100;

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

QString symbolOf(int i) { return QStringLiteral("C%1-USD").arg(i, 2, 10, QLatin1Char('0')); }

QByteArray quoteFrame(const std::string& symbol, double price, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* q = m.mutable_quote();
    q->set_symbol(symbol);
    q->set_price(price);
    q->set_bid(price - 0.01);
    q->set_ask(price + 0.01);
    q->set_ts(ts);
    q->set_source("sim");
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

/// The stream on a simulated clock: ticks spread evenly over the second, symbols in random order,
/// prices walking.
class Stream
{
public:
    Stream()
    {
        for (int i = 0; i < PANELS; ++i) {
            m_symbols.push_back(symbolOf(i).toStdString());
            m_prices.push_back(100.0 + i);
        }
        core::setClock([this] { return m_nowMs; });
    }
    ~Stream() { core::setClock({}); }

    /// One second of frames, stamped from the current simulated time on.
    QList<QByteArray> nextSecond()
    {
        QList<QByteArray> frames;
        frames.reserve(TICKS_PER_SECOND);
        std::uniform_int_distribution<int> pick(0, PANELS - 1);
        std::normal_distribution<double> step(0, 0.0005);
        for (int k = 0; k < TICKS_PER_SECOND; ++k) {
            const int s = pick(m_rng);
            m_prices[size_t(s)] *= 1.0 + step(m_rng);
            frames.append(quoteFrame(m_symbols[size_t(s)], m_prices[size_t(s)],
                m_startMs + (k * 1000) / TICKS_PER_SECOND));
        }
        return frames;
    }

    /// Feeds one second: the clock follows the ticks' stamps.
    void feed(core::Gateway& gateway, const QList<QByteArray>& frames, bool turns)
    {
        for (int k = 0; k < frames.size(); ++k) {
            m_nowMs = m_startMs + (qint64(k) * 1000) / TICKS_PER_SECOND;
            gateway.handleFrame(frames[k]);
            if (turns && (k + 1) % TICKS_PER_TURN == 0)
                QApplication::processEvents();
        }
        m_startMs += 1000;
        m_nowMs = m_startMs;
    }

private:
    std::mt19937 m_rng { 11 };
    std::vector<std::string> m_symbols;
    std::vector<double> m_prices;
    qint64 m_startMs = 1'765'800'000'000;
    qint64 m_nowMs = m_startMs;
};

void run(benchmark::State& state, bool withPanels)
{
    // Every REST request is refused at once: the panels chart the live ticks only.
    core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
    Stream stream;
    core::Gateway gateway(
        core::AuthState { "t", "alice", "Alice", {}, std::nullopt, 4e12 }, [] {}, new NullSocket);
    QWidget window;
    if (withPanels) {
        auto* grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(1);
        for (int i = 0; i < PANELS; ++i)
            grid->addWidget(
                new ui::GpPanel(gateway.state(), symbolOf(i), QStringLiteral("1D")), i / 5, i % 5);
        window.resize(1600, 1000);
        window.show();
    }
    // Let the refused history loads answer and the first paint happen.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();

    double busy = 0;
    for (auto _ : state) {
        const QList<QByteArray> frames = stream.nextSecond();
        const double start = threadCpuSeconds();
        stream.feed(gateway, frames, withPanels);
        if (withPanels)
            QApplication::processEvents();
        const double seconds = threadCpuSeconds() - start;
        busy += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * TICKS_PER_SECOND);
    state.counters["gui_share"] = busy / double(state.iterations());
}

void BM_FoldOnly(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_FoldOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_TwentyGpPanels(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_TwentyGpPanels)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    return verdanix::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication& app) { app.setStyleSheet(ui::theme::styleSheet()); });
}
