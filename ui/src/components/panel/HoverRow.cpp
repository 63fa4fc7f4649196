/*
 * Paints a list row and turns raw mouse events into a hover state and a click, both reported by
 * signal.
 */
#include "components/panel/HoverRow.h"

#include "theme.h"

#include <QMouseEvent>
#include <QPainter>

namespace verdanix::ui {

HoverRow::HoverRow(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

void HoverRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (m_hovered)
        p.fillRect(rect(), theme::ROW);
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::ROW);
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
    // A press of any other button clears the flag, so pressing the right button while the left is
    // held cancels the click.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void HoverRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton
        && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, and after a release outside the row too, so each click
    // needs a press of its own.
    m_pressed = false;
    event->accept();
    if (click)
        emit clicked();
}

void HoverRow::setHovered(bool hovered)
{
    // Repeated values stop here, so listeners hear only real changes.
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
    emit hoveredChanged(hovered);
}

} // namespace verdanix::ui
