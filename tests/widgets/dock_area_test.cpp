/*
 * Drives a real, shown DockArea through its public calls and through synthetic mouse, key and
 * focus events, then compares what several layers say about it: the model's shape string, the
 * group widgets and tab bars, the saved JSON, grabbed pixels and the shared renderer log.
 * Announcements and deferred deletions wait for the event loop, so tests call settle() before they
 * count layoutChanged. In shape strings H and V are horizontal and vertical splits, double
 * brackets mark the active group and a star its visible tab when it has several. The focus test
 * builds its own window, because it needs a neighbour beside the area.
 */
#include "MessageLog.h"
#include "dock_area_fixture.h"
#include "ink.h"

#include <QHBoxLayout>
#include <QToolButton>

TEST_F(DockAreaTest, StartsEmptyWithTheWatermark)
{
    EXPECT_TRUE(area.panels().isEmpty());
    EXPECT_EQ(area.activePanel(), "");
    ASSERT_NE(area.watermark(), nullptr);
    // isVisible() is true only when the ancestors are shown too, so this relies on the fixture
    // having shown the area and waited for its exposure.
    EXPECT_TRUE(area.watermark()->isVisible());
    EXPECT_EQ(area.watermark()->geometry(), area.rect());
    auto* label = area.watermark()->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->isVisible());
}

TEST_F(DockAreaTest, AddedPanelsGetRenderersTitlesAndBecomeActive)
{
    // The first panel needs no reference. The second names "a" as its reference and opens to the
    // right of it in a group of its own, not as a tab.
    add("a", {}, { { "fn", "GP" }, { "symbol", "AAPL" } });
    EXPECT_FALSE(area.watermark()->isVisible());
    add("b", "a");
    EXPECT_EQ(shape(area.model()).toStdString(), "H([a] [[b]])");
    EXPECT_EQ(area.activePanel(), "b");
    EXPECT_EQ(area.panels(), QStringList({ "a", "b" }));
    // QJsonObject keeps its keys sorted, so the logged text is the same whatever order the
    // parameters were given in.
    EXPECT_EQ(log->calls, QStringList({ R"(init a {"fn":"GP","symbol":"AAPL"})", "init b {}" }));

    struct Tab
    {
        const char* panel;
        const char* title;
        bool activeGroup;
    };
    for (const Tab& tab : { Tab { "a", "A", false }, Tab { "b", "B", true } }) {
        SCOPED_TRACE(tab.panel);
        DockGroup* group = groupOf(tab.panel);
        ASSERT_NE(group, nullptr);
        EXPECT_TRUE(group->isVisible());
        EXPECT_EQ(group->tabBar()->height(), 26);
        EXPECT_EQ(group->tabBar()->font().pixelSize(), 10);
        EXPECT_EQ(group->tabBar()->font().letterSpacing(), 1.0);
        // FakeRenderer::init() sets the title to SET BY INIT through its handle, so finding the
        // given title here shows that it wins over one set while the renderer starts.
        EXPECT_EQ(group->tabBar()->tabText(0), tab.title);
        EXPECT_EQ(group->isActive(), tab.activeGroup);
        EXPECT_EQ(group->tabBar()->property("active").toBool(), tab.activeGroup);
        EXPECT_NE(group->tabBar()->closeButton(0), nullptr);
        EXPECT_TRUE(fake(tab.panel)->lineEdit()->isVisible());
    }
    // Side by side, each half of the area (less the 1 px sash).
    EXPECT_NEAR(groupOf("a")->width(), 500, 1);
    // The sash leaves 999 px for two groups, which cannot be split evenly: one gets 499 and the
    // other 500, hence the tolerance of 1.
    EXPECT_NEAR(groupOf("b")->width(), 500, 1);
}

TEST_F(DockAreaTest, RefusedAddsChangeNothingAndMakeNoRenderer)
{
    add("a");
    // The whole saved layout is compared as text, so a half-done add, such as a record without a
    // tab or a changed active group, would show up as well.
    const std::string before = text(area.toJSON());
    const int made = log->made;
    // An id already in use, a reference to a panel that does not exist, an empty id, and a
    // component for which the factory returns null. The factory returns before it counts in the
    // last case, so the number of renderers made stays the same there too.
    const AddPanelOptions refused[] = {
        { "a", "fn", "dup", {}, {} },
        { "z", "fn", "Z", {}, "nope" },
        { "", "fn", "no id", {}, {} },
        { "z", "broken", "no renderer", {}, {} },
    };
    for (const AddPanelOptions& options : refused) {
        SCOPED_TRACE(options.title.toStdString());
        EXPECT_THROW(area.addPanel(options), LayoutError);
        EXPECT_EQ(text(area.toJSON()), before);
        EXPECT_EQ(log->made, made);
    }
}

TEST_F(DockAreaTest, OpeningPastWhatARestoreAcceptsIsRefusedSoEverySavedLayoutRestores)
{
    // One group of stored tabs, one short of the cap or at it; then one more panel is opened.
    const struct
    {
        // The two rows sit on either side of the limit: from MAX_PANELS - 1 one more panel just
        // reaches it and is accepted, from MAX_PANELS it would pass it and is refused.
        int held;
        bool accepted;
    } rows[] = { { MAX_PANELS - 1, true }, { MAX_PANELS, false } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.held);
        QJsonObject panels;
        QJsonArray views;
        for (int i = 0; i < row.held; ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            panels.insert(id, QJsonObject { { "id", id }, { "contentComponent", "fn" } });
            views.append(id);
        }
        // The smallest layout used here: a branch as root, since a leaf in that place is refused,
        // holding one leaf with every view. It carries no sizes, titles or active group, so the
        // restore has to manage without them.
        const QJsonObject leaf { { "type", "leaf" },
            { "data", QJsonObject { { "id", "g" }, { "views", views } } } };
        area.fromJSON(QJsonObject {
            { "grid",
                QJsonObject { { "root",
                    QJsonObject { { "type", "branch" }, { "data", QJsonArray { leaf } } } } } },
            { "panels", panels } });
        ASSERT_EQ(area.panels().size(), row.held);

        // Created after the restore, so the single message expected below can only come from the
        // refused add.
        verdanix::test::MessageLog messages("verdanix.dock");
        const int made = log->made;
        if (row.accepted) {
            add("one-more", "p0");
        } else {
            EXPECT_THROW(add("one-more", "p0"), LayoutError);
            EXPECT_EQ(log->made, made) << "no renderer for a refused panel";
            ASSERT_EQ(messages.messages().size(), 1);
            EXPECT_TRUE(messages.messages()[0].contains(QString::number(MAX_PANELS)));
            // The fixture's add() uses the upper-cased id as the title and contains() is case
            // sensitive, so this asks for the title in the message, not the id.
            EXPECT_TRUE(messages.messages()[0].contains("ONE-MORE"));
        }
        EXPECT_EQ(area.panels().contains("one-more"), row.accepted);
        // Whatever was saved restores, every panel with it.
        const QJsonObject saved = area.toJSON();
        const QStringList before = area.panels();
        EXPECT_NO_THROW(area.fromJSON(saved));
        EXPECT_EQ(area.panels(), before);
        // Lets the widgets dropped by the two restores of this row be deleted before the next row
        // builds its own.
        settle();
    }
}

TEST_F(DockAreaTest, ParametersMergeAndTheRendererIsUpdatedBeforeTheCallReturns)
{
    add("a", {}, { { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "" } });
    // Drops the init entry, so the exact comparison below sees the update alone.
    log->calls.clear();
    // Only the changed key is passed. The stored "fn" and "symbol" must survive, the empty "range"
    // is replaced, and the renderer receives the complete merged object rather than the
    // difference.
    area.updateParameters("a", { { "range", "1Y" } });
    EXPECT_EQ(log->calls, QStringList({ R"(update a {"fn":"GP","range":"1Y","symbol":"AAPL"})" }));
    EXPECT_EQ(area.parameters("a"),
        QJsonObject({ { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "1Y" } }));

    // Through the renderer's own handle, as a range chip inside the panel would.
    fake("a")->panel().updateParameters({ { "symbol", "MSFT" } });
    // The second merge builds on the first: "range" is still 1Y although only "symbol" was passed.
    EXPECT_EQ(log->calls.back(), R"(update a {"fn":"GP","range":"1Y","symbol":"MSFT"})");

    fake("a")->panel().setTitle("MSFT GP · 1Y");
    EXPECT_EQ(groupOf("a")->tabBar()->tabText(0), "MSFT GP · 1Y");
    EXPECT_EQ(area.title("a"), "MSFT GP · 1Y");
}

TEST_F(DockAreaTest, ChangesOfOneTurnAreAnnouncedOnceAtItsEnd)
{
    // The spy is in place before the first change, and nothing below runs the event loop until
    // settle(). All ten calls therefore fall in one turn and must give a single signal, even
    // though the last one undoes the one before it.
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    add("a");
    add("b", "a");
    add("c", "b");
    area.setTitle("a", "A2");
    area.updateParameters("b", { { "fn", "DES" } });
    area.activatePanel("a");
    join("c", "a");
    area.movePanel("c", area.model().groupOf("b"), DropEdge::Bottom);
    add("d", "c");
    area.closePanel("d");
    EXPECT_EQ(spy.count(), 0) << "announced before the turn ended";
    settle();
    EXPECT_EQ(spy.count(), 1);

    struct Quiet
    {
        const char* name;
        std::function<void()> action;
    };
    // None of these changes the layout in a way worth saving: the resize keeps the proportions,
    // and the other three set what is already set. They depend on the state left by the calls
    // above, where "a" is titled A2 and "b" has the parameter DES.
    const Quiet quiet[] = {
        { "a resize of the container", [&] { area.resize(800, 500); } },
        { "the same title again", [&] { area.setTitle("a", "A2"); } },
        { "the same parameters again",
            [&] {
                area.updateParameters("b", { { "fn", "DES" } });
            } },
        { "activating the active panel", [&] { area.activatePanel(area.activePanel()); } },
    };
    for (const Quiet& q : quiet) {
        SCOPED_TRACE(q.name);
        spy.clear();
        q.action();
        settle();
        EXPECT_EQ(spy.count(), 0);
    }
}

TEST_F(DockAreaTest, DraggingATabOntoAGroupRegroupsAsTheZoneShows)
{
    struct Drop
    {
        const char* name;
        // A function rather than a fixed point, because the target's size is known only after the
        // groups have been built for that row.
        std::function<QPoint(DockGroup*)> point; // in the target group's coordinates
        const char* shape;
    };
    // The top edge uses y = 40 and not 5, because the tab bar takes the first 26 px of a group and
    // a drop on it picks a place among the tabs instead, as the last row does.
    const Drop drops[] = {
        { "right edge", [](DockGroup* g) { return QPoint(g->width() - 5, g->height() / 2); },
            "H([a] [[c]] [b])" },
        { "left edge", [](DockGroup* g) { return QPoint(5, g->height() / 2); },
            "H([[c]] [a] [b])" },
        { "top edge", [](DockGroup* g) { return QPoint(g->width() / 2, 40); },
            "H(V([[c]] [a]) [b])" },
        { "bottom edge", [](DockGroup* g) { return QPoint(g->width() / 2, g->height() - 5); },
            "H(V([a] [[c]]) [b])" },
        { "centre", [](DockGroup* g) { return QPoint(g->width() / 2, g->height() / 2); },
            "H([[a c*]] [b])" },
        { "first tab of the strip", [](DockGroup* g) { return g->tabBar()->tabRect(0).center(); },
            "H([[c* a]] [b])" },
    };
    for (const Drop& drop : drops) {
        SCOPED_TRACE(drop.name);
        // Every row starts from the same shape: "a" alone on the left, "b" and "c" as tabs of the
        // active group on the right. Taking "c" away must leave "b" behind in its group.
        area.clear();
        add("a");
        add("b", "a");
        add("c", "b");
        join("c", "b");
        ASSERT_EQ(shape(area.model()).toStdString(), "H([a] [[b c*]])");
        // Flushes the announcement owed for the setup, so that the count of 1 at the end belongs
        // to the drop alone.
        settle();
        QSignalSpy spy(&area, &DockArea::layoutChanged);

        DockTabBar* bar = groupOf("c")->tabBar();
        DockGroup* target = groupOf("a");
        const QPoint press = bar->tabRect(bar->indexOfPanel("c")).center();
        // The bar that took the press gets the later mouse events too, so a point on the target
        // group is converted through global coordinates into the bar's own, even where it lies far
        // outside the bar.
        const QPoint to = bar->mapFromGlobal(target->mapToGlobal(drop.point(target)));
        QTest::mousePress(bar, Qt::LeftButton, {}, press);
        QTest::mouseMove(bar, press + QPoint(0, 80)); // out of the strip: a dock drag
        ASSERT_TRUE(bar->isDockDragging());
        QTest::mouseMove(bar, to);
        auto* overlay = area.findChild<QWidget*>("dockDropOverlay");
        ASSERT_NE(overlay, nullptr);
        EXPECT_TRUE(overlay->isVisible());
        QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
        EXPECT_FALSE(overlay->isVisible());

        // Shape, consistency check, active panel and visible content are checked before the event
        // loop runs again, so the whole regrouping has to be finished when the release returns.
        EXPECT_EQ(shape(area.model()).toStdString(), drop.shape);
        EXPECT_EQ(area.model().checkSanity().toStdString(), "");
        EXPECT_EQ(area.activePanel(), "c");
        EXPECT_TRUE(fake("c")->lineEdit()->isVisible());
        settle();
        EXPECT_EQ(spy.count(), 1);
    }
}

TEST_F(DockAreaTest, DropPreviewShowsTheHalfTheNewGroupWouldTake)
{
    add("a");
    add("b", "a");
    DockTabBar* bar = groupOf("b")->tabBar();
    DockGroup* target = groupOf("a");
    const QPoint press = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QTest::mouseMove(bar, press + QPoint(0, 80));
    const QPoint rightEdge(target->width() - 5, target->height() / 2);
    QTest::mouseMove(bar, bar->mapFromGlobal(target->mapToGlobal(rightEdge)));
    auto* overlay = area.findChild<DropOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const QRect group(target->mapTo(&area, QPoint(0, 0)), target->size());
    // The half is rounded down and measured from the right edge, so it ends flush with the group.
    // In a group 499 px wide it is 249 px wide and starts 250 px from the left.
    EXPECT_EQ(overlay->preview(),
        QRect(group.left() + group.width() - group.width() / 2, group.top(), group.width() / 2,
            group.height()));
    // Over its own lone group the drop would change nothing, and nothing is previewed.
    QTest::mouseMove(bar, press + QPoint(0, 200));
    EXPECT_TRUE(overlay->preview().isEmpty());
    // Escape ends the drag while the button is still held. The release that follows must then drop
    // nothing, which the unchanged shape at the end confirms.
    QTest::keyClick(bar, Qt::Key_Escape);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_FALSE(bar->isDockDragging());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, press + QPoint(0, 200));
    EXPECT_EQ(shape(area.model()).toStdString(), "H([a] [[b]])");
}

TEST_F(DockAreaTest, ClosingTheLastTabBringsTheWatermarkBack)
{
    add("a");
    settle();
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    auto* close = groupOf("a")->tabBar()->closeButton(0);
    ASSERT_NE(close, nullptr);
    // The click does its work at once: the panel is gone, the watermark shown and the renderer
    // disposed when it returns. Only the announcement waits for the end of the turn.
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(area.panels().isEmpty());
    EXPECT_TRUE(area.watermark()->isVisible());
    EXPECT_EQ(log->calls.back(), "dispose a");
    settle();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(text(area.toJSON()["panels"].toObject()), text(QJsonObject()));
}

TEST_F(DockAreaTest, TabPressAndFocusInContentMakeTheGroupActive)
{
    add("a");
    add("b", "a");
    // A widget gains the keyboard focus only in an active window. Without this, setFocus() below
    // would merely be remembered and hasFocus() would stay false.
    QApplication::setActiveWindow(&area);
    ASSERT_EQ(area.activePanel(), "b");

    DockTabBar* barA = groupOf("a")->tabBar();
    // Press and release at the same point, with no move between them, so this counts as choosing a
    // tab and starts no drag.
    QTest::mousePress(barA, Qt::LeftButton, {}, barA->tabRect(0).center());
    QTest::mouseRelease(barA, Qt::LeftButton, {}, barA->tabRect(0).center());
    EXPECT_EQ(area.activePanel(), "a");
    EXPECT_TRUE(groupOf("a")->isActive());
    EXPECT_FALSE(groupOf("b")->isActive());

    // No call to the dock is made here: the focus arriving in the content is enough to activate
    // its group.
    fake("b")->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake("b")->lineEdit()->hasFocus(); }));
    EXPECT_EQ(area.activePanel(), "b");
    EXPECT_TRUE(groupOf("b")->isActive());
}

TEST_F(DockAreaTest, SashDragAnnouncesOnlyWhenReleasedAndKeepsTheNewSizes)
{
    add("a");
    add("b", "a");
    settle();
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    // Handle 0 sits before the first group and is never shown; the sash is handle 1.
    auto* splitter = area.findChild<DockSplitter*>();
    ASSERT_NE(splitter, nullptr);
    ASSERT_EQ(splitter->count(), 2);
    auto* handle = static_cast<DockSplitterHandle*>(splitter->handle(1));
    ASSERT_TRUE(handle->isVisible());
    // One pixel shows; QSplitter widens the grab area of such thin sashes on its own.
    EXPECT_EQ(handle->contentsRect().width(), 1);
    // The handle follows the pointer, so each point is taken relative to where it is now.
    auto at = [&](int splitterX) { return handle->mapFrom(splitter, QPoint(splitterX, 300)); };
    const QPoint grab = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    EXPECT_TRUE(handle->isDragging());
    // Grabbed while the button is down, since the accent marks a sash that is being dragged.
    const QImage dragged = handle->grab().toImage();
    EXPECT_EQ(dragged.pixelColor(handle->contentsRect().center()), testPalette().accent);
    // Adding grab.x() keeps the point that was pressed under the pointer, so the sash itself
    // travels to about 350 and then 300. Two moves show that intermediate positions announce
    // nothing either.
    QTest::mouseMove(handle, at(350 + grab.x()));
    QTest::mouseMove(handle, at(300 + grab.x()));
    settle();
    EXPECT_EQ(spy.count(), 0) << "announced before the sash was let go";
    QTest::mouseRelease(handle, Qt::LeftButton, {}, at(300 + grab.x()));
    EXPECT_FALSE(handle->isDragging());
    settle();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_NEAR(groupOf("a")->width(), 300, 2);
    const QList<int> sizes = rootSizes(area.model());
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_NEAR(sizes[0], 300, 2);
    // The model's sizes share out the full 1000 px, while the widths of the two widgets leave out
    // the sash between them.
    EXPECT_EQ(sizes[0] + sizes[1], 1000);

    // A container resize keeps the proportions and announces nothing.
    spy.clear();
    area.resize(500, 600);
    settle();
    // 300 of 1000 px is 30 percent, and 30 percent of the new 500 px is 150.
    EXPECT_NEAR(groupOf("a")->width(), 150, 2);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(DockAreaTest, RestoreRebuildsPanelsWithStoredParametersTitlesAndActiveGroup)
{
    // Gives the restore something to replace. The log below expects this panel to be disposed
    // before the first new renderer is started.
    add("old");
    settle();
    log->calls.clear();
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    // The spy is already running, but a resize announces nothing, so the one signal counted later
    // comes from the restore.
    area.resize(600, 400);
    const QJsonObject golden = loadFixture("layout_three_groups.json");
    area.fromJSON(golden);

    EXPECT_EQ(log->calls,
        QStringList(
            { "dispose old", R"(init fn-1-1765800000000 {"fn":"GP","range":"1Y","symbol":"AAPL"})",
                R"(init fn-2-1765800000100 {"fn":"DES","range":"","symbol":"AAPL"})",
                R"(init fn-3-1765800000200 {"fn":"N","range":"","symbol":""})",
                "init fn-4-1765800000300 {}" }));
    EXPECT_EQ(area.activePanel(), "fn-4-1765800000300");
    DockTabBar* first = groupOf("fn-1-1765800000000")->tabBar();
    EXPECT_EQ(first->tabText(0), "AAPL GP · 1Y");
    EXPECT_EQ(first->tabText(1), "AAPL DES");
    // The first group holds two panels and its second tab is current. Both renderers were started,
    // as the log shows, but only the current one has its content on screen.
    EXPECT_EQ(first->currentIndex(), 1);
    EXPECT_TRUE(fake("fn-2-1765800000100")->lineEdit()->isVisible());
    EXPECT_FALSE(fake("fn-1-1765800000000")->lineEdit()->isVisible());
    EXPECT_EQ(groupOf("fn-4-1765800000300")->tabBar()->tabText(0), "fn-4-1765800000300");
    // 1200 x 800 stored, fitted to 600 x 400 as proportions.
    EXPECT_NEAR(groupOf("fn-1-1765800000000")->width(), 350, 2);
    EXPECT_NEAR(groupOf("fn-3-1765800000200")->height(), 150, 2);
    settle();
    EXPECT_EQ(spy.count(), 1);

    QJsonObject expected = golden;
    QJsonObject grid = expected["grid"].toObject();
    grid["width"] = 600;
    grid["height"] = 400;
    expected["grid"] = grid;
    const QJsonObject written = area.toJSON();
    // Records and active group do not depend on the size of the area, so they must come back
    // exactly as stored. The grid was fitted to the new size and is checked through its sizes
    // instead.
    EXPECT_EQ(text(written["panels"].toObject()), text(golden["panels"].toObject()));
    EXPECT_EQ(written["activeGroup"], golden["activeGroup"]);
    // The two columns fill the 600 px exactly, in the same ratio as 700 to 500 in the stored 1200.
    EXPECT_EQ(rootSizes(area.model()), QList<int>({ 350, 250 }));

    // And what it writes restores to the same again.
    area.fromJSON(written);
    // This restore happens at the size the layout was written for, so nothing is refitted and the
    // entire text can be compared.
    EXPECT_EQ(text(area.toJSON()), text(written));
}

TEST_F(DockAreaTest, MalformedLayoutsThrowAndLeaveNoPanelBehind)
{
    QJsonObject rootLeaf = loadFixture("layout_three_groups.json");
    // toObject() returns a copy, so every level that is changed has to be put back into its
    // parent, or the edit would be lost.
    QJsonObject grid = rootLeaf["grid"].toObject();
    grid["root"] = grid["root"].toObject()["data"].toArray()[0];
    rootLeaf["grid"] = grid;

    // The record is removed but the grid still lists the view, so the layout refers to a panel it
    // does not describe.
    QJsonObject ghostView = loadFixture("layout_three_groups.json");
    QJsonObject panels = ghostView["panels"].toObject();
    panels.remove("fn-3-1765800000200");
    ghostView["panels"] = panels;

    QJsonObject brokenRenderer = loadFixture("layout_three_groups.json");
    panels = brokenRenderer["panels"].toObject();
    // This is the panel a good restore starts last, so renderers for the others may already exist
    // when the factory fails and have to be cleaned up.
    QJsonObject record = panels["fn-4-1765800000300"].toObject();
    record["contentComponent"] = "broken"; // the factory makes nothing for it
    panels["fn-4-1765800000300"] = record;
    brokenRenderer["panels"] = panels;

    struct Case
    {
        const char* name;
        QJsonValue layout;
    };
    const Case cases[] = {
        { "not an object", QJsonValue("layout") },
        { "root is a leaf", rootLeaf },
        { "a view names no panel", ghostView },
        { "a renderer cannot be made", brokenRenderer },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.clear();
        add("before");
        log->calls.clear();
        // Zeroed after "before" was added, so it counts only what the failing restore makes. The
        // old renderer is the extra one in the dispose count: a layout refused before any renderer
        // is made gives one dispose and no init.
        log->made = 0;
        // A failed restore does not bring the previous layout back. "before" is gone as well, and
        // the area is left empty with its watermark.
        EXPECT_THROW(area.fromJSON(c.layout), LayoutError);
        EXPECT_TRUE(area.panels().isEmpty());
        EXPECT_TRUE(area.watermark()->isVisible());
        EXPECT_EQ(area.model().checkSanity().toStdString(), "");
        // Every renderer made, the old one's included, has been disposed.
        EXPECT_EQ(log->calls.filter("dispose ").size(), log->made + 1);
        EXPECT_EQ(log->calls.filter("init ").size(), log->made);
        // Still usable afterwards.
        add("after");
        EXPECT_EQ(area.panels(), QStringList({ "after" }));
    }
}

TEST_F(DockAreaTest, DisposeDisposesEveryRendererAndSilencesTheArea)
{
    add("a");
    add("b", "a");
    // A copy of the handle that outlives the panel, used below to show that it reports itself dead
    // and ignores calls.
    PanelHandle handle = fake("a")->panel();
    settle();
    area.setTitle("a", "pending"); // an announcement still due when the area is disposed
    QSignalSpy spy(&area, &DockArea::layoutChanged);
    const qsizetype widgets = area.findChildren<QWidget*>().size();
    area.dispose();
    // Disposing may happen while the window goes away: it must not build widgets anew.
    EXPECT_LE(area.findChildren<QWidget*>().size(), widgets);
    EXPECT_TRUE(area.isDisposed());
    EXPECT_EQ(log->calls.filter("dispose ").size(), 2);
    EXPECT_FALSE(handle.isAlive());
    handle.setTitle("ignored");
    // After dispose an add is silently ignored. It does not throw, unlike the refused adds on a
    // live area.
    area.addPanel({ "c", "fn", "C", {}, {} });
    EXPECT_TRUE(area.panels().isEmpty());
    settle();
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(DockAreaTest, DraggingATabAlongTheStripReordersTheTabs)
{
    add("a");
    add("b", "a");
    add("c", "b");
    join("b", "a");
    join("c", "a");
    ASSERT_EQ(shape(area.model()).toStdString(), "H([[a b c*]])");
    DockTabBar* bar = groupOf("a")->tabBar();
    const QPoint from = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    // The moves stay inside the strip, so this reorders tabs and never becomes a dock drag. "a"
    // passes "b" and then "c", turning a b c into b c a, and the press has also made it the
    // current tab.
    QTest::mouseMove(bar, bar->tabRect(1).center());
    QTest::mouseMove(bar, bar->tabRect(2).center());
    EXPECT_FALSE(bar->isDockDragging());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(shape(area.model()).toStdString(), "H([[b c a*]])");
    // The bar is read separately from the model, since a reorder has to leave the same order in
    // both.
    QStringList tabs;
    for (int i = 0; i < bar->count(); ++i)
        tabs << bar->tabText(i);
    EXPECT_EQ(tabs, QStringList({ "B", "C", "A" }));
    EXPECT_EQ(bar->currentIndex(), 2);
}

TEST_F(DockAreaTest, TabsAreColouredByGroupActivityAndVisibility)
{
    add("a");
    add("b", "a");
    join("b", "a");
    add("c", "a"); // its own group, active
    // Joining had made "b" the visible tab. Activating "a" and then "c" leaves "a" visible in a
    // group that is not active, which gives one tab for each of the three colours.
    area.activatePanel("a");
    area.activatePanel("c");
    ASSERT_EQ(shape(area.model()).toStdString(), "H([a* b] [[c]])");
    settle();

    const DockPalette given = testPalette();
    struct Tab
    {
        const char* panel;
        QColor background;
    };
    const Tab tabs[] = {
        { "a", given.inactiveTab }, // visible tab of an inactive group
        { "b", given.strip }, // hidden tab
        { "c", given.panel }, // visible tab of the active group
    };
    for (const Tab& tab : tabs) {
        SCOPED_TRACE(tab.panel);
        DockTabBar* bar = groupOf(tab.panel)->tabBar();
        const QImage image = bar->grab().toImage();
        const QRect rect = bar->tabRect(bar->indexOfPanel(tab.panel));
        // A corner of the tab, clear of its text and close button.
        EXPECT_EQ(image.pixelColor(rect.topLeft() + QPoint(2, 2)).name(), tab.background.name());
    }
    // Between the two groups the gap colour shows as a 1 px rule.
    const QImage whole = area.grab().toImage();
    // A group's own pixels run from 0 to width - 1, so its width is the first column past it,
    // where the gap lies.
    const int x = groupOf("a")->mapTo(&area, QPoint(groupOf("a")->width(), 0)).x();
    EXPECT_EQ(whole.pixelColor(x, area.height() / 2).name(), given.gap.name());
}

TEST_F(DockAreaTest, DropPreviewIsOutlinedInTheAccent)
{
    add("a");
    add("b", "a");
    DockTabBar* bar = groupOf("b")->tabBar();
    DockGroup* target = groupOf("a");
    const QPoint press = bar->tabRect(0).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QTest::mouseMove(bar, press + QPoint(0, 80));
    QTest::mouseMove(bar, bar->mapFromGlobal(target->mapToGlobal(QPoint(5, target->height() / 2))));
    auto* overlay = area.findChild<DropOverlay*>();
    ASSERT_NE(overlay, nullptr);
    const QRect preview = overlay->preview();
    // An empty preview has no outline, and the pixel sampled below would then prove nothing.
    ASSERT_FALSE(preview.isEmpty());
    const QImage image = area.grab().toImage();
    EXPECT_EQ(image.pixelColor(preview.left(), preview.center().y()), testPalette().accent);
    // Ends the drag without a drop, so the button is not left down and the layout not changed when
    // the fixture is torn down.
    QTest::keyClick(bar, Qt::Key_Escape);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, press);
}

TEST_F(DockAreaTest, ClickingBackIntoStillFocusedContentReactivatesItsGroup)
{
    add("a");
    add("b", "a");
    QApplication::setActiveWindow(&area);
    fake("b")->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake("b")->lineEdit()->hasFocus(); }));

    // The tab strip takes no focus, so pressing a's tab would leave the focus in b's content,
    // where a click changes no focus and would activate nothing.
    DockTabBar* barA = groupOf("a")->tabBar();
    QTest::mouseClick(barA, Qt::LeftButton, {}, barA->tabRect(0).center());
    ASSERT_EQ(area.activePanel(), "a");

    QTest::mouseClick(fake("b")->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(fake("b")->lineEdit()->hasFocus());
    EXPECT_EQ(area.activePanel(), "b");
}

TEST_F(DockAreaTest, TitlesAreShownAsPlainText)
{
    // A plain title, one with an ampersand, which a tab would take for a shortcut mark, and two
    // that look like markup, which could be rendered instead of read.
    const QStringList titles { "AAPL GP · 1D", "AT&T DES", "<b>x</b> N",
        R"(<img src="/nonexistent"> N)" };
    for (qsizetype i = 0; i < titles.size(); ++i)
        area.addPanel({ QString("p%1").arg(i), "fn", titles[i], {}, i ? "p0" : "" });
    for (qsizetype i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i].toStdString());
        const QString id = QString("p%1").arg(i);
        DockTabBar* bar = groupOf(id)->tabBar();
        const int index = bar->indexOfPanel(id);
        // "&&" is how a tab shows one "&" (a single one would make a shortcut).
        QString shown = bar->tabText(index);
        // replace() changes the copy in place and returns it, so a tab text of "AT&&T DES"
        // compares as "AT&T DES".
        EXPECT_EQ(shown.replace("&&", "&"), titles[i]);
        // Qt renders a tooltip that looks like markup as rich text: it must read as the title.
        EXPECT_EQ(verdanix::test::shownToolTip(bar->tabToolTip(index)), titles[i]);
    }
}

TEST(DockAreaFocus, FocusInAPanelStaysInTheWorkspaceWhenPanelsOpenAndClose)
{
    auto log = std::make_shared<RendererLog>();
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    // Adding it to the layout makes the window its parent, so the area and the field beside it are
    // deleted with the window on the stack.
    auto* area = new DockArea(
        testPalette(),
        [log](const QString& component) -> std::unique_ptr<PanelRenderer> {
            return std::make_unique<FakeRenderer>(log, component);
        },
        [] { return new QLabel; });
    row->addWidget(area, 1);
    // Stands for the chat's new-channel field: the next stop of the tab chain after the area.
    auto* channel = new QLineEdit;
    row->addWidget(channel);
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    auto content = [&](const QString& id) {
        return static_cast<FakeRenderer*>(area->renderer(id))->lineEdit();
    };
    // The dock puts the focus on the widget that holds the content, not on the content itself, so
    // the checks below compare with the line edit's parent.
    auto hostOf = [&](const QString& id) { return content(id)->parentWidget(); };

    area->addPanel({ "a", "fn", "A", {}, {} });
    content("a")->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return content("a")->hasFocus(); }));

    // A click in a's content opens b beside it: the focus follows to b, the active panel, and
    // is still there when the window comes back after another one was active. (Left with no
    // focus, the window would hand it to the first field of its tab chain on activation.)
    area->addPanel({ "b", "fn", "B", {}, "a" });
    ASSERT_EQ(area->activePanel(), "b");
    EXPECT_EQ(QApplication::focusWidget(), hostOf("b"));
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&window);
    EXPECT_FALSE(channel->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), hostOf("b"));

    // Closing the focused panel hands the focus to the one that becomes active.
    area->closePanel("b");
    ASSERT_EQ(area->activePanel(), "a");
    EXPECT_EQ(QApplication::focusWidget(), hostOf("a"));

    // With the last panel gone no panel holds it, and it is not handed to the field beside.
    area->closePanel("a");
    EXPECT_FALSE(channel->hasFocus());
    // Both outcomes are accepted: no widget has the focus, or one outside the area has it. The
    // null check has to come first.
    EXPECT_FALSE(QApplication::focusWidget() && area->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(DockAreaTest, TabStripScrollArrowsAreFlatSquaresInThePalette)
{
    // A narrow group with more tabs than its strip shows.
    area.resize(260, 400);
    add("a");
    // Each panel opens beside "a" and is then joined to its group, so six tabs with long titles
    // end up in a strip of at most 260 px.
    for (const char* id : { "b", "c", "d", "e", "f" }) {
        area.addPanel({ id, "fn", QStringLiteral("BTC-USD DES ") + id, {}, "a" });
        join(id, "a");
    }
    settle();
    DockTabBar* bar = groupOf("a")->tabBar();
    QList<QToolButton*> arrows;
    // QTabBar keeps its scroll buttons as children even while they are hidden, so only the visible
    // ones count as arrows.
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
        if (arrow->isVisible())
            arrows << arrow;
    }
    ASSERT_EQ(arrows.size(), 2);
    const DockPalette given = testPalette();
    // The blends of a glyph's antialiased edge over the strip lie between the two colours.
    const auto between = [](QColor c, QColor from, QColor to) {
        // The lower and upper bound are worked out for each channel, because the glyph colour may
        // be darker or lighter than the strip.
        const auto within
            = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
        return within(c.red(), from.red(), to.red()) && within(c.green(), from.green(), to.green())
            && within(c.blue(), from.blue(), to.blue());
    };
    for (QToolButton* arrow : arrows) {
        SCOPED_TRACE(arrow->arrowType() == Qt::LeftArrow ? "back" : "forward");
        EXPECT_EQ(arrow->height(), bar->height());
        EXPECT_EQ(arrow->width(), theme::TAB_SCROLL_BUTTON_PX);
        const QImage image = arrow->grab().toImage();
        // An arrow that cannot scroll any further is disabled and drawn in the divider colour, so
        // the expected glyph depends on its state.
        const QColor glyph = arrow->isEnabled() ? given.icon : given.divider;
        // Square: the corners away from the divider on its left are the strip itself.
        EXPECT_EQ(image.pixelColor(image.width() - 1, 0).name(), given.strip.name());
        EXPECT_EQ(
            image.pixelColor(image.width() - 1, image.height() - 1).name(), given.strip.name());
        EXPECT_EQ(image.pixelColor(0, 0).name(), given.divider.name());
        EXPECT_EQ(image.pixelColor(0, image.height() - 1).name(), given.divider.name());
        int glyphPixels = 0;
        for (int y = 0; y < image.height(); ++y) {
            // Starts at 1 because column 0 is the divider. Its colour lies between the strip and
            // the icon colour, so it would pass the range check and be counted as part of the
            // glyph.
            for (int x = 1; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ASSERT_TRUE(between(c, given.strip, glyph))
                    << c.name().toStdString() << " at " << x << "," << y;
                // The comparison adds 1 for each pixel that differs from the strip. Without this
                // count a blank button would pass the range check.
                glyphPixels += c != given.strip;
            }
        }
        EXPECT_GT(glyphPixels, 4) << "no arrow drawn";
    }
    // Under the pointer an arrow lights up like the close glyph does.
    QToolButton* live = arrows[0]->isEnabled() ? arrows[0] : arrows[1];
    ASSERT_TRUE(live->isEnabled());
    QTest::mouseMove(live, live->rect().center());
    // The hover state follows from events that may need the event loop, so the grab waits until
    // the button knows it is under the pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return live->underMouse(); }));
    const QImage hovered = live->grab().toImage();
    EXPECT_EQ(hovered.pixelColor(hovered.width() - 1, 0).name(), given.iconHoverBackground.name());
}
