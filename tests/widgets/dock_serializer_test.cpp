/*
 * Pins down how a stored dock layout becomes a LayoutModel through parseLayout() and goes back to
 * JSON through serializeLayout(). Input comes from two fixtures, from JSON written inline, or from
 * objects put together by leaf(), records() and ids(). A fault in the grid or in the panel records
 * must end in a LayoutError, while an unreadable floating group is dropped and the rest still
 * restores. Sizes are worked out from the grid size when the layout is written, so a test that
 * changes the grid calls setGridSize() before serializeLayout(). Several tests finish with
 * expectSoundAndRoundTrips(), so a restored model also has to survive being written and read
 * again.
 */
#include "dock_test_support.h"

#include "dock/LayoutError.h"

#include <gtest/gtest.h>

using namespace verdanix::dock;
using namespace verdanix::dock::test;

TEST(DockSerializer, GoldenLayoutRestoresAndIsWrittenBackExactly)
{
    const QJsonObject golden = loadFixture("layout_three_groups.json");
    const LayoutModel model = parseLayout(golden);
    // An empty string means the model found nothing wrong with itself; comparing the text instead
    // of a flag puts the complaint into the failure output.
    EXPECT_EQ(model.checkSanity().toStdString(), "");
    // How the shape reads: H and V are branches by orientation, square brackets hold a group, a
    // star marks the shown tab of a group with several panels, and double brackets mark the active
    // group. Here that is the group of fn-4, which agrees with activePanel() below.
    EXPECT_EQ(shape(model).toStdString(),
        "H([fn-1-1765800000000 fn-2-1765800000100*] V([fn-3-1765800000200] "
        "[[fn-4-1765800000300]]))");
    EXPECT_EQ(model.activePanel(), "fn-4-1765800000300");
    EXPECT_EQ(model.gridSize(), QSize(1200, 800));
    const PanelRecord* gp = model.panel("fn-1-1765800000000");
    // ASSERT rather than EXPECT, because the lines after it dereference the pointer.
    ASSERT_NE(gp, nullptr);
    // The title holds a character outside ASCII. QString decodes a plain char literal as UTF-8, so
    // this source has to stay saved as UTF-8 for the comparison to hold.
    EXPECT_EQ(gp->title, "AAPL GP · 1Y");
    EXPECT_EQ(gp->component, "fn");
    EXPECT_EQ(gp->params, QJsonObject({ { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "1Y" } }));
    // Writing the unchanged model must give back the fixture in full, so a key that is added, lost
    // or changed by the serializer fails here. QJsonObject keeps its keys sorted, so their order
    // in the fixture's text does not matter.
    EXPECT_EQ(text(serializeLayout(model)), text(golden));
}

TEST(DockSerializer, StoredSizesAreProportionsOfTheCurrentGrid)
{
    LayoutModel model = parseLayout(loadFixture("layout_three_groups.json"));
    // Only the grid changes; the model's splits stay as they were read. The odd height of 401 is
    // chosen so that the stacked groups cannot divide it evenly and the rounding shows.
    model.setGridSize({ 600, 401 });
    const QJsonObject written = serializeLayout(model);
    const QJsonObject root = written["grid"].toObject()["root"].toObject();
    // The root runs horizontally, so its own size is its extent across that direction, the height,
    // and not the 600 px its children share.
    EXPECT_EQ(root["size"].toInt(), 401);
    // A split of 7 to 5 over 600 px: 600 * 7/12 = 350 and 600 * 5/12 = 250, with nothing left
    // over.
    EXPECT_EQ(rootSizes(model), QList<int>({ 350, 250 }));
    QList<int> inner;
    // Child 1 of the root is the vertical branch, so its children's sizes are heights and have to
    // add up to 401.
    for (const QJsonValue& child : root["data"].toArray()[1].toObject()["data"].toArray())
        inner << child.toObject()["size"].toInt();
    // 401 * 3/8 = 150.4 and 401 * 5/8 = 250.6: the leftover pixel goes to the larger remainder.
    EXPECT_EQ(inner, QList<int>({ 150, 251 }));
}

TEST(DockSerializer, LayoutOfAnotherWriterRestoresWithItsQuirks)
{
    const LayoutModel model = parseLayout(loadFixture("layout_foreign.json"));
    EXPECT_EQ(model.checkSanity().toStdString(), "");
    // The one-child branch collapses, the empty group goes, the readable floating group becomes
    // a window of its own at its place and is active; the two unreadable ones are dropped.
    EXPECT_EQ(shape(model).toStdString(), "H([eur ust*] [hidden] [btc])");
    // Must stop the test on failure, since windows().front() is called below and is undefined on
    // an empty container.
    ASSERT_EQ(model.windows().size(), 1u);
    EXPECT_EQ(windowsShape(model).toStdString(), "H([[floating]])");
    EXPECT_EQ(model.windows().front().rect, QRect(80, 40, 300, 200));
    // Docked panels come first, in grid order, and the panels of windows follow. The order is part
    // of what is checked.
    EXPECT_EQ(model.panelIds(), QStringList({ "eur", "ust", "hidden", "btc", "floating" }));
    EXPECT_EQ(model.panel("orphan"), nullptr);
    EXPECT_EQ(model.panel("also-floating"), nullptr);

    // One row for each panel that survives. The rows cover the fallbacks: a record without a title
    // takes its id as title, one without params gets an empty object, and an empty param such as
    // "range" is kept as an empty string.
    struct Expected
    {
        const char* id;
        const char* component;
        const char* title;
        QJsonObject params;
    };
    const Expected panels[] = {
        { "eur", "fn", "EURUSD GP · 1M",
            { { "fn", "GP" }, { "symbol", "EURUSD" }, { "range", "" } } },
        { "ust", "fn", "ust", {} }, // no title: the id
        { "hidden", "fn", "hidden", {} },
        { "btc", "chart", "BTC-USD GP · 1D", {} },
        { "floating", "fn", "FLOAT", {} },
    };
    for (const Expected& e : panels) {
        SCOPED_TRACE(e.id);
        const PanelRecord* panel = model.panel(e.id);
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->component, e.component);
        EXPECT_EQ(panel->title, e.title);
        EXPECT_EQ(panel->params, e.params);
    }

    const QJsonObject written = serializeLayout(model);
    // The group returns under its stored id "g-float" and with its rect spelled out as left, top,
    // width and height. Comparing the whole array also proves that the dropped floating groups are
    // not written back.
    EXPECT_EQ(written["floatingGroups"].toArray(),
        QJsonArray({ QJsonObject {
            { "data",
                QJsonObject { { "id", "g-float" }, { "views", QJsonArray { "floating" } },
                    { "activeView", "floating" } } },
            { "position",
                QJsonObject {
                    { "left", 80 }, { "top", 40 }, { "width", 300 }, { "height", 200 } } } } }));
    // Empty params are left out on writing and not stored as an empty object, so a record that
    // came without the key goes back without it.
    EXPECT_FALSE(written["panels"].toObject()["ust"].toObject().contains("params"));
    const QJsonArray data = written["grid"].toObject()["root"].toObject()["data"].toArray();
    ASSERT_EQ(data.size(), 3); // the floating group is no longer in the grid
    // Only the hidden group carries the flag.
    for (qsizetype i = 0; i < data.size(); ++i) {
        SCOPED_TRACE(i);
        // The hidden leaf's flag is compared as a QJsonValue on purpose: a missing key yields an
        // undefined value, which differs from false, whereas toBool() would return false for both
        // and hide a lost flag.
        const QJsonObject leaf = data[i].toObject();
        if (i == 1)
            EXPECT_EQ(leaf["visible"], QJsonValue(false));
        else
            EXPECT_FALSE(leaf.contains("visible"));
    }
    // Visible sizes share the 901 px: 300.25 : 600.75 of 901; the hidden group, stored with no
    // size, keeps the mean of its siblings on the same scale.
    EXPECT_EQ(rootSizes(model), QList<int>({ 300, 451, 601 }));
    expectSoundAndRoundTrips(model);
}

TEST(DockSerializer, MalformedLayoutsAreRefusedWithAReason)
{
    // A row is a label for the failure output, the layout as raw JSON, and the exact message
    // expected. To add a row, start from a layout that would restore and break a single thing in
    // it; with two faults the message would depend on the order in which the parser checks.
    struct Malformed
    {
        const char* name;
        const char* json;
        const char* reason;
    };
    // A valid panel record "p" and group around it, so each row breaks exactly one thing.
    const Malformed rows[] = {
        { "not an object", R"([1, 2])", "the layout is not an object" },
        { "no grid", R"({"panels": {}})", "the layout has no grid" },
        { "root is a leaf",
            R"({"grid": {"root": {"type": "leaf", "data": {"id": "1", "views": ["p"]}}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "the grid root is not a branch with a list of children" },
        { "root data is not a list",
            R"({"grid": {"root": {"type": "branch", "data": {}}}, "panels": {}})",
            "the grid root is not a branch with a list of children" },
        { "view names no panel",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p", "ghost"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "view \"ghost\" names no panel" },
        { "group id is a number",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": 1, "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "a group id is not text" },
        { "group id missing",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "a group id is not text" },
        { "nested group id is not text",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}},
                {"type": "branch", "data": [
                    {"type": "leaf", "data": {"id": "2", "views": ["q"]}},
                    {"type": "leaf", "data": {"id": null, "views": ["r"]}}]}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"},
                           "q": {"id": "q", "contentComponent": "fn"},
                           "r": {"id": "r", "contentComponent": "fn"}}})",
            "a group id is not text" },
        { "views is not a list",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": "p"}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "group \"1\" has no list of views" },
        { "size is text",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "size": "300", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "a node's size is not a number" },
        { "visible is text",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "visible": "no", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "a leaf's \"visible\" is not true or false" },
        { "unknown node type",
            R"({"grid": {"root": {"type": "branch", "data": [{"type": "tab"}]}}, "panels": {}})",
            "a grid node is neither a branch nor a leaf" },
        { "orientation misspelt",
            R"({"grid": {"root": {"type": "branch", "data": []}, "orientation": "horizontal"}})",
            "the grid orientation is neither HORIZONTAL nor VERTICAL" },
        { "width is text", R"({"grid": {"root": {"type": "branch", "data": []}, "width": "800"}})",
            "the grid width is not a size" },
        { "params are a list",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn", "params": []}}})",
            "panel \"p\" has params that are not an object" },
        { "title is a number",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn", "title": 3}}})",
            "panel \"p\" has a title that is not text" },
        { "no content component",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p"}}})",
            "panel \"p\" has no content component" },
        { "panel filed under another id",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}}]}},
                "panels": {"p": {"id": "q", "contentComponent": "fn"}}})",
            "panel \"p\" is filed under another id" },
        { "panel in two groups",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}},
                {"type": "leaf", "data": {"id": "2", "views": ["p"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"}}})",
            "panel \"p\" is shown twice" },
        { "two groups with one id",
            R"({"grid": {"root": {"type": "branch", "data": [
                {"type": "leaf", "data": {"id": "1", "views": ["p"]}},
                {"type": "leaf", "data": {"id": "1", "views": ["q"]}}]}},
                "panels": {"p": {"id": "p", "contentComponent": "fn"},
                           "q": {"id": "q", "contentComponent": "fn"}}})",
            "group \"1\" appears twice" },
        { "active group is a number",
            R"({"grid": {"root": {"type": "branch", "data": []}}, "activeGroup": 1})",
            "the active group is not text" },
        { "panels is a list", R"({"grid": {"root": {"type": "branch", "data": []}}, "panels": []})",
            "the layout's panels are not an object" },
    };
    // A failing ASSERT in this loop ends the whole test and skips the rows after it; ADD_FAILURE
    // and EXPECT record the failure and go on to the next row.
    for (const Malformed& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(row.json, &error);
        // Guards against a typo in the row itself. JSON that does not parse gives a null document,
        // whose object() is empty, and the row would then be judged on an empty layout instead of
        // the one it spells out.
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        // The document is turned into a plain value because parseLayout() also has to refuse
        // things that are not objects; the first row is an array and would otherwise reach it as
        // an empty object.
        const QJsonValue value = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
        try {
            parseLayout(value);
            ADD_FAILURE() << "accepted";
        } catch (const LayoutError& e) {
            // Matching the message, and not just the exception type, shows that the layout was
            // refused for the fault the row contains and not for some other one. An exception of
            // another type is not caught here and fails the test.
            EXPECT_EQ(e.message().toStdString(), row.reason);
        }
    }
}

TEST(DockSerializer, NonObjectValuesAreRefused)
{
    // These are built directly as values because QJsonDocument holds only an array or an object at
    // its top. The first is undefined, which is what looking up a missing key returns, and is
    // distinct from the JSON null next to it.
    const QJsonValue values[] = { QJsonValue(), QJsonValue(QJsonValue::Null), QJsonValue(3),
        QJsonValue("layout"), QJsonValue(true) };
    for (const QJsonValue& value : values) {
        // The value is wrapped in an object to make it printable. Inserting an undefined value
        // leaves the key out, so the trace for the first entry shows an empty object.
        SCOPED_TRACE(text(QJsonObject { { "value", value } }));
        EXPECT_THROW(parseLayout(value), LayoutError);
    }
}

TEST(DockSerializer, DeepNestingIsRefusedInsteadOfRecursingWithoutEnd)
{
    // Built from the inside out: the leaf comes first and each turn of the loop wraps what exists
    // in one more branch, so the last of the 40 branches is the root. Each has a single child, so
    // the stored tree is deep although it shows just one group.
    QJsonObject node { { "type", "leaf" },
        { "data", QJsonObject { { "id", "g" }, { "views", QJsonArray { "p" } } } } };
    for (int i = 0; i < 40; ++i)
        node = QJsonObject { { "type", "branch" }, { "data", QJsonArray { node } } };
    const QJsonObject layout { { "grid", QJsonObject { { "root", node } } },
        { "panels", QJsonObject { { "p", QJsonObject { { "contentComponent", "fn" } } } } } };
    EXPECT_THROW(parseLayout(layout), LayoutError);
}

TEST(DockSerializer, EmptyGridRoundTrips)
{
    // A vertical root is used so that the orientation has to travel through the JSON; the golden
    // layout covers the horizontal one.
    LayoutModel empty(Orientation::Vertical);
    empty.setGridSize({ 300, 200 });
    const QJsonObject written = serializeLayout(empty);
    // For a vertical root the size across its direction is the width, so "size" is 300 and not
    // 200. With no groups at all, the expected object has neither an "activeGroup" nor a
    // "floatingGroups" key.
    EXPECT_EQ(text(written),
        text(QJsonObject {
            { "grid",
                QJsonObject { { "root",
                                  QJsonObject { { "type", "branch" }, { "data", QJsonArray() },
                                      { "size", 300 } } },
                    { "width", 300 }, { "height", 200 }, { "orientation", "VERTICAL" } } },
            { "panels", QJsonObject() } }));
    const LayoutModel restored = parseLayout(written);
    // A branch with an empty list of children is a valid layout and restores as an empty model,
    // unlike a root whose data is not a list, which is refused.
    EXPECT_TRUE(restored.isEmpty());
    EXPECT_EQ(restored.rootOrientation(), Orientation::Vertical);
    expectSoundAndRoundTrips(restored);
}

namespace {
// Builds a stored group in the form the parser reads. Siblings made here all have size 100 and so
// share their branch equally, and without a "visible" key they count as shown. An empty list of
// views gives an empty group, which restoring removes.
QJsonObject leaf(const QString& group, const QStringList& views)
{
    return { { "type", "leaf" },
        { "data", QJsonObject { { "id", group }, { "views", QJsonArray::fromStringList(views) } } },
        { "size", 100 } };
}

// Builds the smallest panel records that restore: a content component, and an id equal to the key
// it is filed under, since a record under a different id is refused. Without a title the panel
// falls back to its id.
QJsonObject records(const QStringList& ids)
{
    QJsonObject panels;
    for (const QString& id : ids)
        panels.insert(id, QJsonObject { { "id", id }, { "contentComponent", "fn" } });
    return panels;
}

// Numbers ids from "from" up to but not including from + count: ids("a", 0, 3) gives a0, a1, a2,
// and a count of 0 gives an empty list. Lists used in one layout need different prefixes or
// ranges, because a panel shown twice is refused.
QStringList ids(const QString& prefix, int from, int count)
{
    QStringList out;
    for (int i = from; i < from + count; ++i)
        out << prefix + QString::number(i);
    return out;
}
} // namespace

TEST(DockSerializer, TheNumberOfPanelsIsCapped)
{
    // The two rows sit on either side of the limit: exactly MAX_PANELS must restore, and one more
    // must be refused.
    const struct
    {
        int panels;
        bool restores;
    } rows[] = { { MAX_PANELS, true }, { MAX_PANELS + 1, false } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.panels);
        // Two groups, so the cap holds across groups as well as within one.
        const QStringList first = ids("a", 0, r.panels / 2);
        // Takes the remainder instead of halving again, so an odd total loses nothing: 5 panels
        // become 2 and 3.
        const QStringList second = ids("b", 0, r.panels - r.panels / 2);
        const QJsonObject layout {
            { "grid",
                QJsonObject { { "root",
                    QJsonObject { { "type", "branch" },
                        { "data", QJsonArray { leaf("g1", first), leaf("g2", second) } } } } } },
            { "panels", records(first + second) }
        };
        if (r.restores) {
            const LayoutModel model = parseLayout(layout);
            EXPECT_EQ(model.panelIds().size(), r.panels);
            expectSoundAndRoundTrips(model);
        } else {
            try {
                parseLayout(layout);
                // Reached only if no exception was thrown. ADD_FAILURE records the failure without
                // throwing, so it does not end up in the catch below.
                ADD_FAILURE() << "restored";
            } catch (const LayoutError& e) {
                EXPECT_EQ(e.message(),
                    QStringLiteral("the layout holds more than %1 panels").arg(MAX_PANELS));
            }
        }
    }
}

TEST(DockSerializer, ThousandsOfFloatingAndEmptyGroupsRestoreUpToTheCap)
{
    // One docked panel, thousands of empty groups in the grid and thousands of floating groups:
    // the first floating groups become windows, the next are docked until the panel cap is
    // reached, the rest dropped, and the empty groups vanish, in one pass each.
    QJsonArray grid { leaf("g0", { "p0" }) };
    for (int i = 0; i < 5000; ++i)
        grid.append(leaf(QStringLiteral("e%1").arg(i), {}));
    QJsonArray floating;
    // A broken one first: it is dropped on its own and costs nothing of the rest.
    floating.append(QJsonObject { { "data", QJsonObject { { "id", 7 } } } });
    const QStringList floated = ids("f", 0, 8000);
    for (const QString& id : floated)
        floating.append(QJsonObject {
            { "data", QJsonObject { { "id", "g-" + id }, { "views", QJsonArray { id } } } },
            { "position", QJsonObject { { "width", 300 }, { "height", 200 } } } });
    const QJsonObject layout {
        { "grid",
            QJsonObject { { "root", QJsonObject { { "type", "branch" }, { "data", grid } } } } },
        { "panels", records(QStringList { "p0" } + floated) }, { "floatingGroups", floating }
    };

    const LayoutModel model = parseLayout(layout);
    const QStringList panels = model.panelIds();
    // Too many floating groups are cut off at the cap, whereas too many docked panels are an
    // error. Records are supplied for all of the floating groups, so the ones missing from the
    // model were left out with their group and not for want of a record.
    ASSERT_EQ(panels.size(), MAX_PANELS);
    EXPECT_EQ(panels.first(), "p0");
    // What the cap leaves for docking once p0 and the windows are counted. With a cap of 10 and 3
    // windows, for example, 10 - 1 - 3 = 6 floating groups would be docked.
    const int docked = MAX_PANELS - 1 - MAX_FLOATING_WINDOWS;
    // The windows take the first floating groups, f0 onwards, so docking starts at index
    // MAX_FLOATING_WINDOWS. Yet panelIds() lists docked panels before those in windows, so the
    // later ids come first here and the earlier ones at the end.
    EXPECT_EQ(panels.mid(1, docked), floated.mid(MAX_FLOATING_WINDOWS, docked));
    EXPECT_EQ(panels.mid(1 + docked), floated.mid(0, MAX_FLOATING_WINDOWS));
    // Each docked group becomes a direct child of the root next to p0's group. The count also
    // shows that none of the 5000 empty groups is left.
    EXPECT_EQ(model.root().children.size(), size_t(1 + docked));
    EXPECT_EQ(model.windows().size(), size_t(MAX_FLOATING_WINDOWS));
    expectSoundAndRoundTrips(model);
}

TEST(DockSerializer, FloatingGroupsComeBackAsWindowsAtTheirPlaceAndAreWrittenBack)
{
    // Positions count from the grid's left or right and top or bottom edge (grid 1000 x 600).
    struct Case
    {
        const char* name;
        QJsonObject position;
        QRect rect;
    };
    // For an edge counted from the right or bottom, the window's own size comes off as well: x =
    // 1000 - 10 - 300 = 690 and y = 600 - 20 - 200 = 380. Places outside the grid are kept, as
    // -1700 shows. A coordinate that is missing or not a number becomes 0. A missing size becomes
    // 400 x 300, while one that is present but too small is raised to MIN_FLOATING_PX.
    const Case cases[] = {
        { "left and top", { { "left", 80 }, { "top", 40 }, { "width", 300 }, { "height", 200 } },
            QRect(80, 40, 300, 200) },
        { "right and bottom",
            { { "right", 10 }, { "bottom", 20 }, { "width", 300 }, { "height", 200 } },
            QRect(690, 380, 300, 200) },
        { "left of the grid, on another monitor",
            { { "left", -1700 }, { "top", 5 }, { "width", 640 }, { "height", 480 } },
            QRect(-1700, 5, 640, 480) },
        { "no place: the corner, at a usable size", {}, QRect(0, 0, 400, 300) },
        { "too small and not numbers",
            { { "left", "x" }, { "top", true }, { "width", 3 }, { "height", -9 } },
            QRect(0, 0, MIN_FLOATING_PX, MIN_FLOATING_PX) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject layout {
            { "grid",
                QJsonObject { { "root",
                                  QJsonObject { { "type", "branch" },
                                      { "data", QJsonArray { leaf("g1", { "docked" }) } } } },
                    { "width", 1000 }, { "height", 600 } } },
            { "panels", records({ "docked", "float" }) },
            { "activeGroup", "g2" },
            { "floatingGroups",
                QJsonArray { QJsonObject {
                    { "data", QJsonObject { { "id", "g2" }, { "views", QJsonArray { "float" } } } },
                    { "position", c.position } } } },
        };
        const LayoutModel model = parseLayout(layout);
        EXPECT_EQ(shape(model).toStdString(), "H([docked])");
        ASSERT_EQ(model.windows().size(), 1u);
        EXPECT_EQ(windowsShape(model).toStdString(), "H([[float]])");
        EXPECT_EQ(model.windows().front().rect, c.rect);
        // "activeGroup" names the floating group's id, so the active group must be found in a
        // window just as in the grid.
        EXPECT_EQ(model.activePanel(), "float");
        const QJsonArray written = serializeLayout(model)["floatingGroups"].toArray();
        ASSERT_EQ(written.size(), 1);
        // The position is written as left and top even when it was read from right and bottom, so
        // a second restore gives the same rect without going through the grid's size.
        EXPECT_EQ(written[0].toObject()["position"].toObject(),
            QJsonObject({ { "left", c.rect.left() }, { "top", c.rect.top() },
                { "width", c.rect.width() }, { "height", c.rect.height() } }));
        expectSoundAndRoundTrips(model);
    }
}

TEST(DockSerializer, ASplitWindowIsWrittenAsItsGroupsEachWhereItSits)
{
    LayoutModel model;
    model.setGridSize({ 1000, 600 });
    model.addPanel({ "a", "fn", "A", {} });
    model.addPanel({ "b", "fn", "B", {} }, "a");
    // At this point b has a group of its own, so floating that group takes b alone into the window
    // and a stays in the grid.
    model.floatGroup(model.groupOf("b"), QRect(100, 50, 600, 400));
    // The target is looked up again through groupOf("b"), which is now in the window, so c splits
    // the window and not the grid. Adding d below c then nests a vertical branch in it.
    model.addPanelToGroup({ "c", "fn", "C", {} }, model.groupOf("b"), DropEdge::Right);
    model.addPanelToGroup({ "d", "fn", "D", {} }, model.groupOf("c"), DropEdge::Bottom);
    ASSERT_EQ(windowsShape(model).toStdString(), "H([b] V([c] [[d]]))");

    // A stored floating group holds views and a position but no split, so a window with three
    // groups is written as three entries, each with the part of the window it covers.
    QList<QRect> places;
    for (const QJsonValue& entry : serializeLayout(model)["floatingGroups"].toArray()) {
        const QJsonObject p = entry.toObject()["position"].toObject();
        places << QRect(
            p["left"].toInt(), p["top"].toInt(), p["width"].toInt(), p["height"].toInt());
    }
    // The 600 px of width are halved between b and the branch, so the branch starts at x = 100 +
    // 300 = 400. Its 400 px of height are halved between c and d, so d starts at y = 50 + 200 =
    // 250.
    EXPECT_EQ(places,
        QList<QRect>(
            { QRect(100, 50, 300, 400), QRect(400, 50, 300, 200), QRect(400, 250, 300, 200) }));
    expectSoundAndRoundTrips(model);
}

TEST(DockSerializer, ExtremeStoredSizesAreWrittenSoTheyReadBackTheSame)
{
    // A stored size of 0 reads as a missing one, which takes the siblings' mean: a group that a
    // rounding left at 0 px would come back wide, and one more round trip would move every sash.
    struct Group
    {
        // A double, since the cases need stored sizes such as 0.001 and 1e300 that no int can
        // hold.
        double size;
        bool visible = true;
    };
    // In the first row the shares of 901 px are about 900.09, 0.01 and 0.90; the sliver still gets
    // 1 px and the wide group ends at 899. A hidden group takes nothing from the visible ones, so
    // the second row keeps its full 1000. In the third, scaling gives 1e300 * 500 / 1e-6 = 5e308,
    // more than a double can hold, and the written size stops at 10000000. The last shares out
    // 10000, and the first of the equal groups takes the leftover unit.
    const struct
    {
        const char* name;
        int width;
        QList<Group> groups;
        QList<int> written; ///< the root's sizes as written after the first restore
    } rows[] = {
        { "a sliver beside a wide group", 901, { { 300725 }, { 5 }, { 300 } }, { 899, 1, 1 } },
        { "a hidden sliver", 1000, { { 1000 }, { 0.001, false } }, { 1000, 1 } },
        { "a hidden group far larger than the grid", 500, { { 1e-6 }, { 1e300, false } },
            { 500, 10000000 } },
        // Too narrow to hold a pixel per group: written on a finer scale than the grid's pixels.
        { "fewer pixels than groups", 2, { { 1 }, { 1 }, { 1 } }, { 3334, 3333, 3333 } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QJsonArray data;
        QStringList panels;
        for (int i = 0; i < row.groups.size(); ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            panels << id;
            QJsonObject node = leaf(QStringLiteral("g%1").arg(i), { id });
            // Replaces the size of 100 that leaf() puts in; the key has to be there in every row,
            // because a missing size would take the siblings' mean.
            node["size"] = row.groups[i].size;
            if (!row.groups[i].visible)
                node["visible"] = false;
            data.append(node);
        }
        const QJsonObject stored {
            { "grid",
                QJsonObject { { "root", QJsonObject { { "type", "branch" }, { "data", data } } },
                    { "width", row.width }, { "height", 300 } } },
            { "panels", records(panels) }
        };
        const LayoutModel model = parseLayout(stored);
        EXPECT_EQ(rootSizes(model), row.written);
        expectSoundAndRoundTrips(model);
    }
}

TEST(DockSerializer, ProportionsSurviveASaveFromAnAreaWithoutRoomForThem)
{
    // A dock area that is hidden or not laid out yet measures 0 px or a few: in its whole pixels
    // the splits round to 0, which reads as a missing size, and the layout came back split in
    // equal parts. Restored into a grid of its own size, it must be the layout that was saved.
    const QJsonObject golden = loadFixture("layout_three_groups.json");
    const struct
    {
        QSize grid;
        const char* name;
    } rows[] = {
        { { 0, 0 }, "an area of no size" },
        { { 1, 800 }, "one pixel across the root's groups" },
        { { 1200, 0 }, "no height for the stacked groups" },
        { { 2, 1 }, "fewer pixels than groups both ways" },
        { { MAX_PANELS - 1, MAX_PANELS - 1 }, "just too small to give each group a pixel" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LayoutModel model = parseLayout(golden);
        // The splits must outlast this call: the model keeps its proportions even when the grid
        // has no pixels to show them in.
        model.setGridSize(row.grid);
        expectSoundAndRoundTrips(model);
        LayoutModel restored = parseLayout(serializeLayout(model));
        // A grid of 0 px is a valid size to store and must come back as it is, not replaced by a
        // default.
        EXPECT_EQ(restored.gridSize(), row.grid);
        restored.setGridSize({ 1200, 800 });
        // Exact equality is possible because the written scale is fine enough: a 7 to 5 split
        // stored as 5833 and 4167 of 10000 gives 699.96 px of 1200, which rounds to 700 again.
        // With whole pixels of a tiny grid the ratio would be gone.
        EXPECT_EQ(text(serializeLayout(restored)), text(golden));
    }
}
