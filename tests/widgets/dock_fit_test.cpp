// However many panels there are, every group keeps room for a tab title and its close button:
// splits turn into tabs, sashes stop, and stored layouts too large for the screen are fitted.
#include "dock_area_fixture.h"
#include "dock_tab_reach.h"

namespace {

/// The same area, for the cases about its room.
class DockFitTest : public DockAreaTest
{
protected:
    QString id(int n) { return QStringLiteral("p%1").arg(n); }

    /// Opens `count` panels the way Shift+Enter does: each beside the active one.
    void openInARow(int count)
    {
        for (int i = 0; i < count; ++i)
            add(id(i), area.activePanel());
        settle();
    }

    /// Drags a sash by `delta` pixels along its splitter, through the mouse.
    void dragSash(DockSplitter* splitter, int handleIndex, int delta)
    {
        auto* handle = static_cast<DockSplitterHandle*>(splitter->handle(handleIndex));
        const QPoint grab = handle->rect().center();
        const QPoint start = handle->mapTo(splitter, grab);
        const QPoint end = splitter->orientation() == Qt::Horizontal ? start + QPoint(delta, 0)
                                                                     : start + QPoint(0, delta);
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        // The handle follows the pointer, so each point is taken relative to where it is now.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(handle, handle->mapFrom(splitter, start + (end - start) * step / 4));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(splitter, end));
        settle();
        // Dragged that far, the sash stops where every group it pushed is at its minimum.
        const QList<int> sizes = splitter->sizes();
        const bool horizontal = splitter->orientation() == Qt::Horizontal;
        for (int i = delta > 0 ? handleIndex : 0; i < (delta > 0 ? splitter->count() : handleIndex);
             ++i) {
            const QWidget* child = splitter->widget(i);
            const QSize least
                = child->minimumSize().isNull() ? child->minimumSizeHint() : child->minimumSize();
            EXPECT_EQ(sizes[i], horizontal ? least.width() : least.height()) << "child " << i;
        }
    }

    DockSplitter* rootSplitter()
    {
        return area.findChild<DockSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    }

    QSet<QString> panelSet() const
    {
        const QStringList ids = area.panels();
        return { ids.begin(), ids.end() };
    }
};

/// A stored layout made on a larger screen: `lines` lines of one-panel groups across the root's
/// axis (a single line puts its groups straight into the root), the last panel active.
QJsonObject storedGrid(Orientation orientation, const QList<int>& lines, QSize grid)
{
    QJsonObject panels;
    int next = 0;
    QString lastGroup;
    const auto leaf = [&](int size) {
        const QString panel = QStringLiteral("p%1").arg(next);
        lastGroup = QStringLiteral("g%1").arg(next++);
        panels.insert(panel,
            QJsonObject { { "id", panel }, { "contentComponent", "fn" },
                { "title", panel.toUpper() + " DES" } });
        return QJsonObject { { "type", "leaf" }, { "size", size },
            { "data",
                QJsonObject { { "id", lastGroup }, { "views", QJsonArray { panel } },
                    { "activeView", panel } } } };
    };
    const bool horizontal = orientation == Orientation::Horizontal;
    const int along = horizontal ? grid.width() : grid.height();
    const int across = horizontal ? grid.height() : grid.width();
    QJsonArray data;
    if (lines.size() == 1) {
        for (int i = 0; i < lines[0]; ++i)
            data.append(leaf(along / lines[0]));
    } else {
        for (int count : lines) {
            QJsonArray line;
            for (int i = 0; i < count; ++i)
                line.append(leaf(across / count));
            data.append(QJsonObject {
                { "type", "branch" }, { "size", along / int(lines.size()) }, { "data", line } });
        }
    }
    return {
        { "grid",
            QJsonObject {
                { "root",
                    QJsonObject { { "type", "branch" }, { "size", across }, { "data", data } } },
                { "width", grid.width() }, { "height", grid.height() },
                { "orientation", horizontal ? "HORIZONTAL" : "VERTICAL" } } },
        { "panels", panels },
        { "activeGroup", lastGroup },
    };
}

} // namespace

TEST_F(DockFitTest, PanelsBeyondWhatFitsOpenAsTabsOfTheFocusedGroup)
{
    openInARow(30);
    // 1000 px hold eight groups of 120 px and their sashes.
    ASSERT_EQ(area.model().groupIds().size(), 8);
    EXPECT_EQ(area.activePanel(), id(29));
    QStringList extra;
    for (int i = 7; i < 30; ++i)
        extra << id(i);
    EXPECT_EQ(area.model().group(area.activeGroup())->views, extra);
    EXPECT_EQ(area.model().checkSanity().toStdString(), "");
    expectEveryTabReachable(area, area);

    // Opened after a tab in the middle of a strip, the next one follows that tab.
    area.activatePanel(id(10));
    add("after", id(10));
    const QStringList tabs = area.model().group(area.activeGroup())->views;
    EXPECT_EQ(tabs.indexOf("after"), tabs.indexOf(id(10)) + 1);
    // With no panel to open beside, it leads the first group.
    add("lead");
    EXPECT_EQ(area.model().groupIds().size(), 8);
    EXPECT_EQ(area.model().group(area.model().groupOf("lead"))->views.first(), "lead");
    EXPECT_EQ(area.model().groupOf("lead"), area.model().groupOf(id(0)));
}

TEST_F(DockFitTest, SashesStopWhereTheGroupsBesideThemReachTheirMinimum)
{
    openInARow(12);
    // One stack of groups too, so that a sash across the root is dragged as well.
    area.movePanel(id(11), area.model().groupOf(id(3)), DropEdge::Bottom);
    settle();
    ASSERT_EQ(area.model().groupIds().size(), 9);
    const auto vertical = [&] {
        for (DockSplitter* splitter : area.findChildren<DockSplitter*>()) {
            if (splitter->orientation() == Qt::Vertical && splitter->isVisible())
                return splitter;
        }
        return static_cast<DockSplitter*>(nullptr);
    };
    ASSERT_NE(vertical(), nullptr);
    const struct
    {
        const char* name;
        std::function<DockSplitter*()> splitter;
        int handle;
        int delta;
    } drags[] = {
        { "the first sash past the right edge", [&] { return rootSplitter(); }, 1, 2000 },
        { "the last sash past the left edge", [&] { return rootSplitter(); },
            rootSplitter()->count() - 1, -2000 },
        { "a middle sash far right", [&] { return rootSplitter(); }, 4, 1500 },
        { "a sash of the stack past the bottom edge", vertical, 1, 1500 },
        { "a sash of the stack past the top edge", vertical, 1, -1500 },
    };
    for (const auto& drag : drags) {
        SCOPED_TRACE(drag.name);
        DockSplitter* splitter = drag.splitter();
        ASSERT_NE(splitter, nullptr);
        dragSash(splitter, drag.handle, drag.delta);
        expectEveryTabReachable(area, area);
    }
}

TEST_F(DockFitTest, ADropOnAnEdgeWithoutRoomJoinsTheGroupAndPreviewsThat)
{
    openInARow(9);
    ASSERT_EQ(area.model().groupIds().size(), 8);
    ASSERT_EQ(area.model().groupOf(id(8)), area.model().groupOf(id(7)));
    DockTabBar* bar = groupOf(id(8))->tabBar();
    DockGroup* target = groupOf(id(0));
    const QPoint press = bar->tabRect(bar->indexOfPanel(id(8))).center();
    const QPoint edge = bar->mapFromGlobal(
        target->mapToGlobal(QPoint(target->width() - 3, target->height() / 2)));
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QTest::mouseMove(bar, press + QPoint(0, 80));
    ASSERT_TRUE(bar->isDockDragging());
    QTest::mouseMove(bar, edge);
    auto* overlay = area.findChild<DropOverlay*>();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->preview(), QRect(target->mapTo(&area, QPoint(0, 0)), target->size()));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, edge);
    settle();
    EXPECT_EQ(area.model().groupIds().size(), 8);
    EXPECT_EQ(area.model().groupOf(id(8)), area.model().groupOf(id(0)));
    EXPECT_EQ(area.activePanel(), id(8));
    expectEveryTabReachable(area, area);
}

TEST_F(DockFitTest, AStoredLayoutThatDoesNotFitRestoresWithEveryPanelReachable)
{
    const struct
    {
        const char* name;
        QJsonObject layout;
    } cases[] = {
        { "thirty groups side by side",
            storedGrid(Orientation::Horizontal, { 30 }, { 2600, 1000 }) },
        { "twelve groups stacked", storedGrid(Orientation::Vertical, { 12 }, { 1000, 1400 }) },
        { "three rows of ten", storedGrid(Orientation::Vertical, { 10, 10, 10 }, { 2600, 1400 }) },
        { "eight columns of five",
            storedGrid(Orientation::Horizontal, { 5, 5, 5, 5, 5, 5, 5, 5 }, { 1600, 1000 }) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        area.fromJSON(c.layout);
        settle();
        const LayoutModel stored = parseLayout(c.layout);
        const QStringList ids = stored.panelIds();
        EXPECT_EQ(panelSet(), QSet<QString>(ids.begin(), ids.end()));
        EXPECT_EQ(area.activePanel(), stored.activePanel());
        const QSize need = area.model().minimumSize();
        EXPECT_LE(need.width(), area.width());
        EXPECT_LE(need.height(), area.height());
        expectSoundAndRoundTrips(area.model());
        expectEveryTabReachable(area, area);
    }
}

TEST_F(DockFitTest, ALayoutRestoredWhileHiddenIsFittedWhenShown)
{
    area.hide();
    area.fromJSON(storedGrid(Orientation::Horizontal, { 30 }, { 2600, 1000 }));
    EXPECT_EQ(area.model().groupIds().size(), 30) << "fitted before its size was known";
    settle();
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    settle();
    EXPECT_EQ(area.panels().size(), 30);
    EXPECT_EQ(area.model().groupIds().size(), 8);
    EXPECT_EQ(spy.count(), 1);
    expectEveryTabReachable(area, area);
}
