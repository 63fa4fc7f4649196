#pragma once

#include "dock/DockArea.h"

#include <QApplication>
#include <QPointer>

namespace verdanix::dock {

/// Marks a stretch in which widgets are reparented or hidden; the focus is settled when the
/// outermost one ends.
class DockArea::Rearranging
{
public:
    explicit Rearranging(DockArea& area)
        : m_area(area)
    {
        if (m_area.m_rearranging++ == 0)
            m_focusBefore = QApplication::focusWidget();
    }
    ~Rearranging()
    {
        if (--m_area.m_rearranging == 0)
            m_area.settleFocus(m_focusBefore.data());
    }
    Rearranging(const Rearranging&) = delete;
    Rearranging& operator=(const Rearranging&) = delete;

private:
    DockArea& m_area;
    QPointer<QWidget> m_focusBefore;
};

} // namespace verdanix::dock
