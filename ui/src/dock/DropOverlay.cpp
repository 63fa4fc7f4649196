#include "dock/DropOverlay.h"

#include "dock/DockTheme.h"

#include <QPainter>

namespace verdanix::dock {

DropOverlay::DropOverlay(QWidget* parent)
    : QWidget(parent)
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
    QColor fill = theme::AMBER;
    fill.setAlphaF(theme::DROP_FILL_OPACITY);
    painter.fillRect(m_preview, fill);
    painter.setPen(QPen(theme::AMBER, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(m_preview.adjusted(0, 0, -1, -1));
}

} // namespace verdanix::dock
