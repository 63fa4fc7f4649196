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
    /// The time axis its series are keyed on: the price plot's, or the pane's.
    QCPAxis* keyAxis = nullptr;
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
    /// A scale on the visible `axis` of a pane whose time axis is `keyAxis`.
    PriceScale& addPaneScale(const QString& name, QCPAxis* keyAxis, QCPAxis* axis);
    const PriceScale* find(const QString& name) const;
    /// Margins as fractions of the plot height, each clamped to [0, 1].
    void setMargins(const QString& name, double top, double bottom);

    /// How the visible scale maps prices; the percent base is the first visible close.
    void setMode(ScaleMode mode);
    ScaleMode mode() const { return m_view.mode; }
    void setPercentBase(double base) { m_view.base = base; }
    double percentBase() const { return m_view.base; }

    /// Fits every scale to what `series` shows within `keys`.
    void autoscale(const SeriesStore& series, const QCPRange& keys);
    /// Refits a scale after a change of a candles' last bar, from its cached extent; returns
    /// whether the scale moved.
    bool rescaleForTip(PriceScale& scale, const SeriesStore& series, const QCPRange& keys);

    /// What the visible scale's ticker reads: its mode and percent base.
    struct View
    {
        ScaleMode mode = ScaleMode::Linear;
        double base = 0;
    };
    const View& view() const { return m_view; }

private:
    void applyRange(PriceScale& scale, double lo, double hi) const;

    QCustomPlot* m_plot;
    View m_view;
    QHash<QString, PriceScale*> m_byName;
    std::vector<std::unique_ptr<PriceScale>> m_scales;
};

/// Price-axis labels from the chart's price formatter; with a `view`, ticks fall on round
/// percentages (percent mode) or on 1-2-5 steps of each decade (log mode, when the range spans
/// enough of them). `view` must outlive the ticker.
QSharedPointer<QCPAxisTicker> makePriceTicker(
    std::function<QString(double)> label, const PriceScales::View* view = nullptr);

/// "+1.25%" for a value of 1.25 percent: sign, two decimals, percent sign.
QString percentLabel(double percent);

} // namespace verdanix::chart
