/*
 * Paints a tinted, outlined rectangle over its parent; setPreview() stores the rectangle and
 * schedules a repaint, and paintEvent() draws it.
 */
#include "dock/DropOverlay.h"

#include "dock/DockTheme.h"

#include <QPainter>

namespace verdanix::dock {

DropOverlay::DropOverlay(QColor accent, QWidget* parent)
    : QWidget(parent)
    , m_accent(accent)
{
    setObjectName("dockDropOverlay");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void DropOverlay::setPreview(const QRect& rect)
{
    if (rect == m_preview)
        return;
    m_preview = rect;
    update();
}

void DropOverlay::paintEvent(QPaintEvent*)
{
    if (m_preview.isEmpty())
        return;
    QPainter painter(this);
    QColor fill = m_accent;
    fill.setAlphaF(theme::DROP_FILL_OPACITY);
    painter.fillRect(m_preview, fill);
    painter.setPen(QPen(m_accent, 1));
    painter.setBrush(Qt::NoBrush);
    // A 1 px pen draws the right and bottom edges one pixel further out, so shrinking by one keeps
    // the border inside the fill.
    painter.drawRect(m_preview.adjusted(0, 0, -1, -1));
}

} // namespace verdanix::dock
