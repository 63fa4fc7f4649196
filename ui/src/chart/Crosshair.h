#pragma once

#include "chart/ChartTypes.h"

#include <QPointF>

class QCPAxis;
class QCPAxisRect;
class QCPItemLine;
class QCPItemText;
class QCPLayer;
class QCustomPlot;

namespace verdanix::chart {

class SeriesStore;
class TimeScale;

/// One rect the crosshair may stand in: the price plot or a pane, its value axis and how that
/// axis labels a value.
struct CrossRect
{
    QCPAxisRect* rect = nullptr;
    QCPAxis* value = nullptr;
    std::function<QString(double)> label;
};

/// The crosshair of a chart: two dashed lines through the pointer, snapped in time to the nearest
/// bar and free in price, a time label under the plot, a price label beside it, and the markers of
/// the lines that asked for one. Everything sits on its own buffered layer.
class Crosshair
{
public:
    Crosshair(QCustomPlot* plot, QCPLayer* layer, const ChartOptions& options);

    /// Follows the pointer at `at` (plot coordinates) over `rects` (top to bottom, the price plot
    /// first): the time line runs through all of them, the value line and label stay in the one
    /// under the pointer. Hides itself outside them or when the time scale is empty. Returns
    /// whether anything changed.
    bool follow(QPointF at, const TimeScale& time, const SeriesStore& series,
        const QList<CrossRect>& rects);
    /// The bar index under the crosshair; none while hidden.
    std::optional<int> index() const { return m_index; }
    /// Returns whether it was showing.
    bool hide(const SeriesStore& series);

    /// Time and price labels; none while hidden.
    std::optional<std::pair<QString, QString>> labels() const;
    /// Lines whose marker is showing.
    int markers(const SeriesStore& series) const;

private:
    QCustomPlot* m_plot;
    std::function<QString(Time)> m_timeLabel;
    std::function<QString(double)> m_priceLabel;
    QCPItemLine* m_vertical;
    QCPItemLine* m_horizontal;
    QCPItemText* m_time;
    QCPItemText* m_price;
    std::optional<int> m_index;
};

/// Default crosshair time label: day, short month, 2-digit year and time of day (local time).
QString defaultCrosshairLabel(Time t);

} // namespace verdanix::chart
