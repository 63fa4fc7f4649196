#include "Timer.h"

#include "Clock.h"

namespace verdanix::core {

namespace {
TimerDriver*& installedDriver()
{
    static TimerDriver* driver = nullptr;
    return driver;
}
} // namespace

Timer::Timer(int intervalMs, QObject* parent)
    : QObject(parent)
    , m_intervalMs(intervalMs)
{
    m_qtimer.setSingleShot(true);
    connect(&m_qtimer, &QTimer::timeout, this, &Timer::fire);
}

Timer::~Timer() { stop(); }

void Timer::start()
{
    stop();
    m_deadlineMs = nowMs() + m_intervalMs;
    if (TimerDriver* driver = installedDriver()) {
        m_driver = driver;
        driver->schedule(this);
        return;
    }
    m_qtimer.start(m_intervalMs);
}

void Timer::start(int ms)
{
    m_intervalMs = ms;
    start();
}

void Timer::stop()
{
    m_qtimer.stop();
    if (m_driver) {
        m_driver->cancel(this);
        m_driver = nullptr;
    }
}

bool Timer::isActive() const { return m_driver || m_qtimer.isActive(); }

void Timer::fire()
{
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
    for (Timer* timer : std::exchange(m_scheduled, {}))
        timer->m_driver = nullptr;
}

void TimerDriver::schedule(Timer* timer)
{
    // Stable: a timer goes after every other one due at the same time.
    auto at = std::upper_bound(m_scheduled.begin(), m_scheduled.end(), timer,
        [](const Timer* a, const Timer* b) { return a->deadlineMs() < b->deadlineMs(); });
    m_scheduled.insert(at, timer);
}

void TimerDriver::cancel(Timer* timer) { m_scheduled.removeOne(timer); }

} // namespace verdanix::core
