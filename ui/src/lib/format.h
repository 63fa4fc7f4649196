#pragma once

#include <QString>

#include <optional>

namespace verdanix::core {

/// Price format of the log, the alert notification, the toasts and the alerts panel: "en-US"
/// grouping, at most 2 fraction digits at 100 or more (signed test, so negatives get up to 4),
/// at most 4 otherwise, no trailing zeros, ties rounded away from zero. 62784 → "62,784".
QString fmtPx(double value);

/// Formats `value` in the "en-US" style with at most `maxFraction` fraction digits (and at least
/// `minFraction`), rounding the shortest decimal form of the double half away from zero. A value
/// that rounds to zero reads without a minus: -0.001 at two digits is "0.00".
QString fmtNumber(double value, int minFraction, int maxFraction, bool grouping = true);

/// The number formats of the function views. Every one of them reads "—" for a null value,
/// writes the "en-US" form (comma thousands where it groups, "." decimals) and rounds ties away
/// from zero.
namespace fmt {

/// What a missing value reads as.
inline const QString DASH = QStringLiteral("—");

/// Grouped, at most `maxDecimals` fraction digits, no trailing zeros: 1500.5 → "1,500.5".
QString num(std::optional<double> value, int maxDecimals = 2);
/// Grouped, exactly `decimals` fraction digits: 1500.5 → "1,500.50".
QString numFixed(std::optional<double> value, int decimals = 2);
/// Fixed notation without grouping, exactly `decimals` fraction digits: 1500.5 → "1500.50".
QString fixed(std::optional<double> value, int decimals = 2);
/// `fixed` followed by "%": -0.001 → "0.00%".
QString pct(std::optional<double> value, int decimals = 2);
/// "+" for a value above zero, then `numFixed`; negatives carry their own minus; a value that
/// reads as zero at `decimals` has no sign at all.
QString signedNum(std::optional<double> value, int decimals = 2);
/// -1, 0 or 1: the sign of `value` as it reads with `decimals` fraction digits (0.004 at two
/// decimals reads 0.00 and has none).
int shownSign(double value, int decimals);
/// "+" when `value` shown with `decimals` fraction digits is above zero, else nothing: the sign
/// to put before that number.
QString plusSign(std::optional<double> value, int decimals);
/// "$" and the magnitude as a grouped whole number: -1234.5 → "$1,235".
QString usd(std::optional<double> value);
/// A price cell: grouped, exactly 4 decimals below 100 (FX pairs and coins under a dollar move in
/// the third and fourth) and exactly 2 from 100 up, so a column of one instrument never changes
/// width with the digits: 1.0412 → "1.0412", 64250 → "64,250.00".
QString price(std::optional<double> value);
/// The fraction digits of `price`: 4 below 100 in magnitude, else 2.
int priceDecimals(double value);
/// A money amount: `numFixed` with `decimals`, then a blank and the currency when there is one.
QString px(std::optional<double> value, const std::optional<QString>& currency = std::nullopt,
    int decimals = 2);
/// An amount by its magnitude, the unit chosen on the unrounded absolute value: ≥ 1e12 "T" and
/// ≥ 1e9 "B" with 2 decimals, ≥ 1e6 "M" with 1 decimal, below that a grouped whole number.
/// 999999999999 → "1000.00B"; -2.5e9 → "-2.50B".
QString magnitude(std::optional<double> value);

} // namespace fmt

} // namespace verdanix::core
