/*
 * Adds up the bytes taken in and, once enough have come and the flow has died down, has the
 * allocator return its free pages. noteIntake() starts the quiet timer at the threshold; check()
 * then either waits another period or trims and resets the counts. All of it works on one shared
 * Trim, without locking.
 */
#include "MemoryTrim.h"

#include "Timer.h"

#include <QCoreApplication>
#include <QPointer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace verdanix::core {

namespace {
struct Trim
{
    qint64 sinceTrim = 0; // bytes taken in since memory was last returned
    qint64 atCheck = 0; // the same, when the quiet period began
    int trims = 0;
    // Owned by the application object; turns null when that deletes it.
    QPointer<SystemTimer> quiet;
};

Trim& trim()
{
    static Trim t;
    return t;
}

void returnMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    ++trim().trims;
}

void check()
{
    Trim& t = trim();
    // Started at 8 MiB with 3 MiB more within the second, it waits again from 11 MiB; if only 0.2
    // MiB follows, it trims.
    if (t.sinceTrim - t.atCheck >= TRIM_TRICKLE_BYTES) {
        // Still arriving: wait for a quiet period.
        t.atCheck = t.sinceTrim;
        t.quiet->start(TRIM_QUIET_MS);
        return;
    }
    t.sinceTrim = t.atCheck = 0;
    returnMemory();
}
} // namespace

void noteIntake(qint64 bytes)
{
    Trim& t = trim();
    t.sinceTrim += bytes;
    if (t.sinceTrim < TRIM_AFTER_BYTES || (t.quiet && t.quiet->isActive()))
        return;
    if (!t.quiet) {
        t.quiet = new SystemTimer(QCoreApplication::instance());
        QObject::connect(t.quiet, &Timer::timeout, t.quiet, &check);
    }
    t.atCheck = t.sinceTrim;
    t.quiet->start(TRIM_QUIET_MS);
}

void noteChurn(qint64 bytes) { noteIntake(bytes); }

int memoryTrims() { return trim().trims; }

bool memoryTrimPending() { return trim().quiet && trim().quiet->isActive(); }

} // namespace verdanix::core
