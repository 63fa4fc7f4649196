#include "Debounce.h"

namespace verdanix::core {

SystemTimer::SystemTimer(QObject* parent)
    : Timer(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
}

void SystemTimer::start(int delayMs) { m_timer.start(delayMs); }

void SystemTimer::stop() { m_timer.stop(); }

Debounce::Debounce(int delayMs, Timer* timer, QObject* parent)
    : QObject(parent)
    , m_delayMs(delayMs)
    , m_timer(timer ? timer : new SystemTimer)
{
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
