#pragma once

#include "chart/ChartTypes.h"

#include <QList>
#include <QVector>

#include <vector>

namespace verdanix::ui {
struct TestAccess;
}

namespace verdanix::chart {

/// The index of the largest (or smallest) value over any index range of a growing sequence, from
/// a pyramid of power-of-two blocks: a query, an append and a change of the last value each cost
/// O(log n), a rebuild O(n). Ties go to the earlier index.
class ExtremeIndex
{
public:
    enum class Kind { Max, Min };
    explicit ExtremeIndex(Kind kind = Kind::Max)
        : m_kind(kind)
    { }

    void assign(std::vector<double> values);
    void push(double value);
    void setLast(double value);
    int size() const { return int(m_values.size()); }
    double value(int i) const { return m_values[size_t(i)]; }
    /// The index of the extreme in [first, last]; -1 when the range is empty.
    int find(int first, int last) const;

private:
    /// The extreme of a block: its value beside its index, so that a query reads no other array.
    struct Node
    {
        double value;
        int index;
    };
    Node node(int level, int j) const
    {
        return level == 0 ? Node { m_values[size_t(j)], j }
                          : m_levels[size_t(level - 1)][size_t(j)];
    }
    Node pick(const Node& a, const Node& b) const;
    /// Nodes at `level` for the current size.
    int count(int level) const;
    /// Recomputes the blocks holding index `i`, from the bottom up.
    void updatePath(int i);

    Kind m_kind;
    std::vector<double> m_values;
    /// m_levels[L - 1][j]: the extreme over [j << L, (j + 1) << L).
    std::vector<std::vector<Node>> m_levels;
};

/// The points of a series that fall on one pixel column: indices first..last into the series,
/// and the key at the column's middle; `high` and `low` the indices of their extremes where
/// already known, -1 otherwise.
struct ColumnSpan
{
    int first = 0;
    int last = 0;
    double key = 0;
    int high = -1;
    int low = -1;
    bool operator==(const ColumnSpan&) const = default;
};

/// Keys per column for a view of keys [lower, upper) over `widthPx` pixel columns: the smallest
/// power of two that leaves no more columns than pixels. Columns of it start at multiples of it
/// from key 0, so while the view moves by a bar they stay where they are.
int gridBucket(double lower, double upper, int widthPx);

/// The columns of a fixed grid of `bucket` keys each that meet keys [lower, upper) and hold at
/// least one of the first `count` points, with their extremes, in order. Keeps each column once
/// made: a view moved along the grid, or points appended, makes only the columns it has not got
/// or whose points changed.
class ColumnCache
{
public:
    const QVector<ColumnSpan>& spans(const QVector<int>& keys, int count, const ExtremeIndex& highs,
        const ExtremeIndex& lows, double lower, double upper, int bucket);
    /// The points from `point` on changed (not appended: that the count tells).
    void invalidateFrom(int point);
    void clear();

private:
    friend struct verdanix::ui::TestAccess;
    QVector<ColumnSpan> m_spans;
    int m_bucket = 0;
    int m_count = 0;
    /// The first point whose columns must be made again; INT_MAX when none.
    int m_dirty = 0;
    /// Columns made since construction.
    qint64 m_made = 0;
};

/// The columns of `widthPx` equal pixel columns over keys [lower, upper) that hold at least one
/// of the first `count` points, in order; `keys` are the points' ascending positions on the time
/// scale.
QVector<ColumnSpan> columnSpans(
    const QVector<int>& keys, int count, double lower, double upper, int widthPx);

/// One candle per column: the first open, the highest high, the lowest low and the last close.
struct ColumnCandle
{
    double key = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    bool operator==(const ColumnCandle&) const = default;
};

QVector<ColumnCandle> candleColumns(const QList<Candle>& candles, const QVector<ColumnSpan>& spans,
    const ExtremeIndex& highs, const ExtremeIndex& lows);

/// The points a line needs to look the same at one point per column: per column the first, the
/// lowest, the highest and the last (ascending, each once), and the nearest point outside on
/// either side so that the line runs on to the edges.
QVector<int> linePoints(const QVector<ColumnSpan>& spans, int count, const ExtremeIndex& highs,
    const ExtremeIndex& lows);

/// The total of a column's points, from `sums` (sums[i]: the total of the first i points).
inline double columnSum(const std::vector<double>& sums, const ColumnSpan& column)
{
    return sums[size_t(column.last) + 1] - sums[size_t(column.first)];
}

/// The bars a histogram draws at one bar per column: the highest of each column, and its lowest
/// as well where that lies below zero (ascending, each once).
QVector<int> histogramBars(
    const QVector<ColumnSpan>& spans, const ExtremeIndex& highs, const ExtremeIndex& lows);

} // namespace verdanix::chart
