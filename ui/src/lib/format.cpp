/*
 * Turns numbers into display text: fmtNumber does the digit work, and the fmt functions choose
 * decimals, signs and units around it. fmtNumber rounds on decimal digits held as text: it takes
 * the shortest form, drops the point but tracks its position, carries by hand, then splits and
 * groups. The fmt functions that take an optional test it before using the number; an empty one
 * gives DASH, or no text at all from plusSign.
 */
#include "format.h"

#include <QByteArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace verdanix::core {

QString fmtNumber(double value, int minFraction, int maxFraction, bool grouping)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    const bool negative = std::signbit(value);
    if (std::isinf(value))
        return negative ? QStringLiteral("-∞") : QStringLiteral("∞");

    // Round the shortest decimal form, as a user reads the number, not the binary value: 1.005
    // rounds to 1.01 at two digits.
    QByteArray digits = QByteArray::number(std::fabs(value), 'e', QLocale::FloatingPointShortest);
    const qsizetype ePos = digits.indexOf('e');
    const int exponent = digits.mid(ePos + 1).toInt();
    digits.truncate(ePos);
    digits.replace(".", "");
    // digits: d0 d1 d2 … with value = 0.d0d1d2… × 10^(exponent + 1)
    int pointPos = exponent + 1; // digits before the decimal point
    // Zeros go in front so that one integer digit exists: 0.004 arrives as "4" with pointPos -2
    // and becomes "0004" with pointPos 1.
    if (pointPos <= 0) {
        digits.prepend(QByteArray(-pointPos + 1, '0'));
        pointPos = 1;
    }
    const qsizetype keep = pointPos + maxFraction;
    if (digits.size() > keep) {
        // The first dropped digit alone decides. For 1.005 at two digits, "1005" keeps three, sees
        // the 5 and becomes "101", read as 1.01. The index relies on maxFraction being zero or
        // more.
        const bool roundUp = digits[keep] >= '5';
        digits.truncate(keep);
        if (roundUp) {
            qsizetype i = keep - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            if (i >= 0) {
                digits[i] = char(digits[i] + 1);
            } else {
                // All kept digits were nines: 9.999 at two digits went from "999" to "000" and now
                // becomes "1000" with the point one place further right, so 10.00.
                digits.prepend('1');
                ++pointPos;
            }
        }
    }
    // The shortest form omits trailing zeros: 1500 arrives as "15" with pointPos 4 and needs two
    // back.
    if (digits.size() < pointPos)
        digits.append(QByteArray(pointPos - digits.size(), '0'));

    QByteArray integer = digits.left(pointPos);
    QByteArray fraction = digits.mid(pointPos);
    while (fraction.size() > minFraction && fraction.endsWith('0'))
        fraction.chop(1);
    while (fraction.size() < minFraction)
        fraction.append('0');
    while (integer.size() > 1 && integer.startsWith('0'))
        integer.remove(0, 1);

    QByteArray out;
    // A value that rounds to zero is no loss: "-0.00" would read as one.
    const auto isZero = [](char c) { return c == '0'; };
    const bool shownZero = std::all_of(integer.cbegin(), integer.cend(), isZero)
        && std::all_of(fraction.cbegin(), fraction.cend(), isZero);
    if (negative && !shownZero)
        out += '-';
    if (grouping) {
        const qsizetype n = integer.size();
        for (qsizetype i = 0; i < n; ++i) {
            // A comma goes where the digits still to write are a multiple of three: 62784 gets it
            // before its third digit.
            if (i > 0 && (n - i) % 3 == 0)
                out += ',';
            out += integer[i];
        }
    } else {
        out += integer;
    }
    if (!fraction.isEmpty())
        out += '.' + fraction;
    return QString::fromLatin1(out);
}

QString fmtPx(double value) { return fmtNumber(value, 0, value >= 100 ? 2 : 4); }

namespace fmt {

QString num(std::optional<double> value, int maxDecimals)
{
    return value ? fmtNumber(*value, 0, maxDecimals) : DASH;
}

QString numFixed(std::optional<double> value, int decimals)
{
    return value ? fmtNumber(*value, decimals, decimals) : DASH;
}

QString fixed(std::optional<double> value, int decimals)
{
    return value ? fmtNumber(*value, decimals, decimals, false) : DASH;
}

QString pct(std::optional<double> value, int decimals)
{
    return value ? fixed(value, decimals) + QLatin1Char('%') : DASH;
}

int shownSign(double value, int decimals)
{
    if (std::isnan(value))
        return 0;
    // Decided on the digits as shown, not on the raw value: 0.004 at two decimals reads 0.00 and
    // so has no sign either way.
    const QString magnitude = fmtNumber(std::fabs(value), 0, decimals, false);
    // With no minimum fraction and no grouping, whatever rounds to zero reads as exactly "0", so
    // one comparison covers every precision.
    if (magnitude == QLatin1String("0"))
        return 0;
    return std::signbit(value) ? -1 : 1;
}

QString plusSign(std::optional<double> value, int decimals)
{
    return value && shownSign(*value, decimals) > 0 ? QStringLiteral("+") : QString();
}

QString signedNum(std::optional<double> value, int decimals)
{
    // The two signs cannot meet: plusSign is empty for negatives, whose minus comes from numFixed.
    return value ? plusSign(value, decimals) + numFixed(value, decimals) : DASH;
}

QString usd(std::optional<double> value)
{
    return value ? QLatin1Char('$') + fmtNumber(std::fabs(*value), 0, 0) : DASH;
}

int priceDecimals(double value) { return std::fabs(value) < 100 ? 4 : 2; }

QString price(std::optional<double> value)
{
    if (!value)
        return DASH;
    // The raw value picks the decimals, before rounding: 99.99999 gets four and reads 100.0000.
    const int decimals = priceDecimals(*value);
    return fmtNumber(*value, decimals, decimals);
}

QString px(std::optional<double> value, const std::optional<QString>& currency, int decimals)
{
    if (!value)
        return DASH;
    QString out = numFixed(value, decimals);
    if (currency && !currency->isEmpty())
        out += QLatin1Char(' ') + *currency;
    return out;
}

QString magnitude(std::optional<double> value)
{
    if (!value)
        return DASH;
    const double v = *value;
    const double a = std::fabs(v);
    if (a >= 1e12)
        return fixed(v / 1e12, 2) + QLatin1Char('T');
    if (a >= 1e9)
        return fixed(v / 1e9, 2) + QLatin1Char('B');
    if (a >= 1e6)
        return fixed(v / 1e6, 1) + QLatin1Char('M');
    // The units were chosen before rounding, so 999999.6 misses the M limit and reads 1,000,000.
    return fmtNumber(v, 0, 0);
}

} // namespace fmt

} // namespace verdanix::core
