// The news under a live wire: GUI-thread cost of one headline arriving with two market-wide N
// panels at the 150-headline cap (fold + both panels' update + the layout the next paint
// needs), beside the fold of the same frame with no panel; and the memory one more panel at the
// cap holds. The panels sit side by side in one window, as in the terminal, so the figures count
// neither a window's backing store nor the font caches the first panel of the process fills.

#include "NullSocket.h"
#include "WidgetBenchMain.h"
#include "components/functions/NewsPanel.h"
#include "lib/ConnectPolicy.h"
#include "lib/GatewaySocket.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>

#include <benchmark/benchmark.h>

#include <fstream>
#include <malloc.h>
#include <memory>

#include <unistd.h>

using namespace verdanix;
using bench::NullSocket;

namespace {
QByteArray newsFrame(qint64 n)
{
    verdanix::v1::ServerMessage m;
    auto* item = m.mutable_news();
    item->set_id("n" + std::to_string(n));
    item->set_symbol(n % 3 == 0 ? "" : "BTC-USD");
    item->set_headline("Bitcoin holds above 64k as funding rates on the perpetuals cool, desks "
                       "say the bid is spot-led "
        + std::to_string(n));
    item->set_source("Wire");
    item->set_url("https://news.example/" + std::to_string(n));
    item->set_ts(1'765'800'000'000 + n * 45'000);
    item->set_score(0.42);
    item->set_tone(n % 2 ? "pos" : "neg");
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

/// Resident memory of this process, in bytes.
double rssBytes()
{
    std::ifstream statm("/proc/self/statm");
    double size = 0;
    double resident = 0;
    statm >> size >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

/// Heap bytes in use: what a panel holds, whatever pages the allocator keeps or the libraries
/// map in on first use (both of which the resident figure counts). Large blocks the allocator
/// maps on their own count too: which blocks it maps moves with the sizes freed before.
double heapInUseBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

struct Rig
{
    explicit Rig(int panels)
        : gateway(
            core::AuthState { "t", "alice", "Alice", {}, std::nullopt, 4e12 }, [] {},
            new NullSocket)
    {
        core::setConnectPolicy(core::ConnectPolicy(QStringList {}));
        for (int i = 0; i < core::NEWS_CAP; ++i)
            gateway.handleFrame(newsFrame(++n));
        new QHBoxLayout(&window);
        // Room for two panels, so a second one does not grow the window and its backing store.
        window.resize(1200, 700);
        window.show();
        for (int i = 0; i < panels; ++i)
            views.push_back(open());
    }
    /// A market-wide N panel in its scroll area, shown and laid out in the window.
    std::unique_ptr<QScrollArea> open()
    {
        auto view = std::make_unique<QScrollArea>();
        view->setWidgetResizable(true);
        view->setWidget(new ui::NewsPanel(gateway.state(), QString()));
        view->setFixedSize(520, 600);
        window.layout()->addWidget(view.get());
        QApplication::processEvents();
        return view;
    }
    core::Gateway gateway;
    QWidget window;
    std::vector<std::unique_ptr<QScrollArea>> views;
    qint64 n = 0;
};

void BM_NewsFoldOnly(benchmark::State& state)
{
    Rig rig(0);
    for (auto _ : state)
        rig.gateway.handleFrame(newsFrame(++rig.n));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewsFoldOnly);

/// One headline at the cap with two N panels: the fold, both panels' rows and the layout of
/// the rows the next paint shows.
void BM_NewsHeadlineTwoPanelsAtTheCap(benchmark::State& state)
{
    Rig rig(2);
    for (auto _ : state) {
        rig.gateway.handleFrame(newsFrame(++rig.n));
        // Deleted rows, the layout pass and the repaint the change asks for.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NewsHeadlineTwoPanelsAtTheCap)->Unit(benchmark::kMillisecond);

/// The memory one more N panel at the cap holds, after a round of live headlines.
void measurePanelMemory(benchmark::State& state)
{
    Rig rig(1);
    double held = 0;
    double heap = 0;
    for (auto _ : state) {
        const double before = rssBytes();
        const double heapBefore = heapInUseBytes();
        std::unique_ptr<QScrollArea> view = rig.open();
        for (int i = 0; i < 20; ++i) {
            rig.gateway.handleFrame(newsFrame(++rig.n));
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        held = rssBytes() - before;
        heap = heapInUseBytes() - heapBefore;
        benchmark::DoNotOptimize(view.get());
        state.PauseTiming();
        view.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["panel_MB"] = held / 1e6;
    state.counters["panel_heap_MB"] = heap / 1e6;
}

void BM_NewsPanelMemoryAtTheCap(benchmark::State& state) { measurePanelMemory(state); }
BENCHMARK(BM_NewsPanelMemoryAtTheCap)->Iterations(1)->Unit(benchmark::kMillisecond);

/// The same under the terminal's style sheet, which polishes every widget it styles.
void BM_NewsPanelMemoryAtTheCapStyled(benchmark::State& state)
{
    qApp->setStyleSheet(ui::theme::styleSheet());
    measurePanelMemory(state);
    qApp->setStyleSheet(QString());
}
BENCHMARK(BM_NewsPanelMemoryAtTheCapStyled)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    return verdanix::bench::runWidgetBenchmarks(
        argc, argv, [](QApplication&) { ui::theme::applyApplicationFont(); });
}
