// The market monitor under a tick storm: GUI-thread cost of one tick (fold + row update) and of
// one coalesced repaint, each beside a baseline in the same run (the fold alone; a bare
// QTableView repaint of a static model of the same size).

#include "NullSocket.h"
#include "WidgetBenchMain.h"
#include "components/frame/Watchlist.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTableView>

#include <benchmark/benchmark.h>

using namespace verdanix;
using bench::NullSocket;

namespace {
constexpr int SYMBOLS = 500;

QByteArray quoteFrame(int symbol, double price, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* q = m.mutable_quote();
    q->set_symbol("SYM" + std::to_string(symbol));
    q->set_price(price);
    q->set_bid(price - 0.01);
    q->set_ask(price + 0.01);
    q->set_ts(ts);
    q->set_source("sim");
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

struct Rig
{
    Rig(bool withMonitor)
        : gateway(
            core::AuthState { "t", "a", "A", {}, std::nullopt, 4e12 }, [] {}, new NullSocket)
    {
        core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
        for (int s = 0; s < SYMBOLS; ++s)
            gateway.handleFrame(quoteFrame(s, 100 + s, 1));
        if (withMonitor) {
            monitor = std::make_unique<ui::Watchlist>(gateway.state());
            monitor->resize(320, 400);
            monitor->show();
            QApplication::processEvents();
        }
    }
    core::Gateway gateway;
    std::unique_ptr<ui::Watchlist> monitor;
};

void BM_FoldOnly(benchmark::State& state)
{
    Rig rig(false);
    qint64 ts = 2;
    int i = 0;
    for (auto _ : state) {
        rig.gateway.handleFrame(quoteFrame(i, 100 + (ts % 7), ts));
        ++ts;
        i = (i + 37) % SYMBOLS;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FoldOnly);

void BM_MonitorTick(benchmark::State& state)
{
    Rig rig(true);
    qint64 ts = 2;
    int i = 0;
    for (auto _ : state) {
        rig.gateway.handleFrame(quoteFrame(i, 100 + (ts % 7), ts));
        ++ts;
        i = (i + 37) % SYMBOLS;
        if (ts % 1000 == 0) {
            state.PauseTiming(); // paint outside the measured tick cost
            QApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorTick);

/// One coalesced repaint after a burst of 10 ticks (10,000 ticks/s at a 1 ms frame budget).
void BM_MonitorRepaintAfterBurst(benchmark::State& state)
{
    Rig rig(true);
    qint64 ts = 2;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int k = 0; k < 10; ++k) {
            rig.gateway.handleFrame(quoteFrame(i, 100 + (ts % 7), ts));
            ++ts;
            i = (i + 37) % SYMBOLS;
        }
        state.ResumeTiming();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MonitorRepaintAfterBurst);

/// A burst of `range(0)` symbols never seen before, in scrambled order (each lands mid-table),
/// folded into a monitor that is on screen, then the one repaint that follows: what the GUI
/// thread spends when a feed comes up with a whole universe at once.
void BM_MonitorNewSymbols(benchmark::State& state)
{
    const int count = int(state.range(0));
    QList<QByteArray> frames;
    for (int k = 0; k < count; ++k) {
        const int s = int((qint64(k) * 7919) % count); // 7919 is prime: a fixed scramble
        frames.append(quoteFrame(s, (s % 3 == 0 ? 1000.0 : 10.0) * (1 + s % 97), 1));
    }
    for (auto _ : state) {
        state.PauseTiming();
        core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
        auto gateway = std::make_unique<core::Gateway>(
            core::AuthState { "t", "a", "A", {}, std::nullopt, 4e12 }, [] {}, new NullSocket);
        auto monitor = std::make_unique<ui::Watchlist>(gateway->state());
        monitor->resize(320, 400);
        monitor->show();
        gateway->handleFrame(quoteFrame(count, 1, 1)); // leaves the waiting line
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QByteArray& frame : std::as_const(frames))
            gateway->handleFrame(frame);
        QApplication::processEvents();
        state.PauseTiming();
        monitor.reset();
        gateway.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_MonitorNewSymbols)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_BareTableRepaint(benchmark::State& state)
{
    QStandardItemModel model(SYMBOLS, 5);
    for (int r = 0; r < SYMBOLS; ++r)
        for (int c = 0; c < 5; ++c)
            model.setItem(r, c, new QStandardItem(QString::number(r * 5 + c)));
    QTableView view;
    view.setModel(&model);
    view.resize(320, 400);
    view.show();
    QApplication::processEvents();
    for (auto _ : state)
        view.viewport()->repaint();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareTableRepaint);
} // namespace

int main(int argc, char** argv)
{
    return verdanix::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication& app) { app.setStyleSheet(ui::theme::styleSheet()); });
}
