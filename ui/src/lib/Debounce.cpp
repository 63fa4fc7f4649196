/*
 * Stores the newest value and emits it on the timer's timeout; cancel() stops the timer but leaves
 * the value stored.
 */
#include "Debounce.h"

namespace verdanix::core {

Debounce::Debounce(int delayMs, Timer* timer, QObject* parent)
    : QObject(parent)
    , m_delayMs(delayMs)
    , m_timer(timer ? timer : new SystemTimer)
{
    // Ties the timer's lifetime to this object.
    m_timer->setParent(this);
    connect(m_timer, &Timer::timeout, this, [this] { emit settled(m_value); });
}

void Debounce::push(const QString& value)
{
    m_value = value;
    m_timer->start(m_delayMs);
}

void Debounce::cancel() { m_timer->stop(); }

} // namespace verdanix::core
