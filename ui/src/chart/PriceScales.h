#pragma once

#include "chart/ChartTypes.h"

#include <QHash>
#include <QSharedPointer>

#include <memory>
#include <vector>

class QCPAxis;
class QCPAxisTicker;
class QCPRange;
class QCustomPlot;

namespace verdanix::chart {

class SeriesStore;

/// One price scale: the visible right-hand one ("") or a hidden overlay scale shared by the
/// series of its name.
struct PriceScale
{
    QString name;
    QCPAxis* axis = nullptr;
    double top = 0.1;
    double bottom = 0.1;
    bool fixed = false;
    /// Extent of the visible data without the candles' last bars, as of the last autoscale: a
    /// tick then rescales by merging one candle instead of scanning the visible range.
    ValueRange stable;
};

/// The price scales of a chart and their autoscale: each scale shows the value range of its
/// visible series within the visible time range (or a series' fixed range), placed between its
/// top and bottom margins. A flat range is widened slightly.
class PriceScales
{
public:
    /// `main` is the visible right-hand axis, the scale named "".
    PriceScales(QCustomPlot* plot, QCPAxis* main);

    /// The scale of that name; an overlay scale is created on first use.
    PriceScale& scale(const QString& name);
    const PriceScale* find(const QString& name) const;
    /// Margins as fractions of the plot height, each clamped to [0, 1].
    void setMargins(const QString& name, double top, double bottom);

    /// Fits every scale to what `series` shows within `keys`.
    void autoscale(const SeriesStore& series, const QCPRange& keys);
    /// Refits a scale after a change of a candles' last bar, from its cached extent; returns
    /// whether the scale moved.
    bool rescaleForTip(PriceScale& scale, const SeriesStore& series, const QCPRange& keys);

private:
    static void applyRange(PriceScale& scale, double lo, double hi);

    QCustomPlot* m_plot;
    QHash<QString, PriceScale*> m_byName;
    std::vector<std::unique_ptr<PriceScale>> m_scales;
};

/// Price-axis labels from the chart's price formatter.
QSharedPointer<QCPAxisTicker> makePriceTicker(std::function<QString(double)> label);

} // namespace verdanix::chart
