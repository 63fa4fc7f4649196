/*
 * Forwards a panel's title and parameter calls to its dock area, looking the panel up by id on
 * each call instead of keeping a pointer to it.
 */
#include "dock/PanelHandle.h"

#include "dock/DockArea.h"

namespace verdanix::dock {

PanelHandle::PanelHandle(DockArea* area, QString id)
    : m_area(area)
    , m_id(std::move(id))
{ }

bool PanelHandle::isAlive() const
{
    // The guarded pointer is tested first because the later checks dereference it.
    return m_area && !m_area->isDisposed() && m_area->model().panel(m_id);
}

QString PanelHandle::title() const { return isAlive() ? m_area->title(m_id) : QString(); }

QJsonObject PanelHandle::params() const
{
    return isAlive() ? m_area->parameters(m_id) : QJsonObject();
}

void PanelHandle::setTitle(const QString& title) const
{
    if (isAlive())
        m_area->setTitle(m_id, title);
}

void PanelHandle::updateParameters(const QJsonObject& partial) const
{
    if (isAlive())
        m_area->updateParameters(m_id, partial);
}

} // namespace verdanix::dock
