#include "dock/DockArea.h"

#include "dock/DockGroup.h"
#include "dock/DockSplitter.h"
#include "dock/DockTabBar.h"
#include "dock/PanelHost.h"
#include "dock/ReadingOrder.h"
#include "dock/Rearranging.h"

// What the keyboard reaches: the reading order of the panels, a panel's widgets, and maximising
// the active group inside its grid.
namespace verdanix::dock {

QStringList DockArea::panelsInReadingOrder() const { return readingOrder(m_model); }

QWidget* DockArea::panelWidget(const QString& panelId) const { return m_hosts.value(panelId); }

QWidget* DockArea::closeButton(const QString& panelId) const
{
    const DockGroup* group = m_groups.value(m_model.groupOf(panelId));
    if (!group)
        return nullptr;
    const int index = group->tabBar()->indexOfPanel(panelId);
    return index < 0 ? nullptr : group->tabBar()->closeButton(index);
}

void DockArea::setMaximized(bool maximized)
{
    if (m_disposed || m_maximized == maximized)
        return;
    const Rearranging rearranging(*this);
    m_maximized = maximized;
    applyMaximized();
}

void DockArea::applyMaximized()
{
    // What an earlier maximise hid comes back first; the splitters it sat in lay their children
    // out by the stored weights again, as the user left them.
    QList<DockSplitter*> touched;
    for (const QPointer<QWidget>& widget : std::exchange(m_hiddenByMaximize, {})) {
        if (!widget)
            continue;
        widget->show();
        if (auto* splitter = qobject_cast<DockSplitter*>(widget->parentWidget());
            splitter && !touched.contains(splitter))
            touched << splitter;
    }
    if (m_maximized && m_model.isEmpty())
        m_maximized = false;
    DockGroup* group = m_maximized ? m_groups.value(m_model.activeGroup()).data() : nullptr;
    // From the group up to its grid's root, every sibling on the way steps aside.
    for (QWidget* on = group; on;) {
        auto* splitter = qobject_cast<DockSplitter*>(on->parentWidget());
        if (!splitter)
            break;
        for (int i = 0; i < splitter->count(); ++i) {
            QWidget* child = splitter->widget(i);
            if (child != on && child->isVisibleTo(splitter)) {
                child->hide();
                m_hiddenByMaximize << child;
            }
        }
        touched.removeAll(splitter);
        on = splitter;
    }
    for (DockSplitter* splitter : std::as_const(touched)) {
        splitter->refresh();
        splitter->applyWeights();
    }
}

} // namespace verdanix::dock
