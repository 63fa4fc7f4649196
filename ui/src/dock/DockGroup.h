#pragma once

#include "dock/DockTheme.h"

#include <QWidget>

class QStackedWidget;

namespace verdanix::dock {

class DockTabBar;
class PanelHost;

/// One group on screen: the 26 px tab strip over a stack of the group's panel hosts.
class DockGroup : public QWidget
{
    Q_OBJECT
public:
    DockGroup(const QString& groupId, const DockPalette& palette, QWidget* parent = nullptr);

    QString groupId() const { return m_groupId; }
    DockTabBar* tabBar() const { return m_tabBar; }
    QWidget* tabStrip() const { return m_strip; }
    /// The area below the tab strip, where panels show.
    QWidget* body() const;
    bool isActive() const { return m_active; }

    /// Shows `hosts` (in tab order) with their titles and tab marker colours, `current` in front.
    void setPanels(const QList<PanelHost*>& hosts, const QStringList& titles,
        const QString& current, const QList<QColor>& markers = {});
    /// Marks the group active: the visible tab turns amber on the panel colour.
    void setActive(bool active);

private:
    QString m_groupId;
    QWidget* m_strip;
    DockTabBar* m_tabBar;
    QStackedWidget* m_stack;
    bool m_active = false;
    /// What the strip and stack show now: an area syncs every group on each change, and most
    /// have not changed.
    struct Shown
    {
        QList<PanelHost*> hosts;
        QStringList titles;
        QString current;
        QList<QColor> markers;
        bool operator==(const Shown&) const = default;
    };
    Shown m_shown;
};

} // namespace verdanix::dock
