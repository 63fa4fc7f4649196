#pragma once

#include "lib/Clock.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <functional>

namespace verdanix::test {

/// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// A clock the test sets by hand; installed for its lifetime.
class FakeClock
{
public:
    explicit FakeClock(qint64 startMs = 1'765'800'000'000)
        : m_now(startMs)
    {
        core::setClock([this] { return m_now; });
    }
    ~FakeClock() { core::setClock({}); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    qint64 now() const { return m_now; }
    void set(qint64 ms) { m_now = ms; }
    void advance(qint64 ms) { m_now += ms; }

private:
    qint64 m_now;
};

} // namespace verdanix::test
