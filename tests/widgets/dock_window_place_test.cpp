/*
 * Checks which place a floating window gets when a layout is restored: the one remembered on this
 * machine, or else the one written in the layout. The fixture hands the dock code two callbacks
 * over an in-memory hash, so moving a window fills the hash and restoring a layout reads it. The
 * test runs that path twice, with the hash filled and then emptied.
 */
#include "dock_area_fixture.h"

namespace {
/// This machine's window places, as the host keeps them, in memory.
class DockWindowPlaceTest : public DockAreaTest
{
protected:
    void SetUp() override
    {
        setWindowPlaceMemory({
            [this](const QString& key) -> std::optional<QRect> {
                recalled << key;
                // A missing key must give nullopt, since QHash::value would return a null
                // rectangle that looks like a remembered place.
                if (!places.contains(key))
                    return std::nullopt;
                return places.value(key);
            },
            [this](const QString& key, QRect rect) { places.insert(key, rect); },
        });
    }
    // The callbacks capture this fixture, so they must be replaced before it is destroyed.
    void TearDown() override { setWindowPlaceMemory({}); }

    QHash<QString, QRect> places;
    QStringList recalled;
};
} // namespace

TEST_F(DockWindowPlaceTest, AFloatingWindowComesBackWhereItWasOnThisMachine)
{
    add("a");
    add("b", "a");
    settle();
    const int id = area.movePanelToNewWindow("b");
    QPointer<DockWindow> window = area.windowWidget(id);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(recalled, QStringList { "b" });
    const QRect moved(area.mapToGlobal(QPoint(0, 0)) + QPoint(50, 40), QSize(420, 300));
    window->setGeometry(moved);
    // Polls, as the store may be called some time after setGeometry returns.
    ASSERT_TRUE(verdanix::test::waitFor([&] { return places.value("b") == moved; }));

    // The layout is stored elsewhere with another place (another machine's); this machine's wins.
    QJsonObject layout = area.toJSON();
    QJsonArray floating = layout["floatingGroups"].toArray();
    ASSERT_EQ(floating.size(), 1);
    QJsonObject entry = floating[0].toObject();
    entry["position"]
        = QJsonObject { { "left", 300 }, { "top", 200 }, { "width", 200 }, { "height", 150 } };
    floating[0] = entry;
    layout["floatingGroups"] = floating;
    area.clear();
    settle();
    area.fromJSON(layout);
    settle();
    ASSERT_EQ(area.windowIds().size(), 1);
    DockWindow* back = area.windowWidget(area.windowIds().first());
    ASSERT_TRUE(verdanix::test::waitFor([&] { return back->isVisible(); }));
    EXPECT_EQ(back->geometry(), moved);

    // Without a place of this machine the layout's place holds.
    places.clear();
    area.clear();
    settle();
    area.fromJSON(layout);
    settle();
    DockWindow* fresh = area.windowWidget(area.windowIds().first());
    ASSERT_TRUE(verdanix::test::waitFor([&] { return fresh->isVisible(); }));
    // The layout's position is relative to the area, so left 300, top 200 is mapped to screen
    // coordinates before comparing.
    EXPECT_EQ(fresh->geometry().topLeft(), area.mapToGlobal(QPoint(300, 200)));
}
