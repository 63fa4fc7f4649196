/*
 * Runs one-shot waits either on a QTimer or under an installed TimerDriver. start() picks the
 * route at that moment and m_driver remembers it, so stop() and fire() reach the right driver even
 * after another is installed. The timer's link and its place in the driver's list are cleared
 * together.
 */
#include "Timer.h"

#include "Clock.h"

#include <algorithm>

namespace verdanix::core {

namespace {
TimerDriver*& installedDriver()
{
    static TimerDriver* driver = nullptr;
    return driver;
}
} // namespace

SystemTimer::SystemTimer(QObject* parent)
    : Timer(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SystemTimer::fire);
}

SystemTimer::~SystemTimer() { stop(); }

void SystemTimer::start(int delayMs)
{
    // Leaves any earlier schedule first; otherwise the timer could stand in a driver's list twice.
    stop();
    m_deadlineMs = nowMs() + delayMs;
    if (TimerDriver* driver = installedDriver()) {
        m_driver = driver;
        driver->schedule(this);
        return;
    }
    m_timer.start(delayMs);
}

void SystemTimer::stop()
{
    m_timer.stop();
    if (m_driver) {
        m_driver->cancel(this);
        m_driver = nullptr;
    }
}

bool SystemTimer::isActive() const { return m_driver || m_timer.isActive(); }

void SystemTimer::fire()
{
    // Unscheduled before the signal, so a slot finds the timer inactive and can start it again.
    if (m_driver) {
        m_driver->cancel(this);
        m_driver = nullptr;
    }
    emit timeout();
}

TimerDriver::~TimerDriver() { uninstall(); }

void TimerDriver::install() { installedDriver() = this; }

void TimerDriver::uninstall()
{
    if (installedDriver() == this)
        installedDriver() = nullptr;
    // Cuts the links, so a timer that outlives the driver does not call cancel() on it.
    for (SystemTimer* timer : std::exchange(m_scheduled, {}))
        timer->m_driver = nullptr;
}

void TimerDriver::schedule(SystemTimer* timer)
{
    // Stable: a timer goes after every other one due at the same time.
    auto at = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), timer,
        [](const SystemTimer* a, const SystemTimer* b) {
            return a->deadlineMs() < b->deadlineMs();
        });
    m_scheduled.insert(at, timer);
}

void TimerDriver::cancel(SystemTimer* timer) { m_scheduled.removeOne(timer); }

} // namespace verdanix::core
