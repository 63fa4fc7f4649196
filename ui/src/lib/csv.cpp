/*
 * Writes records as comma-separated text, with toCsv passing each present field through csvField.
 */
#include "lib/csv.h"

#include <algorithm>

namespace verdanix::core {

QString csvField(const QString& value)
{
    const bool quote = value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"'))
        || value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))
        || (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!quote)
        return value;
    QString quoted = value;
    // Inner quotes are doubled before the outer pair is added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString toCsv(const QList<QStringList>& records)
{
    // The widest record must be known before the first line is written, because shorter ones are
    // padded to it.
    qsizetype width = 0;
    for (const QStringList& record : records)
        width = std::max(width, record.size());
    QString text;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < width; ++i) {
            if (i > 0)
                text += QLatin1Char(',');
            if (i < record.size())
                text += csvField(record[i]);
        }
        text += QStringLiteral("\r\n");
    }
    return text;
}

} // namespace verdanix::core
