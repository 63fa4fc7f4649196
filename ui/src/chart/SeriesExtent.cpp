/*
 * Works out which values a named price scale has to show within a range of time keys. PriceScales
 * takes a fixed range where a visible series has one, and otherwise merges extent with tipExtent.
 * extent leaves out the last candle, so a tick can be merged into its cached result without a new
 * scan. Hidden series and those on other scales do not count.
 */
#include "chart/SeriesStore.h"

#include <qcustomplot.h>

#include <algorithm>
#include <limits>

namespace verdanix::chart {

ValueRange SeriesStore::tipExtent(const QString& scale, const QCPRange& keys) const
{
    ValueRange out;
    for (const auto& [id, s] : m_series) {
        if (!s->visible || s->scale != scale || !s->tip || s->tip->data()->isEmpty())
            continue;
        // The tip is cleared before a candle is put in, so its first entry is the last candle.
        const QCPFinancialData& d = *s->tip->data()->constBegin();
        if (d.key < keys.lower || d.key > keys.upper)
            continue;
        out = merged(out, std::pair { d.low, d.high });
    }
    return out;
}

ValueRange SeriesStore::extent(const QString& scale, const QCPRange& keys) const
{
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    bool any = false;
    for (const auto& [id, s] : m_series) {
        if (!s->visible || s->scale != scale)
            continue;
        if (m_dense) {
            // The extremes of the points in view, as the aggregates will show them; the last
            // candle is the tip's.
            const int count = int(s->keys.size()) - (s->kind == Series::Kind::Candles ? 1 : 0);
            // An empty candle series has a count of -1, raised to zero so the end does not fall
            // before the start.
            const auto end = s->keys.cbegin() + std::max(count, 0);
            const int first
                = int(std::lower_bound(s->keys.cbegin(), end, keys.lower) - s->keys.cbegin());
            const int last
                = int(std::upper_bound(s->keys.cbegin(), end, keys.upper) - s->keys.cbegin()) - 1;
            // Nothing in view: for keys 2, 5, 9 and a range from 6 to 8, first is 2 and last is 1.
            if (first > last)
                continue;
            any = true;
            if (s->sumColumns) {
                // The totals the columns will show, and the forming bar the live layer shows.
                const int body = int(s->bars.size()) - 1;
                // Asks for spans as decimate does, so the axis fits the columns drawn: a column's
                // total can be far above its highest bar.
                for (const ColumnSpan& c : s->columns.spans(s->keys, body, s->highs, s->lows,
                         keys.lower, keys.upper, gridBucket(keys.lower, keys.upper, m_viewWidth))) {
                    lo = std::min(lo, columnSum(s->sums, c));
                    hi = std::max(hi, columnSum(s->sums, c));
                }
                // `body` is also the index of the last bar, which the spans leave out, so it is
                // added when in view.
                if (last == body) {
                    lo = std::min(lo, s->bars.last().value);
                    hi = std::max(hi, s->bars.last().value);
                }
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
                continue;
            }
            // find gives the index of the extreme point, and value reads the number stored there.
            lo = std::min(lo, s->lows.value(s->lows.find(first, last)));
            hi = std::max(hi, s->highs.value(s->highs.find(first, last)));
            if (s->kind == Series::Kind::Histogram) {
                // Bars stand on zero, so the scale has to reach it.
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
            continue;
        }
        // Only the candle tip is left to tipExtent: tip graphs and tip bars are asked here, so the
        // forming point of a line or histogram counts.
        for (QCPAbstractPlottable* p : s->plottables()) {
            // Hidden plottables are the other form of the same bars (bars or impulses).
            if (p == s->tip || !p->visible())
                continue;
            bool found = false;
            const QCPRange r = p->getValueRange(found, QCP::sdBoth, keys);
            if (!found)
                continue;
            any = true;
            lo = std::min(lo, r.lower);
            hi = std::max(hi, r.upper);
            if (s->kind == Series::Kind::Histogram) {
                lo = std::min(lo, 0.0);
                hi = std::max(hi, 0.0);
            }
        }
    }
    if (!any)
        return std::nullopt;
    return std::pair { lo, hi };
}

ValueRange SeriesStore::fixedRange(const QString& scale) const
{
    // If several visible series on a scale have a fixed range, the first one met in the walk
    // decides.
    for (const auto& [id, s] : m_series) {
        if (s->visible && s->scale == scale && s->fixedRange)
            return s->fixedRange;
    }
    return std::nullopt;
}

} // namespace verdanix::chart
