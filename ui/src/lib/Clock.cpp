#include "Clock.h"

#include <QDateTime>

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

void setClock(ClockFn clock)
{
    installedClock() = std::move(clock);
}

} // namespace verdanix::core
