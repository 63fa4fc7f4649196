/*
 * Turns raw series lists into what a chart needs to draw them on one shared time scale. The three
 * builders tag a series and move its data in; prepareChart then merges all times into a sorted
 * scale without duplicates and runs indexSeries on each series. The body builders come after that,
 * since they read the keys it fills. Candle and histogram bodies leave out the last element, which
 * is drawn apart, while a line is prepared whole.
 */
#include "chart/PreparedSeries.h"

#include <algorithm>

namespace verdanix::chart {

namespace {

template <class List> void appendTimes(QVector<Time>& all, const List& list)
{
    for (const auto& p : list)
        all.append(p.time);
}

} // namespace

PreparedSeries preparedCandles(SeriesId id, QList<Candle> candles)
{
    PreparedSeries p;
    p.id = id;
    p.kind = SeriesKind::Candles;
    p.candles = std::move(candles);
    return p;
}

PreparedSeries preparedLine(SeriesId id, QList<LinePoint> points)
{
    PreparedSeries p;
    p.id = id;
    p.kind = SeriesKind::Line;
    p.points = std::move(points);
    return p;
}

PreparedSeries preparedHistogram(SeriesId id, QList<HistogramPoint> bars, bool sumColumns)
{
    PreparedSeries p;
    p.id = id;
    p.kind = SeriesKind::Histogram;
    p.bars = std::move(bars);
    p.sumColumns = sumColumns;
    return p;
}

PreparedChart prepareChart(std::vector<PreparedSeries> series)
{
    PreparedChart out;
    QVector<Time> all;
    qsizetype total = 0;
    for (const PreparedSeries& s : series)
        total += s.candles.size() + s.points.size() + s.bars.size();
    // Each builder fills just one of the three lists, so adding all sizes needs no switch on the
    // kind and gives the exact number of times to come.
    all.reserve(total);
    for (const PreparedSeries& s : series) {
        appendTimes(all, s.candles);
        appendTimes(all, s.points);
        appendTimes(all, s.bars);
    }
    std::sort(all.begin(), all.end());
    // Series that share a time share its index: times 1, 2, 3 and 2, 3, 4 merge to 1, 2, 3, 4, so
    // the second series gets the keys 1, 2, 3.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    out.time.assign(std::move(all));
    // Read back from the scale, because `all` has been moved from.
    const QVector<Time>& times = out.time.times();
    for (PreparedSeries& s : series) {
        // Live updates append to these lists: the room is made here, not on the first tick.
        makeRoom(s.candles);
        makeRoom(s.points);
        makeRoom(s.bars);
        indexSeries(s.kind, s.candles, s.points, s.bars, s.sumColumns, times, s.keys, s.highs,
            s.lows, s.sums);
        switch (s.kind) {
        case SeriesKind::Candles:
            s.candleBody = candleBody(s.candles, s.keys);
            break;
        case SeriesKind::Line:
            // Whether a separate graph will draw the line's end is not known here, so every point
            // goes in; SeriesStore::fillBody cuts the last one where needed.
            s.lineBody = lineBody(s.points, s.keys, s.points.size());
            break;
        case SeriesKind::Histogram:
            s.colourGroups = colourGroups(s.bars, s.keys);
            break;
        }
    }
    out.series = std::move(series);
    return out;
}

void indexSeries(SeriesKind kind, const QList<Candle>& candles, const QList<LinePoint>& points,
    const QList<HistogramPoint>& bars, bool sumColumns, const QVector<Time>& times,
    QVector<int>& keys, ExtremeIndex& highs, ExtremeIndex& lows, std::vector<double>& sums)
{
    std::vector<double> hi;
    std::vector<double> lo;
    keys.clear();
    qsizetype k = 0;
    // Both the points and the scale ascend: one walk finds every point's index.
    const auto keyOf = [&](Time t) {
        // `k` is kept between calls and never goes back. With the scale 10, 20, 30 the points 10
        // and 30 get 0 and 2; a time missing from the scale, or one earlier than the point before
        // it, gets -1.
        while (k < times.size() && times[k] < t)
            ++k;
        return k < times.size() && times[k] == t ? int(k) : -1;
    };
    switch (kind) {
    case SeriesKind::Candles:
        keys.reserve(withRoom(candles.size()));
        hi.reserve(size_t(candles.size()));
        lo.reserve(size_t(candles.size()));
        for (const Candle& c : candles) {
            keys.append(keyOf(c.time));
            hi.push_back(c.high);
            lo.push_back(c.low);
        }
        break;
    case SeriesKind::Line:
        keys.reserve(withRoom(points.size()));
        hi.reserve(size_t(points.size()));
        for (const LinePoint& p : points) {
            keys.append(keyOf(p.time));
            hi.push_back(p.value);
        }
        // A line has one value a point, so both extremes start from equal arrays; this is a copy
        // because `hi` is moved away below.
        lo = hi;
        break;
    case SeriesKind::Histogram:
        keys.reserve(withRoom(bars.size()));
        hi.reserve(size_t(bars.size()));
        for (const HistogramPoint& p : bars) {
            keys.append(keyOf(p.time));
            hi.push_back(p.value);
        }
        lo = hi;
        sums.clear();
        if (sumColumns) {
            // One entry more than there are bars: bars of 3, 5, 2 give 0, 3, 8, 10, so a run's
            // total is a difference of two entries (the last two bars: 10 - 3 = 7).
            sums.reserve(size_t(withRoom(bars.size() + 1)));
            sums.push_back(0);
            for (const HistogramPoint& p : bars)
                sums.push_back(sums.back() + p.value);
        }
        break;
    }
    highs.assign(std::move(hi));
    lows.assign(std::move(lo));
}

ColourGroups colourGroups(const QList<HistogramPoint>& bars, const QVector<int>& keys)
{
    ColourGroups groups;
    // Written as i + 1 < size, the loop skips the last bar and does not start for an empty list.
    for (qsizetype i = 0; i + 1 < bars.size(); ++i) {
        const HistogramPoint& p = bars[i];
        const QRgb rgb = p.color.rgba();
        auto g = std::find_if(
            groups.begin(), groups.end(), [&](const auto& e) { return e.first == rgb; });
        if (g == groups.end()) {
            groups.push_back({ rgb, {} });
            // push_back may have moved the groups, so the iterator is taken anew.
            g = groups.end() - 1;
            // Untouched room costs no memory; a copy of every bar at the next one would.
            g->second.reserve(withRoom(bars.size()));
        }
        g->second.append(QCPBarsData(keys[i], p.value));
    }
    return groups;
}

QVector<QCPFinancialData> candleBody(const QList<Candle>& candles, const QVector<int>& keys)
{
    // The container keeps the vector handed to it, room and all, for the candles to come.
    QVector<QCPFinancialData> body;
    body.reserve(withRoom(candles.size()));
    for (qsizetype i = 0; i + 1 < candles.size(); ++i) {
        const Candle& c = candles[i];
        body.append(QCPFinancialData(keys[i], c.open, c.high, c.low, c.close));
    }
    return body;
}

QVector<QCPGraphData> lineBody(
    const QList<LinePoint>& points, const QVector<int>& keys, qsizetype count)
{
    QVector<QCPGraphData> data;
    data.reserve(withRoom(points.size()));
    // A count of zero or less gives an empty body; fillBody passes -1 for an empty line that has a
    // tip graph.
    for (qsizetype i = 0; i < count; ++i)
        data.append(QCPGraphData(keys[i], points[i].value));
    return data;
}

} // namespace verdanix::chart
