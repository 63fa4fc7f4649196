#pragma once

#include "api/TerminalPort.h"

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace verdanix::api {

/// Whether a column titled `title` holds instants ("TIME", "DATE", "TRIGGERED AT", …).
bool isTimeColumn(const QString& title);

/// The value a script gets for a cell shown as `shown`: null for an empty cell or the dash of
/// a missing value; a number for a figure in any of the views' formats ("1,234.50", "+0.42",
/// "-2.50B", "$1,235", "12.5%" as 12.5); epoch ms for an ISO date or time anywhere and, in a
/// time column, for the short forms the views show ("14:05", "Jan 03, 14:05", "Mar 7"), read in
/// local time with the missing year or day taken from `now`; else the text itself.
QJsonValue typedValue(const QString& shown, bool timeColumn, const QDateTime& now);

/// The records of a table as shown (header first, as the CSV export gives them) turned into a
/// typed table. A caption row (one field in a wider table) is kept as text in its first column.
PanelTable typedTable(const QList<QStringList>& records, const QDateTime& now);

} // namespace verdanix::api
