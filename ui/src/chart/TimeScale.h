#pragma once

#include "chart/ChartTypes.h"

#include <QSharedPointer>
#include <QVector>

#include <functional>
#include <optional>

class QCPAxis;
class QCPAxisTicker;

namespace verdanix::chart {

/// Weights of ascending times; the first point counts as a new day.
QVector<TickWeight> tickWeights(const QVector<Time>& times);

/// The labelled indices of `weights` within [first, last]: heaviest first, every label at least
/// `minGap` indices from the others; returned in ascending order.
QVector<int> pickTicks(const QVector<TickWeight>& weights, int first, int last, int minGap);

/// Default time-axis label: year, short month, day and short month, time of day (local time).
QString defaultTickLabel(Time t, TickWeight weight);

/// A position on the time scale held by time rather than by index: a point's time and an offset
/// in bars from it. It survives a rebuild of the scale that inserts or drops other points.
struct TimeAnchor
{
    Time time = 0;
    double offset = 0;
};

/// The logical time scale shared by every series of a chart: the union of their times in
/// ascending order, one index per point, so closed hours and weekends leave no gaps. Each point
/// carries its tick weight.
class TimeScale
{
public:
    const QVector<Time>& times() const { return m_times; }
    const QVector<TickWeight>& weights() const { return m_weights; }
    int size() const { return int(m_times.size()); }
    bool isEmpty() const { return m_times.isEmpty(); }
    /// Index of `t`, or -1 when it is not a point of the scale.
    int indexOf(Time t) const;

    /// The anchor of the visible range's lower (or upper) edge at logical index `x`: the first
    /// point at or right of it (the last point at or left of it), points past the ends being
    /// counted from the nearest end. None on an empty scale.
    std::optional<TimeAnchor> anchor(double x, bool lower) const;
    /// The logical index of an edge anchor: at its time, or the nearest point inside the range
    /// when that time has gone. None on an empty scale.
    std::optional<double> position(const TimeAnchor& anchor, bool lower) const;

    /// Replaces the points with `sortedUnique`; returns whether anything changed.
    bool assign(QVector<Time> sortedUnique);
    /// Makes `t` a point when it is later than the last one (appended, the other indices stay) or
    /// already present. Returns false, changing nothing, when `t` would fall between existing
    /// points: the scale must then be rebuilt from the series.
    bool extend(Time t);

private:
    QVector<Time> m_times;
    QVector<TickWeight> m_weights;
};

/// The time-axis ticker of a chart: labels at the heaviest points of the visible part of
/// `scale`, never closer than the widest of them plus a gap, so they cannot overlap at any width.
QSharedPointer<QCPAxisTicker> makeTimeTicker(const TimeScale& scale, const QCPAxis* axis,
    std::function<QString(Time, TickWeight)> label, const QFont& font);

} // namespace verdanix::chart
