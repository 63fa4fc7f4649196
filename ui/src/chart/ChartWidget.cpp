#include "chart/ChartWidget.h"

#include <QDate>
#include <QDateTime>
#include <QEvent>
#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace verdanix::chart {

namespace {

constexpr double BAR_WIDTH = 0.8;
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

QString defaultCrosshairLabel(Time t)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    return QStringLiteral("%1 %2 '%3 %4")
        .arg(d.date().day())
        .arg(QLocale().monthName(d.date().month(), QLocale::ShortFormat))
        .arg(d.toString(QStringLiteral("yy")), d.toString(QStringLiteral("HH:mm")));
}

QString defaultPriceLabel(double v) { return QString::number(v, 'f', 2); }

/// Time-axis labels at the heaviest points of the visible part of the time scale, spaced so that
/// labels never overlap.
class TimeTicker final : public QCPAxisTicker
{
public:
    TimeTicker(const QVector<Time>& times, const QVector<TickWeight>& weights, const QCPAxis* axis,
        std::function<QString(Time, TickWeight)> label, int labelWidthPx)
        : m_times(times)
        , m_weights(weights)
        , m_axis(axis)
        , m_label(std::move(label))
        , m_labelWidthPx(labelWidthPx)
    { }

    void generate(const QCPRange& range, const QLocale&, QChar, int, QVector<double>& ticks,
        QVector<double>* subTicks, QVector<QString>* tickLabels) override
    {
        ticks.clear();
        if (subTicks)
            subTicks->clear();
        if (tickLabels)
            tickLabels->clear();
        const int n = int(m_times.size());
        if (n == 0 || range.size() <= 0 || !m_axis)
            return;
        const double pxPerBar = std::max(1, m_axis->axisRect()->width()) / range.size();
        // A label centred on a point near the left edge would stick out of the plot and be dropped
        // by the axis painter; such points are not candidates.
        const double edge = std::max(0.0, (m_labelWidthPx / 2.0 - LEFT_SLACK_PX) / pxPerBar);
        const int first = std::max(0, int(std::ceil(range.lower + edge)));
        const int last = std::min(n - 1, int(std::floor(range.upper)));
        if (first > last)
            return;
        const int minGap = std::max(1, int(std::ceil(m_labelWidthPx / pxPerBar)));
        for (int i : pickTicks(m_weights, first, last, minGap)) {
            ticks.append(i);
            if (tickLabels)
                tickLabels->append(m_label(m_times[i], m_weights[i]));
        }
    }

private:
    const QVector<Time>& m_times;
    const QVector<TickWeight>& m_weights;
    const QCPAxis* m_axis;
    std::function<QString(Time, TickWeight)> m_label;
    int m_labelWidthPx;
};

/// Price-axis labels from the chart's price formatter.
class PriceTicker final : public QCPAxisTicker
{
public:
    explicit PriceTicker(std::function<QString(double)> label)
        : m_label(std::move(label))
    {
        setTickCount(6);
    }

protected:
    QString getTickLabel(double tick, const QLocale&, QChar, int) override { return m_label(tick); }

private:
    std::function<QString(double)> m_label;
};

} // namespace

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

/// QCustomPlot with access to whether its layer buffers are still valid: a single layer can only
/// be repainted on its own while they are.
class ChartWidget::Plot final : public QCustomPlot
{
public:
    using QCustomPlot::QCustomPlot;
    bool buffersInvalid() { return hasInvalidatedPaintBuffers(); }
};

struct ChartWidget::Scale
{
    QString name;
    QCPAxis* axis = nullptr;
    double top = 0.1;
    double bottom = 0.1;
    bool fixed = false;
    /// Extent of the visible data without the candles' last bars, as of the last autoscale: a
    /// tick then rescales by merging one candle instead of scanning the visible range.
    std::optional<std::pair<double, double>> stable;
};

struct ChartWidget::Series
{
    enum class Kind { Candles, Line, Histogram };
    Kind kind = Kind::Line;
    QString scale;
    bool visible = true;
    std::optional<std::pair<double, double>> fixedRange;
    QList<Candle> candles;
    QList<LinePoint> points;
    QList<HistogramPoint> bars;
    // Candles: every candle but the last in `body`, the last one in `tip` on the live layer, so
    // that the forming candle repaints without the rest.
    QCPFinancial* body = nullptr;
    QCPFinancial* tip = nullptr;
    QCPGraph* graph = nullptr;
    std::vector<std::pair<QRgb, QCPBars*>> colourBars;
    QList<QCPItemStraightLine*> priceLines;
    QCPItemTracer* marker = nullptr;

    QList<QCPAbstractPlottable*> plottables() const
    {
        QList<QCPAbstractPlottable*> out;
        if (body)
            out << body;
        if (tip)
            out << tip;
        if (graph)
            out << graph;
        for (const auto& [rgb, bars] : colourBars)
            out << bars;
        return out;
    }
};

ChartWidget::ChartWidget(ChartOptions options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_plot(new Plot(this))
{
    if (!m_options.tickLabel)
        m_options.tickLabel = defaultTickLabel;
    if (!m_options.crosshairTimeLabel)
        m_options.crosshairTimeLabel = defaultCrosshairLabel;
    if (!m_options.priceLabel)
        m_options.priceLabel = defaultPriceLabel;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    m_plot->setBackground(QBrush(m_options.background));
    m_plot->setPlottingHints(QCP::phCacheLabels | QCP::phFastPolylines);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QCPAxisRect* rect = m_plot->axisRect();
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeDragAxes(QList<QCPAxis*> { m_plot->xAxis }, QList<QCPAxis*> {});
    rect->setRangeZoomAxes(QList<QCPAxis*> { m_plot->xAxis }, QList<QCPAxis*> {});

    const auto styleAxis = [this](QCPAxis* axis) {
        axis->setBasePen(QPen(m_options.border));
        axis->setTickPen(Qt::NoPen);
        axis->setSubTicks(false);
        axis->setSubTickPen(Qt::NoPen);
        axis->setTickLabelColor(m_options.text);
        axis->setTickLabelFont(m_options.font);
        axis->setLabelColor(m_options.text);
        axis->grid()->setPen(QPen(m_options.grid));
        axis->grid()->setZeroLinePen(Qt::NoPen);
        axis->grid()->setSubGridVisible(false);
    };
    QCPAxis* x = m_plot->xAxis;
    styleAxis(x);
    const QFontMetrics metrics(m_options.font);
    const int labelWidth
        = metrics.horizontalAdvance(QStringLiteral("00 MMM")) + 2 * metrics.averageCharWidth();
    x->setTicker(QSharedPointer<QCPAxisTicker>(
        new TimeTicker(m_times, m_weights, x, m_options.tickLabel, labelWidth)));

    QCPAxis* price = m_plot->yAxis2;
    styleAxis(price);
    price->setVisible(true);
    price->setTicker(QSharedPointer<QCPAxisTicker>(new PriceTicker(m_options.priceLabel)));
    price->grid()->setVisible(true);
    m_plot->yAxis->setVisible(false);
    m_plot->yAxis->grid()->setVisible(false);
    m_plot->xAxis2->setVisible(false);

    auto main = std::make_unique<Scale>();
    main->axis = price;
    m_scales.insert(QString(), main.get());
    m_scaleStore.push_back(std::move(main));

    m_plot->addLayer(
        QStringLiteral("live"), m_plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    m_liveLayer = m_plot->layer(QStringLiteral("live"));
    m_liveLayer->setMode(QCPLayer::lmBuffered);
    m_plot->addLayer(QStringLiteral("crosshair"), m_plot->layer(QStringLiteral("overlay")),
        QCustomPlot::limAbove);
    m_crossLayer = m_plot->layer(QStringLiteral("crosshair"));
    m_crossLayer->setMode(QCPLayer::lmBuffered);

    const QPen crossPen(m_options.crosshair, 1, Qt::DashLine);
    const auto crossLine = [&] {
        auto* line = new QCPItemLine(m_plot);
        line->setLayer(m_crossLayer);
        line->setPen(crossPen);
        line->start->setType(QCPItemPosition::ptAbsolute);
        line->end->setType(QCPItemPosition::ptAbsolute);
        line->setVisible(false);
        return line;
    };
    m_crossV = crossLine();
    m_crossH = crossLine();
    const auto crossText = [&](Qt::Alignment alignment) {
        auto* text = new QCPItemText(m_plot);
        text->setLayer(m_crossLayer);
        text->setClipToAxisRect(false);
        text->position->setType(QCPItemPosition::ptAbsolute);
        text->setPositionAlignment(alignment);
        text->setBrush(QBrush(m_options.labelBackground));
        text->setColor(m_options.labelText);
        text->setFont(m_options.font);
        text->setPadding(QMargins(4, 2, 4, 2));
        text->setVisible(false);
        return text;
    };
    m_crossTime = crossText(Qt::AlignTop | Qt::AlignHCenter);
    m_crossPrice = crossText(Qt::AlignLeft | Qt::AlignVCenter);

    connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] { autoscale(); });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] {
        m_replotQueued = false;
        m_painted = true;
        ++m_fullReplots;
    });
    connect(m_plot, &QCustomPlot::mouseMove, this, &ChartWidget::onMouseMove);
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);
}

ChartWidget::~ChartWidget()
{
    // The plot's tickers read this widget's time scale; the plot goes first. Its widget base
    // still sends a leave event after the plot's items are gone: stop watching it before that.
    m_plot->removeEventFilter(this);
    delete m_plot;
}

QCustomPlot* ChartWidget::plot() const { return m_plot; }

ChartWidget::Series* ChartWidget::find(SeriesId id)
{
    const auto it = m_series.find(id);
    return it == m_series.end() ? nullptr : it->second.get();
}

const ChartWidget::Series* ChartWidget::find(SeriesId id) const
{
    const auto it = m_series.find(id);
    return it == m_series.end() ? nullptr : it->second.get();
}

ChartWidget::Scale& ChartWidget::scale(const QString& name)
{
    if (Scale* s = m_scales.value(name))
        return *s;
    auto s = std::make_unique<Scale>();
    s->name = name;
    s->axis = m_plot->axisRect()->addAxis(QCPAxis::atRight);
    s->axis->setVisible(false);
    s->axis->grid()->setVisible(false);
    Scale& ref = *s;
    m_scales.insert(name, s.get());
    m_scaleStore.push_back(std::move(s));
    return ref;
}

SeriesId ChartWidget::addCandles(const CandleStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Candles;
    QCPAxis* axis = scale(QString()).axis;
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
    s->body = make(m_plot->layer(QStringLiteral("main")));
    s->tip = make(m_liveLayer);
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

SeriesId ChartWidget::addLine(const LineStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Line;
    s->scale = style.scale;
    s->fixedRange = style.autoscaleRange;
    s->graph = new QCPGraph(m_plot->xAxis, scale(style.scale).axis);
    s->graph->setPen(QPen(style.color, style.width));
    s->graph->setLineStyle(QCPGraph::lsLine);
    if (style.crosshairMarker) {
        s->marker = new QCPItemTracer(m_plot);
        s->marker->setLayer(m_crossLayer);
        // The graph is attached at the first crosshair over data: a tracer on an empty graph warns.
        s->marker->position->setAxes(m_plot->xAxis, s->graph->valueAxis());
        s->marker->setInterpolating(false);
        s->marker->setStyle(QCPItemTracer::tsCircle);
        s->marker->setSize(6);
        s->marker->setPen(QPen(style.color));
        s->marker->setBrush(QBrush(style.color));
        s->marker->setVisible(false);
    }
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    if (style.autoscaleRange)
        autoscale();
    return id;
}

SeriesId ChartWidget::addHistogram(const HistogramStyle& style)
{
    auto s = std::make_unique<Series>();
    s->kind = Series::Kind::Histogram;
    s->scale = style.scale;
    scale(style.scale);
    const SeriesId id = m_nextId++;
    m_series.emplace(id, std::move(s));
    return id;
}

void ChartWidget::addPriceLine(SeriesId id, double price, const PriceLineStyle& style)
{
    Series* s = find(id);
    if (!s)
        return;
    auto* line = new QCPItemStraightLine(m_plot);
    line->point1->setAxes(m_plot->xAxis, scale(s->scale).axis);
    line->point2->setAxes(m_plot->xAxis, scale(s->scale).axis);
    line->point1->setCoords(0, price);
    line->point2->setCoords(1, price);
    line->setPen(QPen(style.color, style.width, style.dashed ? Qt::DashLine : Qt::SolidLine));
    line->setVisible(s->visible);
    s->priceLines.append(line);
    queueReplot();
}

void ChartWidget::removeSeries(SeriesId id)
{
    const auto it = m_series.find(id);
    if (it == m_series.end())
        return;
    Series& s = *it->second;
    for (QCPAbstractPlottable* p : s.plottables())
        m_plot->removePlottable(p);
    for (QCPItemStraightLine* line : s.priceLines)
        m_plot->removeItem(line);
    if (s.marker)
        m_plot->removeItem(s.marker);
    m_series.erase(it);
    retime();
    autoscale();
    queueReplot();
}

void ChartWidget::setCandles(SeriesId id, QList<Candle> candles)
{
    Series* s = find(id);
    if (!s || s->kind != Series::Kind::Candles)
        return;
    s->candles = std::move(candles);
    retime();
    fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::setLine(SeriesId id, QList<LinePoint> points)
{
    Series* s = find(id);
    if (!s || s->kind != Series::Kind::Line)
        return;
    s->points = std::move(points);
    retime();
    fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::setHistogram(SeriesId id, QList<HistogramPoint> points)
{
    Series* s = find(id);
    if (!s || s->kind != Series::Kind::Histogram)
        return;
    s->bars = std::move(points);
    retime();
    fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::updateCandle(SeriesId id, const Candle& c)
{
    Series* s = find(id);
    if (!s || s->kind != Series::Kind::Candles)
        return;
    if (!s->candles.isEmpty() && c.time < s->candles.last().time)
        return;
    if (!s->candles.isEmpty() && c.time == s->candles.last().time) {
        s->candles.last() = c;
        const int key = indexOf(c.time);
        s->tip->data()->clear();
        s->tip->data()->add(QCPFinancialData(key, c.open, c.high, c.low, c.close));
        if (!s->visible)
            return;
        const QCPRange visible = m_plot->xAxis->range();
        if (key < visible.lower - 1 || key > visible.upper + 1)
            return;
        // Only when the price scale stays where it is can the forming candle repaint alone.
        if (rescaleForTip(scale(s->scale)))
            queueReplot();
        else
            repaintLayer(m_liveLayer);
        return;
    }
    const int lastIndex = int(m_times.size()) - 1;
    const QCPRange visible = m_plot->xAxis->range();
    const bool followLast = lastIndex >= 0 && visible.upper >= lastIndex
        && (m_times.isEmpty() || c.time > m_times.last());
    s->candles.append(c);
    if (appendTime(c.time)) {
        fill(*s);
    }
    if (followLast)
        m_plot->xAxis->setRange(visible.lower + 1, visible.upper + 1);
    autoscale();
    queueReplot();
}

void ChartWidget::updateLine(SeriesId id, const LinePoint& p)
{
    Series* s = find(id);
    if (!s || s->kind != Series::Kind::Line)
        return;
    if (!s->points.isEmpty() && p.time < s->points.last().time)
        return;
    if (!s->points.isEmpty() && p.time == s->points.last().time)
        s->points.last() = p;
    else
        s->points.append(p);
    if (appendTime(p.time))
        fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::setSeriesVisible(SeriesId id, bool visible)
{
    Series* s = find(id);
    if (!s || s->visible == visible)
        return;
    s->visible = visible;
    for (QCPAbstractPlottable* p : s->plottables())
        p->setVisible(visible);
    for (QCPItemStraightLine* line : s->priceLines)
        line->setVisible(visible);
    if (s->marker && !visible)
        s->marker->setVisible(false);
    autoscale();
    queueReplot();
}

void ChartWidget::setScaleMargins(const QString& name, double top, double bottom)
{
    Scale& sc = scale(name);
    sc.top = std::clamp(top, 0.0, 1.0);
    sc.bottom = std::clamp(bottom, 0.0, 1.0);
    autoscale();
    queueReplot();
}

void ChartWidget::fitContent()
{
    if (m_times.isEmpty())
        m_plot->xAxis->setRange(-0.5, 0.5);
    else
        m_plot->xAxis->setRange(-0.5, double(m_times.size()) - 0.5);
    autoscale();
    queueReplot();
}

QList<SeriesId> ChartWidget::seriesIds() const
{
    QList<SeriesId> ids;
    for (const auto& [id, s] : m_series)
        ids << id;
    return ids;
}

bool ChartWidget::isSeriesVisible(SeriesId id) const
{
    const Series* s = find(id);
    return s && s->visible;
}

QList<Candle> ChartWidget::candles(SeriesId id) const
{
    const Series* s = find(id);
    return s ? s->candles : QList<Candle> {};
}

QList<LinePoint> ChartWidget::line(SeriesId id) const
{
    const Series* s = find(id);
    return s ? s->points : QList<LinePoint> {};
}

QList<HistogramPoint> ChartWidget::histogram(SeriesId id) const
{
    const Series* s = find(id);
    return s ? s->bars : QList<HistogramPoint> {};
}

std::optional<Candle> ChartWidget::plottedLastCandle(SeriesId id) const
{
    const Series* s = find(id);
    if (!s || !s->tip || s->tip->data()->isEmpty())
        return std::nullopt;
    const QCPFinancialData& d = *(s->tip->data()->constEnd() - 1);
    const int i = int(d.key);
    if (i < 0 || i >= m_times.size())
        return std::nullopt;
    return Candle { m_times[i], d.open, d.high, d.low, d.close };
}

std::pair<double, double> ChartWidget::scaleMargins(const QString& name) const
{
    const Scale* s = m_scales.value(name);
    return s ? std::pair { s->top, s->bottom } : std::pair { 0.0, 0.0 };
}

std::pair<double, double> ChartWidget::scaleRange(const QString& name) const
{
    const Scale* s = m_scales.value(name);
    return s ? std::pair { s->axis->range().lower, s->axis->range().upper }
             : std::pair { 0.0, 0.0 };
}

std::pair<double, double> ChartWidget::visibleRange() const
{
    return { m_plot->xAxis->range().lower, m_plot->xAxis->range().upper };
}

QStringList ChartWidget::timeLabels() const
{
    QVector<double> ticks;
    QVector<QString> labels;
    m_plot->xAxis->ticker()->generate(
        m_plot->xAxis->range(), QLocale(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
    return QStringList(labels.begin(), labels.end());
}

QString ChartWidget::priceLabel(double value) const { return m_options.priceLabel(value); }

std::optional<std::pair<QString, QString>> ChartWidget::crosshairLabels() const
{
    if (!m_crossTime->visible())
        return std::nullopt;
    return std::pair { m_crossTime->text(), m_crossPrice->text() };
}

int ChartWidget::crosshairMarkers() const
{
    int n = 0;
    for (const auto& [id, s] : m_series)
        n += s->marker && s->marker->visible();
    return n;
}

int ChartWidget::indexOf(Time t) const
{
    const auto it = std::lower_bound(m_times.begin(), m_times.end(), t);
    return (it != m_times.end() && *it == t) ? int(it - m_times.begin()) : -1;
}

void ChartWidget::retime()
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
    if (all == m_times)
        return;
    m_times = std::move(all);
    m_weights = tickWeights(m_times);
    for (auto& [id, s] : m_series)
        fill(*s);
}

bool ChartWidget::appendTime(Time t)
{
    if (m_times.isEmpty() || t > m_times.last()) {
        m_times.append(t);
        QVector<Time> tail;
        if (m_times.size() > 1)
            tail.append(m_times[m_times.size() - 2]);
        tail.append(t);
        const QVector<TickWeight> w = tickWeights(tail);
        m_weights.append(m_times.size() > 1 ? w.last() : TickWeight::Day);
        return true;
    }
    if (indexOf(t) >= 0)
        return true;
    retime();
    return false;
}

void ChartWidget::fill(Series& s)
{
    switch (s.kind) {
    case Series::Kind::Candles: {
        QVector<QCPFinancialData> body;
        body.reserve(s.candles.size());
        for (qsizetype i = 0; i + 1 < s.candles.size(); ++i) {
            const Candle& c = s.candles[i];
            body.append(QCPFinancialData(indexOf(c.time), c.open, c.high, c.low, c.close));
        }
        s.body->data()->set(body, true);
        s.tip->data()->clear();
        if (!s.candles.isEmpty()) {
            const Candle& c = s.candles.last();
            s.tip->data()->add(QCPFinancialData(indexOf(c.time), c.open, c.high, c.low, c.close));
        }
        break;
    }
    case Series::Kind::Line: {
        QVector<QCPGraphData> data;
        data.reserve(s.points.size());
        for (const LinePoint& p : s.points)
            data.append(QCPGraphData(indexOf(p.time), p.value));
        s.graph->data()->set(data, true);
        break;
    }
    case Series::Kind::Histogram: {
        std::vector<std::pair<QRgb, QVector<QCPBarsData>>> groups;
        for (const HistogramPoint& p : s.bars) {
            const QRgb rgb = p.color.rgba();
            auto g = std::find_if(
                groups.begin(), groups.end(), [&](const auto& e) { return e.first == rgb; });
            if (g == groups.end()) {
                groups.push_back({ rgb, {} });
                g = groups.end() - 1;
            }
            g->second.append(QCPBarsData(indexOf(p.time), p.value));
        }
        for (auto& [rgb, bars] : s.colourBars)
            bars->data()->clear();
        for (auto& [rgb, data] : groups) {
            auto it = std::find_if(s.colourBars.begin(), s.colourBars.end(),
                [&](const auto& e) { return e.first == rgb; });
            if (it == s.colourBars.end()) {
                auto* bars = new QCPBars(m_plot->xAxis, scale(s.scale).axis);
                bars->setWidthType(QCPBars::wtPlotCoords);
                bars->setWidth(BAR_WIDTH);
                bars->setPen(Qt::NoPen);
                bars->setBrush(QBrush(QColor::fromRgba(rgb)));
                bars->setAntialiased(false);
                bars->setVisible(s.visible);
                s.colourBars.push_back({ rgb, bars });
                it = s.colourBars.end() - 1;
            }
            it->second->data()->set(data, true);
        }
        break;
    }
    }
}

namespace {

using Extent = std::optional<std::pair<double, double>>;

Extent merged(const Extent& a, const Extent& b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::pair { std::min(a->first, b->first), std::max(a->second, b->second) };
}

} // namespace

std::optional<std::pair<double, double>> ChartWidget::tipExtent(const QString& scaleName) const
{
    const QCPRange keys = m_plot->xAxis->range();
    Extent out;
    for (const auto& [id, s] : m_series) {
        if (!s->visible || s->scale != scaleName || !s->tip || s->tip->data()->isEmpty())
            continue;
        const QCPFinancialData& d = *s->tip->data()->constBegin();
        if (d.key < keys.lower || d.key > keys.upper)
            continue;
        out = merged(out, std::pair { d.low, d.high });
    }
    return out;
}

std::optional<std::pair<double, double>> ChartWidget::extent(const QString& scaleName) const
{
    const QCPRange keys = m_plot->xAxis->range();
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    bool any = false;
    for (const auto& [id, s] : m_series) {
        if (!s->visible || s->scale != scaleName)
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

void ChartWidget::applyRange(Scale& sc, double lo, double hi)
{
    if (hi - lo <= std::abs(hi) * 1e-9) {
        // A flat range is widened slightly so the line sits in the middle.
        const double pad = hi != 0 ? std::abs(hi) * 0.005 : 0.5;
        lo -= pad;
        hi += pad;
    }
    const double k = std::max(1.0 - sc.top - sc.bottom, 0.01);
    const double span = hi - lo;
    sc.axis->setRange(lo - span * sc.bottom / k, hi + span * sc.top / k);
}

void ChartWidget::autoscale()
{
    for (const auto& owned : m_scaleStore) {
        Scale& sc = *owned;
        std::optional<std::pair<double, double>> range;
        for (const auto& [id, s] : m_series) {
            if (s->visible && s->scale == sc.name && s->fixedRange) {
                range = s->fixedRange;
                break;
            }
        }
        sc.fixed = range.has_value();
        if (!sc.fixed) {
            sc.stable = extent(sc.name);
            range = merged(sc.stable, tipExtent(sc.name));
        }
        if (range)
            applyRange(sc, range->first, range->second);
    }
}

bool ChartWidget::rescaleForTip(Scale& sc)
{
    if (sc.fixed)
        return false;
    const Extent range = merged(sc.stable, tipExtent(sc.name));
    if (!range)
        return false;
    const QCPRange before = sc.axis->range();
    applyRange(sc, range->first, range->second);
    return sc.axis->range() != before;
}

void ChartWidget::queueReplot()
{
    m_replotQueued = true;
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWidget::repaintLayer(QCPLayer* layer)
{
    if (!m_painted || m_replotQueued || m_plot->buffersInvalid()) {
        queueReplot();
        return;
    }
    layer->replot();
    ++m_layerRepaints;
}

void ChartWidget::onMouseMove(QMouseEvent* event)
{
    const QRect r = m_plot->axisRect()->rect();
    const QPointF at = event->position();
    if (m_times.isEmpty() || !r.contains(at.toPoint())) {
        hideCrosshair();
        return;
    }
    const int n = int(m_times.size());
    const int index = std::clamp(int(std::lround(m_plot->xAxis->pixelToCoord(at.x()))), 0, n - 1);
    const double x = m_plot->xAxis->coordToPixel(index);
    const double y = at.y();
    m_crossV->start->setCoords(x, r.top());
    m_crossV->end->setCoords(x, r.bottom());
    m_crossH->start->setCoords(r.left(), y);
    m_crossH->end->setCoords(r.right(), y);
    m_crossTime->position->setCoords(x, r.bottom() + 1);
    m_crossTime->setText(m_options.crosshairTimeLabel(m_times[index]));
    m_crossPrice->position->setCoords(r.right() + 1, y);
    m_crossPrice->setText(m_options.priceLabel(scale(QString()).axis->pixelToCoord(y)));
    for (QCPAbstractItem* item : { static_cast<QCPAbstractItem*>(m_crossV),
             static_cast<QCPAbstractItem*>(m_crossH), static_cast<QCPAbstractItem*>(m_crossTime),
             static_cast<QCPAbstractItem*>(m_crossPrice) })
        item->setVisible(true);
    for (const auto& [id, s] : m_series) {
        if (!s->marker)
            continue;
        bool has = false;
        if (s->visible && !s->graph->data()->isEmpty()) {
            const auto it = s->graph->data()->findBegin(index, false);
            has = it != s->graph->data()->constEnd() && int(it->key) == index;
        }
        if (has) {
            if (!s->marker->graph())
                s->marker->setGraph(s->graph);
            s->marker->setGraphKey(index);
        }
        s->marker->setVisible(has);
    }
    repaintLayer(m_crossLayer);
}

void ChartWidget::hideCrosshair()
{
    if (!m_crossV->visible())
        return;
    m_crossV->setVisible(false);
    m_crossH->setVisible(false);
    m_crossTime->setVisible(false);
    m_crossPrice->setVisible(false);
    for (const auto& [id, s] : m_series)
        if (s->marker)
            s->marker->setVisible(false);
    repaintLayer(m_crossLayer);
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_plot && event->type() == QEvent::Leave)
        hideCrosshair();
    return QWidget::eventFilter(watched, event);
}

} // namespace verdanix::chart
