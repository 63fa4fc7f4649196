/*
 * Stacks extra axis rects under a plot's main one and keeps their time ranges, margins and heights
 * in step. add() builds a hidden rect outside the layout; show() marks which are wanted, and
 * relayout() then rebuilds the grid rows from those marks and the weights. Time ranges run both
 * ways: a pane's axis passes its change to the plot's xAxis, and syncRange() passes that one's
 * range to the shown panes. dragSash() turns pixel heights back into weights, so a later
 * relayout() keeps the proportions.
 */
#include "chart/Panes.h"

#include "chart/PriceScales.h"

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace verdanix::chart {

void styleChartAxis(QCPAxis* axis, const ChartOptions& options)
{
    axis->setBasePen(QPen(options.border));
    axis->setTickPen(Qt::NoPen);
    axis->setSubTicks(false);
    axis->setSubTickPen(Qt::NoPen);
    axis->setTickLabelColor(options.text);
    axis->setTickLabelFont(options.font);
    axis->setLabelColor(options.text);
    axis->grid()->setPen(QPen(options.grid));
    axis->grid()->setZeroLinePen(Qt::NoPen);
    axis->grid()->setSubGridVisible(false);
}

// The suffix is chosen by size without sign, and thousands are shortened only from 10000: 12345
// gives "12.3K", 1500 stays "1500", and -2500000 gives "-2.50M".
QString compactLabel(double v)
{
    const double a = std::abs(v);
    if (a >= 1e9)
        return QString::number(v / 1e9, 'f', 2) + QLatin1Char('B');
    if (a >= 1e6)
        return QString::number(v / 1e6, 'f', 2) + QLatin1Char('M');
    if (a >= 1e4)
        return QString::number(v / 1e3, 'f', 1) + QLatin1Char('K');
    // Trailing zeros say nothing on a scale: "80", "0.25", "1.5".
    QString text = QString::number(v, 'f', a >= 100 ? 0 : 2);
    // Only zeros after a decimal point may go; without this check "150" would become "15".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    // A small negative value such as -0.001 is rounded to "-0.00" and trimmed to "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// Keeps references to `scales` and `options`, which add() uses later, so both must outlive this
// object.
Panes::Panes(QCustomPlot* plot, PriceScales& scales, const ChartOptions& options)
    : m_plot(plot)
    , m_scales(scales)
    , m_options(options)
    , m_margins(new QCPMarginGroup(plot))
{
    m_plot->plotLayout()->setRowSpacing(0);
    // Every rect lines its right-hand scale up with the price axis.
    m_plot->axisRect()->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
}

Panes::Pane* Panes::find(const QString& scale)
{
    for (Pane& p : m_panes)
        if (p.scale == scale)
            return &p;
    return nullptr;
}

const Panes::Pane* Panes::find(const QString& scale) const
{
    for (const Pane& p : m_panes)
        if (p.scale == scale)
            return &p;
    return nullptr;
}

void Panes::add(const QString& scale, const QString& title, double weight)
{
    // A second add() for the same scale changes nothing, neither title nor weight.
    if (find(scale))
        return;
    auto* rect = new QCPAxisRect(m_plot, true);
    // The rect belongs to the plot but to no layout yet; relayout() inserts it and makes it
    // visible once show() asks for it.
    rect->setVisible(false);
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, m_margins);
    QCPAxis* time = rect->axis(QCPAxis::atBottom);
    QCPAxis* value = rect->axis(QCPAxis::atRight);
    QCPAxis* top = rect->axis(QCPAxis::atTop);
    rect->axis(QCPAxis::atLeft)->setVisible(false);
    rect->axis(QCPAxis::atLeft)->grid()->setVisible(false);
    for (QCPAxis* a : { time, value, top })
        styleChartAxis(a, m_options);
    // The ticker object itself is shared, so the time grid lines of all rects fall on the same
    // ticks. Setting another ticker on xAxis later does not by itself reach this pane.
    time->setTicker(m_plot->xAxis->ticker());
    time->setTickLabels(false);
    time->grid()->setVisible(true);
    // The top axis is the 1 px line between this pane and the one above: the sash.
    top->setVisible(true);
    top->setTicks(false);
    top->setTickLabels(false);
    top->setPadding(0);
    top->grid()->setVisible(false);
    value->setVisible(true);
    value->setTicker(makePriceTicker(compactLabel));
    // A pane is a fraction of the price plot's height: a few labels are all that fit.
    value->ticker()->setTickCount(3);
    value->grid()->setVisible(true);
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeDragAxes(QList<QCPAxis*> { time }, QList<QCPAxis*> {});
    rect->setRangeZoomAxes(QList<QCPAxis*> { time }, QList<QCPAxis*> {});
    // A drag or a wheel in a pane moves the price plot's time axis; the others follow it.
    QObject::connect(time, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), m_plot,
        [this](const QCPRange& r) { m_plot->xAxis->setRange(r); });

    auto* label = new QCPItemText(m_plot);
    label->setClipAxisRect(rect);
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxisRect(rect);
    label->position->setCoords(0, 0);
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setPadding(QMargins(6, 3, 6, 2));
    label->setColor(m_options.text);
    label->setFont(m_options.font);
    label->setText(title);

    m_scales.addPaneScale(scale, time, value);
    // Growing the vector can move its panes, so a pointer from find() must not be kept across an
    // add().
    m_panes.push_back({ scale, rect, label, weight, false });
}

void Panes::setTitle(const QString& scale, const QString& title)
{
    if (Pane* p = find(scale))
        p->title->setText(title);
}

void Panes::setWeight(const QString& scale, double weight)
{
    if (Pane* p = find(scale)) {
        p->weight = weight;
        relayout();
    }
}

bool Panes::show(const QList<QString>& shown)
{
    bool changed = false;
    for (Pane& p : m_panes) {
        const bool on = shown.contains(p.scale);
        changed |= on != p.shown;
        p.shown = on;
    }
    if (changed)
        relayout();
    return changed;
}

// Rebuilds the rows from scratch: takes every pane out, closes the empty rows, then inserts the
// shown ones in their order of adding.
void Panes::relayout()
{
    QCPLayoutGrid* layout = m_plot->plotLayout();
    // take() hands the rect back without deleting it, so a hidden pane keeps its axes and can
    // return later.
    for (Pane& p : m_panes)
        if (p.rect->layout() == layout && layout->take(p.rect))
            p.rect->setVisible(false);
    layout->simplify();
    // Row 0 is the price plot's, with a stretch of 1 that the weights are measured against.
    int row = 1;
    QList<double> stretch { 1.0 };
    QCPAxis* lowest = m_plot->xAxis;
    for (Pane& p : m_panes) {
        // Cleared on every pane, as the one that was lowest before may not be now.
        p.rect->axis(QCPAxis::atBottom)->setTickLabels(false);
        if (!p.shown)
            continue;
        layout->addElement(row++, 0, p.rect);
        p.rect->setVisible(true);
        // syncRange() skips hidden panes, so a pane coming back may hold an old range.
        p.rect->axis(QCPAxis::atBottom)->setRange(m_plot->xAxis->range());
        stretch.append(p.weight);
        lowest = p.rect->axis(QCPAxis::atBottom);
    }
    m_plot->xAxis->setTickLabels(lowest == m_plot->xAxis);
    lowest->setTickLabels(true);
    // Only the lowest rect keeps room for the time labels; the others meet at the 1 px sash.
    const auto fit = [](QCPAxisRect* rect, bool labels, int top) {
        // Left and right stay automatic because a margin group works only on automatic sides. A
        // side fixed below must not be automatic, or the plot would compute it again.
        rect->setAutoMargins(QCP::msLeft | QCP::msRight | (labels ? QCP::msBottom : QCP::msNone)
            | (top < 0 ? QCP::msTop : QCP::msNone));
        QMargins m = rect->margins();
        if (!labels)
            m.setBottom(0);
        if (top >= 0)
            m.setTop(top);
        rect->setMargins(m);
    };
    fit(m_plot->axisRect(), lowest == m_plot->xAxis, -1);
    for (Pane& p : m_panes)
        if (p.shown)
            fit(p.rect, p.rect->axis(QCPAxis::atBottom) == lowest, 1);
    // There must be one factor for each row, the price plot's first.
    layout->setRowStretchFactors(stretch);
}

QList<QCPAxisRect*> Panes::shownRects() const
{
    QList<QCPAxisRect*> out { m_plot->axisRect() };
    for (const Pane& p : m_panes)
        if (p.shown)
            out.append(p.rect);
    return out;
}

// shownRects() starts with the price plot's rect, so last() has an element even with no pane
// shown.
QCPAxis* Panes::labelledTimeAxis() const { return shownRects().last()->axis(QCPAxis::atBottom); }

// Each setRange() here makes the pane's axis report back to xAxis; that ends at once, since
// setting an equal range emits nothing.
void Panes::syncRange()
{
    for (const Pane& p : m_panes)
        if (p.shown)
            p.rect->axis(QCPAxis::atBottom)->setRange(m_plot->xAxis->range());
}

std::optional<int> Panes::sashAt(double y, int slop) const
{
    const QList<QCPAxisRect*> rects = shownRects();
    // The loop stops one short because the last rect has no sash below it. Sash k is the top edge
    // of rect k + 1.
    for (int k = 0; k + 1 < rects.size(); ++k)
        if (std::abs(y - rects[k + 1]->outerRect().top()) <= slop)
            return k;
    return std::nullopt;
}

// With heights 300, 100 and 100 from a top of 0, moving sash 1 to 450 gives 300, 150 and 50: the
// weights become 0.5 and about 0.17.
void Panes::dragSash(int index, double y)
{
    const QList<QCPAxisRect*> rects = shownRects();
    if (index < 0 || index + 1 >= rects.size())
        return;
    QList<double> heights;
    for (QCPAxisRect* r : rects)
        heights.append(r->outerRect().height());
    const double joint = heights[index] + heights[index + 1];
    // Below twice the minimum the clamp's lower bound would exceed its upper one, which std::clamp
    // does not allow.
    if (joint < 2 * MIN_HEIGHT)
        return;
    const double top = rects[index]->outerRect().top();
    heights[index] = std::clamp(y - top, double(MIN_HEIGHT), joint - MIN_HEIGHT);
    heights[index + 1] = joint - heights[index];
    // Weights against the price plot, so that showing or hiding a pane later keeps the others'.
    int k = 1;
    // m_panes runs in the same order as shownRects(), so `k` counts the shown panes from 1, after
    // the price plot.
    for (Pane& p : m_panes)
        if (p.shown)
            p.weight = heights[k++] / heights[0];
    m_plot->plotLayout()->setRowStretchFactors(heights);
}

} // namespace verdanix::chart
