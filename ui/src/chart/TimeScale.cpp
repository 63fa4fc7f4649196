#include "chart/TimeScale.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QLocale>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>

namespace verdanix::chart {

namespace {

// Room left of the plot that a time label may use.
constexpr double LEFT_SLACK_PX = 8;
constexpr qint64 DAY_SECS = 86400;
// Julian day of 1970-01-01.
constexpr qint64 EPOCH_JULIAN_DAY = 2440588;

qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// The round steps, finest first; a point's step is its index in this order, counted from 1.
constexpr std::array<qint64, 17> INTRADAY_STEP_SECS { 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900,
    1800, 3600, 7200, 10800, 21600, 43200 };
constexpr std::array<int, 5> DAY_STEPS { 1, 2, 5, 10, 15 };
constexpr std::array<int, 4> MONTH_STEPS { 1, 2, 3, 6 };
constexpr TickStep FIRST_DAY_STEP = TickStep(INTRADAY_STEP_SECS.size() + 1);
constexpr TickStep FIRST_MONTH_STEP = TickStep(FIRST_DAY_STEP + DAY_STEPS.size());
constexpr TickStep YEAR_STEP = TickStep(FIRST_MONTH_STEP + MONTH_STEPS.size());

/// Calendar fields of a time in local time.
struct Local
{
    int year = 0, month = 0, day = 0;
    qint64 secOfDay = 0;
};

/// Calls `visit(i, local)` for each of ascending `times`, with its local calendar fields. They
/// come from integer arithmetic; the UTC offset is looked up once per UTC hour, which is where
/// daylight-saving changes happen.
template <typename Visit> void forEachLocal(const QVector<Time>& times, Visit visit)
{
    qint64 offsetHour = std::numeric_limits<qint64>::min();
    qint64 offset = 0;
    for (qsizetype i = 0; i < times.size(); ++i) {
        const Time t = times[i];
        const qint64 hour = floorDiv(t, 3600);
        if (hour != offsetHour) {
            offsetHour = hour;
            offset = QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();
        }
        const qint64 local = t + offset;
        const qint64 day = floorDiv(local, DAY_SECS);
        Local l;
        l.secOfDay = local - day * DAY_SECS;
        QDate::fromJulianDay(EPOCH_JULIAN_DAY + day).getDate(&l.year, &l.month, &l.day);
        visit(i, l);
    }
}

/// The largest of `steps` that `value` is a multiple of, as an offset from `first`; 0 when none.
template <size_t N>
TickStep largestMultiple(const std::array<int, N>& steps, int value, TickStep first)
{
    for (size_t k = N; k-- > 0;)
        if (value % steps[k] == 0)
            return TickStep(first + k);
    return first;
}

TickStep stepOf(const Local& l, const Local* prev)
{
    if (!prev)
        return largestMultiple(DAY_STEPS, l.day, FIRST_DAY_STEP);
    if (l.year != prev->year)
        return YEAR_STEP;
    if (l.month != prev->month)
        return largestMultiple(MONTH_STEPS, l.month - 1, FIRST_MONTH_STEP);
    if (l.day != prev->day)
        return largestMultiple(DAY_STEPS, l.day, FIRST_DAY_STEP);
    for (size_t k = INTRADAY_STEP_SECS.size(); k-- > 0;) {
        const qint64 step = INTRADAY_STEP_SECS[k];
        if (l.secOfDay / step != prev->secOfDay / step)
            return TickStep(k + 1);
    }
    return 0;
}

/// Time-axis labels on the finest round step that leaves them room in the visible part of the
/// time scale, spaced so that labels never overlap.
class TimeTicker final : public QCPAxisTicker
{
public:
    TimeTicker(const TimeScale& scale, const QCPAxis* axis,
        std::function<QString(Time, TickWeight)> label, const QFont& font)
        : m_scale(scale)
        , m_axis(axis)
        , m_label(std::move(label))
        , m_metrics(font)
    { }

    void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
        QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        const QVector<Time>& times = m_scale.times();
        const QVector<TickWeight>& weights = m_scale.weights();
        const int n = int(times.size());
        if (n == 0 || range.size() <= 0 || !m_axis)
            return;
        const int visibleFirst = std::max(0, int(std::ceil(range.lower)));
        const int visibleLast = std::min(n - 1, int(std::floor(range.upper)));
        if (visibleFirst > visibleLast)
            return;

        // One sample label per weight on screen: in the monospaced chart font the labels of one
        // weight are about equally wide, and the widest of them sets the spacing.
        std::array<int, 6> sample;
        sample.fill(-1);
        for (size_t w = 0; w < sample.size(); ++w) {
            const QVector<int>& at = m_scale.byWeight()[w];
            const auto it = std::lower_bound(at.begin(), at.end(), visibleFirst);
            if (it != at.end() && *it <= visibleLast)
                sample[w] = *it;
        }
        // Short labels (a bare year) still get the room of a day label, so the axis never
        // crowds.
        double labelWidth = m_metrics.horizontalAdvance(QStringLiteral("00 MMM"));
        for (int i : sample) {
            if (i >= 0)
                labelWidth = std::max(
                    labelWidth, m_metrics.horizontalAdvance(m_label(times[i], weights[i])));
        }
        const double spacing = labelWidth + 2 * m_metrics.averageCharWidth();

        const double pxPerBar = std::max(1.0, axisWidth()) / range.size();
        // A label centred on a point near the left edge would stick out of the plot and be dropped
        // by the axis painter; such points are not candidates.
        const double edge = std::max(0.0, (labelWidth / 2.0 - LEFT_SLACK_PX) / pxPerBar);
        const int first = std::max(0, int(std::ceil(range.lower + edge)));
        const int last = visibleLast;
        if (first > last)
            return;
        const int minGap = std::max(1, int(std::ceil(spacing / pxPerBar)));
        const PointsByStep& steps = m_scale.byStep();
        const TickStep step = labelStep(steps, visibleFirst, visibleLast, minGap);
        for (int i : pickTicks(steps, first, last, minGap, step)) {
            ticks.append(i);
            if (tickLabels)
                tickLabels->append(m_label(times[i], weights[i]));
        }
    }

private:
    double axisWidth() const
    {
        // A replot generates the ticks before it lays the plot out, so after a resize the axis
        // rect still has its old width here. The viewport is already the new one, and the axis
        // rect's margins (the price labels) barely move between two replots.
        const QCPAxisRect* rect = m_axis->axisRect();
        const QMargins margins = rect->margins();
        const int width
            = m_axis->parentPlot()->viewport().width() - margins.left() - margins.right();
        return width > 0 ? width : rect->width();
    }

    const TimeScale& m_scale;
    const QCPAxis* m_axis;
    std::function<QString(Time, TickWeight)> m_label;
    QFontMetricsF m_metrics;
};

} // namespace

QString defaultTickLabel(Time t, TickWeight w)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    const QLocale locale;
    switch (w) {
    case TickWeight::Year:
        return QString::number(d.date().year());
    case TickWeight::Month:
        return locale.monthName(d.date().month(), QLocale::ShortFormat);
    case TickWeight::Day:
        return QStringLiteral("%1 %2")
            .arg(d.date().day())
            .arg(locale.monthName(d.date().month(), QLocale::ShortFormat));
    case TickWeight::Hour:
    case TickWeight::Minute:
        return d.toString(QStringLiteral("HH:mm"));
    case TickWeight::Second:
        return d.toString(QStringLiteral("HH:mm:ss"));
    }
    return {};
}

QVector<TickWeight> tickWeights(const QVector<Time>& times)
{
    QVector<TickWeight> weights;
    weights.reserve(times.size());
    Local prev;
    forEachLocal(times, [&](qsizetype i, const Local& l) {
        TickWeight w = TickWeight::Second;
        if (i == 0)
            w = TickWeight::Day;
        else if (l.year != prev.year)
            w = TickWeight::Year;
        else if (l.month != prev.month)
            w = TickWeight::Month;
        else if (l.day != prev.day)
            w = TickWeight::Day;
        else if (l.secOfDay / 3600 != prev.secOfDay / 3600)
            w = TickWeight::Hour;
        else if (l.secOfDay / 60 != prev.secOfDay / 60)
            w = TickWeight::Minute;
        weights.append(w);
        prev = l;
    });
    return weights;
}

QVector<TickStep> tickSteps(const QVector<Time>& times)
{
    QVector<TickStep> steps;
    steps.reserve(times.size());
    Local prev;
    forEachLocal(times, [&](qsizetype i, const Local& l) {
        steps.append(stepOf(l, i == 0 ? nullptr : &prev));
        prev = l;
    });
    return steps;
}

PointsByStep pointsByStep(const QVector<TickStep>& steps)
{
    PointsByStep out(size_t(YEAR_STEP) + 1);
    for (int i = 0; i < int(steps.size()); ++i)
        out[std::min<size_t>(steps[i], YEAR_STEP)].append(i);
    return out;
}

QVector<int> pickTicks(
    const QVector<TickStep>& steps, int first, int last, int minGap, TickStep minStep)
{
    return pickTicks(pointsByStep(steps), first, last, minGap, minStep);
}

TickStep labelStep(const QVector<TickStep>& steps, int first, int last, int minGap)
{
    return labelStep(pointsByStep(steps), first, last, minGap);
}

namespace {
/// The points of `at` within [first, last].
std::pair<QVector<int>::const_iterator, QVector<int>::const_iterator> within(
    const QVector<int>& at, int first, int last)
{
    return { std::lower_bound(at.cbegin(), at.cend(), first),
        std::upper_bound(at.cbegin(), at.cend(), last) };
}
} // namespace

QVector<int> pickTicks(
    const PointsByStep& byStep, int first, int last, int minGap, TickStep minStep)
{
    std::set<int> picked;
    first = std::max(first, 0);
    if (first > last)
        return {};
    minGap = std::max(minGap, 1);
    const size_t room = size_t((last - first) / minGap + 1);
    for (int w = std::min<int>(YEAR_STEP, int(byStep.size()) - 1);
         w >= std::max<int>(minStep, 1) && picked.size() < room; --w) {
        const auto [from, to] = within(byStep[size_t(w)], first, last);
        for (auto it = from; it != to; ++it) {
            const int i = *it;
            const auto next = picked.lower_bound(i);
            if (next != picked.end() && *next - i < minGap)
                continue;
            if (next != picked.begin() && i - *std::prev(next) < minGap)
                continue;
            picked.insert(i);
        }
    }
    return QVector<int>(picked.begin(), picked.end());
}

TickStep labelStep(const PointsByStep& byStep, int first, int last, int minGap)
{
    first = std::max(first, 0);
    if (first > last)
        return YEAR_STEP;
    // From the largest step down, the points on that step or a larger one, and the mean gap
    // between neighbours of them.
    int atLeast = 0, lo = std::numeric_limits<int>::max(), hi = -1;
    std::optional<TickStep> largest, chosen;
    for (int w = std::min<int>(YEAR_STEP, int(byStep.size()) - 1); w >= 1; --w) {
        const auto [from, to] = within(byStep[size_t(w)], first, last);
        if (from != to) {
            atLeast += int(to - from);
            lo = std::min(lo, *from);
            hi = std::max(hi, *(to - 1));
        }
        if (atLeast == 0)
            continue;
        if (!largest)
            largest = TickStep(w);
        if (atLeast > 1 && double(hi - lo) / (atLeast - 1) < minGap)
            break;
        chosen = TickStep(w);
    }
    return chosen ? *chosen : largest.value_or(YEAR_STEP);
}

int TimeScale::indexOf(Time t) const
{
    const auto it = std::lower_bound(m_times.begin(), m_times.end(), t);
    return (it != m_times.end() && *it == t) ? int(it - m_times.begin()) : -1;
}

std::optional<TimeAnchor> TimeScale::anchor(double x, bool lower) const
{
    if (m_times.isEmpty())
        return std::nullopt;
    const int i = int(std::clamp(lower ? std::ceil(x) : std::floor(x), 0.0, double(size() - 1)));
    return TimeAnchor { m_times[i], x - i };
}

std::optional<double> TimeScale::position(const TimeAnchor& a, bool lower) const
{
    if (m_times.isEmpty())
        return std::nullopt;
    int i = 0;
    if (lower)
        i = int(std::lower_bound(m_times.begin(), m_times.end(), a.time) - m_times.begin());
    else
        i = int(std::upper_bound(m_times.begin(), m_times.end(), a.time) - m_times.begin()) - 1;
    return std::clamp(i, 0, size() - 1) + a.offset;
}

bool TimeScale::assign(QVector<Time> sortedUnique)
{
    if (sortedUnique == m_times)
        return false;
    m_times = std::move(sortedUnique);
    m_weights = tickWeights(m_times);
    m_steps = tickSteps(m_times);
    m_byStep = pointsByStep(m_steps);
    for (QVector<int>& at : m_byWeight)
        at.clear();
    for (int i = 0; i < int(m_weights.size()); ++i)
        m_byWeight[size_t(m_weights[i])].append(i);
    // Each new bar appends to these: the first must not copy them all.
    makeRoom(m_times);
    makeRoom(m_weights);
    makeRoom(m_steps);
    for (auto& at : m_byStep)
        makeRoom(at);
    for (QVector<int>& at : m_byWeight)
        makeRoom(at);
    return true;
}

bool TimeScale::extend(Time t)
{
    if (m_times.isEmpty() || t > m_times.last()) {
        QVector<Time> tail;
        if (!m_times.isEmpty())
            tail.append(m_times.last());
        tail.append(t);
        m_times.append(t);
        m_weights.append(tickWeights(tail).last());
        m_steps.append(tickSteps(tail).last());
        const int i = int(m_times.size()) - 1;
        if (m_byStep.empty())
            m_byStep.resize(size_t(YEAR_STEP) + 1);
        m_byStep[std::min<size_t>(m_steps.last(), YEAR_STEP)].append(i);
        m_byWeight[size_t(m_weights.last())].append(i);
        return true;
    }
    return indexOf(t) >= 0;
}

QSharedPointer<QCPAxisTicker> makeTimeTicker(const TimeScale& scale, const QCPAxis* axis,
    std::function<QString(Time, TickWeight)> label, const QFont& font)
{
    return QSharedPointer<QCPAxisTicker>(new TimeTicker(scale, axis, std::move(label), font));
}

} // namespace verdanix::chart
