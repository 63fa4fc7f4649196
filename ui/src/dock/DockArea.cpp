#include "dock/DockArea.h"

#include "dock/ChangeBatcher.h"
#include "dock/DockGroup.h"
#include "dock/DockSplitter.h"
#include "dock/DockTabBar.h"
#include "dock/DockTheme.h"
#include "dock/DockWindow.h"
#include "dock/DropOverlay.h"
#include "dock/LayoutError.h"
#include "dock/LayoutSerializer.h"
#include "dock/PanelHost.h"
#include "dock/Rearranging.h"
#include "lib/SoftAssert.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcDock, "verdanix.dock")

namespace verdanix::dock {

namespace {

Qt::Orientation qtOrientation(Orientation o)
{
    return o == Orientation::Horizontal ? Qt::Horizontal : Qt::Vertical;
}

// A group moved into a window of its own opens this far below and right of where it was, so the
// move is seen, and at least this large.
constexpr int NEW_WINDOW_OFFSET = 32;
constexpr QSize NEW_WINDOW_MIN(360, 240);
const char* const WINDOW_PROPERTY = "dockWindow";

std::vector<double> weightsOf(const LayoutNode& branch)
{
    std::vector<double> weights;
    for (const auto& child : branch.children)
        weights.push_back(child->weight);
    return weights;
}

} // namespace

DockArea::DockArea(
    DockPalette palette, RendererFactory renderers, WatermarkFactory watermark, QWidget* parent)
    : QWidget(parent)
    , m_palette(std::move(palette))
    , m_renderers(std::move(renderers))
    , m_watermarkHolder(new QWidget(this))
    , m_overlay(nullptr)
    , m_changes(new ChangeBatcher(this))
{
    setObjectName("dockArea");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::styleSheet(m_palette));

    m_watermarkHolder->setObjectName("dockWatermark");
    m_watermarkHolder->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(m_watermarkHolder);
    layout->setContentsMargins(0, 0, 0, 0);
    if (watermark) {
        if (QWidget* content = watermark())
            layout->addWidget(content, 0, Qt::AlignCenter);
    }

    m_overlay = new DropOverlay(m_palette.accent, this);
    connect(m_changes, &ChangeBatcher::fired, this, [this] {
        if (!m_disposed)
            emit layoutChanged();
    });
    connect(qApp, &QApplication::focusChanged, this, &DockArea::onFocusChanged);
    rebuild();
}

DockArea::~DockArea()
{
    // Children are deleted after this body; renderers must be disposed while the area is whole,
    // and focus changes caused by that deletion must not reach a half-destroyed area.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
    m_disposed = true;
    removeAllPanels();
}

QStringList DockArea::panels() const { return m_model.panelIds(); }

QString DockArea::activePanel() const { return m_model.activePanel(); }

QString DockArea::title(const QString& panelId) const
{
    const PanelRecord* panel = m_model.panel(panelId);
    return panel ? panel->title : QString();
}

QJsonObject DockArea::parameters(const QString& panelId) const
{
    const PanelRecord* panel = m_model.panel(panelId);
    return panel ? panel->params : QJsonObject();
}

QString DockArea::component(const QString& panelId) const
{
    const PanelRecord* panel = m_model.panel(panelId);
    return panel ? panel->component : QString();
}

PanelRenderer* DockArea::renderer(const QString& panelId) const
{
    PanelHost* host = m_hosts.value(panelId);
    return host ? host->renderer() : nullptr;
}

void DockArea::addPanel(const AddPanelOptions& options)
{
    if (m_disposed)
        return;
    if (options.id.isEmpty())
        throw LayoutError(QStringLiteral("a panel needs an id"));
    if (m_model.panel(options.id))
        throw LayoutError(QStringLiteral("panel id \"%1\" is already in use").arg(options.id));
    if (!options.referencePanel.isEmpty() && !m_model.panel(options.referencePanel))
        throw LayoutError(
            QStringLiteral("no panel \"%1\" to place beside").arg(options.referencePanel));
    // A layout is saved after every change; one the next restore refuses would cost the user
    // the whole workspace at the next sign-in.
    if (m_model.panelCount() >= MAX_PANELS) {
        const QString refusal
            = QStringLiteral("refused to open \"%1\": the workspace holds %2 panels, the most a "
                             "saved layout restores; close one to open another")
                  .arg(options.title)
                  .arg(MAX_PANELS);
        qCWarning(lcDock).noquote() << refusal;
        throw LayoutError(refusal);
    }
    // The renderer is made before the layout changes, so a failing factory changes nothing.
    std::unique_ptr<PanelRenderer> renderer = makeRenderer(options.component);
    // One rearrangement: the content may retitle itself while it starts, before its host has a
    // place; the focus is settled once the panel stands where it goes.
    const Rearranging rearranging(*this);
    const PanelRecord record { options.id, options.component, options.title, options.params };
    m_model.addPanel(record, options.referencePanel);
    auto* host = new PanelHost(options.id, std::move(renderer), this);
    host->hide();
    m_hosts.insert(options.id, host);
    try {
        host->renderer()->init(options.params, PanelHandle(this, options.id));
    } catch (...) {
        m_hosts.remove(options.id);
        m_model.closePanel(options.id);
        delete host;
        throw;
    }
    // The tab shows the title the panel came with, whatever the content set while starting.
    m_model.setTitle(options.id, options.title);
    rebuild();
    changed();
}

void DockArea::updateParameters(const QString& panelId, const QJsonObject& partial)
{
    if (m_disposed)
        return;
    const bool differs = m_model.updateParameters(panelId, partial);
    // A copy: the renderer may change the layout while it updates, moving the stored record.
    const QJsonObject merged = m_model.panel(panelId)->params;
    if (PanelHost* host = m_hosts.value(panelId); host && host->renderer())
        host->renderer()->update(merged);
    if (differs)
        changed();
}

void DockArea::setTitle(const QString& panelId, const QString& title)
{
    if (m_disposed)
        return;
    if (!m_model.setTitle(panelId, title))
        return;
    // Only the one tab: a restore retitles every panel as it starts, and redoing every strip
    // each time would grow with the square of the panels.
    if (DockGroup* group = m_groups.value(m_model.groupOf(panelId)))
        group->tabBar()->setTabTitle(panelId, title);
    if (PanelHost* host = m_hosts.value(panelId))
        host->setAccessibleName(title);
    syncWindowTitles();
    changed();
}

void DockArea::movePanel(const QString& panelId, const QString& groupId, DropEdge edge, int index)
{
    if (m_disposed)
        return;
    if (!m_model.movePanel(panelId, groupId, edge, index))
        return;
    rebuild();
    changed();
}

void DockArea::closePanel(const QString& panelId)
{
    if (m_disposed)
        return;
    m_model.closePanel(panelId);
    const Rearranging rearranging(*this);
    if (PanelHost* host = m_hosts.take(panelId)) {
        host->hide();
        host->disposeRenderer();
        // The close may come from inside the group's own tab strip; delete once it has returned.
        host->deleteLater();
    }
    rebuild();
    changed();
}

void DockArea::activatePanel(const QString& panelId)
{
    if (m_disposed)
        return;
    if (!m_model.activatePanel(panelId))
        return;
    syncGroups();
    changed();
}

int DockArea::movePanelToNewWindow(const QString& panelId)
{
    if (m_disposed)
        return 0;
    const QString groupId = m_model.groupOf(panelId);
    if (groupId.isEmpty())
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QRect rect(QPoint(0, 0), size() / 2);
    if (DockGroup* group = m_groups.value(groupId); group && group->isVisible())
        rect = QRect(group->mapToGlobal(QPoint(0, 0)) - origin, group->size());
    rect.translate(NEW_WINDOW_OFFSET, NEW_WINDOW_OFFSET);
    rect.setSize(rect.size().expandedTo(NEW_WINDOW_MIN));
    const int before = m_model.windowOf(groupId);
    const bool wasActive = m_model.activeGroup() == groupId;
    // Focus in the moved group goes along; focus elsewhere (the command bar) stays where it is,
    // so the next command can follow at once.
    QPointer<QWidget> focus = QApplication::focusWidget();
    const DockGroup* group = m_groups.value(groupId);
    const bool focusMoves = focus && group && group->isAncestorOf(focus);
    const int id = m_model.floatGroup(groupId, rect);
    if (id == before && wasActive)
        return id;
    rebuild();
    changed();
    if (DockWindow* window = m_windows.value(id)) {
        window->raise();
        if (focusMoves && focus && window->isAncestorOf(focus)) {
            window->activateWindow();
            focus->setFocus(Qt::OtherFocusReason);
        } else if (!window->focusWidget()) {
            // Activated later with no focus of its own, the window would hand it to the first
            // focusable widget of its content, which may be any button in there.
            window->setFocus(Qt::OtherFocusReason);
        }
    }
    return id;
}

int DockArea::floatPanel(const QString& panelId, QPoint globalPos)
{
    if (m_disposed)
        return 0;
    const QString groupId = m_model.groupOf(panelId);
    if (groupId.isEmpty())
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QSize size = NEW_WINDOW_MIN * 4 / 3;
    if (DockGroup* group = m_groups.value(groupId); group && group->isVisible())
        size = group->size().expandedTo(NEW_WINDOW_MIN);
    const QRect rect(globalPos - origin, size);
    const int before = m_model.windowOf(groupId);
    const int id = m_model.floatPanel(panelId, rect);
    if (id == before) {
        // The lone group of its window: the window itself moves there.
        if (DockWindow* window = m_windows.value(id)) {
            window->move(globalPos);
            onWindowPlaceChanged(id);
        }
        return id;
    }
    rebuild();
    changed();
    return id;
}

void DockArea::dockWindow(int windowId)
{
    if (m_disposed)
        return;
    if (!m_model.dockWindow(windowId))
        return;
    rebuild();
    changed();
}

void DockArea::dockPanel(const QString& panelId)
{
    if (m_disposed)
        return;
    if (!m_model.dockPanel(panelId))
        return;
    rebuild();
    changed();
}

QList<int> DockArea::windowIds() const
{
    QList<int> ids;
    for (const FloatingWindow& window : m_model.windows())
        ids << window.id;
    return ids;
}

DockWindow* DockArea::windowWidget(int windowId) const { return m_windows.value(windowId); }

QJsonObject DockArea::toJSON() const { return serializeLayout(m_model); }

void DockArea::fromJSON(const QJsonValue& layout)
{
    if (m_disposed)
        return;
    const bool hadPanels = !m_model.isEmpty();
    LayoutModel parsed;
    try {
        parsed = parseLayout(layout);
    } catch (const LayoutError&) {
        removeAllPanels();
        rebuild();
        if (hadPanels)
            changed();
        throw;
    }
    removeAllPanels();
    m_model = std::move(parsed);
    // A shown area fits the stored sizes to itself now; a hidden one keeps the stored grid size
    // until its first resize.
    if (isVisible())
        m_model.setGridSize(size());
    try {
        for (const QString& id : m_model.panelIds()) {
            const PanelRecord record = *m_model.panel(id);
            auto* host = new PanelHost(id, makeRenderer(record.component), this);
            host->hide();
            m_hosts.insert(id, host);
            host->renderer()->init(record.params, PanelHandle(this, id));
            m_model.setTitle(id, record.title);
        }
    } catch (...) {
        removeAllPanels();
        rebuild();
        changed();
        throw;
    }
    // Stored on a larger screen, the groups may not all fit this one; those that do not become
    // tabs of their neighbours, once the area's real size is known.
    m_fitPending = true;
    fitPending();
    rebuild();
    changed();
}

bool DockArea::fitPending()
{
    if (!m_fitPending || !isVisible() || width() < MIN_GROUP_WIDTH_PX
        || height() < MIN_GROUP_HEIGHT_PX)
        return false;
    m_fitPending = false;
    m_model.setGridSize(size());
    return m_model.fitGroups();
}

void DockArea::clear()
{
    if (m_disposed || m_model.isEmpty())
        return;
    removeAllPanels();
    rebuild();
    changed();
}

void DockArea::dispose()
{
    if (m_disposed)
        return;
    removeAllPanels();
    m_disposed = true;
    m_changes->cancel();
    // Build nothing new: the area may be going away together with its window, when creating
    // widgets under it is no longer safe. The old tree goes as it is, later, since the call may
    // come from inside one of its widgets.
    m_groups.clear();
    if (m_root) {
        m_root->hide();
        m_root->deleteLater();
    }
    // The windows of the area go with it, at once: a signed-out terminal shows nothing.
    for (const QPointer<DockWindow>& window : std::as_const(m_windows)) {
        if (window) {
            window->hide();
            window->deleteLater();
        }
    }
    m_windows.clear();
    hide();
}

DockGroup* DockArea::groupWidget(const QString& groupId) const { return m_groups.value(groupId); }

void DockArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_root)
        m_root->setGeometry(rect());
    m_watermarkHolder->setGeometry(rect());
    m_overlay->setGeometry(rect());
    m_model.setGridSize(size());
    if (fitPending()) {
        rebuild();
        changed();
    }
}

void DockArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (fitPending()) {
        rebuild();
        changed();
    }
    // Windows restored while the area was hidden are placed relative to it once it shows.
    for (const QPointer<DockWindow>& window : std::as_const(m_windows)) {
        if (window && !window->isPlaced())
            placeWindow(window);
    }
}

std::unique_ptr<PanelRenderer> DockArea::makeRenderer(const QString& component) const
{
    std::unique_ptr<PanelRenderer> renderer = m_renderers ? m_renderers(component) : nullptr;
    if (!renderer)
        throw LayoutError(QStringLiteral("no renderer for component \"%1\"").arg(component));
    return renderer;
}

void DockArea::removeAllPanels()
{
    // The layout is emptied first, so a renderer that talks to its panel while being disposed
    // finds it gone instead of half there.
    const Rearranging rearranging(*this);
    const QHash<QString, PanelHost*> hosts = std::exchange(m_hosts, {});
    m_model.clear();
    for (PanelHost* host : hosts) {
        host->hide();
        host->disposeRenderer();
        host->deleteLater();
    }
}

void DockArea::rebuild()
{
    // The change is applied to the widgets there are: splitters and groups that stay keep their
    // parents. Re-parenting a group polishes its whole content again and lays its text out anew,
    // which made every change cost as much as every panel open.
    const Rearranging rearranging(*this);
    // The splitters there are, without walking every widget of every panel to find them.
    const QList<QPointer<DockSplitter>> before = std::exchange(m_splitters, {});
    m_claimed.clear();
    // Groups that go are hidden before anything moves: while they take room in their splitter,
    // each sibling moved past them shifts the rest of the row and lays it out again.
    for (auto it = m_groups.begin(); it != m_groups.end();) {
        if (m_model.group(it.key())) {
            ++it;
            continue;
        }
        if (it.value()) {
            it.value()->hide();
            it.value()->deleteLater();
        }
        it = m_groups.erase(it);
    }
    std::vector<int> path;
    m_building = 0;
    auto* root = static_cast<DockSplitter*>(buildNode(m_model.root(), path, m_root, this));
    if (root != m_root) {
        m_root = root;
        m_root->setGeometry(rect());
        m_root->show();
    }
    rebuildWindows();
    // What a kept splitter holds past its branch's children went elsewhere or goes now.
    for (auto it = m_claimed.cbegin(); it != m_claimed.cend(); ++it) {
        DockSplitter* splitter = it.key();
        while (splitter->count() > it.value()) {
            QWidget* gone = splitter->widget(it.value());
            gone->hide();
            gone->setParent(this);
        }
    }
    for (const QPointer<DockSplitter>& old : before) {
        if (!old)
            continue;
        if (m_claimed.contains(old)) {
            m_splitters << old;
        } else {
            old->hide();
            old->deleteLater();
        }
    }
    m_claimed.clear();
    syncGroups();
    m_watermarkHolder->setGeometry(rect());
    // With every group in windows of their own the main window keeps its empty-state face.
    m_watermarkHolder->setVisible(m_model.root().children.empty());
    m_watermarkHolder->raise();
    m_overlay->raise();
}

void DockArea::rebuildWindows()
{
    QHash<int, QPointer<DockWindow>> kept;
    for (const FloatingWindow& floating : m_model.windows()) {
        DockWindow* window = m_windows.value(floating.id);
        if (!window) {
            window = new DockWindow(floating.id, m_palette.accent, this);
            connect(window, &DockWindow::closeRequested, this, &DockArea::dockWindow);
            connect(window, &DockWindow::placeChanged, this, &DockArea::onWindowPlaceChanged);
        }
        std::vector<int> path;
        m_building = floating.id;
        QWidget* content = buildNode(*floating.root, path, window->content(), window);
        if (content != window->content())
            window->setContent(content);
        m_building = 0;
        // Shrunk below what its groups need, a window would cut them off.
        window->setMinimumSize(m_model.minimumSize(floating.id));
        kept.insert(floating.id, window);
        if (!window->isPlaced())
            placeWindow(window);
    }
    for (auto it = m_windows.cbegin(); it != m_windows.cend(); ++it) {
        if (!kept.contains(it.key()) && it.value()) {
            it.value()->hide();
            it.value()->deleteLater();
        }
    }
    m_windows = kept;
}

bool DockArea::holds(const QWidget* widget) const
{
    // Windows of the area are its children too; isAncestorOf() stops at a window's edge.
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w == this)
            return true;
    }
    return false;
}

QWidget* DockArea::buildNode(
    const LayoutNode& node, std::vector<int>& path, QWidget* reuse, QWidget* parent)
{
    if (node.isLeaf()) {
        DockGroup* group = m_groups.value(node.groupId);
        if (!group) {
            group = new DockGroup(node.groupId, m_palette, parent);
            // Held back until its splitter has its share ready (see below).
            if (qobject_cast<DockSplitter*>(parent))
                group->hide();
            connectGroup(group);
            m_groups.insert(node.groupId, group);
        }
        return group;
    }
    const Qt::Orientation orientation = qtOrientation(m_model.orientationOf(&node));
    auto* splitter = qobject_cast<DockSplitter*>(reuse);
    const bool reused
        = splitter && splitter->orientation() == orientation && !m_claimed.contains(splitter);
    if (!reused) {
        splitter = new DockSplitter(orientation, path, m_palette.accent, parent);
        if (qobject_cast<DockSplitter*>(parent))
            splitter->hide();
        connect(splitter, &DockSplitter::sashReleased, this,
            [this, splitter] { onSashReleased(splitter); });
        m_splitters << splitter;
    } else {
        splitter->setPath(path);
    }
    // A splitter whose children and weights stay as they were keeps its layout: laying out
    // every splitter of the grid on each change made a change cost more the more panels are
    // open.
    bool changed = !reused || splitter->count() != int(node.children.size());
    m_claimed.insert(splitter, int(node.children.size()));
    splitter->setProperty(WINDOW_PROPERTY, m_building);
    // A child shown as it joins a shown splitter is given its size hint at once, squeezing its
    // siblings, and the weights then resize them all once more: every group of the row laid
    // out twice. Joining children stay hidden until the weights are known, and every child is
    // laid out once, at its share.
    QList<QWidget*> joining;
    for (size_t i = 0; i < node.children.size(); ++i) {
        path.push_back(int(i));
        const int at = int(i);
        QWidget* child = buildNode(*node.children[i], path,
            at < splitter->count() ? splitter->widget(at) : nullptr, splitter);
        path.pop_back();
        const bool shown = node.children[i]->visible;
        if (splitter->indexOf(child) != at) {
            if (child->parentWidget() != splitter)
                child->hide();
            splitter->insertWidget(at, child);
            changed = true;
        }
        if (shown && !child->isVisibleTo(splitter)) {
            joining << child;
        } else if (!shown && child->isVisibleTo(splitter)) {
            child->hide();
            changed = true;
        }
    }
    std::vector<double> weights = weightsOf(node);
    changed = changed || !joining.isEmpty() || weights != splitter->weights();
    if (!changed)
        return splitter;
    splitter->setWeights(std::move(weights));
    for (QWidget* child : std::as_const(joining))
        child->show();
    splitter->applyWeights();
    return splitter;
}

void DockArea::syncWindowTitles()
{
    const QString active = m_model.activeGroup();
    // A window is titled after its active panel, or its first group's shown panel.
    QHash<int, QString> shownIn;
    m_model.forEachGroup([&](const LayoutNode& leaf) {
        const int window = m_model.windowOf(leaf.groupId);
        if (window != 0 && (!shownIn.contains(window) || leaf.groupId == active))
            shownIn.insert(window, leaf.activeView);
    });
    for (auto it = shownIn.cbegin(); it != shownIn.cend(); ++it) {
        const PanelRecord* panel = m_model.panel(it.value());
        if (DockWindow* window = m_windows.value(it.key()); window && panel)
            window->setPanelTitle(panel->title);
    }
}

void DockArea::syncGroups()
{
    const Rearranging rearranging(*this);
    const QString active = m_model.activeGroup();
    syncWindowTitles();
    m_model.forEachGroup([&](const LayoutNode& leaf) {
        DockGroup* group = m_groups.value(leaf.groupId);
        if (!group)
            return;
        QList<PanelHost*> hosts;
        QStringList titles;
        QList<QColor> markers;
        for (const QString& id : leaf.views) {
            if (PanelHost* host = m_hosts.value(id)) {
                hosts << host;
                titles << m_model.panel(id)->title;
                if (host->accessibleName() != titles.last())
                    host->setAccessibleName(titles.last());
                markers << m_markers.value(id);
            }
        }
        group->setPanels(hosts, titles, leaf.activeView, markers);
        for (PanelHost* host : hosts)
            host->setVisible(host->panelId() == leaf.activeView);
        group->setActive(leaf.groupId == active);
    });
    applyMaximized();
}

void DockArea::changed()
{
    if (m_disposed)
        return;
#ifndef QT_NO_DEBUG
    // The invariant the model's tests hold, checked in the running program after each operation,
    // so a broken layout is reported by the operation that broke it rather than by a later one
    // that trips over it.
    const QString problem = m_model.checkSanity();
    VERDANIX_ASSERT(problem.isEmpty(), QStringLiteral("dock layout: ") + problem, );
#endif
    m_changes->poke();
}

void DockArea::onFocusChanged(QWidget*, QWidget* now)
{
    if (m_disposed || m_rearranging || !now || !holds(now))
        return;
    for (QWidget* w = now; w && w != this; w = w->parentWidget()) {
        if (auto* host = qobject_cast<PanelHost*>(w)) {
            if (m_model.panel(host->panelId()))
                activatePanel(host->panelId());
            return;
        }
    }
}

void DockArea::settleFocus(QWidget* before)
{
    if (m_disposed)
        return;
    QWidget* focus = QApplication::focusWidget();
    const bool inside = focus && holds(focus);
    // Focus that lives elsewhere (the command bar) is the user's and stays where it is.
    if (!inside && !(before && holds(before)))
        return;
    if (inside) {
        const PanelHost* holder = nullptr;
        for (QWidget* w = focus; w && w != this && !holder; w = w->parentWidget())
            holder = qobject_cast<PanelHost*>(w);
        if (!holder || holder->panelId() == m_model.activePanel())
            return;
    }
    // The focus sits in a panel that is not the active one (a tab press activated another
    // group, or a click into a board opened a panel beside it), or hiding its panel made Qt
    // pass it on to whatever came next, possibly beside the workspace. It goes to the active
    // panel: left in the other one, a click back into that content would change no focus and
    // so activate nothing; left nowhere, the window would hand it to the first field of its
    // tab chain (the chat's new-channel field) when it is next activated.
    PanelHost* host = m_hosts.value(m_model.activePanel());
    if (host && host->isVisible())
        host->setFocus(Qt::OtherFocusReason);
    else if (focus)
        focus->clearFocus();
}

void DockArea::onSashReleased(DockSplitter* splitter)
{
    const LayoutNode* branch
        = m_model.nodeAt(splitter->property(WINDOW_PROPERTY).toInt(), splitter->path());
    if (!branch || !branch->isBranch() || int(branch->children.size()) != splitter->count())
        return;
    const QList<int> sizes = splitter->sizes();
    // Hidden children report no size; they keep their share, rescaled to the new pixel sizes.
    double oldVisible = 0;
    double newVisible = 0;
    for (size_t i = 0; i < branch->children.size(); ++i) {
        if (branch->children[i]->visible && sizes[qsizetype(i)] > 0) {
            oldVisible += branch->children[i]->weight;
            newVisible += sizes[qsizetype(i)];
        }
    }
    if (oldVisible <= 0 || newVisible <= 0)
        return;
    std::vector<double> weights;
    for (size_t i = 0; i < branch->children.size(); ++i) {
        const bool shown = branch->children[i]->visible && sizes[qsizetype(i)] > 0;
        weights.push_back(shown ? double(sizes[qsizetype(i)])
                                : branch->children[i]->weight * newVisible / oldVisible);
    }
    if (!m_model.setWeights(branch, weights))
        return;
    splitter->setWeights(weights);
    changed();
}

} // namespace verdanix::dock
