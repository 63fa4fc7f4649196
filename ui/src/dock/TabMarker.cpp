#include "dock/TabMarker.h"

#include <QPainter>

namespace verdanix::dock {

namespace {
constexpr int SQUARE_PX = 8;
// Room around the square, so the pointer can find it; the tab has next to no padding of its own
// on that side.
constexpr int MARGIN_PX = 4;
} // namespace

TabMarker::TabMarker(const DockPalette& palette, QWidget* parent)
    : QAbstractButton(parent)
    , m_palette(palette)
{
    setObjectName(QStringLiteral("dockTabMarker"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Link colour"));
}

void TabMarker::setColor(QColor color)
{
    if (m_color == color)
        return;
    m_color = color;
    update();
}

QSize TabMarker::sizeHint() const
{
    return { SQUARE_PX + 2 * MARGIN_PX, SQUARE_PX + 2 * MARGIN_PX };
}

void TabMarker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect square((width() - SQUARE_PX) / 2, (height() - SQUARE_PX) / 2, SQUARE_PX, SQUARE_PX);
    if (m_color.isValid()) {
        painter.fillRect(square, m_color);
        return;
    }
    painter.setPen(underMouse() ? m_palette.iconHover : m_palette.icon);
    painter.drawRect(square.adjusted(0, 0, -1, -1));
}

} // namespace verdanix::dock
