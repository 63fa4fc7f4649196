/*
 * Turns the text of table cells back into JSON values by trying readings in a fixed order: missing
 * value, ISO instant, short time form, figure, and finally the text itself. Each reader returns
 * none for text it does not match, which hands the cell to the next one. The header row decides
 * per column whether the short forms are tried, and the caller's clock supplies the date parts
 * they leave out.
 */
#include "api/TypedCells.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace verdanix::api {

namespace {

const QString DASH = QStringLiteral("—");

std::optional<double> figure(const QString& text)
{
    // A sign before or after the dollar, grouped or plain digits, a unit after the digits.
    static const QRegularExpression pattern(QStringLiteral(
        "^([+\\-−])?(\\$)?([+\\-−])?((?:\\d{1,3}(?:,\\d{3})+)|\\d+)(\\.\\d+)?\\s?(%|T|B|M|K|x)?$"));
    const QRegularExpressionMatch m = pattern.match(text);
    // A sign may stand on either side of the dollar but not on both: "-$5" and "$-5" pass, "-$-5"
    // stays text.
    if (!m.hasMatch() || (m.capturedLength(1) && m.capturedLength(3)))
        return std::nullopt;
    QString digits = m.captured(4);
    digits.remove(QLatin1Char(','));
    // The unit goes in as an exponent, so that "130.76B" reads as the double nearest to
    // 130760000000 instead of 130.76 times 1e9 with its rounding error.
    static const QHash<QString, int> exponents { { QStringLiteral("T"), 12 },
        { QStringLiteral("B"), 9 }, { QStringLiteral("M"), 6 }, { QStringLiteral("K"), 3 } };
    // A percent sign, an "x" or no unit is not in the table and gives 0, so "12.5%" becomes
    // "12.5e0" and reads as 12.5.
    const int exponent = exponents.value(m.captured(6), 0);
    bool ok = false;
    double value
        = (digits + m.captured(5) + QLatin1Char('e') + QString::number(exponent)).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    const QString sign = m.captured(1) + m.captured(3);
    if (sign == QLatin1String("-") || sign == QStringLiteral("−"))
        value = -value;
    return value;
}

std::optional<qint64> isoInstant(const QString& text)
{
    static const QRegularExpression iso(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:?\\d{2})?)?$"));
    if (!iso.match(text).hasMatch())
        return std::nullopt;
    QString normal = text;
    normal.replace(QLatin1Char(' '), QLatin1Char('T'));
    // Ten characters are a date alone, taken as local midnight.
    const QDateTime at = normal.size() == 10
        ? QDateTime(QDate::fromString(normal, Qt::ISODate), QTime(0, 0))
        : QDateTime::fromString(normal, Qt::ISODateWithMs);
    // The pattern checks digits only, so "2024-13-40" gets this far and is refused here as no real
    // date.
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

std::optional<qint64> shortInstant(const QString& text, const QDateTime& now)
{
    // The C locale reads English month names whatever the user's language.
    const QLocale c = QLocale::c();
    for (const char* format : { "HH:mm:ss", "HH:mm" }) {
        const QTime time = c.toTime(text, QString::fromLatin1(format));
        if (time.isValid())
            return QDateTime(now.date(), time).toMSecsSinceEpoch();
    }
    // Forms without a year are of this year; the year goes in front so that "Feb 29" reads in
    // a leap year. "Mar 26" reads as a day: a month and a two-digit year look just the same.
    const QString year = QString::number(now.date().year());
    // With `now` in 2025, "Mar 7" fails the first three forms and matches the fourth as "2025 Mar
    // 7", local midnight.
    const struct
    {
        const char* format;
        bool addYear;
    } forms[] = { { "MMM d, yyyy", false }, { "d MMM yyyy", false }, { "yyyy MMM d, HH:mm", true },
        { "yyyy MMM d", true }, { "yyyy d MMM", true } };
    for (const auto& form : forms) {
        const QString input = form.addYear ? year + QLatin1Char(' ') + text : text;
        const QDateTime at = c.toDateTime(input, QString::fromLatin1(form.format));
        if (at.isValid())
            return at.toMSecsSinceEpoch();
    }
    return std::nullopt;
}

} // namespace

bool isTimeColumn(const QString& title)
{
    static const QRegularExpression words(
        QStringLiteral("\\b(TIME|DATE|TS|WHEN|AT|RELEASED?|EXPIRY|UPDATED)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // Whole words only: "TRIGGERED AT" matches on its last word, while "RATE" does not, though it
    // contains the same letters.
    return words.match(title).hasMatch();
}

QJsonValue typedValue(const QString& shown, bool timeColumn, const QDateTime& now)
{
    const QString text = shown.trimmed();
    if (text.isEmpty() || text == DASH || text == QLatin1String("-"))
        return QJsonValue::Null;
    // Epoch milliseconds of a four-digit year stay far below 2^53, so the double holds them
    // exactly.
    if (const std::optional<qint64> at = isoInstant(text))
        return double(*at);
    // Under any other title "Mar 7" stays text.
    if (timeColumn) {
        if (const std::optional<qint64> at = shortInstant(text, now))
            return double(*at);
    }
    if (const std::optional<double> value = figure(text))
        return *value;
    return text;
}

PanelTable typedTable(const QList<QStringList>& records, const QDateTime& now)
{
    PanelTable table;
    if (records.isEmpty())
        return table;
    table.columns = records.first();
    QList<bool> times;
    for (const QString& title : std::as_const(table.columns))
        times << isTimeColumn(title);
    for (qsizetype r = 1; r < records.size(); ++r) {
        const QStringList& record = records[r];
        QJsonArray row;
        // In a one-column table a single field is an ordinary cell, hence the second condition. A
        // caption is not typed, so "2024" stays a string.
        if (record.size() == 1 && table.columns.size() > 1) {
            // A group caption: its text, and nothing in the other columns.
            row.append(record.first());
            for (qsizetype c = 1; c < table.columns.size(); ++c)
                row.append(QJsonValue::Null);
        } else {
            // The row ends up as wide as the header: a short record is padded with null, and
            // fields past the last title are dropped.
            for (qsizetype c = 0; c < table.columns.size(); ++c)
                row.append(c < record.size() ? typedValue(record[c], times[c], now)
                                             : QJsonValue(QJsonValue::Null));
        }
        table.rows << row;
    }
    return table;
}

} // namespace verdanix::api
