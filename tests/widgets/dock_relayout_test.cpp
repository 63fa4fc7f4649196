// A change to the grid lays out and repaints the groups whose place it changes, each once, and
// leaves every other group alone.

#include "dock_area_fixture.h"

#include <QJsonArray>
#include <QResizeEvent>

#include <functional>

namespace {

/// Counts, per group, the resizes of the group and the paints of anything inside it.
class GroupEvents : public QObject
{
public:
    explicit GroupEvents(DockArea& area)
        : m_area(area)
    {
        qApp->installEventFilter(this);
    }
    ~GroupEvents() override { qApp->removeEventFilter(this); }
    GroupEvents(const GroupEvents&) = delete;
    GroupEvents& operator=(const GroupEvents&) = delete;

    QHash<QString, int> resizes;
    QHash<QString, int> paints;

    int paintsOf(const QStringList& groups) const
    {
        int n = 0;
        for (const QString& group : groups)
            n += paints.value(group);
        return n;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Resize && event->type() != QEvent::Paint)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        for (QWidget* w = widget; w && w != &m_area; w = w->parentWidget()) {
            if (auto* group = qobject_cast<DockGroup*>(w)) {
                if (event->type() == QEvent::Paint)
                    ++paints[group->groupId()];
                // A group shown for the first time is given a size before it is ever laid out.
                else if (w == widget && static_cast<QResizeEvent*>(event)->oldSize().isValid())
                    ++resizes[group->groupId()];
                break;
            }
        }
        return false;
    }

private:
    DockArea& m_area;
};

/// Two rows of four panels, each in a group of its own: "a0".."a3" over "b0".."b3".
QJsonObject twoRows()
{
    QJsonObject panels;
    QJsonArray rows;
    for (const QString& row : { QStringLiteral("a"), QStringLiteral("b") }) {
        QJsonArray leaves;
        for (int i = 0; i < 4; ++i) {
            const QString id = row + QString::number(i);
            panels.insert(id, QJsonObject { { "id", id }, { "contentComponent", "fn" } });
            leaves.append(QJsonObject { { "type", "leaf" }, { "size", 100 },
                { "data", QJsonObject { { "id", "g" + id }, { "views", QJsonArray { id } } } } });
        }
        rows.append(QJsonObject { { "type", "branch" }, { "size", 100 }, { "data", leaves } });
    }
    return { { "grid",
                 QJsonObject { { "orientation", "VERTICAL" }, { "width", 1000 }, { "height", 600 },
                     { "root", QJsonObject { { "type", "branch" }, { "data", rows } } } } },
        { "panels", panels } };
}

class DockRelayoutTest : public DockAreaTest
{
protected:
    QStringList groupsOf(const QStringList& panels) const
    {
        QStringList groups;
        for (const QString& panel : panels)
            groups << area.model().groupOf(panel);
        return groups;
    }
    /// Runs the event loop until nothing is left to paint.
    void paintAll()
    {
        GroupEvents events(area);
        for (int quiet = 0; quiet < 3;) {
            const int before = events.paintsOf(area.model().groupIds());
            settle();
            quiet = events.paintsOf(area.model().groupIds()) == before ? quiet + 1 : 0;
        }
    }
};

} // namespace

TEST_F(DockRelayoutTest, AChangeInOneRowLaysOutItsGroupsOnceAndLeavesTheOtherRowAlone)
{
    const QStringList lower { "b0", "b1", "b2", "b3" };
    const auto open = [this] { area.addPanel({ "new", "fn", "NEW", {}, "a1" }); };
    const auto joinA0 = [this] { join("a2", "a0"); };
    struct Case
    {
        const char* name;
        std::function<void()> before;
        std::function<void()> change;
    };
    const Case cases[] = {
        { "a panel opens beside a1", {}, open },
        { "that panel closes", open, [this] { area.closePanel("new"); } },
        { "a2 joins a0 as a tab", {}, joinA0 },
        { "and leaves it to its right", joinA0,
            [this] { area.movePanel("a2", area.model().groupOf("a0"), DropEdge::Right); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        area.fromJSON(twoRows());
        if (c.before)
            c.before();
        paintAll();
        QHash<QString, QSize> sizes;
        for (const QString& group : area.model().groupIds())
            sizes.insert(group, area.groupWidget(group)->size());
        const QStringList upper = groupsOf({ "a0", "a1", "a3" });
        GroupEvents events(area);
        c.change();
        ASSERT_TRUE(verdanix::test::waitFor([&] { return events.paintsOf(upper) > 0; }));
        paintAll();
        int changed = 0;
        for (const QString& group : area.model().groupIds()) {
            SCOPED_TRACE(group.toStdString());
            // Laid out once at its new share: no detour through its size hint, or past a sibling
            // that is about to go.
            const QSize now = area.groupWidget(group)->size();
            if (!sizes.contains(group)) {
                EXPECT_LE(events.resizes.value(group), 1);
                continue;
            }
            const bool moved = sizes.value(group) != now;
            changed += moved;
            EXPECT_EQ(events.resizes.value(group), moved ? 1 : 0);
        }
        EXPECT_GT(changed, 0);
        for (const QString& group : groupsOf(lower)) {
            EXPECT_EQ(events.resizes.value(group), 0) << group.toStdString();
            EXPECT_EQ(events.paints.value(group), 0) << group.toStdString();
        }
    }
}
