// Panels in reading order: rows of the main grid top to bottom, left to right within a row, then
// the floating windows, oldest first.
#include "dock/LayoutModel.h"
#include "dock/ReadingOrder.h"

#include <gtest/gtest.h>

using namespace verdanix::dock;

namespace {
PanelRecord panel(const QString& id) { return { id, "fn", id, {} }; }
} // namespace

TEST(DockReadingOrder, RowsBeforeDepthAndWindowsAfterTheGrid)
{
    LayoutModel model;
    model.setGridSize({ 1200, 800 });
    model.addPanel(panel("A"));
    model.addPanel(panel("C"), "A");
    // A column beside C: A above B, so B starts on the second row, after C.
    model.addPanelToGroup(panel("B"), model.groupOf("A"), DropEdge::Bottom);
    model.addPanelToGroup(panel("C2"), model.groupOf("C"), DropEdge::Center);
    ASSERT_EQ(model.checkSanity(), "");
    EXPECT_EQ(model.panelIds(), QStringList({ "A", "B", "C", "C2" })); // depth first
    EXPECT_EQ(readingOrder(model), QStringList({ "A", "C", "C2", "B" }));

    model.addPanel(panel("W"), "B");
    model.floatGroup(model.groupOf("W"), QRect(0, 0, 400, 300));
    model.addPanel(panel("D"));
    EXPECT_EQ(readingOrder(model), QStringList({ "D", "A", "C", "C2", "B", "W" }));
}
