/*
 * Wraps the items of a parent widget into left-to-right rows. One walk over the items, place,
 * serves both questions Qt asks: heightForWidth runs it to measure, setGeometry runs it to move
 * the items, so the reported height and the real rows come from the same wrapping. The layout owns
 * its items from addItem until takeAt hands them back.
 */
#include "components/panel/FlowLayout.h"

#include <QWidget>

#include <algorithm>

namespace verdanix::ui {

FlowLayout::FlowLayout(QWidget* parent, int horizontalGapPx, int verticalGapPx)
    : QLayout(parent)
    , m_hGap(horizontalGapPx)
    , m_vGap(verticalGapPx)
{ }

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowLayout::takeAt(int index)
{
    // Qt takes items until it gets null, as the destructor does, so an index out of range must
    // answer null.
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const { return place(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    int shown = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width();
        height = std::max(height, hint.height());
        ++shown;
    }
    if (shown > 1)
        width += (shown - 1) * m_hGap;
    const QMargins m = contentsMargins();
    // minimumSize already counts the margins, so they come off for the comparison and go back on
    // once.
    return QSize(width, height)
               .expandedTo(minimumSize() - QSize(m.left() + m.right(), m.top() + m.bottom()))
        + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    place(rect, true);
}

int FlowLayout::place(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    QList<QPair<QLayoutItem*, QRect>> row;
    // A row is placed once it is complete, when its height is known.
    const auto flush = [&] {
        if (apply)
            for (auto& [item, r] : row) {
                if (m_centered)
                    r.moveTop(y + (rowHeight - r.height()) / 2);
                item->setGeometry(r);
            }
        row.clear();
    };
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // QRect::right() is one less than the real edge, hence the + 1: in a 100 px area with an 8
        // px gap, a 60 px item leaves x at 68, so a 32 px item still fits and a 33 px one wraps.
        // The first test keeps an item wider than the area from leaving an empty row above it.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            flush();
            x = area.x();
            y += rowHeight + m_vGap;
            rowHeight = 0;
        }
        row.append({ item, QRect(QPoint(x, y), hint) });
        x += hint.width() + m_hGap;
        rowHeight = std::max(rowHeight, hint.height());
    }
    flush();
    const QMargins m = contentsMargins();
    // y started below the top margin, so only the bottom one is missing here.
    return y + rowHeight - rect.y() + m.bottom();
}

} // namespace verdanix::ui
