#pragma once

#include "dock/LayoutNode.h"

#include <QPoint>
#include <QRect>

namespace verdanix::dock {

/// What dropping at a point of a group's body would do, and the rectangle that previews it.
struct DropZone
{
    DropEdge edge = DropEdge::Center;
    QRect preview;
    bool operator==(const DropZone&) const = default;
};

/// The zone of `body` (a group's rectangle) under `pos`: the outer fifth on each side splits off
/// that side (in a corner, the nearer side wins), the rest joins the group as a tab. The preview
/// is the half the new group would take, or the whole body for a join.
DropZone dropZoneAt(const QRect& body, QPoint pos);

} // namespace verdanix::dock
