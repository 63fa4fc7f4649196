#pragma once

#include "chart/ChartTypes.h"

#include <QSharedPointer>
#include <QVector>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCPAxis;
class QCPAxisTicker;

namespace verdanix::chart {

/// Weights of ascending times; the first point counts as a new day.
QVector<TickWeight> tickWeights(const QVector<Time>& times);

/// The round step a point of the time scale falls on: 0 for none, then ascending the steps of
/// 1, 2, 5, 10, 15 and 30 seconds and minutes, 1, 2, 3, 6 and 12 hours, days, 2, 5, 10 and 15
/// days of the month, months, 2, 3 and 6 months, and years.
using TickStep = quint8;

/// For each of ascending times, the largest round step whose boundary it is the first point past
/// (local time): 06:15 after 06:14 falls on the 15-minute step, the first point of a month on
/// the month step. The first point counts as a new day.
QVector<TickStep> tickSteps(const QVector<Time>& times);

/// The labelled indices within [first, last] among those of step `minStep` or larger: largest
/// step first, every label at least `minGap` indices from the others; in ascending order.
QVector<int> pickTicks(
    const QVector<TickStep>& steps, int first, int last, int minGap, TickStep minStep = 0);

/// The step the time axis labels at: the finest one whose points in [first, last] (those on it
/// or on a larger step) stand `minGap` indices apart on average. The largest step there is when
/// none is that sparse.
TickStep labelStep(const QVector<TickStep>& steps, int first, int last, int minGap);

/// The indices of the points on each step, ascending; entry `w` holds those on step `w`.
using PointsByStep = std::vector<QVector<int>>;
PointsByStep pointsByStep(const QVector<TickStep>& steps);

/// pickTicks() and labelStep() over the points of each step: they read only the points on the
/// steps they consider, not every point in [first, last].
QVector<int> pickTicks(
    const PointsByStep& byStep, int first, int last, int minGap, TickStep minStep = 0);
TickStep labelStep(const PointsByStep& byStep, int first, int last, int minGap);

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
    const QVector<TickStep>& steps() const { return m_steps; }
    const PointsByStep& byStep() const { return m_byStep; }
    /// The indices of the points of each weight, ascending.
    const std::array<QVector<int>, 6>& byWeight() const { return m_byWeight; }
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
    QVector<TickStep> m_steps;
    PointsByStep m_byStep;
    std::array<QVector<int>, 6> m_byWeight;
};

/// The time-axis ticker of a chart: labels on the finest round step that leaves room for them
/// in the visible part of `scale`, never closer than the widest of them plus a gap, so they
/// cannot overlap at any width; where two would, the one on the larger step stays.
QSharedPointer<QCPAxisTicker> makeTimeTicker(const TimeScale& scale, const QCPAxis* axis,
    std::function<QString(Time, TickWeight)> label, const QFont& font);

} // namespace verdanix::chart
