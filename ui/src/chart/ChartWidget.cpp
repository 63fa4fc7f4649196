#include "chart/ChartWidget.h"

#include "chart/Crosshair.h"
#include "chart/Panes.h"
#include "chart/PreparedSeries.h"
#include "chart/PriceScales.h"
#include "chart/SeriesStore.h"
#include "lib/SoftAssert.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>

namespace verdanix::chart {

namespace {
QString defaultPriceLabel(double v) { return QString::number(v, 'f', 2); }

/// Whether a series handed `next` instead of `before` leaves the union of every series' times
/// as it was: it drops none of its times and brings none the scale lacks. Two walks, where
/// rebuilding the union walks every series; a study handed its bars after them is the rule.
template <class List>
bool keepsScale(const List& before, const List& next, const QVector<Time>& scale)
{
    using Point = typename List::value_type;
    return std::ranges::includes(next, before, {}, &Point::time, &Point::time)
        && std::ranges::includes(scale, next, {}, {}, &Point::time);
}
} // namespace

/// QCustomPlot with access to its layer buffers: a single layer can only be repainted on its own
/// while they are valid, and a chart out of sight gives them back. The next full replot makes
/// them afresh.
class ChartWidget::Plot final : public QCustomPlot
{
public:
    using QCustomPlot::QCustomPlot;
    bool buffersInvalid() { return hasInvalidatedPaintBuffers(); }
    bool holdsBuffers() const { return !mPaintBuffers.isEmpty(); }
    void releaseBuffers() { mPaintBuffers.clear(); }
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
    m_basePriceLabel = m_options.priceLabel;
    // Axis, last-price label and crosshair all read the label through the scale's mode.
    m_options.priceLabel = [this](double v) { return formatPrice(v); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_plot);

    m_plot->setBackground(QBrush(m_options.background));
    // Without phFastPolylines a line is one polyline for the raster engine rather than a call per
    // segment: a dense view's studies hand it thousands of segments each.
    m_plot->setPlottingHints(QCP::phCacheLabels);
    m_plot->setNoAntialiasingOnDrag(true);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    QCPAxisRect* rect = m_plot->axisRect();
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeDragAxes(QList<QCPAxis*> { m_plot->xAxis }, QList<QCPAxis*> {});
    rect->setRangeZoomAxes(QList<QCPAxis*> { m_plot->xAxis }, QList<QCPAxis*> {});

    const auto styleAxis = [this](QCPAxis* axis) { styleChartAxis(axis, m_options); };
    QCPAxis* x = m_plot->xAxis;
    styleAxis(x);
    x->setTicker(makeTimeTicker(m_time, x, m_options.tickLabel, m_options.font));

    QCPAxis* price = m_plot->yAxis2;
    styleAxis(price);
    price->setVisible(true);
    m_scales = std::make_unique<PriceScales>(m_plot, price);
    price->setTicker(makePriceTicker(m_options.priceLabel, &m_scales->view()));
    price->grid()->setVisible(true);
    m_plot->yAxis->setVisible(false);
    m_plot->yAxis->grid()->setVisible(false);
    m_plot->xAxis2->setVisible(false);

    // Every buffered layer, and every run of plain layers above one, is a full-size buffer that
    // each replot clears and blends: the legend (never shown) and the overlay (no selection
    // rectangle here) join the layers under the axes instead of making two more.
    QCPLayer* axes = m_plot->layer(QStringLiteral("axes"));
    m_plot->layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
    m_plot->moveLayer(m_plot->layer(QStringLiteral("legend")), axes, QCustomPlot::limBelow);
    m_plot->moveLayer(m_plot->layer(QStringLiteral("overlay")), axes, QCustomPlot::limBelow);
    // Above the axes: the last-price label of the forming candle covers the price axis's labels.
    m_plot->addLayer(
        QStringLiteral("live"), m_plot->layer(QStringLiteral("axes")), QCustomPlot::limAbove);
    m_liveLayer = m_plot->layer(QStringLiteral("live"));
    m_liveLayer->setMode(QCPLayer::lmBuffered);
    m_plot->addLayer(QStringLiteral("crosshair"), m_liveLayer, QCustomPlot::limAbove);
    m_crossLayer = m_plot->layer(QStringLiteral("crosshair"));
    m_crossLayer->setMode(QCPLayer::lmBuffered);

    m_series = std::make_unique<SeriesStore>(m_plot, *m_scales, m_time, m_options,
        m_plot->layer(QStringLiteral("main")), m_liveLayer, m_crossLayer);
    m_crosshair = std::make_unique<Crosshair>(m_plot, m_crossLayer, m_options);
    m_panes = std::make_unique<Panes>(m_plot, *m_scales, m_options);

    connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        m_panes->syncRange();
        if (keepContentInView())
            return;
        autoscale();
    });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { refit(); });
    connect(m_plot, &QCustomPlot::beforeReplot, this, [this] { m_series->refresh(); });
    connect(m_plot, &QCustomPlot::afterReplot, this, [this] {
        m_replotQueued = false;
        m_painted = true;
        ++m_fullReplots;
        // A replot queued before the chart went out of sight has just made new buffers.
        if (m_outOfSight)
            releaseBuffers();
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

void ChartWidget::setChartName(const QString& name) { m_plot->setAccessibleName(name); }
QCPAxis* ChartWidget::timeAxis() const { return m_panes->labelledTimeAxis(); }

Series* ChartWidget::expect(SeriesId id, std::optional<SeriesKind> kind, const char* operation)
{
    Series* s = m_series->find(id);
    VERDANIX_ASSERT(s,
        QStringLiteral("chart %1: no series %2").arg(QLatin1String(operation)).arg(id),
        return nullptr);
    // Reads `s`, so it has to follow the null check, which has already returned for an unknown id.
    VERDANIX_ASSERT(!kind || s->kind == *kind,
        QStringLiteral("chart %1: series %2 is %3, not %4")
            .arg(QLatin1String(operation))
            .arg(id)
            .arg(QLatin1String(kindName(s->kind)), QLatin1String(kindName(*kind))),
        return nullptr);
    return s;
}

SeriesId ChartWidget::addCandles(const CandleStyle& style) { return m_series->addCandles(style); }

SeriesId ChartWidget::addLine(const LineStyle& style)
{
    const SeriesId id = m_series->addLine(style);
    if (style.autoscaleRange)
        autoscale();
    if (updatePanes())
        queueReplot();
    return id;
}

SeriesId ChartWidget::addHistogram(const HistogramStyle& style)
{
    const SeriesId id = m_series->addHistogram(style);
    if (updatePanes())
        queueReplot();
    return id;
}

void ChartWidget::addPane(const QString& scale, const QString& title, double weight)
{
    VERDANIX_ASSERT(!m_scales->find(scale) || m_panes->has(scale),
        QStringLiteral("chart addPane: scale %1 already has series").arg(scale), return );
    m_panes->add(scale, title, weight);
}

void ChartWidget::setPaneTitle(const QString& scale, const QString& title)
{
    m_panes->setTitle(scale, title);
    queueReplot();
}

void ChartWidget::setPaneWeight(const QString& scale, double weight)
{
    m_panes->setWeight(scale, weight);
    queueReplot();
}

QList<std::pair<QString, QRect>> ChartWidget::paneRects() const
{
    QList<std::pair<QString, QRect>> out { { QString(), m_plot->axisRect()->outerRect() } };
    for (const Panes::Pane& p : m_panes->all())
        if (p.shown)
            out.append({ p.scale, p.rect->outerRect() });
    return out;
}

bool ChartWidget::updatePanes()
{
    QList<QString> shown;
    for (const auto& [id, s] : m_series->all())
        if (s->visible && m_panes->has(s->scale) && !shown.contains(s->scale))
            shown.append(s->scale);
    return m_panes->show(shown);
}

void ChartWidget::addPriceLine(SeriesId id, double price, const PriceLineStyle& style)
{
    Series* s = expect(id, std::nullopt, "addPriceLine");
    if (!s)
        return;
    m_series->addPriceLine(*s, price, style);
    queueReplot();
}

void ChartWidget::removeSeries(SeriesId id)
{
    VERDANIX_ASSERT(
        m_series->remove(id), QStringLiteral("chart removeSeries: no series %1").arg(id), return );
    updatePanes();
    retime();
    autoscale();
    queueReplot();
}

void ChartWidget::setCandles(SeriesId id, QList<Candle> candles)
{
    Series* s = expect(id, SeriesKind::Candles, "setCandles");
    if (!s)
        return;
    const bool sameScale = keepsScale(s->candles, candles, m_time.times());
    s->candles = std::move(candles);
    makeRoom(s->candles);
    // A new time scale fills every series, this one with them.
    if (sameScale || !retime())
        m_series->fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::setLine(SeriesId id, QList<LinePoint> points)
{
    Series* s = expect(id, SeriesKind::Line, "setLine");
    if (!s)
        return;
    const bool sameScale = keepsScale(s->points, points, m_time.times());
    s->points = std::move(points);
    makeRoom(s->points);
    // A new time scale fills every series, this one with them.
    if (sameScale || !retime())
        m_series->fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::setHistogram(SeriesId id, QList<HistogramPoint> points)
{
    Series* s = expect(id, SeriesKind::Histogram, "setHistogram");
    if (!s)
        return;
    const bool sameScale = keepsScale(s->bars, points, m_time.times());
    s->bars = std::move(points);
    makeRoom(s->bars);
    // A new time scale fills every series, this one with them.
    if (sameScale || !retime())
        m_series->fill(*s);
    autoscale();
    queueReplot();
}

void ChartWidget::adopt(PreparedChart chart)
{
    std::vector<std::pair<Series*, PreparedSeries*>> taken;
    for (PreparedSeries& p : chart.series) {
        Series* s = expect(p.id, p.kind, "adopt");
        if (!s)
            return;
        taken.emplace_back(s, &p);
    }
    const QCPRange view = m_plot->xAxis->range();
    const std::optional<TimeAnchor> lower = m_time.anchor(view.lower, true);
    const std::optional<TimeAnchor> upper = m_time.anchor(view.upper, false);
    m_time = std::move(chart.time);
    for (const auto& [id, series] : m_series->all()) {
        Series* s = series.get();
        const auto p = std::ranges::find(taken, s, &std::pair<Series*, PreparedSeries*>::first);
        if (p != taken.end()) {
            m_series->adopt(*s, std::move(*p->second));
            continue;
        }
        s->candles.clear();
        s->points.clear();
        s->bars.clear();
        m_series->fill(*s);
    }
    if (lower && upper) {
        const std::optional<double> lo = m_time.position(*lower, true);
        const std::optional<double> hi = m_time.position(*upper, false);
        if (lo && hi && *hi > *lo)
            m_plot->xAxis->setRange(*lo, *hi);
    }
    autoscale();
    queueReplot();
}

void ChartWidget::updateCandle(SeriesId id, const Candle& c)
{
    Series* s = expect(id, SeriesKind::Candles, "updateCandle");
    if (!s)
        return;
    if (!s->candles.isEmpty() && c.time < s->candles.last().time)
        return;
    if (!s->candles.isEmpty() && c.time == s->candles.last().time) {
        s->candles.last() = c;
        m_series->replaceLast(*s);
        const int key = m_time.indexOf(c.time);
        s->tip->data()->clear();
        s->tip->data()->add(QCPFinancialData(key, c.open, c.high, c.low, c.close));
        if (!s->visible)
            return;
        const QCPRange visible = m_plot->xAxis->range();
        const bool inView = key >= visible.lower - 1 && key <= visible.upper + 1;
        // The last price follows the forming candle even while that candle is out of view.
        m_series->markLastPrice(*s);
        if (!inView && !s->lastLine)
            return;
        // Only when the price scale stays where it is can the forming candle repaint alone.
        if (inView && m_scales->rescaleForTip(m_scales->scale(s->scale), *m_series, visible)) {
            m_series->markLastPrice(*s);
            queueReplot();
        } else {
            repaintLayer(m_liveLayer);
        }
        return;
    }
    const int lastIndex = m_time.size() - 1;
    const QCPRange visible = m_plot->xAxis->range();
    const bool followLast = lastIndex >= 0 && visible.upper >= lastIndex
        && (m_time.isEmpty() || c.time > m_time.times().last());
    s->candles.append(c);
    if (!m_time.extend(c.time))
        retime();
    else
        // Every other point keeps its index: a new bucket costs one candle, not the history.
        m_series->appendCandle(*s);
    if (followLast)
        m_plot->xAxis->setRange(visible.lower + 1, visible.upper + 1);
    autoscale();
    queueReplot();
}

void ChartWidget::updateLine(SeriesId id, const LinePoint& p)
{
    Series* s = expect(id, SeriesKind::Line, "updateLine");
    if (!s)
        return;
    if (!s->points.isEmpty() && p.time < s->points.last().time)
        return;
    if (!s->points.isEmpty() && p.time == s->points.last().time) {
        if (s->points.last() == p)
            return;
        s->points.last() = p;
        m_series->replaceLast(*s);
        if (s->tipGraph) {
            m_series->fillLineTip(*s);
            if (!s->visible)
                return;
            // Within the scale's range the forming value repaints alone, as a forming candle
            // does; a value beyond it moves the scale and so the whole chart.
            const PriceScale& sc = m_scales->scale(s->scale);
            if (sc.fixed || sc.axis->range().contains(p.value)) {
                repaintLayer(m_liveLayer);
                return;
            }
            autoscale();
            queueReplot();
            return;
        }
        autoscale();
        queueReplot();
        return;
    }
    s->points.append(p);
    if (m_time.extend(p.time))
        m_series->appendLine(*s);
    else
        retime();
    autoscale();
    queueReplot();
}

void ChartWidget::updateHistogram(SeriesId id, const HistogramPoint& p)
{
    Series* s = expect(id, SeriesKind::Histogram, "updateHistogram");
    if (!s)
        return;
    if (!s->bars.isEmpty() && p.time < s->bars.last().time)
        return;
    if (!s->bars.isEmpty() && p.time == s->bars.last().time) {
        if (s->bars.last() == p)
            return;
        s->bars.last() = p;
        m_series->replaceLast(*s);
        m_series->fillHistogramTip(*s);
        if (!s->visible)
            return;
        const PriceScale& sc = m_scales->scale(s->scale);
        if (sc.fixed || sc.axis->range().contains(p.value)) {
            repaintLayer(m_liveLayer);
            return;
        }
        autoscale();
        queueReplot();
        return;
    }
    s->bars.append(p);
    if (m_time.extend(p.time))
        m_series->appendHistogram(*s);
    else
        retime();
    autoscale();
    queueReplot();
}

void ChartWidget::setSeriesVisible(SeriesId id, bool visible)
{
    Series* s = expect(id, std::nullopt, "setSeriesVisible");
    if (!s || s->visible == visible)
        return;
    m_series->setVisible(*s, visible);
    updatePanes();
    autoscale();
    queueReplot();
}

void ChartWidget::setLineFill(SeriesId id, const QColor& color)
{
    Series* s = expect(id, SeriesKind::Line, "setLineFill");
    if (!s)
        return;
    s->graph->setBrush(QBrush(color));
    if (s->tipGraph)
        s->tipGraph->setBrush(QBrush(color));
    queueReplot();
}

void ChartWidget::setCandleShape(SeriesId id, CandleShape shape)
{
    Series* s = expect(id, SeriesKind::Candles, "setCandleShape");
    if (!s)
        return;
    const auto style
        = shape == CandleShape::Bars ? QCPFinancial::csOhlc : QCPFinancial::csCandlestick;
    if (s->body->chartStyle() == style)
        return;
    s->body->setChartStyle(style);
    s->tip->setChartStyle(style);
    queueReplot();
}

void ChartWidget::setLastPrice(SeriesId id, std::optional<double> price)
{
    Series* s = expect(id, SeriesKind::Candles, "setLastPrice");
    if (!s)
        return;
    s->lastPriceOverride = price;
    m_series->markLastPrice(*s);
}

CandleShape ChartWidget::candleShape(SeriesId id) const
{
    const Series* s = m_series->find(id);
    return s && s->body && s->body->chartStyle() == QCPFinancial::csOhlc ? CandleShape::Bars
                                                                         : CandleShape::Candles;
}

void ChartWidget::setScaleMode(ScaleMode mode)
{
    if (mode == m_scales->mode())
        return;
    m_scales->setMode(mode);
    autoscale();
    queueReplot();
}

ScaleMode ChartWidget::scaleMode() const { return m_scales->mode(); }

double ChartWidget::percentBase() const
{
    return m_scales->mode() == ScaleMode::Percent ? m_scales->percentBase() : 0;
}

double ChartWidget::firstVisibleClose() const
{
    if (m_time.isEmpty())
        return 0;
    const int from = std::clamp(int(std::ceil(m_plot->xAxis->range().lower)), 0, m_time.size() - 1);
    const Time t = m_time.times()[from];
    double lineValue = 0;
    for (const auto& [id, s] : m_series->all()) {
        if (!s->visible || !s->scale.isEmpty())
            continue;
        if (s->kind == SeriesKind::Candles) {
            const auto it = std::lower_bound(s->candles.cbegin(), s->candles.cend(), t,
                [](const Candle& c, Time at) { return c.time < at; });
            if (it != s->candles.cend())
                return it->close;
        } else if (s->kind == SeriesKind::Line && lineValue == 0) {
            const auto it = std::lower_bound(s->points.cbegin(), s->points.cend(), t,
                [](const LinePoint& p, Time at) { return p.time < at; });
            if (it != s->points.cend())
                lineValue = it->value;
        }
    }
    return lineValue;
}

QString ChartWidget::formatPrice(double value) const
{
    if (m_scales && m_scales->mode() == ScaleMode::Percent && m_scales->percentBase() > 0)
        return percentLabel((value / m_scales->percentBase() - 1) * 100);
    return m_basePriceLabel(value);
}

void ChartWidget::setScaleMargins(const QString& name, double top, double bottom)
{
    m_scales->setMargins(name, top, bottom);
    autoscale();
    queueReplot();
}

void ChartWidget::fitSeries(SeriesId id)
{
    if (!expect(id, std::nullopt, "fitSeries"))
        return;
    m_fitSeries = id;
    refit();
}

void ChartWidget::fitContent()
{
    m_fitSeries.reset();
    refit();
}

void ChartWidget::refit()
{
    const Series* s = m_fitSeries ? m_series->find(*m_fitSeries) : nullptr;
    const auto span = s ? s->span() : std::nullopt;
    if (span)
        m_plot->xAxis->setRange(
            m_time.indexOf(span->first) - 0.5, m_time.indexOf(span->second) + 0.5);
    else if (m_time.isEmpty())
        m_plot->xAxis->setRange(-0.5, 0.5);
    else
        m_plot->xAxis->setRange(-0.5, double(m_time.size()) - 0.5);
    autoscale();
    queueReplot();
}

bool ChartWidget::keepContentInView()
{
    if (m_time.isEmpty())
        return false;
    // Content never leaves the view: the newest point stops at the middle of the plot when
    // dragged left, the oldest when dragged right.
    const QCPRange view = m_plot->xAxis->range();
    const double middle = view.center();
    const double shift = std::clamp(middle, 0.0, double(m_time.size() - 1)) - middle;
    if (shift == 0)
        return false;
    m_plot->xAxis->setRange(view.lower + shift, view.upper + shift);
    return true;
}

bool ChartWidget::retime()
{
    const QCPRange view = m_plot->xAxis->range();
    const std::optional<TimeAnchor> lower = m_time.anchor(view.lower, true);
    const std::optional<TimeAnchor> upper = m_time.anchor(view.upper, false);
    if (!m_time.assign(m_series->unionOfTimes()))
        return false;
    m_series->fillAll();
    if (!lower || !upper)
        return true;
    const std::optional<double> lo = m_time.position(*lower, true);
    const std::optional<double> hi = m_time.position(*upper, false);
    if (lo && hi && *hi > *lo)
        m_plot->xAxis->setRange(*lo, *hi);
    return true;
}

void ChartWidget::autoscale()
{
    if (m_scales->mode() == ScaleMode::Percent)
        m_scales->setPercentBase(firstVisibleClose());
    m_series->setView(m_plot->xAxis->range(), m_plot->axisRect()->width());
    m_scales->autoscale(*m_series, m_plot->xAxis->range());
    m_series->markLastPrices();
}

void ChartWidget::queueReplot()
{
    if (m_outOfSight) {
        m_replotOnShow = true;
        return;
    }
    // While this is set, `repaintLayer` joins the pending full replot instead of painting a layer
    // that is about to be redrawn anyway.
    m_replotQueued = true;
    m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void ChartWidget::repaintLayer(QCPLayer* layer)
{
    // `m_painted` is needed beside the buffer check, because a plot with no buffers at all reports
    // none as invalid.
    if (!m_painted || m_replotQueued || m_plot->buffersInvalid()) {
        queueReplot();
        return;
    }
    layer->replot();
    ++m_layerRepaints;
}

bool ChartWidget::holdsPaintBuffers() const { return m_plot->holdsBuffers(); }

QImage ChartWidget::renderImage(qreal scale) const
{
    m_series->refresh();
    const qreal ratio = scale > 0 ? scale : devicePixelRatioF();
    QImage image = m_plot->toPixmap(m_plot->width(), m_plot->height(), ratio).toImage();
    image.setDevicePixelRatio(ratio);
    return image;
}

void ChartWidget::releaseBuffers()
{
    m_plot->releaseBuffers();
    // Single layers have nothing to be drawn into until the next full replot.
    m_painted = false;
    m_replotOnShow = true;
}

void ChartWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A re-layout of the workspace hides and shows panels within one turn: only a chart still
    // hidden once the turn is over gives its buffers back.
    QTimer::singleShot(0, this, [this] {
        // Two hides in one turn start two timers; the second finds the flag set and does nothing.
        if (isVisible() || m_outOfSight)
            return;
        m_outOfSight = true;
        releaseBuffers();
    });
}

void ChartWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Must be cleared before the replot below, or the `afterReplot` handler would release the
    // buffers just drawn.
    m_outOfSight = false;
    if (m_replotOnShow) {
        m_replotOnShow = false;
        // Drawn into fresh buffers now, so the first paint shows the chart and not a blank plot.
        m_plot->replot(QCustomPlot::rpQueuedRefresh);
    }
}

void ChartWidget::onMouseMove(QMouseEvent* event)
{
    QList<CrossRect> rects;
    for (QCPAxisRect* r : m_panes->shownRects()) {
        if (r == m_plot->axisRect()) {
            rects.append({ r, m_plot->yAxis2, {} });
            continue;
        }
        rects.append({ r, r->axis(QCPAxis::atRight), compactLabel });
    }
    const std::optional<Time> before = crosshairTime();
    if (m_crosshair->follow(event->position(), m_time, *m_series, rects))
        repaintLayer(m_crossLayer);
    if (crosshairTime() != before)
        emit crosshairTimeChanged();
}

bool ChartWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_plot)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Resize: {
        // The pixel columns the series aggregate over follow the width. The axis rect is laid
        // out only at the next replot; its margins (the price labels) barely move.
        const QMargins margins = m_plot->axisRect()->margins();
        m_series->setView(m_plot->xAxis->range(),
            static_cast<QResizeEvent*>(event)->size().width() - margins.left() - margins.right());
        break;
    }
    case QEvent::Leave:
        if (m_crosshair->hide(*m_series)) {
            repaintLayer(m_crossLayer);
            emit crosshairTimeChanged();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            break;
        m_sash = m_panes->sashAt(e->position().y());
        // The sash's drag is not the plot's: the time axis stays where it is.
        if (m_sash)
            return true;
        break;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_sash) {
            m_panes->dragSash(*m_sash, e->position().y());
            queueReplot();
            return true;
        }
        if (e->buttons() == Qt::NoButton) {
            if (m_panes->sashAt(e->position().y()))
                m_plot->setCursor(Qt::SplitVCursor);
            else
                m_plot->unsetCursor();
        }
        break;
    }
    case QEvent::ContextMenu: {
        auto* e = static_cast<QContextMenuEvent*>(event);
        auto* menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        emit contextMenuAboutToShow(menu, QPointF(e->pos()));
        if (menu->isEmpty())
            delete menu;
        else
            menu->popup(e->globalPos());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (m_sash) {
            m_sash.reset();
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace verdanix::chart
