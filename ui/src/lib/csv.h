#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace verdanix::core {

/// One field as written in comma-separated values: as it is, or between double quotes (with
/// every quote doubled) when it holds a comma, a quote, a line break or leading or trailing
/// blanks that a reader would otherwise trim.
QString csvField(const QString& value);

/// The records as comma-separated text in the common format of spreadsheets (RFC 4180): fields
/// joined by commas, every record ended by CR LF. Short records are padded with empty fields to
/// the width of the widest, since readers expect every line to have as many fields.
QString toCsv(const QList<QStringList>& records);

} // namespace verdanix::core
