/*
 * Turns a cursor position over a group into the side to split off, or the centre for a join,
 * together with the rectangle to preview.
 */
#include "dock/DropZone.h"

#include "dock/DockTheme.h"

#include <algorithm>

namespace verdanix::dock {

DropZone dropZoneAt(const QRect& body, QPoint pos)
{
    if (body.isEmpty())
        return { DropEdge::Center, body };
    // Distances to each side as fractions of the body, so wide and tall groups behave alike.
    const double left = double(pos.x() - body.left()) / body.width();
    const double right = double(body.right() - pos.x()) / body.width();
    const double top = double(pos.y() - body.top()) / body.height();
    const double bottom = double(body.bottom() - pos.y()) / body.height();
    const double nearest = std::min({ left, right, top, bottom });
    if (nearest >= theme::EDGE_FRACTION)
        return { DropEdge::Center, body };
    const int halfW = body.width() / 2;
    const int halfH = body.height() / 2;
    // On a tie the order of the tests decides: left, right, top, then bottom.
    if (nearest == left)
        return { DropEdge::Left, QRect(body.left(), body.top(), halfW, body.height()) };
    // Starting from the far side keeps the preview flush with it: a width of 101 gives a half of
    // 50 that starts at offset 51.
    if (nearest == right)
        return { DropEdge::Right,
            QRect(body.left() + body.width() - halfW, body.top(), halfW, body.height()) };
    if (nearest == top)
        return { DropEdge::Top, QRect(body.left(), body.top(), body.width(), halfH) };
    return { DropEdge::Bottom,
        QRect(body.left(), body.top() + body.height() - halfH, body.width(), halfH) };
}

} // namespace verdanix::dock
