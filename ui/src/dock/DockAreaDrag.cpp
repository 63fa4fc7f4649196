/*
 * Turns the signals of a group's tab bar into panel actions, and carries a tab drag from its start
 * to the drop. The start stores the panel id in m_dragPanel and shows an overlay over the area and
 * its floating windows; moves look up the target under the pointer and preview it; the drop looks
 * it up once more, ends the drag and then floats, docks or moves the panel. The lookup reads
 * m_dragPanel, so it has to come before dragEnded clears it.
 */
#include "dock/DockArea.h"

#include "dock/DockGroup.h"
#include "dock/DockTabBar.h"
#include "dock/DockWindow.h"
#include "dock/DropOverlay.h"
#include "dock/DropZone.h"

// Tab drags: where a dragged tab would land, the preview of it, and the drop.
namespace verdanix::dock {

void DockArea::connectGroup(DockGroup* group)
{
    DockTabBar* bar = group->tabBar();
    connect(bar, &DockTabBar::tabPressed, this, [this](const QString& id) {
        if (m_model.panel(id))
            activatePanel(id);
    });
    connect(bar, &DockTabBar::tabCloseClicked, this, [this](const QString& id) {
        if (m_model.panel(id))
            closePanel(id);
    });
    connect(bar, &DockTabBar::tabMarkerClicked, this, &DockArea::tabMarkerClicked);
    // A reorder is a move into the panel's own group at the index of the tab under the pointer.
    connect(bar, &DockTabBar::tabReorderRequested, this, [this](const QString& id, int to) {
        const QString groupId = m_model.groupOf(id);
        if (!groupId.isEmpty())
            movePanel(id, groupId, DropEdge::Center, to);
    });
    connect(bar, &DockTabBar::dockDragStarted, this, [this](const QString& id) {
        m_dragPanel = id;
        // The overlays take their size here, at the start of the drag, and stay blank until the
        // first move sets a preview.
        m_overlay->setGeometry(rect());
        m_overlay->setPreview({});
        m_overlay->show();
        m_overlay->raise();
        for (const QPointer<DockWindow>& window : std::as_const(m_windows)) {
            if (!window)
                continue;
            window->overlay()->setGeometry(window->rect());
            window->overlay()->setPreview({});
            window->overlay()->show();
            window->overlay()->raise();
        }
    });
    connect(bar, &DockTabBar::dockDragMoved, this, &DockArea::dragMoved);
    connect(bar, &DockTabBar::dockDragDropped, this, &DockArea::dragDropped);
    connect(bar, &DockTabBar::dockDragCancelled, this, &DockArea::dragEnded);
}

DockArea::DropTarget DockArea::dropTargetAt(QPoint globalPos) const
{
    // Floating windows sit above the main window; whatever lies under the pointer first wins.
    const QWidget* top = nullptr;
    for (const QPointer<DockWindow>& window : m_windows) {
        // The frame counts too, so a pointer on a title bar is inside the window and a drop there
        // does not float the tab.
        if (window && window->isVisible() && window->frameGeometry().contains(globalPos)) {
            top = window;
            break;
        }
    }
    if (!top && window()->frameGeometry().contains(globalPos))
        top = window();
    DropTarget none;
    // Over a window but over no group, groupId is just as empty; this flag alone tells dragDropped
    // to float the panel.
    none.outside = !top;
    if (!top)
        return none;
    for (const QPointer<DockGroup>& group : m_groups) {
        // Groups of other windows may lie under the same point, hidden behind the top window, so
        // they are passed over.
        if (!group || !group->isVisible() || group->window() != top)
            continue;
        const QRect rect(group->mapToGlobal(QPoint(0, 0)), group->size());
        if (!rect.contains(globalPos))
            continue;
        const int window = m_model.windowOf(group->groupId());
        const QRect strip(group->tabStrip()->mapToGlobal(QPoint(0, 0)), group->tabStrip()->size());
        if (strip.contains(globalPos)) {
            const DockTabBar* bar = group->tabBar();
            // Past the last tab tabAt gives -1, the same index a drop on the group's body carries.
            const int index = bar->tabAt(bar->mapFromGlobal(globalPos));
            return { group->groupId(), DropEdge::Center, index, rect, true, window };
        }
        const DropZone zone = dropZoneAt(rect, globalPos);
        // Without room for another group in that grid the tab can only join this one.
        if (!m_model.canSplit(group->groupId(), zone.edge, m_dragPanel))
            return { group->groupId(), DropEdge::Center, -1, rect, false, window };
        return { group->groupId(), zone.edge, -1, zone.preview, false, window };
    }
    const QRect grid(mapToGlobal(QPoint(0, 0)), size());
    if (top == window() && m_model.root().children.empty() && grid.contains(globalPos)) {
        DropTarget empty;
        empty.preview = grid;
        empty.emptyGrid = true;
        return empty;
    }
    return none;
}

void DockArea::dragMoved(QPoint globalPos)
{
    if (m_dragPanel.isEmpty())
        return;
    const DropTarget target = dropTargetAt(globalPos);
    const LayoutNode* source = m_model.group(m_model.groupOf(m_dragPanel));
    // The source is null once the model no longer holds the dragged panel; no target then counts
    // as its own group.
    const bool own = source && target.groupId == source->groupId;
    // Dropping a tab on its own group's body, or a lone tab on its own edge, would change nothing.
    const bool useless = (target.groupId.isEmpty() && !target.emptyGrid)
        || (own && target.edge == DropEdge::Center && !target.onStrip)
        || (own && target.edge != DropEdge::Center && source->views.size() == 1);
    const QRect preview = useless ? QRect() : target.preview;
    const auto show = [&](DropOverlay* overlay, bool here) {
        // Previews are in global coordinates. With the overlay's corner at (100, 50), a 300x200
        // preview at (400, 50) is drawn at (300, 0) in the same size. Overlays of other windows
        // get an empty rectangle, which wipes the preview the pointer left behind.
        overlay->setPreview(here && !preview.isEmpty()
                ? QRect(overlay->mapFromGlobal(preview.topLeft()), preview.size())
                : QRect());
    };
    show(m_overlay, target.window == 0);
    for (const QPointer<DockWindow>& window : std::as_const(m_windows)) {
        if (window)
            show(window->overlay(), target.window == window->windowId());
    }
}

void DockArea::dragDropped(QPoint globalPos)
{
    // Copied first, because dragEnded clears the member; the overlays are then gone before the
    // layout changes.
    const QString panelId = m_dragPanel;
    const DropTarget target = dropTargetAt(globalPos);
    dragEnded();
    // The panel may have been closed while its tab was dragged.
    if (panelId.isEmpty() || !m_model.panel(panelId))
        return;
    // Let go outside every window of the terminal: the tab opens in a window of its own there.
    if (target.outside) {
        floatPanel(panelId, globalPos);
        return;
    }
    if (target.emptyGrid) {
        dockPanel(panelId);
        return;
    }
    if (target.groupId.isEmpty() || !m_model.group(target.groupId))
        return;
    if (target.groupId == m_model.groupOf(panelId) && target.edge == DropEdge::Center
        && !target.onStrip)
        return;
    movePanel(panelId, target.groupId, target.edge, target.index);
}

// Ends both cancelled and dropped drags. With the id cleared, a late dragMoved returns at once.
void DockArea::dragEnded()
{
    m_dragPanel.clear();
    m_overlay->setPreview({});
    m_overlay->hide();
    for (const QPointer<DockWindow>& window : std::as_const(m_windows)) {
        if (window) {
            window->overlay()->setPreview({});
            window->overlay()->hide();
        }
    }
}

} // namespace verdanix::dock
