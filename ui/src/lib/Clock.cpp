/*
 * Three time readings share one replaceable clock: each asks the installed function first and
 * turns to a system source only when none is set.
 */
#include "Clock.h"

#include <QDateTime>

#include <QElapsedTimer>

#include <ctime>

namespace verdanix::core {

namespace {
ClockFn& installedClock()
{
    static ClockFn clock;
    return clock;
}
} // namespace

qint64 nowMs()
{
    const ClockFn& clock = installedClock();
    return clock ? clock() : QDateTime::currentMSecsSinceEpoch();
}

qint64 coarseNowMs()
{
    if (const ClockFn& clock = installedClock())
        return clock();
#ifdef CLOCK_REALTIME_COARSE
    timespec now {};
    // A failed coarse read falls through to the exact clock.
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
#endif
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 steadyNowUs()
{
    if (const ClockFn& clock = installedClock())
        return clock() * 1000;
    // Started by the first call that gets here, so readings count from then and cannot be compared
    // with an installed clock's.
    static const QElapsedTimer epoch = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return epoch.nsecsElapsed() / 1000;
}

void setClock(ClockFn clock) { installedClock() = std::move(clock); }

} // namespace verdanix::core
