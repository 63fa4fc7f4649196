// Serialize and restore of a twelve-panel dock layout. Each benchmark also reports "x_parse":
// its time per iteration as a multiple of a bare QJsonDocument parse of the same layout, measured
// in the same run, since the machines are shared and absolute times drift.

#include "dock/DockArea.h"
#include "dock/LayoutModel.h"
#include "dock/LayoutSerializer.h"
#include "theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

using namespace verdanix::dock;

namespace {

PanelRecord panel(int n)
{
    const QString id = QStringLiteral("fn-%1-17658000%2").arg(n).arg(n, 5, 10, QLatin1Char('0'));
    return { id, "fn", QStringLiteral("AAPL GP · 1Y %1").arg(n),
        QJsonObject { { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "1Y" } } };
}

// Three columns, nested both ways, six groups of one to three tabs: twelve panels.
LayoutModel twelvePanels()
{
    LayoutModel model;
    model.setGridSize({ 1600, 900 });
    model.addPanel(panel(1));
    model.addPanelToGroup(panel(2), model.groupOf(panel(1).id), DropEdge::Center);
    model.addPanelToGroup(panel(3), model.groupOf(panel(1).id), DropEdge::Center);
    model.addPanelToGroup(panel(4), model.groupOf(panel(1).id), DropEdge::Bottom);
    model.addPanel(panel(5), panel(1).id);
    model.addPanelToGroup(panel(6), model.groupOf(panel(5).id), DropEdge::Center);
    model.addPanel(panel(7), panel(5).id);
    model.addPanelToGroup(panel(8), model.groupOf(panel(7).id), DropEdge::Center);
    model.addPanelToGroup(panel(9), model.groupOf(panel(7).id), DropEdge::Bottom);
    model.addPanelToGroup(panel(10), model.groupOf(panel(9).id), DropEdge::Center);
    model.addPanel(panel(11), panel(9).id);
    model.addPanelToGroup(panel(12), model.groupOf(panel(11).id), DropEdge::Center);
    return model;
}

const QByteArray& layoutBytes()
{
    static const QByteArray bytes = QJsonDocument(serializeLayout(twelvePanels())).toJson();
    return bytes;
}

double g_parseSecs = 0;

double measureParseSecs()
{
    const QByteArray& bytes = layoutBytes();
    // The median of several batches, so one descheduled batch does not set the scale.
    std::vector<double> batches;
    for (int batch = 0; batch < 9; ++batch) {
        constexpr int N = 2000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < N; ++i) {
            QJsonDocument doc = QJsonDocument::fromJson(bytes);
            benchmark::DoNotOptimize(doc);
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        batches.push_back(took.count() / N);
    }
    std::nth_element(batches.begin(), batches.begin() + 4, batches.end());
    return batches[4];
}

// Wall time of the timed loop, read on the same clock as the baseline so that the ratio
// compares like with like.
class LoopClock
{
public:
    LoopClock()
        : m_start(std::chrono::steady_clock::now())
    { }
    void report(benchmark::State& state) const
    {
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - m_start;
        if (state.iterations() > 0 && g_parseSecs > 0)
            state.counters["x_parse"] = took.count() / double(state.iterations()) / g_parseSecs;
    }

private:
    std::chrono::steady_clock::time_point m_start;
};

void BM_BareJsonParse(benchmark::State& state)
{
    const QByteArray& bytes = layoutBytes();
    const LoopClock clock;
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    clock.report(state);
}
BENCHMARK(BM_BareJsonParse);

void BM_SerializeModel(benchmark::State& state)
{
    const LayoutModel model = twelvePanels();
    const LoopClock clock;
    for (auto _ : state) {
        QByteArray bytes = QJsonDocument(serializeLayout(model)).toJson();
        benchmark::DoNotOptimize(bytes);
    }
    clock.report(state);
}
BENCHMARK(BM_SerializeModel);

void BM_RestoreModel(benchmark::State& state)
{
    const QByteArray& bytes = layoutBytes();
    const LoopClock clock;
    for (auto _ : state) {
        LayoutModel model = parseLayout(QJsonDocument::fromJson(bytes).object());
        benchmark::DoNotOptimize(model);
    }
    clock.report(state);
}
BENCHMARK(BM_RestoreModel);

// The whole restore of the widget: renderers made and initialised, splitters and tab strips
// rebuilt, the previous panels disposed.
void BM_RestoreDockArea(benchmark::State& state)
{
    class LabelRenderer : public PanelRenderer
    {
    public:
        QWidget* widget() override { return m_label; }
        void init(const QJsonObject&, const PanelHandle&) override { }
        void update(const QJsonObject&) override { }

    private:
        QLabel* m_label = new QLabel;
    };
    DockArea area(verdanix::ui::theme::dockPalette(),
        [](const QString&) { return std::make_unique<LabelRenderer>(); });
    area.resize(1600, 900);
    const QJsonObject layout = QJsonDocument::fromJson(layoutBytes()).object();
    const LoopClock clock;
    for (auto _ : state) {
        area.fromJSON(layout);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    clock.report(state);
}
BENCHMARK(BM_RestoreDockArea);

void BM_SerializeDockArea(benchmark::State& state)
{
    class EmptyRenderer : public PanelRenderer
    {
    public:
        QWidget* widget() override { return nullptr; }
        void init(const QJsonObject&, const PanelHandle&) override { }
        void update(const QJsonObject&) override { }
    };
    DockArea area(verdanix::ui::theme::dockPalette(),
        [](const QString&) { return std::make_unique<EmptyRenderer>(); });
    area.resize(1600, 900);
    area.fromJSON(QJsonDocument::fromJson(layoutBytes()).object());
    const LoopClock clock;
    for (auto _ : state) {
        QByteArray bytes = QJsonDocument(area.toJSON()).toJson();
        benchmark::DoNotOptimize(bytes);
    }
    clock.report(state);
}
BENCHMARK(BM_SerializeDockArea);

// A stored layout of one docked panel and N floating groups (a document no user makes, but one a
// broken or hostile writer can): restore must stay linear in the document's size. Reports
// "x_own_parse", the time per restore as a multiple of a bare parse of the same document, which
// stays flat as N grows when the restore is linear.
QByteArray floatingLayout(int groups)
{
    QJsonObject panels { { "p0", QJsonObject { { "id", "p0" }, { "contentComponent", "fn" } } } };
    QJsonArray floating;
    for (int i = 0; i < groups; ++i) {
        const QString id = QStringLiteral("f%1").arg(i);
        panels.insert(id, QJsonObject { { "id", id }, { "contentComponent", "fn" } });
        floating.append(QJsonObject {
            { "data", QJsonObject { { "id", "g-" + id }, { "views", QJsonArray { id } } } },
            { "position", QJsonObject { { "width", 300 }, { "height", 200 } } } });
    }
    const QJsonObject leaf { { "type", "leaf" },
        { "data", QJsonObject { { "id", "g0" }, { "views", QJsonArray { "p0" } } } } };
    return QJsonDocument(
        QJsonObject {
            { "grid",
                QJsonObject { { "root",
                    QJsonObject { { "type", "branch" }, { "data", QJsonArray { leaf } } } } } },
            { "panels", panels }, { "floatingGroups", floating } })
        .toJson();
}

void BM_RestoreFloatingGroups(benchmark::State& state)
{
    const QByteArray bytes = floatingLayout(int(state.range(0)));
    const auto parseStart = std::chrono::steady_clock::now();
    constexpr int PARSES = 20;
    for (int i = 0; i < PARSES; ++i) {
        QJsonDocument doc = QJsonDocument::fromJson(bytes);
        benchmark::DoNotOptimize(doc);
    }
    const std::chrono::duration<double> parse = std::chrono::steady_clock::now() - parseStart;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        LayoutModel model = parseLayout(QJsonDocument::fromJson(bytes).object());
        benchmark::DoNotOptimize(model);
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (state.iterations() > 0)
        state.counters["x_own_parse"]
            = took.count() / double(state.iterations()) / (parse.count() / PARSES);
}
BENCHMARK(BM_RestoreFloatingGroups)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_parseSecs = measureParseSecs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
