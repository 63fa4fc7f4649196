/*
 * Fits the monitor's five columns into a given width and paints its cells and header. fitMonitor
 * only computes: from the measured needs of each layout step it picks a step and the column
 * widths. The delegate and the header then draw within the widths they are given, inset by their
 * padding, and shorten text that is too long.
 */
#include "components/frame/MonitorLayout.h"

#include "lib/bidi.h"
#include "theme.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace verdanix::ui {

namespace {
// The three figure columns are never narrowed, so their sum comes off the available width before
// the text columns share the rest.
int figuresOf(const MonitorNeeds& n)
{
    return n.whole[MonitorLast] + n.whole[MonitorBid] + n.whole[MonitorAsk];
}

/// The widths with `symbol` and `source` for the text columns.
MonitorFit fitted(int step, const MonitorNeeds& n, int symbol, int source, bool scrolls)
{
    MonitorFit fit;
    fit.step = step;
    fit.widths = { symbol, n.whole[MonitorLast], n.whole[MonitorBid], n.whole[MonitorAsk], source };
    fit.scrolls = scrolls;
    return fit;
}
} // namespace

MonitorFit fitMonitor(const QList<MonitorNeeds>& needs, int available)
{
    // Limits the index to what both `needs` and MONITOR_STEPS hold.
    const int steps = int(std::min<qsizetype>(needs.size(), MONITOR_STEP_COUNT));
    if (steps == 0)
        return {};
    enum Phase { AllWhole, SymbolGives, BothGive };
    for (int first = 0; first < steps;) {
        int last = first;
        // Finds the run of neighbouring steps with the same font size; the next size is tried only
        // when no phase fits in this run.
        while (last + 1 < steps && MONITOR_STEPS[last + 1].fontPx == MONITOR_STEPS[first].fontPx)
            ++last;
        // Phases are the outer loop, so every step of this font is tried with whole texts before
        // any text is shortened.
        for (const Phase phase : { AllWhole, SymbolGives, BothGive }) {
            for (int step = first; step <= last; ++step) {
                const MonitorNeeds& n = needs[step];
                const int room = available - figuresOf(n);
                const int source = phase == BothGive ? n.sourceLeast : n.whole[MonitorSource];
                const int symbol = phase == AllWhole ? n.whole[MonitorSymbol] : n.symbolLeast;
                if (symbol + source > room)
                    continue;
                // The symbol column takes all spare room: with room 200 and source 60 it gets 140,
                // even if it needs only 90.
                if (phase != BothGive)
                    return fitted(step, n, room - source, source, false);
                // The symbol takes back what it can before the source does.
                const int given = std::min(n.whole[MonitorSymbol], room - n.sourceLeast);
                // With room 100 and a least source of 30, a symbol needing 90 gets 70 and leaves
                // 30; one needing 60 gets 60 and leaves 40.
                return fitted(step, n, given, room - given, false);
            }
        }
        first = last + 1;
    }
    // Nothing fits, so the last step is used with its least widths; their sum exceeds the
    // available width, hence the scrolling.
    const MonitorNeeds& n = needs[steps - 1];
    return fitted(steps - 1, n, n.symbolLeast, n.sourceLeast, true);
}

void MonitorDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // Emptied so that the style draws only the cell itself; the text is drawn separately below.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The background and the row's rule, as the style sheet draws a table's item.
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect box = option.rect.adjusted(m_padPx, 0, -m_padPx, 0);
    const int column = index.column();
    // Relies on last, bid and ask being neighbours in the column order. Figures are drawn
    // unshortened, as a cut number could be read as a different one.
    const bool figure = column >= MonitorLast && column <= MonitorAsk;
    const QFontMetrics metrics(opt.font);
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->drawText(box, int(opt.displayAlignment),
        figure ? text : core::isolated(metrics.elidedText(text, Qt::ElideRight, box.width())));
    painter->restore();
}

MonitorHeader::MonitorHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{ }

void MonitorHeader::setPadding(int padPx)
{
    if (padPx == m_padPx)
        return;
    m_padPx = padPx;
    viewport()->update();
}

void MonitorHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (!model())
        return;
    painter->save();
    painter->fillRect(rect, theme::PANEL);
    painter->fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::BORDER);
    const QString title
        = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant align = model()->headerData(logicalIndex, orientation(), Qt::TextAlignmentRole);
    // The bottom pixel is left out because the border line occupies it.
    const QRect box = rect.adjusted(m_padPx, 0, -m_padPx, -1);
    painter->setFont(font());
    painter->setPen(theme::MUTED);
    // Left and vertically centred is the fallback when the model supplies no usable alignment.
    const Qt::Alignment alignment = align.canConvert<Qt::Alignment>()
        ? align.value<Qt::Alignment>()
        : Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter);
    painter->drawText(
        box, int(alignment), fontMetrics().elidedText(title, Qt::ElideRight, box.width()));
    painter->restore();
}

} // namespace verdanix::ui
