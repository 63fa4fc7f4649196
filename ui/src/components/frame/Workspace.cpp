#include "Workspace.h"

#include "components/frame/WorkspaceStrip.h"
#include "components/panel/CsvExport.h"
#include "components/panel/SymbolPick.h"
#include "components/panel/ViewStyle.h"
#include "dock/DockArea.h"
#include "dock/LayoutError.h"
#include "lib/Clock.h"
#include "lib/MemoryTrim.h"
#include "lib/SoftAssert.h"
#include "lib/api.h"
#include "theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// The empty workspace's mark: widely spaced, like the brand it stands for.
constexpr FontRole MARK_TITLE { .px = 11, .weight = QFont::Bold, .letterSpacingPx = 4 };
// Roughly what building a panel, or taking one down, allocates and frees again (measured with
// fifty panels of mixed functions): eight of them in a row are worth returning the pages.
constexpr qint64 MOUNT_CHURN_BYTES = 1024 * 1024;

} // namespace

FnRenderer::FnRenderer(core::Gateway& gateway, std::function<void()> scheduleSave, Pick pick)
    : m_gateway(gateway)
    , m_scheduleSave(std::move(scheduleSave))
    , m_pick(std::move(pick))
{
    auto* host = new QScrollArea;
    host->setObjectName(QStringLiteral("FnHost"));
    host->setWidgetResizable(true);
    host->setFrameShape(QFrame::NoFrame);
    // No stop of its own in the Tab walk, where it showed no mark and said nothing: Tab goes
    // from the panel's tab to its controls, and a click on the background focuses the panel.
    host->setFocusPolicy(Qt::NoFocus);
    // Ctrl+Shift+C in a panel copies that panel's table.
    CsvExport::markScope(host);
    m_host = host;
}

FnRenderer::~FnRenderer() { unmount(); }

QWidget* FnRenderer::widget() { return m_host; }

void FnRenderer::init(const QJsonObject& params, const dock::PanelHandle& panel)
{
    m_panel = panel;
    m_params = FnParams::fromJson(params);
    m_host->setAccessibleName(panelTitle(m_params));
    if (m_pick)
        SymbolPick::markScope(m_host,
            [pick = m_pick, id = panel.id()](const QString& symbol) { return pick(id, symbol); });
    mount();
}

void FnRenderer::update(const QJsonObject& params)
{
    // The dock hands over the full merged parameters; the previous ones are ours to compare.
    const FnParams next = FnParams::fromJson(params);
    const FnParams previous = std::exchange(m_params, next);
    m_panel.setTitle(panelTitle(next));
    m_host->setAccessibleName(panelTitle(next));
    if (next.fn != previous.fn || next.symbol != previous.symbol) {
        unmount();
        mount();
    } else if (next.range != previous.range && m_surface) {
        // Views that follow a range update in place; the others keep what they were built with,
        // and so does the error line a bare mnemonic gets in place of its view.
        const FnView* view = findFnView(next.fn);
        if (view && view->updateRange && !(view->needsSymbol && next.symbol.trimmed().isEmpty()))
            view->updateRange(m_surface, next.range);
    }
    if (m_scheduleSave)
        m_scheduleSave();
}

void FnRenderer::dispose() { unmount(); }

void FnRenderer::mount()
{
    auto* host = qobject_cast<QScrollArea*>(m_host.data());
    VERDANIX_ASSERT(host, QStringLiteral("a panel mounted after its host went"), return );
    ++m_mounts;
    QWidget* surface = createFnSurface(m_gateway, m_params, m_panel);
    if (!surface) {
        surface = new QWidget;
        surface->setObjectName(QStringLiteral("EmptySurface"));
    }
    m_surface = surface;
    host->setWidget(surface);
    core::noteChurn(MOUNT_CHURN_BYTES);
}

void FnRenderer::unmount()
{
    if (m_surface)
        core::noteChurn(MOUNT_CHURN_BYTES);
    if (auto* host = qobject_cast<QScrollArea*>(m_host.data()))
        delete host->takeWidget();
    m_surface = nullptr;
}

namespace {
QWidget* watermark()
{
    auto* mark = new QWidget;
    mark->setObjectName(QStringLiteral("Watermark"));
    auto* column = new QVBoxLayout(mark);
    column->setSpacing(10);
    column->addStretch(1);
    auto* title = new QLabel(QStringLiteral("VERDANIX · WORKSPACE"), mark);
    title->setObjectName(QStringLiteral("title"));
    applyFont(title, MARK_TITLE);
    const QString code = QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>")
                             .arg(theme::TEXT.name());
    QStringList entries;
    for (const auto& [fn, word] :
        QList<QPair<QString, QString>> { { "SECF", " find" }, { "COMP", " compare" },
            { "RISK", " portfolio risk" }, { "CMDTY", "" }, { "AAPL EVTS", "" }, { "ECO", "" } })
        entries << code.arg(fn) + word;
    // Our own constant text, composed as rich text for the bold codes.
    auto* commands = new QLabel(
        QStringLiteral("type a command — ") + entries.join(QStringLiteral(" · ")), mark);
    commands->setObjectName(QStringLiteral("commands"));
    commands->setTextFormat(Qt::RichText);
    applyFont(commands, style::HINT);
    auto* keys = new QLabel(
        QStringLiteral("⏎ fills the focused panel · ⇧⏎ splits a new one · drag tabs to arrange"),
        mark);
    keys->setObjectName(QStringLiteral("keys"));
    applyFont(keys, style::SMALL);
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
    connect(&m_saveTimer, &core::Timer::timeout, this, &Workspace::save);

    m_dock = new dock::DockArea(
        theme::dockPalette(),
        [this](const QString&) {
            return std::make_unique<FnRenderer>(
                m_gateway, [this] { scheduleSave(); },
                [this](const QString& panelId, const QString& symbol) {
                    return pickInPanel(panelId, symbol);
                });
        },
        watermark, this);
    m_strip = new WorkspaceStrip(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::FLUSH);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(m_dock, 1);
    connect(m_dock, &dock::DockArea::layoutChanged, this, &Workspace::scheduleSave);
    connect(m_dock, &dock::DockArea::layoutChanged, this, &Workspace::syncMarkers);
    connect(m_dock, &dock::DockArea::tabMarkerClicked, this, &Workspace::chooseLink);
    // With the focus outside every panel (in the command bar), the focused panel is the one meant.
    CsvExport::setFallbackScope([area = m_dock]() -> QWidget* {
        if (!area || area->isDisposed())
            return nullptr;
        dock::PanelRenderer* renderer = area->renderer(area->activePanel());
        return renderer ? renderer->widget() : nullptr;
    });
    connect(&gateway.state(), &core::GatewayState::activeChanged, this, &Workspace::route);

    const core::Latest::Token first = m_loads.issue();
    core::fetchWorkspace(this, [this, first](core::Result<std::optional<QJsonValue>> stored) {
        m_fetched = true;
        if (stored && m_loads.isNewest(first))
            restore(*stored);
    });
    connectWorkspaces();
}

Workspace::~Workspace() { tearDown(); }

void Workspace::tearDown()
{
    m_saveTimer.stop();
    if (m_dock) {
        m_dock->dispose();
        m_dock->deleteLater();
    }
    m_dock = nullptr;
}

bool Workspace::moveFocusedPanelToNewWindow()
{
    if (!m_dock || m_dock->isDisposed() || m_dock->activePanel().isEmpty())
        return false;
    m_dock->movePanelToNewWindow(m_dock->activePanel());
    return true;
}

bool Workspace::closeFocusedPanel()
{
    if (!m_dock || m_dock->isDisposed() || m_dock->activePanel().isEmpty())
        return false;
    m_dock->closePanel(m_dock->activePanel());
    return true;
}

bool Workspace::cyclePanel(int step)
{
    if (!m_dock || m_dock->isDisposed())
        return false;
    const QStringList order = m_dock->panelsInReadingOrder();
    if (order.isEmpty())
        return false;
    const qsizetype at = order.indexOf(m_dock->activePanel());
    const qsizetype count = order.size();
    // With no focused panel the first step forward lands on the first, backward on the last.
    const qsizetype from = at < 0 ? (step > 0 ? -1 : 0) : at;
    const qsizetype next = ((from + step) % count + count) % count;
    m_dock->activatePanel(order[next]);
    return true;
}

bool Workspace::choosePanel(int index)
{
    if (!m_dock || m_dock->isDisposed())
        return false;
    const QStringList order = m_dock->panelsInReadingOrder();
    if (index < 0 || index >= order.size())
        return false;
    m_dock->activatePanel(order[index]);
    return true;
}

bool Workspace::toggleMaximized()
{
    if (!m_dock || m_dock->isDisposed() || m_dock->panels().isEmpty())
        return false;
    m_dock->setMaximized(!m_dock->isMaximized());
    return true;
}

void Workspace::route()
{
    const std::optional<core::ActiveFunction>& active = m_gateway.state().active();
    if (!active || !m_dock || m_dock->isDisposed())
        return;
    const FnParams params { active->fn, active->symbol, active->range };
    const QString focused = m_dock->activePanel();
    if (!active->newPanel && !focused.isEmpty()) {
        m_dock->updateParameters(focused, params.toJson());
        // The panels linked with it follow its new symbol.
        retargetGroup(link(focused), active->symbol, focused);
    } else {
        dock::AddPanelOptions options;
        options.id = QStringLiteral("fn-%1-%2").arg(active->seq).arg(core::nowMs());
        options.component = QStringLiteral("fn");
        options.title = panelTitle(params);
        options.params = params.toJson();
        options.referencePanel = focused;
        try {
            m_dock->addPanel(options);
        } catch (const dock::LayoutError& error) {
            // Two acknowledgements in the same millisecond with the same seq cannot happen; a
            // refused id leaves the layout as it was.
            VERDANIX_ASSERT(false,
                QStringLiteral("panel %1 refused: %2").arg(options.id, error.message()), return );
        }
    }
    scheduleSave();
}

void Workspace::scheduleSave()
{
    if (m_restoring || m_switching || !m_dock || m_dock->isDisposed())
        return;
    m_saveTimer.start(SAVE_DEBOUNCE_MS);
}

void Workspace::save()
{
    if (!m_dock || m_dock->isDisposed())
        return;
    m_saveTimer.stop();
    saveAs(m_current, document());
}

void Workspace::restore(const std::optional<QJsonValue>& stored)
{
    if (!stored || !m_dock || m_dock->isDisposed() || !m_dock->panels().isEmpty())
        return;
    const QJsonObject doc = stored->toObject();
    if (doc.value(QLatin1String("v")) != QJsonValue(LAYOUT_V)
        || !doc.contains(QLatin1String("dock")))
        return;
    m_restoring = true;
    try {
        m_dock->fromJSON(doc.value(QLatin1String("dock")));
    } catch (const dock::LayoutError&) {
        m_dock->clear();
    }
    // The dock announces the restore at the end of this turn; the mark ends after that, so the
    // restore itself never saves.
    QTimer::singleShot(0, this, [this] { m_restoring = false; });
}

} // namespace verdanix::ui
