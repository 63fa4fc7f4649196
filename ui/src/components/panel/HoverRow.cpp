/*
 * Makes a plain widget act as one link for mouse and keyboard. Enter and leave events pass through
 * setHovered, which repaints and signals only on a real change. A left press and release, or a
 * plain Space, Return or Enter, ends in clicked, while Up and Down ask sibling for a neighbour and
 * give it the focus.
 */
#include "components/panel/HoverRow.h"

#include "FocusStyle.h"
#include "theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace verdanix::ui {

HoverRow::HoverRow(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
}

void HoverRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hovered)
        p.fillRect(rect(), theme::ROW);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::ROW);
    FocusStyle::drawFocusMark(p, this);
}

void HoverRow::keyPressEvent(QKeyEvent* event)
{
    // Keys of the number pad carry this modifier; without dropping it, the pad's Enter would not
    // click.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        emit clicked();
        return;
    case Qt::Key_Up:
    case Qt::Key_Down: {
        // Past the first or the last row the list's owner decides (a finder goes back to its
        // field).
        if (HoverRow* to = sibling(event->key() == Qt::Key_Down ? 1 : -1)) {
            event->accept();
            to->setFocus(Qt::TabFocusReason);
        } else {
            // An ignored key event travels on to the parent widget.
            event->ignore();
        }
        return;
    }
    default:
        QWidget::keyPressEvent(event);
    }
}

HoverRow* HoverRow::sibling(int step) const
{
    QList<HoverRow*> rows;
    if (parentWidget()) {
        for (HoverRow* row : parentWidget()->findChildren<HoverRow*>(Qt::FindDirectChildrenOnly)) {
            if (row->isVisible())
                rows << row;
        }
    }
    // Children come in child order, which need not be the order on screen, so the rows are sorted
    // by their top edge.
    std::stable_sort(rows.begin(), rows.end(),
        [](const HoverRow* a, const HoverRow* b) { return a->y() < b->y(); });
    const qsizetype at = rows.indexOf(const_cast<HoverRow*>(this)) + step;
    return at >= 0 && at < rows.size() ? rows[at] : nullptr;
}

void HoverRow::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void HoverRow::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void HoverRow::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Accepting the press makes this row receive the release, even one outside it, which is why
    // the release checks the position.
    event->accept();
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    // The press is cleared before the signal, so slots of clicked find the row at rest.
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void HoverRow::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
    emit hoveredChanged(hovered);
}

} // namespace verdanix::ui
