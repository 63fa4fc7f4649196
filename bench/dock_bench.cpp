// Serialize and restore of a twelve-panel dock layout. Each benchmark also reports "x_parse":
// its time per iteration as a multiple of a bare QJsonDocument parse of the same layout, measured
// in the same run, since the machines are shared and absolute times drift.

#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/LayoutModel.h"
#include "dock/LayoutSerializer.h"
#include "theme.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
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

// One label per panel: what the tab strips cost, not the contents.
class EmptyContent : public PanelRenderer
{
public:
    QWidget* widget() override { return m_label; }
    void init(const QJsonObject&, const PanelHandle&) override { }
    void update(const QJsonObject&) override { }

private:
    QLabel* m_label = new QLabel;
};

// Content that costs what a panel's does when it is re-parented: a column of styled labels the
// application style sheet polishes and lays out again.
class RowsRenderer : public PanelRenderer
{
public:
    RowsRenderer()
        : m_widget(new QWidget)
    {
        auto* column = new QVBoxLayout(m_widget);
        for (int i = 0; i < 24; ++i) {
            QLabel* label = verdanix::ui::theme::plainLabel(
                QStringLiteral("AAPL  187.42  +1.23  +0.66 %  row %1").arg(i), m_widget);
            verdanix::ui::theme::setRole(label, i % 2 ? "muted" : "faint");
            column->addWidget(label);
        }
    }
    QWidget* widget() override { return m_widget; }
    void init(const QJsonObject&, const PanelHandle&) override { }
    void update(const QJsonObject&) override { }

private:
    QWidget* m_widget;
};

/// A shown area of `open` panels, each in a group of its own, in rows of up to eight; each
/// panel holds a column of styled labels, or one plain label.
std::unique_ptr<DockArea> areaWith(int open, bool rowsOfText = true)
{
    QJsonObject panels;
    QJsonArray rows;
    QJsonArray row;
    for (int i = 0; i < open; ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        panels.insert(id,
            QJsonObject { { "id", id }, { "contentComponent", "fn" },
                { "title", QStringLiteral("AAPL GP %1").arg(i) } });
        row.append(QJsonObject { { "type", "leaf" }, { "size", 100 },
            { "data", QJsonObject { { "id", "g" + id }, { "views", QJsonArray { id } } } } });
        if (row.size() == 8 || i == open - 1) {
            rows.append(QJsonObject { { "type", "branch" }, { "size", 100 }, { "data", row } });
            row = {};
        }
    }
    const QJsonObject layout {
        { "grid",
            QJsonObject { { "orientation", "VERTICAL" }, { "width", 1600 }, { "height", 1000 },
                { "root", QJsonObject { { "type", "branch" }, { "data", rows } } } } },
        { "panels", panels }
    };
    auto area = std::make_unique<DockArea>(verdanix::ui::theme::dockPalette(),
        [rowsOfText](const QString&) -> std::unique_ptr<PanelRenderer> {
            if (rowsOfText)
                return std::make_unique<RowsRenderer>();
            return std::make_unique<EmptyContent>();
        });
    area->resize(1600, 1000);
    area->show();
    area->fromJSON(layout);
    // The first paint of the whole grid is done before the timing starts; one turn of the loop
    // lays the restored grid out but leaves that paint for the next.
    for (int i = 0; i < 4; ++i) {
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (area->panels().size() != open || area->model().groupIds().size() != open)
        qFatal("the bench layout did not restore as built: %d panels, %d groups",
            int(area->panels().size()), int(area->model().groupIds().size()));
    return area;
}

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

/// Counts the groups painted while it lives, which shows how much of the grid a change repaints.
/// Used outside the timed loops: a filter on the application sees every event.
class GroupPaints : public QObject
{
public:
    GroupPaints() { qApp->installEventFilter(this); }
    ~GroupPaints() override { qApp->removeEventFilter(this); }
    GroupPaints(const GroupPaints&) = delete;
    GroupPaints& operator=(const GroupPaints&) = delete;
    qint64 count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<DockGroup*>(watched))
            ++m_count;
        return false;
    }

private:
    qint64 m_count = 0;
};

// One panel opened beside the active one and closed again, with N already open: the layout,
// polish and paint it causes, painted into the shown area's backing store as a window would be.
// Compare N=40 with N=1 of the same run; "groups_painted" counts the groups one more iteration
// repaints (the row of the new panel, twice: once as it opens, once as it closes).
void openAndClose(benchmark::State& state, bool rowsOfText)
{
    std::unique_ptr<DockArea> area = areaWith(int(state.range(0)), rowsOfText);
    int n = 0;
    const auto openAndCloseOne = [&] {
        const QString id = QStringLiteral("new%1").arg(++n);
        area->addPanel({ id, "fn", "AAPL DES", {}, "p0" });
        settle();
        area->closePanel(id);
        settle();
    };
    for (auto _ : state)
        openAndCloseOne();
    const GroupPaints paints;
    openAndCloseOne();
    state.counters["groups_painted"] = double(paints.count());
    state.counters["open"] = double(state.range(0));
}
void BM_OpenAndClosePanel(benchmark::State& state) { openAndClose(state, true); }
BENCHMARK(BM_OpenAndClosePanel)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// The same with one label per panel: what the dock itself costs, the repaint of the panels'
// contents aside.
void BM_OpenAndCloseBarePanel(benchmark::State& state) { openAndClose(state, false); }
BENCHMARK(BM_OpenAndCloseBarePanel)->Arg(1)->Arg(40)->Unit(benchmark::kMillisecond);

// The last panel moved into the first group as a tab and back out to the right of it.
void BM_MovePanel(benchmark::State& state)
{
    const int open = int(state.range(0));
    std::unique_ptr<DockArea> area = areaWith(open + 1);
    const QString moving = QStringLiteral("p%1").arg(open);
    bool joined = false;
    const auto moveOnce = [&] {
        if (joined)
            area->movePanel(moving, area->model().groupOf("p0"), DropEdge::Right);
        else
            area->movePanel(moving, area->model().groupOf("p0"), DropEdge::Center);
        joined = !joined;
        if (area->model().groupIds().size() != open + (joined ? 0 : 1))
            qFatal("the panel did not move");
        settle();
    };
    for (auto _ : state)
        moveOnce();
    const GroupPaints paints;
    moveOnce();
    moveOnce();
    state.counters["groups_painted"] = double(paints.count()) / 2;
    state.counters["open"] = double(open);
}
BENCHMARK(BM_MovePanel)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

// The first restore of one group holding N tabs into a new, shown area.
void BM_FirstRestoreOfTabs(benchmark::State& state)
{
    QJsonObject panels;
    QJsonArray views;
    for (int i = 0; i < state.range(0); ++i) {
        const QString id = QStringLiteral("p%1").arg(i);
        panels.insert(id,
            QJsonObject { { "id", id }, { "contentComponent", "fn" },
                { "title", QStringLiteral("AAPL GP · 1Y %1").arg(i) } });
        views.append(id);
    }
    const QJsonObject leaf { { "type", "leaf" },
        { "data", QJsonObject { { "id", "g" }, { "views", views } } } };
    const QJsonObject layout {
        { "grid",
            QJsonObject { { "root",
                QJsonObject { { "type", "branch" }, { "data", QJsonArray { leaf } } } } } },
        { "panels", panels }
    };
    for (auto _ : state) {
        state.PauseTiming();
        auto area = std::make_unique<DockArea>(verdanix::ui::theme::dockPalette(),
            [](const QString&) { return std::make_unique<EmptyContent>(); });
        area->resize(1600, 900);
        area->show();
        settle();
        state.ResumeTiming();
        area->fromJSON(layout);
        settle();
        state.PauseTiming();
        area.reset();
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstRestoreOfTabs)->Arg(100)->Arg(256)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Panels under the application's sheet, as in the terminal: re-parenting polishes them anew.
    app.setStyleSheet(verdanix::ui::theme::styleSheet());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    g_parseSecs = measureParseSecs();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
