#pragma once

#include <QtGlobal>

#include <functional>

namespace verdanix::core {

/// Source of the current time in epoch milliseconds. Everything that depends on time (session
/// expiry, replay watermark, candle buckets, debounces) reads it through nowMs(), so tests can
/// substitute a fake clock instead of sleeping.
using ClockFn = std::function<qint64()>;

/// Current time in epoch milliseconds from the installed clock.
qint64 nowMs();

/// The same clock read cheaply, for stamps taken on every frame of a stream: without an installed
/// clock, the system clock's coarse reading, which lags the exact time by at most one kernel tick
/// (a few ms) and never runs ahead of it.
qint64 coarseNowMs();

/// Microseconds for measuring intervals (only differences mean anything): a steady clock, or the
/// installed clock's milliseconds × 1000 when there is one, so tests drive the measurements too.
qint64 steadyNowUs();

/// Installs a clock; an empty function restores the system clock. GUI thread only.
void setClock(ClockFn clock);

} // namespace verdanix::core
