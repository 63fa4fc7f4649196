#pragma once

#include <QEvent>

#include <functional>

class QObject;

namespace verdanix::core {

/// Whether start-up stage marks are written: VERDANIX_STARTUP_TRACE is set. Read once.
bool startupTraceOn();

/// Writes "startup <stage> <ms> <cpu ms>" to stderr the first time `stage` is reached, when
/// tracing is on. The milliseconds count from the launcher's clock reading that
/// VERDANIX_STARTUP_TRACE holds (nanoseconds since the epoch, as `date +%s%N` prints them), so the
/// time before `main` (loading the program and its libraries) is included; any other value counts
/// from the first mark. The CPU time is the process's, all threads, since exec: on a busy machine
/// it tells the work from the wait.
/// Measuring tools (scripts/startup-time) read these lines. GUI thread only.
void startupMark(const char* stage);

/// Marks `stage` when `target` first receives an event of `type` for which `ready` (if given)
/// holds, e.g. a window's first exposure. Installs nothing when tracing is off.
void startupMarkOnEvent(
    QObject* target, QEvent::Type type, const char* stage, std::function<bool()> ready = {});

} // namespace verdanix::core
