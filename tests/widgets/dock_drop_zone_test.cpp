/*
 * Checks how dropZoneAt() turns a pointer position over a group's body into the edge to split at,
 * or the centre to join, together with the rectangle to preview.
 */
#include "dock/DropZone.h"

#include <gtest/gtest.h>

using namespace verdanix::dock;

TEST(DockDropZone, OuterFifthsSplitAndTheRestJoins)
{
    // A group at (100, 50), 500 x 300: edge bands are 100 px wide and 60 px tall.
    const QRect body(100, 50, 500, 300);
    const QRect left(100, 50, 250, 300);
    const QRect right(350, 50, 250, 300);
    const QRect top(100, 50, 500, 150);
    const QRect bottom(100, 200, 500, 150);
    struct Row
    {
        const char* name;
        QPoint pos;
        DropZone zone;
    };
    // The left band ends at 100 + 500 / 5 = 200, so x = 198 splits and x = 202 joins. In corners
    // distances are relative: (140, 55) is 8 % in from the left but under 2 % from the top, so the
    // top wins.
    const Row rows[] = {
        { "centre", { 350, 200 }, { DropEdge::Center, body } },
        { "just inside the left band", { 198, 200 }, { DropEdge::Left, left } },
        { "just past the left band", { 202, 200 }, { DropEdge::Center, body } },
        { "right band", { 590, 200 }, { DropEdge::Right, right } },
        { "top band", { 350, 60 }, { DropEdge::Top, top } },
        { "bottom band", { 350, 345 }, { DropEdge::Bottom, bottom } },
        // In a corner the nearer side wins, measured as a share of the body.
        { "top-left corner nearer the top", { 140, 55 }, { DropEdge::Top, top } },
        { "top-left corner nearer the left", { 105, 80 }, { DropEdge::Left, left } },
        { "bottom-right corner nearer the right", { 595, 300 }, { DropEdge::Right, right } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DropZone zone = dropZoneAt(body, row.pos);
        EXPECT_EQ(int(zone.edge), int(row.zone.edge));
        EXPECT_EQ(zone.preview, row.zone.preview);
    }
}

TEST(DockDropZone, AnEmptyBodyOnlyJoins)
{
    // A body without width or height has no bands to measure, so the only answer left is joining.
    const DropZone zone = dropZoneAt(QRect(10, 10, 0, 0), QPoint(10, 10));
    EXPECT_EQ(int(zone.edge), int(DropEdge::Center));
}
