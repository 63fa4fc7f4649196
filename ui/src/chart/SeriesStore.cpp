#include "chart/SeriesStore.h"

#include "chart/PriceScales.h"
#include "chart/TimeScale.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace verdanix::chart {

namespace {
constexpr double BAR_WIDTH = 0.8;
} // namespace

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
        s->lastLine->setVisible(false);
        // Beside the plot, over the price axis's own labels.
        s->lastLabel = new QCPItemText(m_plot);
        s->lastLabel->setLayer(m_liveLayer);
        s->lastLabel->setClipToAxisRect(false);
        s->lastLabel->position->setTypeX(QCPItemPosition::ptAxisRectRatio);
        s->lastLabel->position->setTypeY(QCPItemPosition::ptPlotCoords);
        s->lastLabel->position->setAxes(m_plot->xAxis, axis);
        s->lastLabel->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        s->lastLabel->setFont(m_options.font);
        s->lastLabel->setColor(m_options.background);
        s->lastLabel->setPadding(QMargins(4, 1, 4, 1));
        s->lastLabel->setVisible(false);
    }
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
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

SeriesId SeriesStore::addHistogram(const HistogramStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Histogram;
    s->scale = style.scale;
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
    QVector<Time> all;
    for (const auto& [id, s] : m_series) {
        for (const Candle& c : s->candles)
            all.append(c.time);
        for (const LinePoint& p : s->points)
            all.append(p.time);
        for (const HistogramPoint& p : s->bars)
            all.append(p.time);
    }
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

void SeriesStore::fillAll()
{
    for (auto& [id, s] : m_series)
        fill(*s);
}

void SeriesStore::appendCandle(Series& s)
{
    if (s.candles.size() < 2) {
        fill(s);
        return;
    }
    const Candle& before = s.candles[s.candles.size() - 2];
    // At the end of the body's keys, so the container appends rather than sorts.
    s.body->data()->add(QCPFinancialData(
        m_time.indexOf(before.time), before.open, before.high, before.low, before.close));
    const Candle& c = s.candles.last();
    s.tip->data()->clear();
    s.tip->data()->add(QCPFinancialData(m_time.indexOf(c.time), c.open, c.high, c.low, c.close));
    markLastPrice(s);
}

void SeriesStore::fill(Series& s)
{
    switch (s.kind) {
    case Series::Kind::Candles: {
        QVector<QCPFinancialData> body;
        body.reserve(s.candles.size());
        for (qsizetype i = 0; i + 1 < s.candles.size(); ++i) {
            const Candle& c = s.candles[i];
            body.append(QCPFinancialData(m_time.indexOf(c.time), c.open, c.high, c.low, c.close));
        }
        s.body->data()->set(body, true);
        s.tip->data()->clear();
        if (!s.candles.isEmpty()) {
            const Candle& c = s.candles.last();
            s.tip->data()->add(
                QCPFinancialData(m_time.indexOf(c.time), c.open, c.high, c.low, c.close));
        }
        markLastPrice(s);
        break;
    }
    case Series::Kind::Line: {
        QVector<QCPGraphData> data;
        data.reserve(s.points.size());
        const qsizetype bodyEnd = s.tipGraph ? s.points.size() - 1 : s.points.size();
        for (qsizetype i = 0; i < bodyEnd; ++i)
            data.append(QCPGraphData(m_time.indexOf(s.points[i].time), s.points[i].value));
        s.graph->data()->set(data, true);
        fillLineTip(s);
        break;
    }
    case Series::Kind::Histogram: {
        std::vector<std::pair<QRgb, QVector<QCPBarsData>>> groups;
        for (qsizetype i = 0; i + 1 < s.bars.size(); ++i) {
            const HistogramPoint& p = s.bars[i];
            const QRgb rgb = p.color.rgba();
            auto g = std::find_if(
                groups.begin(), groups.end(), [&](const auto& e) { return e.first == rgb; });
            if (g == groups.end()) {
                groups.push_back({ rgb, {} });
                g = groups.end() - 1;
            }
            g->second.append(QCPBarsData(m_time.indexOf(p.time), p.value));
        }
        for (auto& [rgb, bars] : s.colourBars)
            bars->data()->clear();
        for (auto& [rgb, lines] : s.colourLines)
            lines->data()->clear();
        for (auto& [rgb, data] : groups) {
            // A lambda may not capture a structured binding before C++20 as clang 14 reads it.
            const auto colour = rgb;
            auto it = std::find_if(s.colourBars.begin(), s.colourBars.end(),
                [colour](const auto& e) { return e.first == colour; });
            if (it == s.colourBars.end()) {
                const PriceScale& scale = m_scales.scale(s.scale);
                auto* bars = new QCPBars(scale.keyAxis, scale.axis);
                bars->setWidthType(QCPBars::wtPlotCoords);
                bars->setWidth(BAR_WIDTH);
                bars->setPen(Qt::NoPen);
                bars->setBrush(QBrush(QColor::fromRgba(rgb)));
                bars->setAntialiased(false);
                bars->setVisible(s.visible);
                s.colourBars.push_back({ rgb, bars });
                it = s.colourBars.end() - 1;
                auto* lines = new QCPGraph(scale.keyAxis, scale.axis);
                lines->setLineStyle(QCPGraph::lsImpulse);
                lines->setPen(QPen(QColor::fromRgba(rgb)));
                lines->setAntialiased(false);
                s.colourLines.push_back({ rgb, lines });
                bars->setVisible(s.visible && !s.dense);
                lines->setVisible(s.visible && s.dense);
            }
            it->second->data()->set(data, true);
            QVector<QCPGraphData> points;
            points.reserve(data.size());
            for (const QCPBarsData& d : data)
                points.append(QCPGraphData(d.key, d.value));
            const auto line = std::find_if(s.colourLines.begin(), s.colourLines.end(),
                [&](const auto& e) { return e.first == rgb; });
            line->second->data()->set(points, true);
        }
        fillHistogramTip(s);
        break;
    }
    }
}

void SeriesStore::fillLineTip(Series& s)
{
    if (!s.tipGraph)
        return;
    s.tipGraph->data()->clear();
    // The segment from the point before the last, so the line stays joined.
    for (qsizetype i = std::max<qsizetype>(0, s.points.size() - 2); i < s.points.size(); ++i)
        s.tipGraph->data()->add(QCPGraphData(m_time.indexOf(s.points[i].time), s.points[i].value));
}

void SeriesStore::fillHistogramTip(Series& s)
{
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
    s.tipBars->setBrush(QBrush(p.color));
    s.tipBars->data()->add(QCPBarsData(m_time.indexOf(p.time), p.value));
}

void SeriesStore::setVisible(Series& s, bool visible)
{
    s.visible = visible;
    for (QCPAbstractPlottable* p : s.plottables())
        p->setVisible(visible);
    for (const auto& [rgb, bars] : s.colourBars)
        bars->setVisible(visible && !s.dense);
    for (const auto& [rgb, lines] : s.colourLines)
        lines->setVisible(visible && s.dense);
    for (QCPItemStraightLine* line : s.priceLines)
        line->setVisible(visible);
    if (s.marker && !visible)
        s.marker->setVisible(false);
    markLastPrice(s);
}

void SeriesStore::setDensity(const QCPRange& keys, double widthPx)
{
    const bool dense = widthPx > 0 && keys.size() > widthPx;
    for (auto& [id, s] : m_series) {
        if (s->kind != Series::Kind::Histogram || s->dense == dense)
            continue;
        s->dense = dense;
        setVisible(*s, s->visible);
    }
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
    const double price = s.lastPriceOverride.value_or(c.close);
    s.lastLine->point1->setCoords(0, price);
    s.lastLine->point2->setCoords(1, price);
    s.lastLine->setPen(QPen(color, 1, Qt::DashLine));
    s.lastLine->setVisible(true);
    s.lastLabel->position->setCoords(1, price);
    s.lastLabel->setText(m_options.priceLabel(price));
    s.lastLabel->setBrush(QBrush(color));
    s.lastLabel->setPen(QPen(color));
    s.lastLabel->setVisible(m_scales.scale(s.scale).axis->range().contains(price));
}

void SeriesStore::markLastPrices()
{
    for (auto& [id, s] : m_series)
        markLastPrice(*s);
}

std::optional<LastPriceMark> SeriesStore::lastPriceMark(const Series& s) const
{
    if (!s.lastLine || !s.lastLine->visible())
        return std::nullopt;
    return LastPriceMark { s.lastLine->point1->coords().y(), s.lastLine->pen().color(),
        s.lastLabel->text(), s.lastLabel->visible() };
}

ValueRange SeriesStore::tipExtent(const QString& scale, const QCPRange& keys) const
{
    ValueRange out;
    for (const auto& [id, s] : m_series) {
        if (!s->visible || s->scale != scale || !s->tip || s->tip->data()->isEmpty())
            continue;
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
        for (QCPAbstractPlottable* p : s->plottables()) {
            if (p == s->tip)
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
    for (const auto& [id, s] : m_series) {
        if (s->visible && s->scale == scale && s->fixedRange)
            return s->fixedRange;
    }
    return std::nullopt;
}

} // namespace verdanix::chart
