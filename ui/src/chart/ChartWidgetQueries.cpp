/*
 * Answers what the chart holds and shows by reading the series store, the price scales, the plot's
 * x axis and the crosshair. An unknown series or scale gives an empty or zero result and does not
 * go through expect(). Positions in time are logical indices, which times() turns back into a
 * time.
 */
#include "chart/ChartWidget.h"

#include "chart/Crosshair.h"
#include "chart/PriceScales.h"
#include "chart/SeriesStore.h"

#include <QLocale>

#include <qcustomplot.h>

namespace verdanix::chart {

QList<SeriesId> ChartWidget::seriesIds() const
{
    QList<SeriesId> ids;
    for (const auto& [id, s] : m_series->all())
        ids << id;
    return ids;
}

bool ChartWidget::isSeriesVisible(SeriesId id) const
{
    const Series* s = m_series->find(id);
    return s && s->visible;
}

QList<Candle> ChartWidget::candles(SeriesId id) const
{
    const Series* s = m_series->find(id);
    // QList is implicitly shared, so returning it by value copies no candles until one side
    // changes its list.
    return s ? s->candles : QList<Candle> {};
}

QList<LinePoint> ChartWidget::line(SeriesId id) const
{
    const Series* s = m_series->find(id);
    return s ? s->points : QList<LinePoint> {};
}

QList<HistogramPoint> ChartWidget::histogram(SeriesId id) const
{
    const Series* s = m_series->find(id);
    return s ? s->bars : QList<HistogramPoint> {};
}

std::optional<Candle> ChartWidget::plottedLastCandle(SeriesId id) const
{
    const Series* s = m_series->find(id);
    if (!s || !s->tip || s->tip->data()->isEmpty())
        return std::nullopt;
    // The plot keeps its data sorted by key, so the element before the end is the newest; the
    // isEmpty() test above is what makes stepping back valid.
    const QCPFinancialData& d = *(s->tip->data()->constEnd() - 1);
    const int i = int(d.key);
    // The key is a logical index: with 50 times, 49 is the last one that can be looked up.
    if (i < 0 || i >= m_time.size())
        return std::nullopt;
    // The plot holds no volume: the series' own bar of that time has it.
    const Time t = m_time.times()[i];
    // When the stored last candle has another time than the plotted one, the volume is reported as
    // 0.
    const double volume
        = !s->candles.isEmpty() && s->candles.last().time == t ? s->candles.last().volume : 0;
    return Candle { t, d.open, d.high, d.low, d.close, volume };
}

std::optional<LastPriceMark> ChartWidget::lastPriceMark(SeriesId id) const
{
    const Series* s = m_series->find(id);
    return s ? m_series->lastPriceMark(*s) : std::nullopt;
}

std::pair<double, double> ChartWidget::scaleMargins(const QString& name) const
{
    const PriceScale* s = m_scales->find(name);
    return s ? std::pair { s->top, s->bottom } : std::pair { 0.0, 0.0 };
}

std::pair<double, double> ChartWidget::scaleRange(const QString& name) const
{
    const PriceScale* s = m_scales->find(name);
    return s ? std::pair { s->axis->range().lower, s->axis->range().upper }
             : std::pair { 0.0, 0.0 };
}

std::pair<double, double> ChartWidget::visibleRange() const
{
    return { plot()->xAxis->range().lower, plot()->xAxis->range().upper };
}

QStringList ChartWidget::timeLabels() const
{
    QVector<double> ticks;
    QVector<QString> labels;
    // The ticker is asked afresh for the current range, so the result does not wait for a replot;
    // the null skips the sub-ticks.
    plot()->xAxis->ticker()->generate(
        plot()->xAxis->range(), QLocale(), QLatin1Char('g'), 6, ticks, nullptr, &labels);
    return QStringList(labels.begin(), labels.end());
}

QString ChartWidget::priceLabel(double value) const { return formatPrice(value); }

std::optional<std::pair<QString, QString>> ChartWidget::crosshairLabels() const
{
    return m_crosshair->labels();
}

int ChartWidget::crosshairMarkers() const { return m_crosshair->markers(*m_series); }

std::optional<Time> ChartWidget::crosshairTime() const
{
    const std::optional<int> i = m_crosshair->index();
    // The crosshair keeps the index of its last move, which can lie past the end once the time
    // scale has shrunk.
    if (!i || *i < 0 || *i >= m_time.size())
        return std::nullopt;
    return m_time.times()[*i];
}

} // namespace verdanix::chart
