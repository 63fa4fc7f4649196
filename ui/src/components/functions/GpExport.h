#pragma once

#include "lib/candles.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace verdanix::ui {

class Chart;

/// The bars of a chart and the visible studies' values as CSV (RFC 4180, CR LF): a header of
/// time, open, high, low, close, volume and one column per study; times in ISO 8601 UTC
/// ("2027-01-03T15:00:00Z"), numbers in their shortest exact form, an empty field where a study
/// is not defined. `value(column, bar)` gives the studies' values.
QString chartDataCsv(const QList<core::Candle>& bars, const QStringList& studyColumns,
    const std::function<std::optional<double>(int column, int bar)>& value);

/// Adds "Save Chart Image…", "Copy Chart Image" and "Export Chart Data…" to `menu`, acting on
/// `chart`.
void addChartExportActions(QMenu* menu, Chart* chart);

/// The same three entries for a window's File menu, acting on the chart of the focused panel
/// (or else the first chart in sight); disabled while no chart is in `window`.
void addChartExportActions(QMenu* fileMenu, QWidget* window);

} // namespace verdanix::ui
