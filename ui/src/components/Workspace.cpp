/*
 * Hosts the function panels of the workspace in a dock and keeps their layout stored. When the
 * gateway's active function changes, route either updates the focused panel's parameters or adds a
 * panel; the dock creates an FnRenderer for each, which builds the matching view inside a scroll
 * area. Changes to layout or parameters end in scheduleSave, whose timer folds bursts into one
 * save. The stored layout is fetched at construction and applied only if the dock is still empty,
 * with saving held back meanwhile. After tearDown the dock pointer is null, and route,
 * scheduleSave, save and restore return early.
 */
#include "Workspace.h"

#include "Chart.h"
#include "Compare.h"

#include "dock/DockArea.h"
#include "dock/LayoutError.h"
#include "lib/api.h"
#include "lib/Clock.h"
#include "lib/rangeplan.h"
#include "theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace verdanix::ui {

// A key that is absent or not a string becomes an empty string, so a damaged stored layout still
// yields usable parameters.
FnParams FnParams::fromJson(const QJsonObject& params)
{
    return FnParams {
        params.value(QLatin1String("fn")).toString(),
        params.value(QLatin1String("symbol")).toString(),
        params.value(QLatin1String("range")).toString(),
    };
}

QJsonObject FnParams::toJson() const
{
    // Empty values are written too. Merged over a focused panel's parameters, they clear an old
    // symbol or range instead of leaving it in place.
    return QJsonObject { { QStringLiteral("fn"), fn }, { QStringLiteral("symbol"), symbol }, { QStringLiteral("range"), range } };
}

QString panelTitle(const FnParams& p)
{
    const QString& fn = p.fn;
    const QString& sym = p.symbol;
    // AAPL gives "AAPL GP · " followed by the resolved range. Without a symbol the text would
    // start with a space, which trimmed removes.
    if (fn == u"GP")
        return (sym + QStringLiteral(" GP · ") + core::resolveRange(sym, p.range)).trimmed();
    if (fn == u"N")
        return sym.isEmpty() ? QStringLiteral("N · NEWS") : sym + QStringLiteral(" N");
    if (fn == u"CMDTY")
        return sym.isEmpty() ? QStringLiteral("CMDTY · COMMODITIES") : sym + QStringLiteral(" CMDTY · CURVE");
    if (fn == u"COMP")
        return sym.isEmpty() ? QStringLiteral("COMP · COMPARE") : sym + QStringLiteral(" COMP · COMPARE");
    // These titles ignore the symbol, even if one was passed.
    static const QHash<QString, QString> fixed {
        { QStringLiteral("W"), QStringLiteral("W · WATCHLIST") },
        { QStringLiteral("PORT"), QStringLiteral("PORT · PORTFOLIO") },
        { QStringLiteral("RISK"), QStringLiteral("RISK · PORTFOLIO RISK") },
        { QStringLiteral("YC"), QStringLiteral("YC · PAR CURVE") },
        { QStringLiteral("EQS"), QStringLiteral("EQS · SCREENER") },
        { QStringLiteral("CORR"), QStringLiteral("CORR · MATRIX") },
        { QStringLiteral("ALRT"), QStringLiteral("ALRT · ALERTS") },
        { QStringLiteral("ADMN"), QStringLiteral("ADMN · ENTITLEMENTS") },
        { QStringLiteral("SECF"), QStringLiteral("SECF · SECURITY FINDER") },
        { QStringLiteral("ECO"), QStringLiteral("ECO · ECONOMIC MONITOR") },
    };
    if (const auto it = fixed.constFind(fn); it != fixed.cend())
        return *it;
    // Any other code becomes symbol and code, as in "AAPL EVTS", or the code alone when there is
    // no symbol.
    return (sym + QLatin1Char(' ') + fn).trimmed();
}

FnRenderer::FnRenderer(core::Gateway& gateway, std::function<void()> scheduleSave)
    : m_gateway(gateway)
    , m_scheduleSave(std::move(scheduleSave))
{
    // The scroll area stays the same for the renderer's life while the views inside it come and
    // go, so the widget handed out by widget() remains valid across a change of function.
    auto* host = new QScrollArea;
    host->setObjectName(QStringLiteral("FnHost"));
    host->setWidgetResizable(true);
    host->setFrameShape(QFrame::NoFrame);
    host->setStyleSheet(QStringLiteral("#FnHost { background: %1; }").arg(theme::PANEL.name()));
    m_host = host;
}

FnRenderer::~FnRenderer()
{
    unmount();
}

QWidget* FnRenderer::widget()
{
    return m_host;
}

void FnRenderer::init(const QJsonObject& params, const dock::PanelHandle& panel)
{
    m_panel = panel;
    m_params = FnParams::fromJson(params);
    mount();
}

void FnRenderer::update(const QJsonObject& params)
{
    // The dock hands over the full merged parameters; the previous ones are ours to compare.
    const FnParams next = FnParams::fromJson(params);
    // Stores the new parameters before mount runs, since mount builds the view from m_params, and
    // keeps the old ones for the comparison.
    const FnParams previous = std::exchange(m_params, next);
    m_panel.setTitle(panelTitle(next));
    // A different function or symbol needs a new view. Going from GP on AAPL to GP on MSFT
    // therefore rebuilds the chart, while a new range alone does not.
    if (next.fn != previous.fn || next.symbol != previous.symbol) {
        unmount();
        mount();
    } else if (next.range != previous.range) {
        // The chart follows a new range in place (its studies stay); the comparison keeps the
        // range it was built with, and the other views take none.
        if (auto* gp = qobject_cast<GpPanel*>(m_surface.data()))
            gp->setRange(next.range);
    }
    // Parameters are part of the saved layout, so a range change must be saved even though no
    // panel moved.
    if (m_scheduleSave)
        m_scheduleSave();
}

void FnRenderer::dispose()
{
    unmount();
}

void FnRenderer::mount()
{
    auto* host = qobject_cast<QScrollArea*>(m_host.data());
    // Without a host there is nothing to own the surface, so none is created.
    if (!host)
        return;
    ++m_mounts;
    QWidget* surface = createFnSurface(m_gateway, m_params, m_panel);
    // Functions without a view get a blank widget, so the panel still exists with its title and is
    // saved like the others.
    if (!surface) {
        surface = new QWidget;
        surface->setObjectName(QStringLiteral("EmptySurface"));
    }
    m_surface = surface;
    // The scroll area takes ownership of the surface, which was created without a parent.
    host->setWidget(surface);
}

void FnRenderer::unmount()
{
    // takeWidget hands ownership back, so the surface must be deleted here or it would leak. It
    // returns null when nothing is mounted, which makes repeated calls from dispose and the
    // destructor harmless.
    if (auto* host = qobject_cast<QScrollArea*>(m_host.data()))
        delete host->takeWidget();
    m_surface = nullptr;
}

namespace {
// Builds the backdrop that is passed to the dock as a factory; the equal stretches above and below
// the labels centre them vertically.
QWidget* watermark()
{
    auto* mark = new QWidget;
    mark->setObjectName(QStringLiteral("Watermark"));
    auto* column = new QVBoxLayout(mark);
    column->setSpacing(10);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("VERDANIX · WORKSPACE"), mark);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(theme::AMBER.name()));
    theme::setFont(title, 11, QFont::Bold, 4);
    // This first arg fills the colour and leaves the other marker as the lowest one, so each
    // code.arg(fn) below puts the function code there without touching the template.
    const QString code = QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>").arg(theme::TEXT.name());
    QStringList entries;
    for (const auto& [fn, word] : QList<QPair<QString, QString>> { { "SECF", " find" }, { "COMP", " compare" },
             { "RISK", " portfolio risk" }, { "CMDTY", "" }, { "AAPL EVTS", "" }, { "ECO", "" } })
        entries << code.arg(fn) + word;
    // Our own constant text, composed as rich text for the bold codes.
    auto* commands = new QLabel(QStringLiteral("type a command — ") + entries.join(QStringLiteral(" · ")), mark);
    commands->setTextFormat(Qt::RichText);
    commands->setStyleSheet(QStringLiteral("color: %1;").arg(theme::MUTED.name()));
    theme::setFont(commands, 11);
    auto* keys = new QLabel(QStringLiteral("⏎ fills the focused panel · ⇧⏎ splits a new one · drag tabs to arrange"), mark);
    keys->setStyleSheet(QStringLiteral("color: %1;").arg(theme::META.name()));
    theme::setFont(keys, 10);
    for (QLabel* line : { title, commands, keys }) {
        line->setAlignment(Qt::AlignCenter);
        column->addWidget(line);
    }
    column->addStretch(1);
    return mark;
}
} // namespace

Workspace::Workspace(core::Gateway& gateway, QWidget* parent)
    : QWidget(parent)
    , m_gateway(gateway)
{
    setObjectName(QStringLiteral("Workspace"));
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SAVE_DEBOUNCE_MS);
    connect(&m_saveTimer, &QTimer::timeout, this, &Workspace::save);

    // The component name is ignored: whatever a panel is stored as, it gets an FnRenderer, and its
    // "fn" parameter decides what is shown.
    m_dock = new dock::DockArea(
        [this](const QString&) { return std::make_unique<FnRenderer>(m_gateway, [this] { scheduleSave(); }); },
        watermark, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_dock);
    connect(m_dock, &dock::DockArea::layoutChanged, this, &Workspace::scheduleSave);
    connect(&gateway.state(), &core::GatewayState::activeChanged, this, &Workspace::route);

    core::fetchWorkspace(this, [this](core::Result<std::optional<QJsonValue>> stored) {
        // Two layers are checked: a failed fetch stops here, while a successful one may still hold
        // no layout, which restore handles.
        if (stored)
            restore(*stored);
    });
}

Workspace::~Workspace()
{
    tearDown();
}

void Workspace::tearDown()
{
    // Stopped first so that no pending save fires during or after the teardown.
    m_saveTimer.stop();
    if (m_dock) {
        m_dock->dispose();
        m_dock->deleteLater();
    }
    // Deletion is deferred, so the pointer is cleared now. This is what turns later calls to
    // route, scheduleSave and save into no-ops, and a second tearDown finds nothing to dispose.
    m_dock = nullptr;
}

void Workspace::route()
{
    const std::optional<core::ActiveFunction>& active = m_gateway.state().active();
    if (!active || !m_dock || m_dock->isDisposed())
        return;
    const FnParams params { active->fn, active->symbol, active->range };
    const QString focused = m_dock->activePanel();
    // A focused panel is reused unless a new one was asked for. With nothing focused there is no
    // panel to update, so one is added either way.
    if (!active->newPanel && !focused.isEmpty()) {
        m_dock->updateParameters(focused, params.toJson());
    } else {
        dock::AddPanelOptions options;
        // With seq 7 at clock value 1000 the id is "fn-7-1000".
        options.id = QStringLiteral("fn-%1-%2").arg(active->seq).arg(core::nowMs());
        options.component = QStringLiteral("fn");
        options.title = panelTitle(params);
        options.params = params.toJson();
        options.referencePanel = focused;
        try {
            m_dock->addPanel(options);
        } catch (const dock::LayoutError&) {
            // Two acknowledgements in the same millisecond with the same seq cannot happen; a
            // refused id leaves the layout as it was.
            return;
        }
    }
    scheduleSave();
}

void Workspace::scheduleSave()
{
    if (m_restoring || !m_dock || m_dock->isDisposed())
        return;
    // Starting a running timer restarts its interval, so a run of quick changes leads to one save
    // after the last of them.
    m_saveTimer.start();
}

void Workspace::save()
{
    if (!m_dock || m_dock->isDisposed())
        return;
    // restore requires both keys, and accepts the document only if "v" equals LAYOUT_V.
    const QJsonObject doc { { QStringLiteral("v"), LAYOUT_V }, { QStringLiteral("dock"), m_dock->toJSON() } };
    core::saveWorkspace(this, doc, [](core::Result<void>) {});
}

void Workspace::restore(const std::optional<QJsonValue>& stored)
{
    // The answer may arrive after the user has opened a panel. The stored layout is then dropped
    // rather than replacing what is on screen.
    if (!stored || !m_dock || m_dock->isDisposed() || !m_dock->panels().isEmpty())
        return;
    // A stored value that is not an object turns into an empty one here and fails the version
    // check below.
    const QJsonObject doc = stored->toObject();
    if (doc.value(QLatin1String("v")) != QJsonValue(LAYOUT_V) || !doc.contains(QLatin1String("dock")))
        return;
    // Set before the dock is touched, so that changes reported while panels are being recreated do
    // not start the save timer.
    m_restoring = true;
    try {
        m_dock->fromJSON(doc.value(QLatin1String("dock")));
    } catch (const dock::LayoutError&) {
        // A layout that fails partway must not leave some of its panels behind, so the workspace
        // falls back to empty.
        m_dock->clear();
    }
    // The dock announces the restore at the end of this turn; the mark ends after that, so the
    // restore itself never saves.
    QTimer::singleShot(0, this, [this] { m_restoring = false; });
}

// Returns a widget without a parent, which the caller must take over, or null for a function
// without a view, which mount replaces with a blank one.
QWidget* createFnSurface(core::Gateway& gateway, const FnParams& params, const dock::PanelHandle& panel)
{
    // The function views join this table as they are built; the others leave the panel empty.
    if (params.fn == u"GP") {
        // The callback holds its own copy of the panel handle. A range picked in the chart is sent
        // as a parameter change, comes back through FnRenderer::update with function and symbol
        // unchanged, and so reaches the same chart through setRange.
        return new GpPanel(gateway.state(), params.symbol, params.range, [panel](const QString& range) {
            panel.updateParameters(QJsonObject { { QStringLiteral("range"), range } });
        });
    }
    if (params.fn == u"COMP")
        return new ComparePanel(gateway.state(), params.symbol, params.range);
    return nullptr;
}

} // namespace verdanix::ui
