#include "TestAccess.h"
#include "chart_options.h"
#include "testing.h"

#include "chart/ChartWidget.h"
#include "chart/Decimation.h"
#include "chart/PreparedSeries.h"

#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

using namespace verdanix;
using chart::Candle;
using chart::ColumnSpan;
using chart::ExtremeIndex;

namespace {

chart::ChartOptions options() { return test::chartOptions(); }

QList<Candle> randomCandles(int n, quint32 seed, chart::Time step = 60)
{
    QRandomGenerator rng(seed);
    QList<Candle> out;
    double price = 100;
    for (int i = 0; i < n; ++i) {
        const double open = price;
        const double close = open + (rng.generateDouble() - 0.5) * 4;
        out.append({ 1'700'000'000 + i * step, open, std::max(open, close) + rng.generateDouble(),
            std::min(open, close) - rng.generateDouble(), close, double(10 + rng.bounded(100)) });
        price = close;
    }
    return out;
}

/// The indices of the first `count` points that fall on column `p` of `width` over [lower, upper).
QList<int> members(
    const QVector<int>& keys, int count, double lower, double upper, int width, int p)
{
    const double step = (upper - lower) / width;
    const double from = lower + p * step;
    const double to = p + 1 == width ? upper : lower + (p + 1) * step;
    QList<int> out;
    for (int i = 0; i < count; ++i)
        if (keys[i] >= from && keys[i] < to)
            out.append(i);
    return out;
}

struct ViewCase
{
    const char* name;
    int points;
    int keyStep; ///< the series' points stand this many scale points apart
    int count; ///< how many of the points the body holds
    double lower;
    double upper;
    int width;
};

const ViewCase VIEW_CASES[] = {
    { "all candles over fewer pixels", 1000, 1, 1000, -0.5, 999.5, 100 },
    { "the tip left out", 1000, 1, 999, -0.5, 999.5, 100 },
    { "a series with gaps on the scale", 500, 3, 500, -0.5, 1499.5, 70 },
    { "a view inside the history", 1000, 1, 1000, 200.3, 700.8, 37 },
    { "a view past the last point", 100, 1, 100, 50, 400, 30 },
    { "a view before the first point", 100, 1, 100, -300, 20, 11 },
    { "one column", 10, 1, 10, -0.5, 9.5, 1 },
    { "more columns than points", 10, 1, 10, -0.5, 9.5, 40 },
    { "no points: an empty series' body", 0, 1, -1, -0.5, 9.5, 10 },
};

QVector<int> keysOf(const ViewCase& c)
{
    QVector<int> keys;
    for (int i = 0; i < c.points; ++i)
        keys.append(i * c.keyStep);
    return keys;
}

/// What each plottable is handed for the next paint.
QStringList plotted(const chart::ChartWidget& w)
{
    w.plot()->replot(QCustomPlot::rpImmediateRefresh);
    QStringList out;
    for (int i = 0; i < w.plot()->plottableCount(); ++i) {
        QCPAbstractPlottable* p = w.plot()->plottable(i);
        QString sig = QStringLiteral("%1 %2 %3 %4 |")
                          .arg(QLatin1String(p->metaObject()->className()), p->layer()->name())
                          .arg(p->visible())
                          .arg(p->brush().color().name());
        int n = 0;
        if (auto* f = qobject_cast<QCPFinancial*>(p)) {
            for (const QCPFinancialData& d : *f->data())
                sig += QStringLiteral(" %1:%2/%3/%4/%5")
                           .arg(d.key)
                           .arg(d.open)
                           .arg(d.high)
                           .arg(d.low)
                           .arg(d.close);
            n = f->data()->size();
        } else if (auto* g = qobject_cast<QCPGraph*>(p)) {
            sig += p->pen().color().name();
            for (const QCPGraphData& d : *g->data())
                sig += QStringLiteral(" %1:%2").arg(d.key).arg(d.value);
            n = g->data()->size();
        } else if (auto* b = qobject_cast<QCPBars*>(p)) {
            for (const QCPBarsData& d : *b->data())
                sig += QStringLiteral(" %1:%2").arg(d.key).arg(d.value);
            n = b->data()->size();
        }
        if (n > 0)
            out << sig;
    }
    out.sort();
    return out;
}

} // namespace

TEST(ChartDecimation, ExtremeIndexFindsTheExtremeOfEveryRange)
{
    QRandomGenerator rng(7);
    for (int n = 0; n <= 40; ++n) {
        std::vector<double> values;
        for (int i = 0; i < n; ++i)
            values.push_back(double(rng.bounded(6))); // few values: ties everywhere
        ExtremeIndex builtMax(ExtremeIndex::Kind::Max), builtMin(ExtremeIndex::Kind::Min);
        builtMax.assign(values);
        builtMin.assign(values);
        // The same values pushed one by one, the last changed on the way as a forming bar is.
        ExtremeIndex grownMax(ExtremeIndex::Kind::Max), grownMin(ExtremeIndex::Kind::Min);
        for (double v : values) {
            grownMax.push(v + 10);
            grownMin.push(v - 10);
            grownMax.setLast(v);
            grownMin.setLast(v);
        }
        for (int a = 0; a < n; ++a) {
            for (int b = a; b < n; ++b) {
                SCOPED_TRACE(testing::Message() << "n " << n << " [" << a << ", " << b << "]");
                const auto hi = std::max_element(values.begin() + a, values.begin() + b + 1);
                const auto lo = std::min_element(values.begin() + a, values.begin() + b + 1);
                EXPECT_EQ(builtMax.find(a, b), hi - values.begin());
                EXPECT_EQ(builtMin.find(a, b), lo - values.begin());
                EXPECT_EQ(grownMax.find(a, b), hi - values.begin());
                EXPECT_EQ(grownMin.find(a, b), lo - values.begin());
            }
        }
        EXPECT_EQ(builtMax.find(n, n + 3), -1);
    }
}

TEST(ChartDecimation, EachColumnCandleIsTheFirstOpenHighestHighLowestLowAndLastClose)
{
    for (const ViewCase& c : VIEW_CASES) {
        SCOPED_TRACE(c.name);
        const QList<Candle> candles = randomCandles(c.points, 11);
        const QVector<int> keys = keysOf(c);
        ExtremeIndex highs(ExtremeIndex::Kind::Max), lows(ExtremeIndex::Kind::Min);
        std::vector<double> h, l;
        for (const Candle& k : candles) {
            h.push_back(k.high);
            l.push_back(k.low);
        }
        highs.assign(h);
        lows.assign(l);
        const QVector<ColumnSpan> spans
            = chart::columnSpans(keys, c.count, c.lower, c.upper, c.width);
        const QVector<chart::ColumnCandle> got = chart::candleColumns(candles, spans, highs, lows);

        QVector<chart::ColumnCandle> expected;
        const double step = (c.upper - c.lower) / c.width;
        for (int p = 0; p < c.width; ++p) {
            const QList<int> in = members(keys, c.count, c.lower, c.upper, c.width, p);
            if (in.isEmpty())
                continue;
            chart::ColumnCandle e { c.lower + (p + 0.5) * step, candles[in.first()].open,
                candles[in.first()].high, candles[in.first()].low, candles[in.last()].close };
            for (int i : in) {
                e.high = std::max(e.high, candles[i].high);
                e.low = std::min(e.low, candles[i].low);
            }
            expected.append(e);
        }
        EXPECT_EQ(got, expected);
        EXPECT_LE(got.size(), c.width);
    }
}

TEST(ChartDecimation, LinesKeepEveryColumnsExtremesAndRunOnToTheEdges)
{
    for (const ViewCase& c : VIEW_CASES) {
        SCOPED_TRACE(c.name);
        const QList<Candle> candles = randomCandles(c.points, 5);
        std::vector<double> v;
        for (const Candle& k : candles)
            v.push_back(k.close - 100); // below zero as well, as an oscillator is
        ExtremeIndex highs(ExtremeIndex::Kind::Max), lows(ExtremeIndex::Kind::Min);
        highs.assign(v);
        lows.assign(v);
        const QVector<int> keys = keysOf(c);
        const QVector<ColumnSpan> spans
            = chart::columnSpans(keys, c.count, c.lower, c.upper, c.width);
        const QVector<int> line = chart::linePoints(spans, c.count, highs, lows);
        const QVector<int> bars = chart::histogramBars(spans, highs, lows);
        EXPECT_TRUE(std::is_sorted(line.begin(), line.end())
            && std::adjacent_find(line.begin(), line.end()) == line.end());
        EXPECT_TRUE(std::is_sorted(bars.begin(), bars.end()));
        for (int p = 0; p < c.width; ++p) {
            const QList<int> in = members(keys, c.count, c.lower, c.upper, c.width, p);
            if (in.isEmpty())
                continue;
            const auto hi = *std::max_element(
                in.begin(), in.end(), [&](int a, int b) { return v[size_t(a)] < v[size_t(b)]; });
            const auto lo = *std::min_element(
                in.begin(), in.end(), [&](int a, int b) { return v[size_t(a)] < v[size_t(b)]; });
            for (int i : { in.first(), hi, lo, in.last() })
                EXPECT_TRUE(line.contains(i)) << "column " << p << " point " << i;
            EXPECT_TRUE(bars.contains(hi)) << "column " << p;
            EXPECT_EQ(bars.contains(lo), v[size_t(lo)] < 0 || lo == hi) << "column " << p;
            // Nothing of a column but its four points.
            EXPECT_LE(
                std::count_if(line.begin(), line.end(), [&](int i) { return in.contains(i); }), 4);
        }
        if (!spans.isEmpty()) {
            EXPECT_EQ(line.contains(spans.first().first - 1), spans.first().first > 0);
            EXPECT_EQ(line.contains(spans.last().last + 1), spans.last().last + 1 < c.count);
        }
    }
}

/// Two charts of candles, a line with a tip, a line with a crosshair marker and a two-coloured
/// histogram: one handed every point at once, the other all but the last ones, which then arrive
/// one by one as live updates. Both must hand their plottables the same, in a view with fewer
/// points than pixels and in one with more.
TEST(ChartDecimation, AppendingPointsDrawsWhatAFullRefillDraws)
{
    struct Case
    {
        const char* name;
        int width;
    };
    for (const Case& c : { Case { "a candle wider than a pixel", 900 },
             Case { "candles thinner than a pixel", 160 } }) {
        SCOPED_TRACE(c.name);
        const QList<Candle> all = randomCandles(300, 3);
        const int arriving = 40;
        const auto lineOf = [](const Candle& k) { return chart::LinePoint { k.time, k.close }; };
        const auto markerOf = [](const Candle& k) { return chart::LinePoint { k.time, k.open }; };
        const auto barOf = [](const Candle& k) {
            return chart::HistogramPoint { k.time, k.volume,
                k.close >= k.open ? QColor(Qt::green) : QColor(Qt::red) };
        };
        struct Built
        {
            chart::ChartWidget w { options() };
            chart::SeriesId candles = 0, line = 0, marker = 0, hist = 0, volume = 0;
        };
        const auto make = [&](Built& b, int upTo) {
            b.candles = b.w.addCandles({ Qt::green, Qt::red });
            b.line = b.w.addLine({ Qt::blue, 1, {}, std::nullopt, false });
            b.marker = b.w.addLine({ Qt::yellow, 1, {}, std::nullopt, true });
            b.w.addPane(QStringLiteral("volume"), QStringLiteral("VOL"));
            b.hist = b.w.addHistogram({ QStringLiteral("volume") });
            b.volume = b.w.addHistogram({ QStringLiteral("volume"), chart::ColumnValue::Sum });
            QList<Candle> candles = all.mid(0, upTo);
            QList<chart::LinePoint> line, marker;
            QList<chart::HistogramPoint> bars;
            for (const Candle& k : candles) {
                line.append(lineOf(k));
                marker.append(markerOf(k));
                bars.append(barOf(k));
            }
            b.w.setCandles(b.candles, candles);
            b.w.setLine(b.line, line);
            b.w.setLine(b.marker, marker);
            b.w.setHistogram(b.hist, bars);
            b.w.setHistogram(b.volume, bars);
            b.w.resize(c.width, 400);
            b.w.show();
            b.w.fitContent();
            QApplication::processEvents();
        };
        Built whole, live;
        make(whole, int(all.size()));
        make(live, int(all.size()) - arriving);
        for (qsizetype i = all.size() - arriving; i < all.size(); ++i) {
            // The forming bar first, then its final state, as the live candles hand them.
            Candle forming = all[i];
            forming.close = forming.open;
            for (const Candle& k : { forming, all[i] }) {
                live.w.updateCandle(live.candles, k);
                live.w.updateLine(live.line, lineOf(k));
                live.w.updateLine(live.marker, markerOf(k));
                live.w.updateHistogram(live.hist, barOf(k));
                live.w.updateHistogram(live.volume, barOf(k));
            }
        }
        // The live chart followed its newest bar; the whole one shows the same range.
        whole.w.plot()->xAxis->setRange(live.w.plot()->xAxis->range());
        QApplication::processEvents();
        EXPECT_EQ(live.w.times(), whole.w.times());
        EXPECT_EQ(plotted(live.w), plotted(whole.w));
        EXPECT_EQ(live.w.scaleRange({}), whole.w.scaleRange({}));
        EXPECT_EQ(live.w.scaleRange(QStringLiteral("volume")),
            whole.w.scaleRange(QStringLiteral("volume")));
    }
}

/// With more candles than pixels the plot is handed one aggregate per pixel column, and every
/// candle again once the view is zoomed in so far that each is wider than a pixel.
TEST(ChartDecimation, ADenseViewHandsThePlotOneCandlePerPixelColumn)
{
    chart::ChartWidget w(options());
    const chart::SeriesId id = w.addCandles({ Qt::green, Qt::red });
    const QList<Candle> candles = randomCandles(20'000, 9);
    w.setCandles(id, candles);
    w.resize(500, 300);
    w.show();
    w.fitContent();
    QApplication::processEvents();
    QCPFinancial* body = nullptr;
    for (int i = 0; i < w.plot()->plottableCount(); ++i)
        if (auto* f = qobject_cast<QCPFinancial*>(w.plot()->plottable(i));
            f && f->layer()->name() == QStringLiteral("main"))
            body = f;
    ASSERT_NE(body, nullptr);
    EXPECT_LE(body->data()->size(), w.plot()->axisRect()->width());
    EXPECT_GT(body->data()->size(), w.plot()->axisRect()->width() / 2);
    // The aggregates keep the history's extremes: the price scale fits them as it did the candles.
    bool found = false;
    const QCPRange range = body->getValueRange(found);
    double high = candles.first().high, low = candles.first().low;
    for (qsizetype i = 0; i + 1 < candles.size(); ++i) {
        high = std::max(high, candles[i].high);
        low = std::min(low, candles[i].low);
    }
    EXPECT_EQ(range.upper, high);
    EXPECT_EQ(range.lower, low);

    w.plot()->xAxis->setRange(1000 - 0.5, 1100 - 0.5);
    QApplication::processEvents();
    EXPECT_EQ(body->data()->size(), candles.size() - 1);
    EXPECT_EQ(body->data()->at(1000)->high, candles[1000].high);
}

// A column of volume is what its aggregated candle traded: the total of its bars, read column by
// column from the bars themselves, with the volume scale over those totals.
TEST(ChartDecimation, EachVolumeColumnIsTheTotalOfItsBars)
{
    struct Case
    {
        const char* name;
        int bars;
        int width;
        std::optional<std::pair<double, double>> view; ///< none: fit every bar
    };
    const Case cases[] = {
        { "a day of minutes over a narrow pane", 1440, 300, std::nullopt },
        { "two bars a column", 700, 500, std::nullopt },
        { "zoomed into the middle", 6000, 400, std::pair { 1000.3, 3999.7 } },
        { "the newest bar's column half in view", 3000, 350, std::pair { 1200.0, 2999.5 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chart::ChartWidget w(options());
        const chart::SeriesId candles = w.addCandles({ Qt::green, Qt::red });
        w.addPane(QStringLiteral("volume"), QStringLiteral("VOL"));
        const chart::SeriesId volume
            = w.addHistogram({ QStringLiteral("volume"), chart::ColumnValue::Sum });
        const QList<Candle> bars = randomCandles(c.bars, 21);
        QList<chart::HistogramPoint> v;
        for (const Candle& k : bars)
            v.append({ k.time, k.volume, k.close >= k.open ? QColor(Qt::green) : QColor(Qt::red) });
        w.setCandles(candles, bars);
        w.setHistogram(volume, v);
        w.resize(c.width, 400);
        w.show();
        w.fitContent();
        if (c.view)
            w.plot()->xAxis->setRange(c.view->first, c.view->second);
        QApplication::processEvents();
        w.plot()->replot(QCustomPlot::rpImmediateRefresh);

        const QCPRange view = w.plot()->xAxis->range();
        const int bucket = chart::gridBucket(view.lower, view.upper, w.plot()->axisRect()->width());
        ASSERT_GT(bucket, 1);
        // The body's bars by grid column (the newest is the live layer's own bar).
        std::map<int, double> totals;
        for (int i = 0; i + 1 < c.bars; ++i) {
            const int column = i / bucket;
            if (column >= std::floor(view.lower / bucket)
                && column <= std::floor(view.upper / bucket))
                totals[column] += bars[i].volume;
        }
        std::map<int, double> drawn;
        for (int i = 0; i < w.plot()->plottableCount(); ++i) {
            auto* g = qobject_cast<QCPGraph*>(w.plot()->plottable(i));
            if (!g || g->lineStyle() != QCPGraph::lsImpulse || !g->visible())
                continue;
            for (const QCPGraphData& d : *g->data()) {
                const int column = int(std::floor(d.key / bucket));
                EXPECT_FALSE(drawn.count(column)) << "column " << column << " drawn twice";
                drawn[column] = d.value;
            }
        }
        ASSERT_EQ(drawn.size(), totals.size());
        double highest = 0;
        for (const auto& [column, total] : totals) {
            SCOPED_TRACE(testing::Message() << "column " << column);
            ASSERT_TRUE(drawn.count(column));
            EXPECT_NEAR(drawn[column], total, 1e-9 * total);
            highest = std::max(highest, total);
        }
        const auto [low, high] = w.scaleRange(QStringLiteral("volume"));
        EXPECT_LE(low, 0);
        EXPECT_GE(high, highest);
        // Fitted to the totals, not left at a bar's height or beyond what is shown.
        EXPECT_LE(high, highest * 1.5);
    }
}

namespace {

/// The grid columns of `bucket` keys meeting [lower, upper), each with the points of the first
/// `count` on it and their extremes, found by reading every point.
QVector<ColumnSpan> gridByHand(const QVector<int>& keys, int count, const std::vector<double>& h,
    const std::vector<double>& l, double lower, double upper, int bucket)
{
    QVector<ColumnSpan> out;
    for (int i = 0; i < count; ++i) {
        const int c = keys[i] / bucket;
        if (c < std::floor(lower / bucket) || c > std::floor(upper / bucket))
            continue;
        if (out.isEmpty() || keys[out.last().first] / bucket != c)
            out.append({ i, i, c * bucket + (bucket - 1) / 2.0, i, i });
        ColumnSpan& s = out.last();
        s.last = i;
        if (h[size_t(i)] > h[size_t(s.high)])
            s.high = i;
        if (l[size_t(i)] < l[size_t(s.low)])
            s.low = i;
    }
    return out;
}

} // namespace

TEST(ChartDecimation, GridColumnsHoldTheirPointsAndExtremesWhereverTheViewStarts)
{
    for (const ViewCase& c : VIEW_CASES) {
        SCOPED_TRACE(c.name);
        const QList<Candle> candles = randomCandles(c.points, 17);
        std::vector<double> h, l;
        for (const Candle& k : candles) {
            h.push_back(k.high);
            l.push_back(k.low);
        }
        ExtremeIndex highs(ExtremeIndex::Kind::Max), lows(ExtremeIndex::Kind::Min);
        highs.assign(h);
        lows.assign(l);
        const QVector<int> keys = keysOf(c);
        const int bucket = chart::gridBucket(c.lower, c.upper, c.width);
        // A power of two that leaves no more columns than pixels, and no fewer than half as many.
        EXPECT_EQ(bucket & (bucket - 1), 0);
        const int room = std::max(c.width, 2);
        EXPECT_LE(std::ceil((c.upper - c.lower) / bucket) + 1, room);
        if (bucket > 1) {
            EXPECT_GT(std::ceil((c.upper - c.lower) / (bucket / 2)) + 1, room);
        }
        chart::ColumnCache cache;
        EXPECT_EQ(cache.spans(keys, c.count, highs, lows, c.lower, c.upper, bucket),
            gridByHand(keys, c.count, h, l, c.lower, c.upper, bucket));
        // The same cache moved along the history, by a bar and by many, and back.
        for (const double shift : { 1.0, 2.5, 37.0, -40.5, 300.0 }) {
            SCOPED_TRACE(shift);
            const double lower = c.lower + shift, upper = c.upper + shift;
            EXPECT_EQ(cache.spans(keys, c.count, highs, lows, lower, upper, bucket),
                gridByHand(keys, c.count, h, l, lower, upper, bucket));
        }
    }
}

/// Bars arriving one by one while the view follows the newest: the cached columns equal those
/// made afresh, and only the columns at the edges are made again.
TEST(ChartDecimation, FollowingTheNewestBarMakesOnlyTheEdgeColumnsAgain)
{
    struct Case
    {
        const char* name;
        int width;
        int bucketOf; ///< bars in view per pixel column, about
    };
    for (const Case& c : { Case { "two bars a column", 100, 2 },
             Case { "many bars a column", 60, 50 }, Case { "a column of one bar", 40, 1 } }) {
        SCOPED_TRACE(c.name);
        const int n = 4000;
        const QList<Candle> candles = randomCandles(n, 23);
        QVector<int> keys;
        std::vector<double> h, l;
        ExtremeIndex highs(ExtremeIndex::Kind::Max), lows(ExtremeIndex::Kind::Min);
        const int start = 3000;
        for (int i = 0; i < start; ++i) {
            keys.append(i);
            h.push_back(candles[i].high);
            l.push_back(candles[i].low);
        }
        highs.assign(h);
        lows.assign(l);
        const double span = double(c.width) * c.bucketOf - 2.0 * c.bucketOf;
        const int bucket = chart::gridBucket(0, span, c.width);
        chart::ColumnCache cache;
        cache.spans(keys, start, highs, lows, start - span, start, bucket);
        for (int i = start; i < start + 300; ++i) {
            keys.append(i);
            h.push_back(candles[i].high);
            l.push_back(candles[i].low);
            highs.push(h.back());
            lows.push(l.back());
            const qint64 before = ui::TestAccess::madeColumns(cache);
            const double lower = i + 1 - span, upper = i + 1;
            const QVector<ColumnSpan> got
                = cache.spans(keys, i + 1, highs, lows, lower, upper, bucket);
            // The column the new bar joined, and the one the view's left edge reached.
            EXPECT_LE(ui::TestAccess::madeColumns(cache) - before, 2) << "bar " << i;
            chart::ColumnCache fresh;
            ASSERT_EQ(got, fresh.spans(keys, i + 1, highs, lows, lower, upper, bucket))
                << "bar " << i;
        }
        // A bar changed in place makes its column again.
        h.back() += 1000;
        highs.setLast(h.back());
        cache.invalidateFrom(int(keys.size()) - 1);
        const double lower = keys.size() - span, upper = keys.size();
        chart::ColumnCache fresh;
        EXPECT_EQ(cache.spans(keys, int(keys.size()), highs, lows, lower, upper, bucket),
            fresh.spans(keys, int(keys.size()), highs, lows, lower, upper, bucket));
        EXPECT_EQ(
            cache.spans(keys, int(keys.size()), highs, lows, lower, upper, bucket).last().high,
            int(keys.size()) - 1);
    }
}

/// A new candle while the view follows the newest moves the view by one bar: every column drawn
/// before it stays where it was, so that the history does not shimmer bar by bar.
TEST(ChartDecimation, ANewCandleLeavesTheColumnsBeforeItWhereTheyWere)
{
    chart::ChartWidget w(options());
    const chart::SeriesId id = w.addCandles({ Qt::green, Qt::red });
    const QList<Candle> candles = randomCandles(5000, 31);
    w.setCandles(id, candles.mid(0, 4990));
    w.resize(400, 300);
    w.show();
    w.fitContent();
    QApplication::processEvents();
    QCPFinancial* body = nullptr;
    for (int i = 0; i < w.plot()->plottableCount(); ++i)
        if (auto* f = qobject_cast<QCPFinancial*>(w.plot()->plottable(i));
            f && f->layer()->name() == QStringLiteral("main"))
            body = f;
    ASSERT_NE(body, nullptr);
    const auto drawn = [&] {
        w.plot()->replot(QCustomPlot::rpImmediateRefresh);
        std::map<double, std::array<double, 4>> out;
        for (const QCPFinancialData& d : *body->data())
            out[d.key] = { d.open, d.high, d.low, d.close };
        return out;
    };
    const auto first = drawn();
    for (qsizetype i = 4990; i < candles.size(); ++i) {
        SCOPED_TRACE(i);
        const auto before = drawn();
        const double upperBefore = w.plot()->xAxis->range().upper;
        w.updateCandle(id, candles[i]);
        QApplication::processEvents();
        ASSERT_EQ(w.plot()->xAxis->range().upper, upperBefore + 1); // it follows the newest
        const auto after = drawn();
        ASSERT_GT(after.size(), 1u);
        // Every column but the last two of before (the one the former tip joined, and the one
        // the left edge cut into is the first) is drawn at the same key with the same candle.
        int same = 0;
        for (auto it = std::next(before.begin()); it != std::prev(before.end()); ++it)
            if (auto a = after.find(it->first); a != after.end() && a->second == it->second)
                ++same;
        EXPECT_GE(same, int(before.size()) - 3);
    }
    EXPECT_NE(drawn(), first);
}

/// A chart that takes series made on a worker draws what one handed the same data draws: the
/// same columns or points in every plottable, the same time scale and labels, the same scales.
TEST(ChartDecimation, PreparedSeriesDrawWhatHandedDataDraws)
{
    struct Case
    {
        const char* name;
        int bars;
        int width;
        /// Whether the worker made the totals the volume's columns show.
        bool sumsMade;
    };
    const Case cases[] = {
        { "no bars", 0, 600, true },
        { "one bar", 1, 600, true },
        { "two bars", 2, 600, true },
        { "300 bars, wider than a pixel", 300, 900, true },
        { "300 bars, thinner than a pixel", 300, 160, true },
        { "300 bars, totals left to the chart", 300, 160, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<Candle> all = randomCandles(c.bars, 5);
        QList<chart::LinePoint> line, marker;
        QList<chart::HistogramPoint> bars;
        for (const Candle& k : all) {
            line.append({ k.time, k.close });
            marker.append({ k.time, k.open });
            bars.append({ k.time, k.volume, k.close >= k.open ? QColor(Qt::green) : Qt::red });
        }
        // Another range's bars on screen before: the answer replaces the whole time scale.
        const QList<Candle> before = randomCandles(50, 9, 3600);
        struct Built
        {
            chart::ChartWidget w { options() };
            chart::SeriesId candles = 0, line = 0, marker = 0, hist = 0, volume = 0, other = 0;
        };
        const auto make = [&](Built& b) {
            b.candles = b.w.addCandles({ Qt::green, Qt::red });
            b.line = b.w.addLine({ Qt::blue, 1, {}, std::nullopt, false });
            b.marker = b.w.addLine({ Qt::yellow, 1, {}, std::nullopt, true });
            b.other = b.w.addLine({ Qt::cyan, 1, {}, std::nullopt, false });
            b.w.addPane(QStringLiteral("volume"), QStringLiteral("VOL"));
            b.hist = b.w.addHistogram({ QStringLiteral("volume") });
            b.volume = b.w.addHistogram({ QStringLiteral("volume"), chart::ColumnValue::Sum });
            b.w.setCandles(b.candles, before);
            QList<chart::LinePoint> old;
            for (const Candle& k : before)
                old.append({ k.time, k.low });
            b.w.setLine(b.other, old);
            b.w.resize(c.width, 400);
            b.w.show();
            b.w.fitContent();
            QApplication::processEvents();
        };
        Built handed, adopted;
        make(handed);
        make(adopted);
        handed.w.setCandles(handed.candles, all);
        handed.w.setLine(handed.line, line);
        handed.w.setLine(handed.marker, marker);
        handed.w.setHistogram(handed.hist, bars);
        handed.w.setHistogram(handed.volume, bars);
        handed.w.setLine(handed.other, {});

        std::vector<chart::PreparedSeries> series;
        series.push_back(chart::preparedCandles(adopted.candles, all));
        series.push_back(chart::preparedLine(adopted.line, line));
        series.push_back(chart::preparedLine(adopted.marker, marker));
        series.push_back(chart::preparedHistogram(adopted.hist, bars));
        series.push_back(chart::preparedHistogram(adopted.volume, bars, c.sumsMade));
        // Made on a worker thread, as a bars answer's are.
        chart::PreparedChart prepared
            = QtConcurrent::run([&] { return chart::prepareChart(std::move(series)); }).result();
        adopted.w.adopt(std::move(prepared));

        const auto same = [&](const char* when) {
            SCOPED_TRACE(when);
            QApplication::processEvents();
            // As vectors: QList's own comparison hands memcmp a null pointer when one of two
            // empty lists never held anything, which the sanitizer reports.
            const auto asVector = [](const QVector<chart::Time>& times) {
                return std::vector<chart::Time>(times.begin(), times.end());
            };
            EXPECT_EQ(asVector(adopted.w.times()), asVector(handed.w.times()));
            EXPECT_EQ(plotted(adopted.w), plotted(handed.w));
            EXPECT_EQ(adopted.w.timeLabels(), handed.w.timeLabels());
            EXPECT_EQ(adopted.w.visibleRange(), handed.w.visibleRange());
            // An empty scale keeps the range it last showed, which depends on the order the
            // old series went in; with bars it is theirs alone.
            if (c.bars > 0) {
                for (const QString& scale : { QString(), QStringLiteral("volume") })
                    EXPECT_EQ(adopted.w.scaleRange(scale), handed.w.scaleRange(scale));
            }
            EXPECT_EQ(adopted.w.line(adopted.other), handed.w.line(handed.other));
        };
        same("as taken");
        for (Built* b : { &handed, &adopted })
            b->w.fitContent();
        same("fitted");
        // Zoomed into the middle: every point drawn, from what was handed or made.
        for (Built* b : { &handed, &adopted })
            b->w.plot()->xAxis->setRange(c.bars / 3.0, c.bars * 2 / 3.0 + 1);
        same("zoomed in");
        // Live bars carry on from either the same way.
        if (!all.isEmpty()) {
            Candle next = all.last();
            next.time += 60;
            for (Built* b : { &handed, &adopted }) {
                b->w.updateCandle(b->candles, next);
                b->w.updateLine(b->line, { next.time, next.close });
                b->w.updateLine(b->marker, { next.time, next.open });
                b->w.updateHistogram(b->hist, { next.time, 7, Qt::green });
                b->w.updateHistogram(b->volume, { next.time, 7, Qt::green });
                b->w.fitContent();
            }
            same("a bar later");
        }
    }
}
