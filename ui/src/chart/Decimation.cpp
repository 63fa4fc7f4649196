/*
 * Thins a chart's points to about one group per pixel column, so that painting costs by width
 * rather than by length of history. columnSpans() or ColumnCache::spans() first cuts the ascending
 * keys into columns of point indices; candleColumns(), linePoints() and histogramBars() then turn
 * those columns into what is drawn. The extremes of a column come from two ExtremeIndex objects,
 * which must index the same points in the same order as the keys. ColumnCache keeps columns
 * between calls and relies on invalidateFrom() being told of changed points before the next
 * spans().
 */
#include "chart/Decimation.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace verdanix::chart {

// An index of -1 marks an empty side and loses to the other. On equal values the smaller index
// wins from either side, because find() meets blocks at the right end before some further left.
ExtremeIndex::Node ExtremeIndex::pick(const Node& a, const Node& b) const
{
    if (a.index < 0)
        return b;
    if (b.index < 0)
        return a;
    const bool bWins = m_kind == Kind::Max ? b.value > a.value : b.value < a.value;
    if (bWins)
        return b;
    if (a.value == b.value && b.index < a.index)
        return b;
    return a;
}

// Rounds up, so a partly filled last block still gets a node: 5 values make 3 nodes at level 1, 2
// at level 2 and 1 at level 3.
int ExtremeIndex::count(int level) const
{
    const qint64 n = qint64(m_values.size());
    return int((n + (qint64(1) << level) - 1) >> level);
}

void ExtremeIndex::assign(std::vector<double> values)
{
    m_values = std::move(values);
    m_levels.clear();
    // Room for the bars still to come: a live append that grew a long history's arrays would
    // copy every one of them at once.
    const size_t room = size_t(withRoom(qsizetype(m_values.size()))) - m_values.size();
    m_values.reserve(m_values.size() + room);
    // Each level is built from the one below, until one has a single node. A block without a right
    // half takes its left one alone.
    for (int level = 1; count(level - 1) > 1; ++level) {
        const int below = count(level - 1);
        std::vector<Node> nodes(size_t(count(level)));
        nodes.reserve(nodes.size() + (room >> level) + 1);
        for (int j = 0; j < int(nodes.size()); ++j) {
            const Node right = 2 * j + 1 < below ? node(level - 1, 2 * j + 1) : Node { 0, -1 };
            nodes[size_t(j)] = pick(node(level - 1, 2 * j), right);
        }
        m_levels.push_back(std::move(nodes));
    }
}

// Follows an append or a change of the last value. Going from 4 to 5 values makes level 2 two
// nodes wide, so level 3 is added here and its node 0 picks between them.
void ExtremeIndex::updatePath(int i)
{
    for (int level = 1; count(level - 1) > 1; ++level) {
        if (int(m_levels.size()) < level)
            m_levels.emplace_back();
        std::vector<Node>& nodes = m_levels[size_t(level - 1)];
        const int j = i >> level;
        if (int(nodes.size()) <= j)
            nodes.resize(size_t(j) + 1);
        const Node right
            = 2 * j + 1 < count(level - 1) ? node(level - 1, 2 * j + 1) : Node { 0, -1 };
        nodes[size_t(j)] = pick(node(level - 1, 2 * j), right);
    }
}

void ExtremeIndex::push(double value)
{
    m_values.push_back(value);
    updatePath(size() - 1);
}

void ExtremeIndex::setLast(double value)
{
    if (m_values.empty())
        return;
    m_values.back() = value;
    updatePath(size() - 1);
}

int ExtremeIndex::find(int first, int last) const
{
    first = std::max(first, 0);
    last = std::min(last, size() - 1);
    Node best { 0, -1 };
    // Bottom up: at each level the odd block at either end lies wholly inside the range.
    int lo = first;
    int hi = last + 1;
    // For [1, 5] lo is 1 and hi 6: value 1 is taken alone, then at level 1 the blocks over 2..3
    // and 4..5, after which lo meets hi.
    for (int level = 0; lo < hi; ++level) {
        if (lo & 1)
            best = pick(best, node(level, lo++));
        if (hi & 1)
            best = pick(best, node(level, --hi));
        lo >>= 1;
        hi >>= 1;
    }
    return best.index;
}

QVector<ColumnSpan> columnSpans(
    const QVector<int>& keys, int count, double lower, double upper, int widthPx)
{
    QVector<ColumnSpan> out;
    count = std::min(count, int(keys.size()));
    if (widthPx <= 0 || count <= 0 || !(upper > lower))
        return out;
    out.reserve(widthPx);
    const double step = (upper - lower) / widthPx;
    const auto end = keys.cbegin() + count;
    // Every boundary is computed once, so neighbouring columns never overlap nor leave a gap.
    auto from = std::lower_bound(keys.cbegin(), end, lower);
    for (int p = 0; p < widthPx && from != end; ++p) {
        // The last boundary is `upper` itself, since the multiplied step may miss it by a rounding
        // error.
        const double right = p + 1 == widthPx ? upper : lower + (p + 1) * step;
        const auto to = std::lower_bound(from, end, right);
        if (to != from)
            out.append({ int(from - keys.cbegin()), int(to - keys.cbegin()) - 1,
                lower + (p + 0.5) * step });
        from = to;
    }
    return out;
}

int gridBucket(double lower, double upper, int widthPx)
{
    const double range = upper - lower;
    if (widthPx <= 0 || !(range > 0))
        return 1;
    // Columns the view meets at most: the whole ones plus one cut at either edge.
    const int room = std::max(widthPx, 2);
    int bucket = 1;
    // A range of 1000 keys over 300 pixels gives 1001 columns at 1, 501 at 2 and 251 at 4, so the
    // bucket is 4. The count is at least 2 for a positive range, hence the floor on `room`; the
    // cap stops the doubling before int overflows.
    while (bucket < (1 << 30) && std::ceil(range / bucket) + 1 > room)
        bucket *= 2;
    return bucket;
}

void ColumnCache::invalidateFrom(int point) { m_dirty = std::min(m_dirty, std::max(point, 0)); }

void ColumnCache::clear()
{
    m_spans.clear();
    m_bucket = 0;
    m_count = 0;
    m_dirty = 0;
}

// `highs` and `lows` must already hold the changed values. The result refers to m_spans, which the
// next call replaces.
const QVector<ColumnSpan>& ColumnCache::spans(const QVector<int>& keys, int count,
    const ExtremeIndex& highs, const ExtremeIndex& lows, double lower, double upper, int bucket)
{
    // An empty candles series has a body of -1 points.
    count = std::clamp(count, 0, int(keys.size()));
    // Columns of another width cannot be reused, and with none kept there is nothing to mark as
    // changed.
    if (bucket != m_bucket) {
        m_spans.clear();
        m_bucket = bucket;
        m_dirty = INT_MAX;
    }
    // Appended points change the columns from the first of them on, as does a shorter body.
    m_dirty = std::min({ m_dirty, m_count, count });
    m_count = count;
    // A changed point changes its whole column, and the columns after it.
    if (m_dirty < int(keys.size())) {
        // Compared by grid column, as a new point may join one that holds older points: with a
        // bucket of 4, key 10 drops column 2 and those after it.
        const int column = keys[m_dirty] / bucket;
        while (!m_spans.isEmpty() && keys[m_spans.last().first] / bucket >= column)
            m_spans.removeLast();
    }
    // When the series shrank to exactly m_dirty points there is no key to compare with, so columns
    // go by their last point.
    while (!m_spans.isEmpty() && m_spans.last().last >= std::min(m_dirty, count))
        m_spans.removeLast();
    m_dirty = INT_MAX;
    const int from = std::max(0, int(std::floor(lower / bucket)));
    const int to = int(std::floor(upper / bucket));
    const auto columnOf = [&](const ColumnSpan& s) { return keys[s.first] / bucket; };
    const auto end = keys.cbegin() + count;
    // Makes the non-empty columns in [first, last], in order.
    const auto make = [&](int first, int last) {
        QVector<ColumnSpan> out;
        if (first > last || count <= 0)
            return out;
        auto at = std::lower_bound(keys.cbegin(), end, qint64(first) * bucket);
        for (int c = first; c <= last && at != end; ++c) {
            const auto next = std::lower_bound(at, end, (qint64(c) + 1) * bucket);
            if (next != at) {
                const int a = int(at - keys.cbegin());
                const int b = int(next - keys.cbegin()) - 1;
                // The key is the middle of the keys covered: column 2 of a bucket of 4 spans
                // 8..11, so 9.5.
                out.append({ a, b, qint64(c) * bucket + (bucket - 1) / 2.0, highs.find(a, b),
                    lows.find(a, b) });
                ++m_made;
            }
            at = next;
        }
        return out;
    };
    // Columns out of view are let go, so the cache holds no more than the last view.
    QVector<ColumnSpan> kept;
    int keptFrom = INT_MAX;
    int keptTo = INT_MIN;
    for (const ColumnSpan& s : std::as_const(m_spans)) {
        const int c = columnOf(s);
        if (c >= from && c <= to) {
            kept.append(s);
            keptFrom = std::min(keptFrom, c);
            keptTo = std::max(keptTo, c);
        }
    }
    if (kept.isEmpty()) {
        m_spans = make(from, to);
        return m_spans;
    }
    // The kept columns are one run: what lies before and after it is made.
    QVector<ColumnSpan> out = make(from, keptFrom - 1);
    out += kept;
    out += make(keptTo + 1, to);
    m_spans = std::move(out);
    return m_spans;
}

QVector<ColumnCandle> candleColumns(const QList<Candle>& candles, const QVector<ColumnSpan>& spans,
    const ExtremeIndex& highs, const ExtremeIndex& lows)
{
    QVector<ColumnCandle> out;
    out.reserve(spans.size());
    for (const ColumnSpan& s : spans) {
        // Spans from ColumnCache carry their extremes; those from columnSpans() hold -1 and are
        // looked up here.
        const int hi = s.high >= 0 ? s.high : highs.find(s.first, s.last);
        const int lo = s.low >= 0 ? s.low : lows.find(s.first, s.last);
        out.append({ s.key, candles[s.first].open, highs.value(hi), lows.value(lo),
            candles[s.last].close });
    }
    return out;
}

QVector<int> linePoints(const QVector<ColumnSpan>& spans, int count, const ExtremeIndex& highs,
    const ExtremeIndex& lows)
{
    QVector<int> out;
    if (spans.isEmpty())
        return out;
    out.reserve(spans.size() * 4 + 2);
    // Drops repeats, which works because indices arrive in ascending order. A column 10..19 with
    // its high at 12 and low at 17 gives 10, 12, 17, 19; a column of one point gives it once.
    const auto add = [&out](int i) {
        if (out.isEmpty() || out.last() < i)
            out.append(i);
    };
    if (spans.first().first > 0)
        add(spans.first().first - 1);
    for (const ColumnSpan& s : spans) {
        const int hi = s.high >= 0 ? s.high : highs.find(s.first, s.last);
        const int lo = s.low >= 0 ? s.low : lows.find(s.first, s.last);
        add(s.first);
        add(std::min(hi, lo));
        add(std::max(hi, lo));
        add(s.last);
    }
    if (spans.last().last + 1 < count)
        add(spans.last().last + 1);
    return out;
}

QVector<int> histogramBars(
    const QVector<ColumnSpan>& spans, const ExtremeIndex& highs, const ExtremeIndex& lows)
{
    QVector<int> out;
    out.reserve(spans.size());
    for (const ColumnSpan& s : spans) {
        const int hi = s.high >= 0 ? s.high : highs.find(s.first, s.last);
        const int lo = s.low >= 0 ? s.low : lows.find(s.first, s.last);
        // Values 3, -2, 5 give the bars of -2 and 5, in index order. Without a negative value the
        // highest stands alone.
        const bool both = lows.value(lo) < 0 && lo != hi;
        if (both && lo < hi)
            out.append(lo);
        out.append(hi);
        if (both && lo > hi)
            out.append(lo);
    }
    return out;
}

} // namespace verdanix::chart
