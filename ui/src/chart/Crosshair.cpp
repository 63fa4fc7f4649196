/*
 * Keeps two dashed lines, a time label, a price label and the markers on series in step with the
 * pointer. The x position snaps to the nearest bar while y follows the pointer freely. follow()
 * and hide() only change the plot items and report whether there is something to redraw;
 * repainting is left to the caller. The other queries read the items' visibility, so no separate
 * shown flag is kept.
 */
#include "chart/Crosshair.h"

#include "chart/SeriesStore.h"
#include "chart/TimeScale.h"

#include <QDateTime>
#include <QLocale>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace verdanix::chart {

// Uses local time and the default locale's short month name. The day is not padded but the hour
// is: day 5 at nine prints as 5 and 09:00.
QString defaultCrosshairLabel(Time t)
{
    const QDateTime d = QDateTime::fromSecsSinceEpoch(t);
    return QStringLiteral("%1 %2 '%3 %4")
        .arg(d.date().day())
        .arg(QLocale().monthName(d.date().month(), QLocale::ShortFormat))
        .arg(d.toString(QStringLiteral("yy")), d.toString(QStringLiteral("HH:mm")));
}

Crosshair::Crosshair(QCustomPlot* plot, QCPLayer* layer, const ChartOptions& options)
    : m_plot(plot)
    , m_timeLabel(options.crosshairTimeLabel)
    , m_priceLabel(options.priceLabel)
{
    const QPen pen(options.crosshair, 1, Qt::DashLine);
    const auto line = [&] {
        // The plot takes ownership of items created on it, so they are not deleted here.
        auto* item = new QCPItemLine(plot);
        item->setLayer(layer);
        item->setPen(pen);
        // The vertical line crosses several axis rects and the labels sit outside them, so
        // clipping to one rect would cut them off.
        item->setClipToAxisRect(false);
        // Absolute positions are pixels: after a zoom or pan the lines stay put until follow()
        // places them again.
        item->start->setType(QCPItemPosition::ptAbsolute);
        item->end->setType(QCPItemPosition::ptAbsolute);
        item->setVisible(false);
        return item;
    };
    m_vertical = line();
    m_horizontal = line();
    const auto text = [&](Qt::Alignment alignment) {
        auto* item = new QCPItemText(plot);
        item->setLayer(layer);
        item->setClipToAxisRect(false);
        item->position->setType(QCPItemPosition::ptAbsolute);
        item->setPositionAlignment(alignment);
        item->setBrush(QBrush(options.labelBackground));
        item->setColor(options.labelText);
        item->setFont(options.font);
        item->setPadding(QMargins(4, 2, 4, 2));
        item->setVisible(false);
        return item;
    };
    m_time = text(Qt::AlignTop | Qt::AlignHCenter);
    m_price = text(Qt::AlignLeft | Qt::AlignVCenter);
}

bool Crosshair::follow(
    QPointF at, const TimeScale& time, const SeriesStore& series, const QList<CrossRect>& rects)
{
    // Points into `rects`, so it is valid for this call only.
    const CrossRect* under = nullptr;
    for (const CrossRect& c : rects)
        if (c.rect->rect().contains(at.toPoint()))
            under = &c;
    // An empty time scale must leave here, since the clamp below would otherwise get an upper
    // bound of -1.
    if (time.isEmpty() || !under || rects.isEmpty())
        return hide(series);
    const QRect r = under->rect->rect();
    // Relies on the rects being ordered top to bottom, so that the vertical line spans them all.
    const int top = rects.first().rect->rect().top();
    const int bottom = rects.last().rect->rect().bottom();
    // Rounds to the nearest bar and stays on the scale: with 100 times, 41.6 gives 42, -3 gives 0
    // and 104.2 gives 99.
    const int index
        = std::clamp(int(std::lround(m_plot->xAxis->pixelToCoord(at.x()))), 0, time.size() - 1);
    m_index = index;
    const double x = m_plot->xAxis->coordToPixel(index);
    const double y = at.y();
    m_vertical->start->setCoords(x, top);
    m_vertical->end->setCoords(x, bottom);
    m_horizontal->start->setCoords(r.left(), y);
    m_horizontal->end->setCoords(r.right(), y);
    // QRect's bottom() and right() are the last pixels inside, so adding 1 puts the labels just
    // outside the plot area.
    m_time->position->setCoords(x, bottom + 1);
    m_time->setText(m_timeLabel(time.times()[index]));
    m_price->position->setCoords(r.right() + 1, y);
    const double value = under->value->pixelToCoord(y);
    // A rect with its own formatter uses it; the others fall back to the chart's price label.
    m_price->setText(under->label ? under->label(value) : m_priceLabel(value));
    for (QCPAbstractItem* item :
        { static_cast<QCPAbstractItem*>(m_vertical), static_cast<QCPAbstractItem*>(m_horizontal),
            static_cast<QCPAbstractItem*>(m_time), static_cast<QCPAbstractItem*>(m_price) })
        item->setVisible(true);
    for (const auto& [id, s] : series.all()) {
        if (!s->marker)
            continue;
        bool has = false;
        // A series with a marker must also have a graph, as it is used here without a null check.
        if (s->visible && !s->graph->data()->isEmpty()) {
            // With false the search gives the first point at or after the index, not the one
            // before. For keys 3 and 5 and index 4 it finds 5, so the key test rejects it and no
            // marker shows in the gap.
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
    return true;
}

bool Crosshair::hide(const SeriesStore& series)
{
    // The items are shown and hidden together, so one of them tells the state of all; a second
    // hide() returns false.
    if (!m_vertical->visible())
        return false;
    m_index.reset();
    m_vertical->setVisible(false);
    m_horizontal->setVisible(false);
    m_time->setVisible(false);
    m_price->setVisible(false);
    for (const auto& [id, s] : series.all()) {
        if (s->marker)
            s->marker->setVisible(false);
    }
    return true;
}

std::optional<std::pair<QString, QString>> Crosshair::labels() const
{
    // Hidden items keep their last text, so visibility has to be tested first.
    if (!m_time->visible())
        return std::nullopt;
    return std::pair { m_time->text(), m_price->text() };
}

int Crosshair::markers(const SeriesStore& series) const
{
    int n = 0;
    for (const auto& [id, s] : series.all())
        n += s->marker && s->marker->visible();
    return n;
}

} // namespace verdanix::chart
