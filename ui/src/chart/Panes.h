#pragma once

#include "chart/ChartTypes.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QCPAxis;
class QCPAxisRect;
class QCPItemText;
class QCPMarginGroup;
class QCustomPlot;

namespace verdanix::chart {

class PriceScales;

/// The panes under a chart's price plot: one axis rect each, stacked in the plot's layout below
/// the price, with its own labelled scale on the right and its title at its top left. Every pane
/// shares the price plot's time axis (range and ticks); only the lowest shown one carries the
/// time labels. A pane takes its share of the height by weight against the price plot's 1; the
/// 1 px line between two of them is a sash that a drag moves.
class Panes
{
public:
    struct Pane
    {
        QString scale;
        QCPAxisRect* rect = nullptr;
        QCPItemText* title = nullptr;
        double weight = 0.25;
        bool shown = false;
    };

    Panes(QCustomPlot* plot, PriceScales& scales, const ChartOptions& options);

    /// A pane for the series of `scale`; its scale is created with it.
    void add(const QString& scale, const QString& title, double weight);
    bool has(const QString& scale) const { return find(scale) != nullptr; }
    void setTitle(const QString& scale, const QString& title);
    void setWeight(const QString& scale, double weight);
    /// Shows exactly the panes named in `shown` (in their order of adding); returns whether the
    /// layout changed.
    bool show(const QList<QString>& shown);
    const std::vector<Pane>& all() const { return m_panes; }
    const Pane* find(const QString& scale) const;

    /// The axis rects shown, the price plot's first.
    QList<QCPAxisRect*> shownRects() const;
    /// The time axis that carries the labels: the lowest shown rect's.
    QCPAxis* labelledTimeAxis() const;
    /// Follows a change of the price plot's time range.
    void syncRange();

    /// The sash at `y` (plot coordinates), within `slop` pixels: the index of the rect above it
    /// in shownRects(); none elsewhere.
    std::optional<int> sashAt(double y, int slop = 3) const;
    /// Moves sash `index` to `y`: the rects on either side share their joint height anew, each
    /// keeping at least MIN_HEIGHT; the other rects keep theirs.
    void dragSash(int index, double y);
    static constexpr int MIN_HEIGHT = 24;

private:
    Pane* find(const QString& scale);
    void relayout();

    QCustomPlot* m_plot;
    PriceScales& m_scales;
    const ChartOptions& m_options;
    QCPMarginGroup* m_margins;
    std::vector<Pane> m_panes;
};

/// The look every axis of a chart shares: border-coloured base line, no tick marks, labels in
/// the chart's text colour and font, grid lines in the grid colour.
void styleChartAxis(QCPAxis* axis, const ChartOptions& options);

/// A short number for a pane's scale and legend: "1.25M", "12.3K", "70", "0.25".
QString compactLabel(double value);

} // namespace verdanix::chart
