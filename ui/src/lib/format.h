#pragma once

#include <QString>

namespace verdanix::core {

/// Price format of the log, the alert notification, the toasts and the alerts panel: "en-US"
/// grouping, at most 2 fraction digits at 100 or more (signed test, so negatives get up to 4),
/// at most 4 otherwise, no trailing zeros, ties rounded away from zero. 62784 → "62,784".
QString fmtPx(double value);

/// Formats `value` in the "en-US" style with at most `maxFraction` fraction digits (and at least
/// `minFraction`), rounding the shortest decimal form of the double half away from zero.
QString fmtNumber(double value, int minFraction, int maxFraction, bool grouping = true);

} // namespace verdanix::core
