// The chat under a talkative channel: GUI-thread cost of one line arriving in the active channel
// at the 200-line cap (fold + conversation update + the layout the next paint needs), beside
// the fold of the same frame with no chat panel.

#include "NullSocket.h"
#include "WidgetBenchMain.h"
#include "components/frame/ChatPanel.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <memory>

using namespace verdanix;
using bench::NullSocket;

namespace {
QByteArray chatFrame(const std::string& channel, qint64 ts)
{
    verdanix::v1::ServerMessage m;
    auto* c = m.mutable_chat();
    c->set_channel(channel);
    c->set_sender("Bob");
    c->set_body("gm — BTC through 64k again, anyone watching the funding rates on the perps? "
        + std::to_string(ts));
    c->set_ts(ts);
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

struct Rig
{
    explicit Rig(bool withPanel)
        : gateway(
            core::AuthState { "t", "alice", "Alice", {}, std::nullopt, 4e12 }, [] {},
            new NullSocket)
    {
        core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
        channel = gateway.state().activeChannel().toStdString();
        for (int i = 0; i < core::CHAT_CAP; ++i)
            gateway.handleFrame(chatFrame(channel, ++ts));
        if (withPanel) {
            panel = std::make_unique<ui::ChatPanel>(gateway.state(), ui::ChatPanel::Actions {});
            panel->resize(320, 360);
            panel->show();
            QApplication::processEvents();
        }
    }
    core::Gateway gateway;
    std::unique_ptr<ui::ChatPanel> panel;
    std::string channel;
    qint64 ts = 1'000'000;
};

void BM_ChatFoldOnly(benchmark::State& state)
{
    Rig rig(false);
    for (auto _ : state)
        rig.gateway.handleFrame(chatFrame(rig.channel, ++rig.ts));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatFoldOnly);

/// One line at the cap: the fold, the conversation's update and the layout the next paint needs.
void BM_ChatLineAtTheCap(benchmark::State& state)
{
    Rig rig(true);
    QTextEdit* lines = rig.panel->lines();
    for (auto _ : state) {
        rig.gateway.handleFrame(chatFrame(rig.channel, ++rig.ts));
        benchmark::DoNotOptimize(lines->document()->documentLayout()->documentSize());
        state.PauseTiming(); // painting is per frame, not per line
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatLineAtTheCap);

/// The same with the repaint of the conversation that follows each line.
void BM_ChatLineAtTheCapPainted(benchmark::State& state)
{
    Rig rig(true);
    QTextEdit* lines = rig.panel->lines();
    for (auto _ : state) {
        rig.gateway.handleFrame(chatFrame(rig.channel, ++rig.ts));
        benchmark::DoNotOptimize(lines->document()->documentLayout()->documentSize());
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ChatLineAtTheCapPainted);
} // namespace

int main(int argc, char** argv)
{
    return verdanix::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication&) { ui::theme::applyApplicationFont(); });
}
