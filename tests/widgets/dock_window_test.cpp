// Panels in windows of their own: moving, restoring, docking back and placing them on screen.
#include "dock_area_fixture.h"

namespace {
/// The same area, for the cases about its windows.
class DockWindowTest : public DockAreaTest
{
};
} // namespace

// Checks how a floating and a hidden group come up from one stored layout, then feeds the area's
// own output back in.
TEST_F(DockWindowTest, FloatingGroupsRestoreAsWindowsAndHiddenGroupsStayHidden)
{
    area.fromJSON(loadFixture("layout_foreign.json"));
    EXPECT_EQ(area.panels(), QStringList({ "eur", "ust", "hidden", "btc", "floating" }));
    EXPECT_EQ(area.activePanel(), "floating");
    ASSERT_NE(groupOf("floating"), nullptr);
    // Has to be fatal: the next line calls front(), which an empty list doesn't allow.
    ASSERT_EQ(area.windowIds().size(), 1);
    DockWindow* window = area.windowWidget(area.windowIds().front());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(groupOf("floating")->window(), window);
    // The stored position counts from the area's own top left corner, not the screen's, so the
    // offset (80, 40) is mapped through the area.
    EXPECT_EQ(window->geometry(), QRect(area.mapToGlobal(QPoint(80, 40)), QSize(300, 200)));
    EXPECT_EQ(window->windowTitle(), "Verdanix — FLOAT");
    EXPECT_TRUE(groupOf("floating")->isVisible());
    EXPECT_TRUE(groupOf("floating")->isActive());
    EXPECT_FALSE(groupOf("hidden")->isVisible());
    EXPECT_EQ(area.component("btc"), "chart");
    EXPECT_EQ(groupOf("ust")->tabBar()->tabText(1), "ust");
    // The visible groups share the width by their stored proportions 300.25 : 600.75.
    EXPECT_NEAR(groupOf("btc")->width(), 1000 * 600.75 / 901, 3);
    // Stability is measured between the area's own outputs: load what it wrote, write again, and
    // both texts must match.
    const QJsonObject written = area.toJSON();
    EXPECT_EQ(written["floatingGroups"].toArray().size(), 1);
    area.fromJSON(written);
    EXPECT_EQ(text(area.toJSON()), text(written));
}

// Follows one window from opening to closing. The typed text shows that the content widget is
// moved and not rebuilt, since a new line edit wouldn't hold it.
TEST_F(DockWindowTest, APanelMovedToANewWindowKeepsItsContentAndComesBackWhenTheWindowCloses)
{
    add("a");
    add("b", "a");
    fake("b")->lineEdit()->setText("typed before the move");
    // Taken before the move, because afterwards the group of b sits in the new window and its old
    // corner can't be asked for.
    const QPoint groupAt = groupOf("b")->mapToGlobal(QPoint(0, 0));
    // Lets the changes from the two adds finish before the spy starts, so that the single signal
    // counted below belongs to the move.
    settle();
    QSignalSpy spy(&area, &DockArea::layoutChanged);

    const int id = area.movePanelToNewWindow("b");
    ASSERT_EQ(area.windowIds(), QList<int>({ id }));
    // QPointer turns null when the window is destroyed, which the check after close() relies on; a
    // plain pointer would dangle there.
    QPointer<DockWindow> window = area.windowWidget(id);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->windowTitle(), "Verdanix — B");
    // geometry() leaves out the window frame, so it is the content's corner that is offset: a
    // group at (500, 0) on screen gives a window at (532, 32).
    EXPECT_EQ(window->geometry().topLeft(), groupAt + QPoint(32, 32));
    EXPECT_EQ(groupOf("b")->window(), window.data());
    // Single brackets: no group in the main grid is active, as the active one now lies in the
    // window.
    EXPECT_EQ(shape(area.model()).toStdString(), "H([a])");
    EXPECT_EQ(area.activePanel(), "b");
    EXPECT_TRUE(fake("b")->lineEdit()->isVisible());
    EXPECT_EQ(fake("b")->lineEdit()->text(), "typed before the move");
    const QJsonArray floating = area.toJSON()["floatingGroups"].toArray();
    ASSERT_EQ(floating.size(), 1);
    // Saving reverses the mapping done on loading: a window at (532, 32) on screen over an area at
    // (100, 0) is written as left 432, top 32.
    const QJsonObject place = floating[0].toObject()["position"].toObject();
    EXPECT_EQ(QPoint(place["left"].toInt(), place["top"].toInt()),
        window->geometry().topLeft() - area.mapToGlobal(QPoint(0, 0)));
    settle();
    // The move changes the grid, the windows and the active panel, yet listeners hear of it once.
    EXPECT_EQ(spy.count(), 1);

    // Focus in the window's content makes its panel the one commands go to.
    area.activatePanel("a");
    // A widget has the keyboard focus only while its window is the active one, so the wait below
    // would time out without this.
    QApplication::setActiveWindow(window);
    fake("b")->lineEdit()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake("b")->lineEdit()->hasFocus(); }));
    EXPECT_EQ(area.activePanel(), "b");

    // Closing the window docks its panels back, same views, nothing disposed.
    window->close();
    // close() alone need not have destroyed the window yet, so its end and the redocking are
    // checked only after settling.
    settle();
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(area.windowIds().isEmpty());
    EXPECT_EQ(area.panels(), QStringList({ "a", "b" }));
    EXPECT_EQ(groupOf("b")->window(), &area);
    EXPECT_TRUE(fake("b")->lineEdit()->isVisible());
    EXPECT_EQ(fake("b")->lineEdit()->text(), "typed before the move");
    EXPECT_FALSE(log->calls.join('\n').contains("dispose"));
    // With no window left the key itself is missing, rather than holding an empty array.
    EXPECT_FALSE(area.toJSON().contains("floatingGroups"));
}

// Moves the same panel twice: first with the focus in a line edit outside the panels, then with it
// inside b. Between the two, closing the window docks b again.
TEST_F(DockWindowTest, MovingAPanelToANewWindowTakesTheFocusAlongOnlyFromInsideIt)
{
    using verdanix::test::waitFor;
    add("a");
    add("b", "a");
    // Stands for the command bar: outside every panel.
    auto* commandBar = new QLineEdit(&area);
    commandBar->show();
    QApplication::setActiveWindow(&area);
    commandBar->setFocus();
    // Focus may arrive only through the event loop. The check after the move means something only
    // once the command bar really has it.
    ASSERT_TRUE(waitFor([&] { return commandBar->hasFocus(); }));

    QPointer<DockWindow> window = area.windowWidget(area.movePanelToNewWindow("b"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(area.activePanel(), "b");
    EXPECT_TRUE(commandBar->hasFocus());
    // Activated later, the window keeps the focus to itself instead of handing it to the first
    // focusable widget of the content, which could be any button in there.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), window.data());
    EXPECT_FALSE(fake("b")->lineEdit()->hasFocus());

    window->close();
    settle();
    ASSERT_TRUE(window.isNull());
    QApplication::setActiveWindow(&area);
    fake("b")->lineEdit()->setFocus();
    ASSERT_TRUE(waitFor([&] { return fake("b")->lineEdit()->hasFocus(); }));
    window = area.windowWidget(area.movePanelToNewWindow("b"));
    ASSERT_NE(window, nullptr);
    // Focus inside the moved panel goes along with it.
    EXPECT_TRUE(waitFor([&] { return fake("b")->lineEdit()->hasFocus(); }));
    // Focus can follow the panel only if the new window becomes the active one; in the first round
    // the command bar kept its focus, so the area stayed active.
    EXPECT_TRUE(window->isActiveWindow());
    EXPECT_EQ(area.activePanel(), "b");
}

TEST_F(DockWindowTest, AMainGridLeftEmptyByWindowsShowsTheWatermarkAndTakesADroppedTab)
{
    add("a");
    add("b", "a");
    join("b", "a");
    // Moving a takes its whole group along: b, joined to it before, lands in the same window and
    // stays the current tab.
    const int id = area.movePanelToNewWindow("a");
    ASSERT_NE(area.windowWidget(id), nullptr);
    EXPECT_EQ(shape(area.model()).toStdString(), "H()");
    EXPECT_EQ(windowsShape(area.model()).toStdString(), "H([[a b*]])");
    EXPECT_TRUE(area.watermark()->isVisible());
    EXPECT_EQ(area.watermark()->geometry(), area.rect());

    // The window opened over the grid, offset from its corner; left of it the grid shows.
    DockTabBar* bar = groupOf("b")->tabBar();
    const QPoint press = bar->tabRect(bar->indexOfPanel("b")).center();
    // The events are sent to the tab bar where the drag began, so a target over another window has
    // to be given in the bar's coordinates.
    const QPoint over = bar->mapFromGlobal(area.mapToGlobal(QPoint(10, area.height() / 2)));
    // If the window covered this point, the drop could land in the window instead of the empty
    // grid.
    ASSERT_FALSE(area.windowWidget(id)->frameGeometry().contains(bar->mapToGlobal(over)));
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    // Pulling 80 px down turns the press into a dock drag; the assert makes sure of that before
    // the drop is tried.
    QTest::mouseMove(bar, press + QPoint(0, 80));
    ASSERT_TRUE(bar->isDockDragging());
    QTest::mouseMove(bar, over);
    auto* overlay = area.findChild<DropOverlay*>();
    ASSERT_NE(overlay, nullptr);
    // With no group in the grid to split or join, the preview fills the whole area.
    EXPECT_EQ(overlay->preview(), area.rect());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, over);

    // Dragging a tab takes only that panel, unlike movePanelToNewWindow() above: b becomes the
    // active group of the grid and a stays behind in the window.
    EXPECT_EQ(shape(area.model()).toStdString(), "H([[b]])");
    EXPECT_EQ(windowsShape(area.model()).toStdString(), "H([a])");
    EXPECT_EQ(groupOf("b")->window(), &area);
    EXPECT_EQ(area.activePanel(), "b");
    EXPECT_FALSE(area.watermark()->isVisible());
    EXPECT_TRUE(fake("b")->lineEdit()->isVisible());
    EXPECT_FALSE(log->calls.join('\n').contains("dispose"));
}

TEST_F(DockWindowTest, ATabDraggedOutOfEveryWindowOpensInAWindowOfItsOwn)
{
    add("a");
    add("b", "a");
    add("c", "b");
    join("c", "b");
    DockTabBar* bar = groupOf("c")->tabBar();
    const QPoint press = bar->tabRect(bar->indexOfPanel("c")).center();
    // 150 px right of the area's frame and 300 px above its bottom edge, again in the coordinates
    // of the bar that receives the events.
    const QPoint outside
        = bar->mapFromGlobal(area.frameGeometry().bottomRight() + QPoint(150, -300));
    QTest::mousePress(bar, Qt::LeftButton, {}, press);
    QTest::mouseMove(bar, press + QPoint(0, 80));
    ASSERT_TRUE(bar->isDockDragging());
    QTest::mouseMove(bar, outside);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, outside);

    ASSERT_EQ(area.windowIds().size(), 1);
    DockWindow* window = area.windowWidget(area.windowIds().front());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(shape(area.model()).toStdString(), "H([a] [b])");
    EXPECT_EQ(groupOf("c")->window(), window);
    EXPECT_EQ(area.activePanel(), "c");
    // Past the right edge of the only screen: pulled back onto it.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(window->geometry()))
        << window->geometry().x() << "," << window->geometry().y();
}

TEST_F(DockWindowTest, AWindowStoredOnAMonitorThatIsGoneComesBackOnScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // A small layout with an empty grid and one floating group. On a screen 1920 px wide its left
    // offset is 3420, counted from the area, which puts it past the right edge.
    const QJsonObject layout {
        { "grid",
            QJsonObject {
                { "root", QJsonObject { { "type", "branch" }, { "data", QJsonArray {} } } },
                { "width", 1000 }, { "height", 600 } } },
        { "panels",
            QJsonObject { { "far",
                QJsonObject { { "id", "far" }, { "contentComponent", "fn" },
                    { "title", "<b>FAR</b> [*]" } } } } },
        { "floatingGroups",
            QJsonArray { QJsonObject {
                { "data", QJsonObject { { "id", "g" }, { "views", QJsonArray { "far" } } } },
                { "position",
                    QJsonObject { { "left", screen.width() + 1500 }, { "top", 200 },
                        { "width", 640 }, { "height", 480 } } } } } },
    };
    area.fromJSON(layout);
    ASSERT_EQ(area.windowIds().size(), 1);
    DockWindow* window = area.windowWidget(area.windowIds().front());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(screen.contains(window->geometry()));
    // Only the place is corrected, not the size, unless the screen is too small: boundedTo() takes
    // the smaller value per side, so a screen of 800 × 440 would give 640 × 440.
    EXPECT_EQ(window->size(), QSize(640, 480).boundedTo(screen.size()));
    // Titles come from users and services: shown as written, "[*]" included.
    ASSERT_NE(window->windowHandle(), nullptr);
    // Read from the window handle, because QWidget treats "[*]" in a title as the placeholder for
    // its modified mark and would not pass it on as written; windowTitle() would not show that.
    EXPECT_EQ(window->windowHandle()->title(), "Verdanix — <b>FAR</b> [*]");
}

TEST_F(DockWindowTest, DisposingTheAreaTakesItsWindowsAlong)
{
    add("a");
    add("b", "a");
    QPointer<DockWindow> window = area.windowWidget(area.movePanelToNewWindow("b"));
    ASSERT_NE(window, nullptr);
    area.dispose();
    // Right after dispose() the window may still exist but must not be visible; after settling it
    // must be gone.
    EXPECT_TRUE(window.isNull() || !window->isVisible());
    settle();
    EXPECT_TRUE(window.isNull());
    // Closing a window docks its panels with their content alive; disposing the area ends the
    // content as well.
    EXPECT_TRUE(log->calls.join('\n').contains("dispose b"));
}

// Works on plain rectangles, so setups with two monitors can be tested without having them. The
// first screen serves as the home screen in each case.
TEST(DockWindowPlace, AWindowStaysWhereItCanBeReachedElseMovesToTheHomeScreen)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 1024);
    // A window may span two screens: from x 1700 with a width of 800, 220 px lie on the first and
    // 580 px on the second. When it has to move, it goes just far enough: 1920 - 800 = 1120 for x,
    // while y stays 50. From x 1900 only 20 px would show, which is too little to leave it there.
    // A size beyond the home screen is cut down to it.
    const struct
    {
        const char* name;
        QRect wanted;
        QList<QRect> screens;
        QRect placed;
    } cases[] = {
        { "on the first screen", QRect(100, 100, 800, 600), { left, right },
            QRect(100, 100, 800, 600) },
        { "on the second screen", QRect(2000, 50, 800, 600), { left, right },
            QRect(2000, 50, 800, 600) },
        { "across both", QRect(1700, 50, 800, 600), { left, right }, QRect(1700, 50, 800, 600) },
        { "second screen gone", QRect(2000, 50, 800, 600), { left }, QRect(1120, 50, 800, 600) },
        { "top edge above every screen", QRect(100, -700, 800, 600), { left },
            QRect(100, 0, 800, 600) },
        { "larger than the home screen", QRect(2000, 0, 2400, 1400), { left },
            QRect(0, 0, 1920, 1080) },
        { "only a sliver on screen", QRect(1900, 10, 800, 600), { left },
            QRect(1120, 10, 800, 600) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placeOnScreens(c.wanted, c.screens, left), c.placed);
    }
}

TEST_F(DockWindowTest, WindowsThatOpenLeaveTheKeyboardWithTheCommandBar)
{
    using verdanix::test::waitFor;
    // Stands for the command bar: outside every panel, where the user is typing.
    auto* commandBar = new QLineEdit(&area);
    commandBar->show();
    // Each open() changes the area and returns the id of the window it made. Both cases work on
    // the same area, in this order.
    const struct
    {
        const char* name;
        std::function<int()> open;
    } cases[] = {
        { "a stored floating group comes back",
            [&] {
                area.fromJSON(loadFixture("layout_foreign.json"));
                return area.windowIds().value(0);
            } },
        { "the focused panel moves into a window",
            [&] {
                // Drops what the first case loaded, so that a and b are added to an empty area.
                area.clear();
                add("a");
                add("b", "a");
                return area.movePanelToNewWindow("b");
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Text typed in the case before would otherwise run into this one's.
        commandBar->clear();
        QApplication::setActiveWindow(&area);
        commandBar->setFocus();
        ASSERT_TRUE(waitFor([&] { return commandBar->hasFocus(); }));
        QPointer<DockWindow> window = area.windowWidget(c.open());
        ASSERT_NE(window, nullptr);
        // A window could still take the keyboard as it appears, so typing waits until it is
        // exposed and things have settled.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        settle();
        // Typed keys go wherever the keyboard is.
        QTest::keyClicks(nullptr, "aapl des");
        EXPECT_EQ(commandBar->text(), "aapl des");
        EXPECT_TRUE(area.isActiveWindow());
    }
}

namespace {
/// The widget tree in the notation of shape(): what the area really shows.
QString widgetShape(const QWidget* node)
{
    if (const auto* group = qobject_cast<const DockGroup*>(node)) {
        const DockTabBar* bar = group->tabBar();
        QStringList tabs;
        // The star marks the current tab only where there is a choice: an active group with a and
        // b, b in front, gives "[[a b*]]", while a alone gives "[[a]]".
        for (int i = 0; i < bar->count(); ++i)
            tabs << (i == bar->currentIndex() && bar->count() > 1 ? bar->panelAt(i) + "*"
                                                                  : bar->panelAt(i));
        return (group->isActive() ? "[[" : "[") + tabs.join(' ') + (group->isActive() ? "]]" : "]");
    }
    const auto* splitter = qobject_cast<const DockSplitter*>(node);
    // Anything else in the tree becomes a question mark, so a stray widget shows up in the
    // comparison instead of being passed over.
    if (!splitter)
        return "?";
    // Children are described by recursion in splitter order: a, then b above d, then c gives
    // "H([a] V([b] [d]) [c])".
    QStringList parts;
    for (int i = 0; i < splitter->count(); ++i)
        parts << widgetShape(splitter->widget(i));
    return (splitter->orientation() == Qt::Horizontal ? "H(" : "V(") + parts.join(' ') + ")";
}

/// Counts the parent changes of the widgets it watches.
class ParentChanges : public QObject
{
public:
    // The widget is not owned here; its address is just the key to the name that moved() reports.
    void watch(QWidget* widget, const QString& name)
    {
        widget->installEventFilter(this);
        m_names.insert(widget, name);
    }
    QStringList moved() const { return m_moved; }
    void clear() { m_moved.clear(); }

protected:
    // Qt sends ParentChange to a widget once its parent has changed, so one that is moved away and
    // back is listed twice. Returning false lets the event go on to the widget.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ParentChange)
            m_moved << m_names.value(watched);
        return false;
    }

private:
    QHash<QObject*, QString> m_names;
    QStringList m_moved;
};
} // namespace

TEST_F(DockWindowTest, EachChangeMovesOnlyTheGroupsItConcernsAndTheWidgetsFollowTheModel)
{
    // Each panel opens beside the one added last, and the first one, with no neighbour, into the
    // empty area.
    for (const char* id : { "a", "b", "c", "d" })
        add(id, area.panels().isEmpty() ? QString() : area.panels().constLast());
    settle();
    ParentChanges changes;
    // The steps move d about, so only the others are watched. Watching the body too catches one
    // that is taken out of a group which itself stays put.
    for (const QString id : { "a", "b", "c" }) {
        changes.watch(groupOf(id), "group " + id);
        changes.watch(area.groupWidget(area.model().groupOf(id))->body(), "body " + id);
    }
    // Set by the step that floats d and read by the step that docks it, so those two can't be
    // swapped.
    int window = 0;
    // Each step starts from the result of the one before. Putting d below b wraps both in a
    // vertical splitter, V([b] [d]), so b gets a new parent. Floating d leaves b alone in that
    // branch, which is dissolved, and b returns to the row. The other steps must leave a, b and c
    // where they are.
    const struct
    {
        const char* what;
        std::function<void()> change;
        QStringList moved; ///< a group split in two, or left alone in its branch
    } steps[] = {
        { "open beside b", [&] { add("e", "b"); }, {} },
        { "close it", [&] { area.closePanel("e"); }, {} },
        { "d joins a", [&] { join("d", "a"); }, {} },
        { "d splits off c",
            [&] { area.movePanel("d", area.model().groupOf("c"), DropEdge::Right); }, {} },
        { "d below b", [&] { area.movePanel("d", area.model().groupOf("b"), DropEdge::Bottom); },
            { "group b" } },
        { "d floats", [&] { window = area.movePanelToNewWindow("d"); }, { "group b" } },
        { "d docks again", [&] { area.dockWindow(window); }, {} },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        changes.clear();
        step.change();
        settle();
        EXPECT_EQ(changes.moved(), step.moved) << "other groups keep their place";
        // Nested splitters are legitimate, so only direct children of the area are looked at:
        // there the root must be the only one.
        const DockSplitter* root
            = area.findChild<DockSplitter*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(widgetShape(root).toStdString(), shape(area.model()).toStdString());
        EXPECT_EQ(area.findChildren<DockSplitter*>(QString(), Qt::FindDirectChildrenOnly).size(), 1)
            << "no splitter left behind";
        expectSoundAndRoundTrips(area.model());
    }
}
