#pragma once

#include <QtGlobal>

namespace verdanix::core {

/// Taken in this much since the last return, memory freed after it is handed back to the system.
inline constexpr qint64 TRIM_AFTER_BYTES = 8 * 1024 * 1024;
/// A burst has ended when less than TRIM_TRICKLE_BYTES was taken in for this long: a live feed
/// goes on ticking all the while, and would otherwise keep every burst from ever ending.
inline constexpr int TRIM_QUIET_MS = 1000;
inline constexpr qint64 TRIM_TRICKLE_BYTES = 1024 * 1024;

/// Notes bytes taken in from a service (frames, answer bodies). Once a burst of at least
/// TRIM_AFTER_BYTES has gone quiet for TRIM_QUIET_MS, the allocator returns its free pages
/// (malloc_trim on glibc): without it the peak of a burst stays resident long after the data
/// went. Cheap enough for every frame. GUI thread only.
void noteIntake(qint64 bytes);

/// Notes work on the GUI thread that frees much of what it allocates (building a panel: its
/// widgets are polished under the style sheet again as they move into their group), counted
/// like intake: after a burst of panels opened or closed, the pages left free go back once it
/// has gone quiet. GUI thread only.
void noteChurn(qint64 bytes);

/// How many times memory has been returned so far (tests, benchmarks).
int memoryTrims();

/// Whether a burst is waiting for its quiet period (its timer runs on the clock).
bool memoryTrimPending();

} // namespace verdanix::core
