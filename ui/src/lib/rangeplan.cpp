/*
 * Chooses how a chart range is drawn for a symbol: bar size, window length and label. The form of
 * the symbol decides the bar size: daily-only symbols get daily bars, those with a dash take the
 * crypto column, the rest the equity column. resolveRange settles the range to chart and gpPlan
 * turns a range into numbers; gpPlan does not call resolveRange itself, so a caller wanting that
 * substitution must apply it first.
 */
#include "lib/rangeplan.h"

#include <array>

namespace verdanix::core {

namespace {

struct PlanRow
{
    const char* range;
    qint64 cryptoSecs;
    qint64 equitySecs;
    qint64 days;
};

// Each cell is the finest bar size whose single history response still covers the window.
constexpr std::array<PlanRow, 5> PLAN { {
    { "1D", 60, 60, 1 },
    { "5D", 3600, 900, 5 },
    { "1M", 21600, 3600, 30 },
    { "3M", 86400, 3600, 90 },
    { "1Y", 86400, 86400, 365 },
} };

constexpr qint64 DAY_SECS = 86400;

QString barLabel(qint64 secs)
{
    // A bar size added to PLAN needs a case here too, or its label comes out empty.
    switch (secs) {
    case 60:
        return QStringLiteral("1-MIN");
    case 900:
        return QStringLiteral("15-MIN");
    case 3600:
        return QStringLiteral("1-HR");
    case 21600:
        return QStringLiteral("6-HR");
    case 86400:
        return QStringLiteral("1-DAY");
    }
    return {};
}

bool isUpperAscii(QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); }
bool isDigitAscii(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isFxSymbol(const QString& s)
{
    if (s.size() != 6)
        return false;
    for (QChar c : s) {
        if (!isUpperAscii(c))
            return false;
    }
    return true;
}

bool isUstSymbol(const QString& s)
{
    if (!s.startsWith(QLatin1String("UST")) || (s.size() != 5 && s.size() != 6))
        return false;
    // Checks what lies between "UST" and the unit letter: "UST5Y" has one digit to test, "UST10Y"
    // two. The length check above guarantees at least one.
    for (qsizetype i = 3; i < s.size() - 1; ++i) {
        if (!isDigitAscii(s[i]))
            return false;
    }
    const QChar unit = s.back();
    return unit == QLatin1Char('M') || unit == QLatin1Char('Y');
}

const PlanRow& rowFor(const QString& range)
{
    for (const PlanRow& row : PLAN) {
        if (range == QLatin1String(row.range))
            return row;
    }
    // An unknown range falls back to the first row, so "1D" has to stay first in PLAN.
    return PLAN.front();
}

} // namespace

bool isDailyOnly(const QString& symbol) { return isFxSymbol(symbol) || isUstSymbol(symbol); }

GpPlan gpPlan(const QString& symbol, const QString& range)
{
    const PlanRow& row = rowFor(range);
    qint64 granularity = row.equitySecs;
    if (isDailyOnly(symbol))
        granularity = DAY_SECS;
    else if (symbol.contains(QLatin1Char('-')))
        granularity = row.cryptoSecs;
    // For example, "BTC-USD" over "5D" gives 3600-second bars, a window of 5 * 86400 = 432000
    // seconds and "1-HR"; a symbol without a dash gets 900 and "15-MIN".
    return { granularity, row.days * DAY_SECS, barLabel(granularity) };
}

QString resolveRange(const QString& symbol, const QString& range)
{
    if (isDailyOnly(symbol) && (range.isEmpty() || range == QLatin1String("1D")))
        return QStringLiteral("1M");
    // A range that is not in PLAN passes through unchanged; gpPlan is what maps it to the "1D"
    // row.
    return range.isEmpty() ? QStringLiteral("1D") : range;
}

} // namespace verdanix::core
