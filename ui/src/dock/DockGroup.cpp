#include "dock/DockGroup.h"

#include "dock/DockTabBar.h"
#include "dock/DockTheme.h"
#include "dock/PanelHost.h"

#include <QHBoxLayout>

#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace verdanix::dock {

DockGroup::DockGroup(const QString& groupId, const DockPalette& palette, QWidget* parent)
    : QWidget(parent)
    , m_groupId(groupId)
    , m_strip(new QWidget(this))
    , m_tabBar(new DockTabBar(palette, m_strip))
    , m_stack(new QStackedWidget(this))
{
    setObjectName("dockGroup");
    m_strip->setObjectName("dockTabStrip");
    m_strip->setAttribute(Qt::WA_StyledBackground);
    m_strip->setFixedHeight(theme::TAB_STRIP_HEIGHT_PX);
    auto* stripLayout = new QHBoxLayout(m_strip);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    stripLayout->setSpacing(0);
    stripLayout->addWidget(m_tabBar);
    stripLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_strip);
    layout->addWidget(m_stack, 1);
    // Enough for the start of one tab's title and its close button; the grid holds no more
    // groups than fit at this size, so no group is ever left showing only the scroll arrows.
    setMinimumSize(MIN_GROUP_WIDTH_PX, MIN_GROUP_HEIGHT_PX);
}

QWidget* DockGroup::body() const { return m_stack; }

void DockGroup::setPanels(const QList<PanelHost*>& hosts, const QStringList& titles,
    const QString& current, const QList<QColor>& markers)
{
    Shown wanted { hosts, titles, current, markers };
    // A host that moved to another group and back has left this stack in between.
    const bool inStack = std::all_of(hosts.cbegin(), hosts.cend(),
        [this](const PanelHost* host) { return host->parentWidget() == m_stack; });
    if (wanted == m_shown && inStack && m_stack->count() == hosts.size())
        return;
    m_shown = std::move(wanted);
    QStringList ids;
    for (PanelHost* host : hosts)
        ids << host->panelId();
    // Hosts that moved elsewhere have already left the stack with their new parent.
    for (int i = m_stack->count() - 1; i >= 0; --i) {
        auto* host = static_cast<PanelHost*>(m_stack->widget(i));
        if (!ids.contains(host->panelId()))
            m_stack->removeWidget(host);
    }
    PanelHost* front = nullptr;
    for (PanelHost* host : hosts) {
        if (m_stack->indexOf(host) < 0)
            m_stack->addWidget(host);
        if (host->panelId() == current)
            front = host;
    }
    if (front)
        m_stack->setCurrentWidget(front);
    m_tabBar->setTabs(ids, titles, current, markers);
}

void DockGroup::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_tabBar->setProperty("active", active);
    // Dynamic properties reach style sheet selectors only through a re-polish.
    m_tabBar->style()->unpolish(m_tabBar);
    m_tabBar->style()->polish(m_tabBar);
    m_tabBar->forgetTabSizes();
    m_tabBar->updateGeometry();
    m_tabBar->update();
}

} // namespace verdanix::dock
