/*
 * Keeps a chart's series and matches their plottables to their data. A series is drawn as a body
 * plus, except for lines with a crosshair marker, a tip on the live layer with the newest element,
 * so that a tick need not touch the body. Data is taken over whole by fill or adopt, or one
 * element at a time by the append methods, once the lists and the time scale hold it; indexing
 * comes before drawing. With more keys in view than pixels the store is dense: bodies are marked
 * stale, and refresh must rebuild them as aggregates before a replot.
 */
#include "chart/SeriesStore.h"

#include "chart/PreparedSeries.h"
#include "chart/PriceScales.h"
#include "chart/TimeScale.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace verdanix::chart {

namespace {
// In units of the time index, where neighbours are 1 apart: a bar covers 0.8 and leaves a gap of
// 0.2.
constexpr double BAR_WIDTH = 0.8;
} // namespace

// remove deletes and setVisible switches exactly what is listed here, so a plottable left out
// would stay on the plot after its series is gone.
QList<QCPAbstractPlottable*> Series::plottables() const
{
    QList<QCPAbstractPlottable*> out;
    if (body)
        out << body;
    if (tip)
        out << tip;
    if (graph)
        out << graph;
    if (tipGraph)
        out << tipGraph;
    for (const auto& [rgb, bars] : colourBars)
        out << bars;
    for (const auto& [rgb, lines] : colourLines)
        out << lines;
    if (tipBars)
        out << tipBars;
    return out;
}

// The lists ascend in time, so the first and last elements bound the series without a scan; an
// empty list has no span.
std::optional<std::pair<Time, Time>> Series::span() const
{
    const auto of = [](const auto& list) -> std::optional<std::pair<Time, Time>> {
        if (list.isEmpty())
            return std::nullopt;
        return std::pair { list.first().time, list.last().time };
    };
    switch (kind) {
    case Kind::Candles:
        return of(candles);
    case Kind::Line:
        return of(points);
    case Kind::Histogram:
        return of(bars);
    }
    return std::nullopt;
}

const char* kindName(SeriesKind kind)
{
    switch (kind) {
    case Series::Kind::Candles:
        return "candles";
    case Series::Kind::Line:
        return "line";
    case Series::Kind::Histogram:
        return "histogram";
    }
    return "series";
}

// An empty range is neutral rather than zero, so a series without data does not pull the scale
// down: 1 to 3 with nothing stays 1 to 3, and with 2 to 5 it becomes 1 to 5.
ValueRange merged(const ValueRange& a, const ValueRange& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::pair { std::min(a->first, b->first), std::max(a->second, b->second) };
}

SeriesStore::SeriesStore(QCustomPlot* plot, PriceScales& scales, const TimeScale& time,
    const ChartOptions& options, QCPLayer* bodyLayer, QCPLayer* liveLayer, QCPLayer* crosshairLayer)
    : m_plot(plot)
    , m_scales(scales)
    , m_time(time)
    , m_options(options)
    , m_bodyLayer(bodyLayer)
    , m_liveLayer(liveLayer)
    , m_crosshairLayer(crosshairLayer)
{ }

SeriesId SeriesStore::addCandles(const CandleStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Candles;
    QCPAxis* axis = m_scales.scale(QString()).axis;
    // Body and tip share one recipe and differ only in layer, so a candle looks the same after it
    // passes from the tip to the body.
    const auto make = [&](QCPLayer* layer) {
        auto* f = new QCPFinancial(m_plot->xAxis, axis);
        f->setLayer(layer);
        f->setChartStyle(QCPFinancial::csCandlestick);
        f->setTwoColored(true);
        f->setBrushPositive(QBrush(style.up));
        f->setBrushNegative(QBrush(style.down));
        f->setPenPositive(QPen(style.up));
        f->setPenNegative(QPen(style.down));
        f->setWidthType(QCPFinancial::wtPlotCoords);
        f->setWidth(BAR_WIDTH);
        f->setAntialiased(false);
        return f;
    };
    s->body = make(m_bodyLayer);
    s->tip = make(m_liveLayer);
    s->up = style.up;
    s->down = style.down;
    if (style.lastPrice) {
        s->lastLine = new QCPItemStraightLine(m_plot);
        s->lastLine->setLayer(m_liveLayer);
        s->lastLine->point1->setAxes(m_plot->xAxis, axis);
        s->lastLine->point2->setAxes(m_plot->xAxis, axis);
        s->lastLine->setAntialiased(false);
        // Hidden until markLastPrice has a candle to place it at.
        s->lastLine->setVisible(false);
        // Beside the plot, over the price axis's own labels.
        s->lastLabel = new QCPItemText(m_plot);
        s->lastLabel->setLayer(m_liveLayer);
        s->lastLabel->setClipToAxisRect(false);
        // The two coordinates differ in kind: x is a share of the axis rect, where the 1 set by
        // markLastPrice is the right edge, and y is a price. The label thus stays at the edge when
        // the time range moves.
        s->lastLabel->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        s->lastLabel->position->setTypeY(QCPItemPosition::ptPlotCoords);
        s->lastLabel->position->setAxes(m_plot->xAxis, axis);
        s->lastLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        s->lastLabel->setFont(m_options.font);
        // The label is filled with the candle's colour, so its text takes the chart's background
        // colour to stand out.
        s->lastLabel->setColor(m_options.background);
        s->lastLabel->setPadding(QMargins(4, 1, 4, 1));
        s->lastLabel->setVisible(false);
    }
    // The counter serves all kinds and only rises in the add methods, so they do not hand out the
    // id of a removed series again.
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

SeriesId SeriesStore::addLine(const LineStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Line;
    s->scale = style.scale;
    s->fixedRange = style.autoscaleRange;
    const PriceScale& scale = m_scales.scale(style.scale);
    s->graph = new QCPGraph(scale.keyAxis, scale.axis);
    s->graph->setPen(QPen(style.color, style.width));
    s->graph->setLineStyle(QCPGraph::lsLine);
    // A line has either a tip graph or a marker. With a marker its one graph holds every point,
    // the last included; the other methods tell the two cases apart by whether `tipGraph` is null.
    if (!style.crosshairMarker) {
        s->tipGraph = new QCPGraph(scale.keyAxis, scale.axis);
        s->tipGraph->setLayer(m_liveLayer);
        s->tipGraph->setPen(QPen(style.color, style.width));
        s->tipGraph->setLineStyle(QCPGraph::lsLine);
    }
    if (style.crosshairMarker) {
        s->marker = new QCPItemTracer(m_plot);
        s->marker->setLayer(m_crosshairLayer);
        // The graph is attached at the first crosshair over data: a tracer on an empty graph warns.
        s->marker->position->setAxes(s->graph->keyAxis(), s->graph->valueAxis());
        s->marker->setClipAxisRect(s->graph->keyAxis()->axisRect());
        s->marker->setInterpolating(false);
        s->marker->setStyle(QCPItemTracer::tsCircle);
        s->marker->setSize(6);
        s->marker->setPen(QPen(style.color));
        s->marker->setBrush(QBrush(style.color));
        s->marker->setVisible(false);
    }
    // A line added while the view is dense must start without antialiasing, since setView does
    // nothing until the view changes.
    smoothLine(*s);
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

SeriesId SeriesStore::addHistogram(const HistogramStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Histogram;
    s->scale = style.scale;
    s->sumColumns = style.column == ColumnValue::Sum;
    // A view that already has more bars than pixels draws the new bars as impulses too.
    s->dense = m_dense;
    // Called for its effect alone: it creates the scale now, while the plottables come only with
    // the first data.
    m_scales.scale(style.scale);
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

void SeriesStore::addPriceLine(Series& s, double price, const PriceLineStyle& style)
{
    const PriceScale& scale = m_scales.scale(s.scale);
    auto* line = new QCPItemStraightLine(m_plot);
    line->setClipAxisRect(scale.keyAxis->axisRect());
    line->point1->setAxes(scale.keyAxis, scale.axis);
    line->point2->setAxes(scale.keyAxis, scale.axis);
    // A straight line runs on past both its points, so any two different keys at the same price
    // give a level across the whole plot.
    line->point1->setCoords(0, price);
    line->point2->setCoords(1, price);
    line->setPen(QPen(style.color, style.width, style.dashed ? Qt::DashLine : Qt::SolidLine));
    line->setVisible(s.visible);
    s.priceLines.append(line);
}

bool SeriesStore::remove(SeriesId id)
{
    const auto it = m_series.find(id);
    if (it == m_series.end())
        return false;
    Series& s = *it->second;
    // The plot owns plottables and items, so they are deleted through it while the series still
    // holds their pointers; erasing the series first would leave them on the plot.
    for (QCPAbstractPlottable* p : s.plottables())
        m_plot->removePlottable(p);
    for (QCPItemStraightLine* line : s.priceLines)
        m_plot->removeItem(line);
    if (s.marker)
        m_plot->removeItem(s.marker);
    if (s.lastLine)
        m_plot->removeItem(s.lastLine);
    if (s.lastLabel)
        m_plot->removeItem(s.lastLabel);
    m_series.erase(it);
    return true;
}

Series* SeriesStore::find(SeriesId id)
{
    const auto it = m_series.find(id);
    return it == m_series.end() ? nullptr : it->second.get();
}

const Series* SeriesStore::find(SeriesId id) const
{
    const auto it = m_series.find(id);
    return it == m_series.end() ? nullptr : it->second.get();
}

QVector<Time> SeriesStore::unionOfTimes() const
{
    // Every series ascends: merging them one by one is a walk over each, where sorting all their
    // times together (a dozen series of a million bars) took the better part of a second.
    QVector<Time> all;
    QVector<Time> next;
    const auto merge = [&](const auto& list) {
        if (list.isEmpty())
            return;
        next.clear();
        next.reserve(all.size() + list.size());
        // Drops a time equal to the last one taken, so shared times appear once: 1, 3 merged with
        // 2, 3 gives 1, 2, 3, the second 3 being refused in the closing loop.
        const auto put = [&](Time t) {
            if (next.isEmpty() || next.last() < t)
                next.append(t);
        };
        auto a = all.cbegin();
        auto b = list.cbegin();
        while (a != all.cend() && b != list.cend()) {
            if (*a <= b->time)
                put(*a++);
            else
                put((b++)->time);
        }
        for (; a != all.cend(); ++a)
            put(*a);
        for (; b != list.cend(); ++b)
            put(b->time);
        // The two buffers change places, so the next merge can write into the one already
        // allocated.
        std::swap(all, next);
    };
    for (const auto& [id, s] : m_series) {
        merge(s->candles);
        merge(s->points);
        merge(s->bars);
    }
    return all;
}

// Keys are positions on the time scale, so a time put in before the end shifts them for every
// series: with 15 added between 10 and 20, the key of 20 goes from 1 to 2.
void SeriesStore::fillAll()
{
    for (auto& [id, s] : m_series)
        fill(*s);
}

void SeriesStore::index(Series& s)
{
    indexSeries(s.kind, s.candles, s.points, s.bars, s.sumColumns, m_time.times(), s.keys, s.highs,
        s.lows, s.sums);
    // The cached spans refer to the keys and extremes just replaced.
    s.columns.clear();
}

// Extends the keys, extremes and totals by one element instead of building them again. The element
// must already be the last of its list and its time on the scale, and one call covers one element;
// a second call for the same one would put the keys out of step with the list.
void SeriesStore::indexLast(Series& s)
{
    const auto push = [&](Time t, double high, double low) {
        s.keys.append(m_time.indexOf(t));
        s.highs.push(high);
        s.lows.push(low);
    };
    switch (s.kind) {
    case Series::Kind::Candles:
        push(s.candles.last().time, s.candles.last().high, s.candles.last().low);
        break;
    case Series::Kind::Line:
        push(s.points.last().time, s.points.last().value, s.points.last().value);
        break;
    case Series::Kind::Histogram:
        push(s.bars.last().time, s.bars.last().value, s.bars.last().value);
        // There is always a total to build on, as indexSeries starts the totals with 0 even for an
        // empty histogram.
        if (s.sumColumns)
            s.sums.push_back(s.sums.back() + s.bars.last().value);
        break;
    }
}

// For a last element that got new values but kept its time: the keys are not touched. Where the
// element belongs to a tip, only the extremes and totals are brought up to date here, and the tip
// is not redrawn.
void SeriesStore::replaceLast(Series& s)
{
    switch (s.kind) {
    case Series::Kind::Candles:
        s.highs.setLast(s.candles.last().high);
        s.lows.setLast(s.candles.last().low);
        return;
    case Series::Kind::Line:
        s.highs.setLast(s.points.last().value);
        s.lows.setLast(s.points.last().value);
        if (s.tipGraph)
            return;
        // Without a tip graph the last point is the body's own.
        s.columns.invalidateFrom(int(s.points.size()) - 1);
        // In a dense view the graph holds aggregates, so the new value waits for refresh.
        // Otherwise the last graph point is changed in place if it has the key of the last point,
        // and the whole series is filled again if not.
        if (m_dense) {
            s.stale = true;
        } else if (!s.graph->data()->isEmpty()
            && (s.graph->data()->end() - 1)->key == s.keys.last()) {
            (s.graph->data()->end() - 1)->value = s.points.last().value;
        } else {
            fill(s);
        }
        return;
    case Series::Kind::Histogram:
        s.highs.setLast(s.bars.last().value);
        s.lows.setLast(s.bars.last().value);
        // Worked out from the total before the last bar, so repeated ticks do not add up: bars 3
        // and 5 give 0, 3, 8, and when the 5 becomes 6 the last total is 3 + 6 = 9.
        if (s.sumColumns && s.sums.size() >= 2)
            s.sums.back() = s.sums[s.sums.size() - 2] + s.bars.last().value;
        return;
    }
}

void SeriesStore::appendCandle(Series& s)
{
    // The short way holds only if exactly one candle is not yet indexed and there is one before it
    // to pass to the body. A first candle, or several at once, needs a full fill.
    if (s.candles.size() < 2 || s.keys.size() + 1 != s.candles.size()) {
        fill(s);
        return;
    }
    // Comes first, because the key of the new candle is read below.
    indexLast(s);
    const qsizetype n = s.candles.size();
    if (m_dense) {
        s.stale = true;
    } else {
        const Candle& before = s.candles[n - 2];
        // At the end of the body's keys, so the container appends rather than sorts.
        s.body->data()->add(
            QCPFinancialData(s.keys[n - 2], before.open, before.high, before.low, before.close));
    }
    const Candle& c = s.candles.last();
    // The former tip has gone to the body or will come with the next aggregates, so the new candle
    // takes its place alone.
    s.tip->data()->clear();
    s.tip->data()->add(QCPFinancialData(s.keys.last(), c.open, c.high, c.low, c.close));
    markLastPrice(s);
}

void SeriesStore::appendLine(Series& s)
{
    if (s.points.size() < 2 || s.keys.size() + 1 != s.points.size()) {
        fill(s);
        return;
    }
    indexLast(s);
    const qsizetype n = s.points.size();
    if (m_dense) {
        s.stale = true;
    } else {
        // The point that enters the body: with five points it is index 3 if a tip graph draws the
        // last segment, and index 4 if the graph holds the whole line.
        const qsizetype joins = s.tipGraph ? n - 2 : n - 1;
        s.graph->data()->add(QCPGraphData(s.keys[joins], s.points[joins].value));
    }
    fillLineTip(s);
}

void SeriesStore::appendHistogram(Series& s)
{
    if (s.bars.size() < 2 || s.keys.size() + 1 != s.bars.size()) {
        fill(s);
        return;
    }
    indexLast(s);
    const qsizetype n = s.bars.size();
    const HistogramPoint& before = s.bars[n - 2];
    // Done in a dense view too, where the bars are hidden: fillBody does not rebuild them when the
    // view becomes plain again, so a bar skipped here would be missing then.
    colourPlottables(s, before.color.rgba())
        .first->data()
        ->add(QCPBarsData(s.keys[n - 2], before.value));
    if (m_dense)
        s.stale = true;
    fillHistogramTip(s);
}

std::pair<QCPBars*, QCPGraph*> SeriesStore::colourPlottables(Series& s, QRgb rgb)
{
    // The two lists grow together, so one position means the same colour in both; adding to one
    // alone would break this lookup.
    for (qsizetype i = 0; i < qsizetype(s.colourBars.size()); ++i)
        if (s.colourBars[size_t(i)].first == rgb)
            return { s.colourBars[size_t(i)].second, s.colourLines[size_t(i)].second };
    const PriceScale& scale = m_scales.scale(s.scale);
    auto* bars = new QCPBars(scale.keyAxis, scale.axis);
    bars->setWidthType(QCPBars::wtPlotCoords);
    bars->setWidth(BAR_WIDTH);
    bars->setPen(Qt::NoPen);
    bars->setBrush(QBrush(QColor::fromRgba(rgb)));
    bars->setAntialiased(false);
    // Of the two forms only one is shown, by the same rule as in setVisible, so a colour first met
    // in a dense view starts as impulses.
    bars->setVisible(s.visible && !s.dense);
    s.colourBars.push_back({ rgb, bars });
    auto* lines = new QCPGraph(scale.keyAxis, scale.axis);
    lines->setLineStyle(QCPGraph::lsImpulse);
    lines->setPen(QPen(QColor::fromRgba(rgb)));
    lines->setAntialiased(false);
    lines->setVisible(s.visible && s.dense);
    s.colourLines.push_back({ rgb, lines });
    return { bars, lines };
}

void SeriesStore::refresh()
{
    for (auto& [id, s] : m_series) {
        // A mark is set only in a dense view, and fillBody takes it back when the view becomes
        // plain, so aggregates do not replace a full body.
        if (s->stale)
            decimate(*s);
        s->stale = false;
    }
}

void SeriesStore::decimate(Series& s)
{
    const int bucket = gridBucket(m_viewLower, m_viewUpper, m_viewWidth);
    // Read through a const view: a non-const index would check the arrays for sharing each time.
    const Series& r = s;
    switch (s.kind) {
    case Series::Kind::Candles: {
        // The last candle is drawn by the tip and must not be aggregated as well.
        const int body = int(s.candles.size()) - 1;
        const QVector<ColumnSpan> spans
            = s.columns.spans(s.keys, body, s.highs, s.lows, m_viewLower, m_viewUpper, bucket);
        QVector<QCPFinancialData> data;
        data.reserve(spans.size());
        for (const ColumnCandle& c : candleColumns(s.candles, spans, s.highs, s.lows))
            data.append(QCPFinancialData(c.key, c.open, c.high, c.low, c.close));
        // The flag tells the container that the data is already sorted by key, so it does not sort
        // again.
        s.body->data()->set(data, true);
        break;
    }
    case Series::Kind::Line: {
        // Without a tip graph the last point belongs to the body and is aggregated with the rest.
        const int body = int(s.points.size()) - (s.tipGraph ? 1 : 0);
        const QVector<ColumnSpan> spans
            = s.columns.spans(s.keys, body, s.highs, s.lows, m_viewLower, m_viewUpper, bucket);
        QVector<QCPGraphData> data;
        // A line is thinned, not averaged: linePoints gives indices, and the points drawn are the
        // series' own.
        for (int i : linePoints(spans, body, s.highs, s.lows))
            data.append(QCPGraphData(r.keys[i], r.points[i].value));
        s.graph->data()->set(data, true);
        break;
    }
    case Series::Kind::Histogram: {
        const int body = int(s.bars.size()) - 1;
        const QVector<ColumnSpan> spans
            = s.columns.spans(s.keys, body, s.highs, s.lows, m_viewLower, m_viewUpper, bucket);
        // All colours are emptied first, since one that no longer occurs in view would keep its
        // old impulses.
        for (auto& [rgb, lines] : s.colourLines)
            lines->data()->clear();
        if (s.sumColumns) {
            for (const ColumnSpan& c : spans) {
                // A negative `high` is no index, so the highest bar is looked up. The column takes
                // that bar's colour but the total as its height: a red 4 and a green 9 make a
                // green column of 13.
                const int hi = c.high >= 0 ? c.high : s.highs.find(c.first, c.last);
                colourPlottables(s, r.bars[hi].color.rgba())
                    .second->data()
                    ->add(QCPGraphData(c.key, columnSum(s.sums, c)));
            }
            break;
        }
        for (int i : histogramBars(spans, s.highs, s.lows))
            colourPlottables(s, r.bars[i].color.rgba())
                .second->data()
                ->add(QCPGraphData(r.keys[i], r.bars[i].value));
        break;
    }
    }
}

void SeriesStore::fillBody(Series& s, PreparedSeries* prepared)
{
    if (s.kind == Series::Kind::Candles) {
        // One aggregate a pixel column: a body as thin as the line of its wick.
        s.body->setWidthType(m_dense ? QCPFinancial::wtAbsolute : QCPFinancial::wtPlotCoords);
        s.body->setWidth(m_dense ? 0 : BAR_WIDTH);
    }
    // The aggregates are made once before the next replot, however many changes come first.
    s.stale = m_dense;
    // Prepared bodies go unused here. When the view becomes plain, setView calls this again and
    // they are built from the lists.
    if (m_dense)
        return;
    switch (s.kind) {
    case Series::Kind::Candles:
        s.body->data()->set(
            prepared ? std::move(prepared->candleBody) : candleBody(s.candles, s.keys), true);
        break;
    case Series::Kind::Line: {
        const qsizetype bodyEnd = s.tipGraph ? s.points.size() - 1 : s.points.size();
        QVector<QCPGraphData> data;
        if (prepared) {
            data = std::move(prepared->lineBody);
            // The prepared body holds every point, so the one drawn by the tip graph is cut: 100
            // points leave 99. An empty line would ask for -1, hence the lower bound of zero.
            data.resize(std::max<qsizetype>(0, bodyEnd));
        } else {
            data = lineBody(s.points, s.keys, bodyEnd);
        }
        s.graph->data()->set(data, true);
        break;
    }
    case Series::Kind::Histogram:
        // The bars hold every bar whatever the view; the impulse lines only the aggregates.
        for (auto& [rgb, lines] : s.colourLines)
            lines->data()->clear();
        break;
    }
}

void SeriesStore::fill(Series& s)
{
    // Must precede place, which reads the keys made here.
    index(s);
    place(s, nullptr);
}

// The keys come ready made, so `m_time` must already hold the scale they were made for: the
// histogram and line tips look their keys up there and would otherwise not line up with the body.
// The prepared kind must be that of `s`.
void SeriesStore::adopt(Series& s, PreparedSeries prepared)
{
    s.candles = std::move(prepared.candles);
    s.points = std::move(prepared.points);
    s.bars = std::move(prepared.bars);
    s.keys = std::move(prepared.keys);
    s.highs = std::move(prepared.highs);
    s.lows = std::move(prepared.lows);
    s.sums = std::move(prepared.sums);
    s.columns.clear();
    // Totals made for columns of the other kind are made again.
    if (s.kind == Series::Kind::Histogram && prepared.sumColumns != s.sumColumns)
        index(s);
    // The lists and keys have been moved out, but the bodies and colour groups are still in
    // `prepared`, and place moves those that it needs.
    place(s, &prepared);
}

// Puts indexed data into the plottables. With `prepared` its ready data is moved out, so that
// object is spent afterwards; with null the data is built from the lists.
void SeriesStore::place(Series& s, PreparedSeries* prepared)
{
    if (s.kind == Series::Kind::Histogram) {
        ColourGroups groups
            = prepared ? std::move(prepared->colourGroups) : colourGroups(s.bars, s.keys);
        // A colour that has left the data keeps its plottables, so they are emptied here rather
        // than left with old bars.
        for (auto& [rgb, bars] : s.colourBars)
            bars->data()->clear();
        for (auto& [rgb, data] : groups)
            colourPlottables(s, rgb).first->data()->set(data, true);
    }
    fillBody(s, prepared);
    switch (s.kind) {
    case Series::Kind::Candles:
        // Cleared before the check, so a series that became empty leaves no candle behind.
        s.tip->data()->clear();
        if (!s.candles.isEmpty()) {
            const Candle& c = s.candles.last();
            s.tip->data()->add(QCPFinancialData(s.keys.last(), c.open, c.high, c.low, c.close));
        }
        markLastPrice(s);
        break;
    case Series::Kind::Line:
        fillLineTip(s);
        break;
    case Series::Kind::Histogram:
        fillHistogramTip(s);
        break;
    }
}

void SeriesStore::fillLineTip(Series& s)
{
    if (!s.tipGraph)
        return;
    // Of five points the tip gets indices 3 and 4, of a single point only index 0, and an empty
    // line leaves the tip empty.
    s.tipGraph->data()->clear();
    // The segment from the point before the last, so the line stays joined.
    for (qsizetype i = std::max<qsizetype>(0, s.points.size() - 2); i < s.points.size(); ++i)
        s.tipGraph->data()->add(QCPGraphData(m_time.indexOf(s.points[i].time), s.points[i].value));
}

void SeriesStore::fillHistogramTip(Series& s)
{
    // Made at the first fill, not in addHistogram, so it takes the visibility the series has by
    // then.
    if (!s.tipBars) {
        const PriceScale& scale = m_scales.scale(s.scale);
        s.tipBars = new QCPBars(scale.keyAxis, scale.axis);
        s.tipBars->setLayer(m_liveLayer);
        s.tipBars->setWidthType(QCPBars::wtPlotCoords);
        s.tipBars->setWidth(BAR_WIDTH);
        s.tipBars->setPen(Qt::NoPen);
        s.tipBars->setAntialiased(false);
        s.tipBars->setVisible(s.visible);
    }
    s.tipBars->data()->clear();
    if (s.bars.isEmpty())
        return;
    const HistogramPoint& p = s.bars.last();
    // The tip holds a single bar, so one brush is enough and is set anew with every bar.
    s.tipBars->setBrush(QBrush(p.color));
    s.tipBars->data()->add(QCPBarsData(m_time.indexOf(p.time), p.value));
}

void SeriesStore::setVisible(Series& s, bool visible)
{
    s.visible = visible;
    // Switches everything at first; the loops below then hide the form of the coloured bars that
    // is not in use.
    for (QCPAbstractPlottable* p : s.plottables())
        p->setVisible(visible);
    for (const auto& [rgb, bars] : s.colourBars)
        bars->setVisible(visible && !s.dense);
    for (const auto& [rgb, lines] : s.colourLines)
        lines->setVisible(visible && s.dense);
    for (QCPItemStraightLine* line : s.priceLines)
        line->setVisible(visible);
    // Only hidden here: showing the series again does not bring the marker back, as it belongs to
    // a crosshair position.
    if (s.marker && !visible)
        s.marker->setVisible(false);
    markLastPrice(s);
}

bool SeriesStore::setView(const QCPRange& keys, double widthPx)
{
    const int width = int(std::lround(widthPx));
    // A view of 3000 keys on 1200 pixels is dense. A width of zero, as before a first layout, is
    // not.
    const bool dense = width > 0 && keys.size() > width;
    // In a plain view the bodies hold all points, so panning and zooming change nothing.
    // Aggregates are made for one range and width, so in a dense view any difference calls for new
    // ones.
    const bool same = dense == m_dense
        && (!dense
            || (keys.lower == m_viewLower && keys.upper == m_viewUpper && width == m_viewWidth));
    m_viewLower = keys.lower;
    m_viewUpper = keys.upper;
    m_viewWidth = width;
    if (same)
        return false;
    const bool wasDense = m_dense;
    m_dense = dense;
    for (auto& [id, s] : m_series) {
        if (dense || wasDense)
            fillBody(*s);
        if (s->kind == Series::Kind::Histogram && s->dense != dense) {
            // Set before the call, because setVisible reads it to choose between bars and
            // impulses.
            s->dense = dense;
            setVisible(*s, s->visible);
        }
        smoothLine(*s);
    }
    return true;
}

void SeriesStore::smoothLine(Series& s) const
{
    // Aggregated, a line is a stroke up and down each pixel column: smoothing its edges costs a
    // third of the replot and shows nothing.
    for (QCPGraph* g : { s.graph, s.tipGraph })
        if (g)
            g->setAntialiased(!m_dense);
}

void SeriesStore::markLastPrice(Series& s)
{
    if (!s.lastLine)
        return;
    if (!s.visible || s.candles.isEmpty()) {
        s.lastLine->setVisible(false);
        s.lastLabel->setVisible(false);
        return;
    }
    const Candle& c = s.candles.last();
    const QColor color = c.close >= c.open ? s.up : s.down;
    // An override moves the line and its label, while the colour still follows the candle's own
    // open and close.
    const double price = s.lastPriceOverride.value_or(c.close);
    s.lastLine->point1->setCoords(0, price);
    s.lastLine->point2->setCoords(1, price);
    s.lastLine->setPen(QPen(color, 1, Qt::DashLine));
    s.lastLine->setVisible(true);
    s.lastLabel->position->setCoords(1, price);
    s.lastLabel->setText(m_options.priceLabel(price));
    s.lastLabel->setBrush(QBrush(color));
    s.lastLabel->setPen(QPen(color));
    // The label is not clipped to the plot, so it is hidden when its price leaves the axis range;
    // otherwise it would stand above or below the axis.
    s.lastLabel->setVisible(m_scales.scale(s.scale).axis->range().contains(price));
}

// A label's visibility depends on the axis range, so the marks go out of date when a scale moves,
// even if no candle changed.
void SeriesStore::markLastPrices()
{
    for (auto& [id, s] : m_series)
        markLastPrice(*s);
}

std::optional<LastPriceMark> SeriesStore::lastPriceMark(const Series& s) const
{
    // Reads back what markLastPrice left on the items, so the answer matches what is drawn. The
    // line and label are made together, so checking the line covers both.
    if (!s.lastLine || !s.lastLine->visible())
        return std::nullopt;
    return LastPriceMark { s.lastLine->point1->coords().y(), s.lastLine->pen().color(),
        s.lastLabel->text(), s.lastLabel->visible() };
}

} // namespace verdanix::chart
