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

/// Time-axis labels at the heaviest points of the visible part of the time scale, spaced so that
/// labels never overlap.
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
        for (int i = visibleFirst; i <= visibleLast; ++i) {
            int& s = sample[size_t(weights[i])];
            if (s < 0)
                s = i;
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
        for (int i : pickTicks(weights, first, last, minGap)) {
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
    // Local calendar fields by integer arithmetic; the UTC offset is looked up once per UTC hour,
    // which is where daylight-saving changes happen.
    qint64 offsetHour = std::numeric_limits<qint64>::min();
    qint64 offset = 0;
    int prevYear = 0, prevMonth = 0, prevDay = 0;
    qint64 prevHour = 0, prevMinute = 0;
    for (qsizetype i = 0; i < times.size(); ++i) {
        const Time t = times[i];
        const qint64 hour = floorDiv(t, 3600);
        if (hour != offsetHour) {
            offsetHour = hour;
            offset = QDateTime::fromSecsSinceEpoch(t).offsetFromUtc();
        }
        const qint64 local = t + offset;
        const qint64 day = floorDiv(local, DAY_SECS);
        const qint64 secOfDay = local - day * DAY_SECS;
        int y = 0, m = 0, d = 0;
        QDate::fromJulianDay(EPOCH_JULIAN_DAY + day).getDate(&y, &m, &d);
        const qint64 h = secOfDay / 3600;
        const qint64 mi = secOfDay / 60;
        TickWeight w = TickWeight::Second;
        if (i == 0)
            w = TickWeight::Day;
        else if (y != prevYear)
            w = TickWeight::Year;
        else if (m != prevMonth)
            w = TickWeight::Month;
        else if (d != prevDay)
            w = TickWeight::Day;
        else if (h != prevHour)
            w = TickWeight::Hour;
        else if (mi != prevMinute)
            w = TickWeight::Minute;
        weights.append(w);
        prevYear = y;
        prevMonth = m;
        prevDay = d;
        prevHour = h;
        prevMinute = mi;
    }
    return weights;
}

QVector<int> pickTicks(const QVector<TickWeight>& weights, int first, int last, int minGap)
{
    std::set<int> picked;
    first = std::max(first, 0);
    last = std::min(last, int(weights.size()) - 1);
    if (first > last)
        return {};
    minGap = std::max(minGap, 1);
    const size_t room = size_t((last - first) / minGap + 1);
    for (int w = int(TickWeight::Year); w >= int(TickWeight::Second) && picked.size() < room; --w) {
        for (int i = first; i <= last; ++i) {
            if (int(weights[i]) != w)
                continue;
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
        m_weights.append(tail.size() > 1 ? tickWeights(tail).last() : TickWeight::Day);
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
