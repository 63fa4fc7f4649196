/*
 * Keeps the marker colour of each panel and passes a change on to the tab bar of the group that
 * holds it.
 */
#include "dock/DockArea.h"

#include "dock/DockGroup.h"
#include "dock/DockTabBar.h"

namespace verdanix::dock {

void DockArea::setTabMarker(const QString& panelId, QColor color)
{
    // A panel without an entry reads as an invalid colour, so clearing a marker that was never set
    // ends here.
    if (m_markers.value(panelId) == color)
        return;
    if (color.isValid())
        m_markers.insert(panelId, color);
    else
        m_markers.remove(panelId);
    // Only the one square changes; the tabs are laid out as they were.
    if (DockGroup* group = m_groups.value(m_model.groupOf(panelId))) {
        const LayoutNode* leaf = m_model.group(group->groupId());
        QStringList titles;
        QList<QColor> markers;
        for (const QString& id : leaf->views) {
            titles << m_model.panel(id)->title;
            markers << m_markers.value(id);
        }
        // With the same ids in the same order, setTabs keeps its tabs and buttons and only
        // refreshes titles and colours.
        group->tabBar()->setTabs(leaf->views, titles, leaf->activeView, markers);
    }
}

} // namespace verdanix::dock
