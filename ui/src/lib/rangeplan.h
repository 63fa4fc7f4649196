#pragma once

#include <QString>
#include <QStringList>

namespace verdanix::core {

/// The chart ranges offered to the user, in the order the range chips show them.
inline const QStringList GP_RANGES { "1D", "5D", "1M", "3M", "1Y" };

/// How one range of one symbol is charted: bar size, the window the bars are trimmed to, and the
/// bar size as shown on screen.
struct GpPlan
{
    qint64 granularity = 0; ///< seconds per bar
    qint64 windowSecs = 0; ///< window kept, in seconds
    QString label; ///< bar-size label, e.g. "1-HR"
    bool operator==(const GpPlan&) const = default;
};

/// True for symbols that only have daily bars: FX pairs (six capital letters) and Treasury tenors
/// ("UST", one or two digits, "M" or "Y"). Case-sensitive.
bool isDailyOnly(const QString& symbol);

/// The bar size, window and label for `symbol` charted over `range`; a range outside GP_RANGES
/// is planned as "1D".
GpPlan gpPlan(const QString& symbol, const QString& range);

/// The range actually charted: a daily-only symbol asked for "" or "1D" gets "1M" (a one-day
/// window would hold no daily bar); otherwise `range`, or "1D" when it is empty.
QString resolveRange(const QString& symbol, const QString& range);

} // namespace verdanix::core
