/*
 * Drives LayoutModel without widgets, through scripted operations, and compares the resulting tree
 * with a short text form of it. Scripts are lists of Step that apply() turns into model calls,
 * looking up groups by a panel they hold; the expected tree is spelled out beside each script.
 * Further tests cover how space is shared, how many groups a grid accepts, merging of parameters
 * and docking a window back. The last group is about failure: refused operations must throw
 * LayoutError and leave the serialized layout as it was, and hand-built broken trees must be
 * rejected with an exact message. Each case builds its own model, so cases do not depend on each
 * other's order.
 */
#include "dock_test_support.h"

#include "dock/LayoutError.h"

#include <gtest/gtest.h>

using namespace verdanix::dock;
using verdanix::dock::test::expectSoundAndRoundTrips;
using verdanix::dock::test::rootSizes;
using verdanix::dock::test::shape;
using verdanix::dock::test::text;
using verdanix::dock::test::windowsShape;

namespace {

// One operation of a scripted sequence. Groups are named by a panel they hold, so the scripts
// do not depend on the generated group ids.
struct Step
{
    // Which of ref, edge and index count depends on the operation: Add reads only `ref`, Join and
    // Move read all three, and the rest look at `panel` alone.
    enum Op {
        Add, // `panel` first in the grid, or right of `ref` when given
        Join, // `panel` added to ref's group: centre at `index`, or split off `edge`
        Move, // `panel` onto ref's group: centre at `index`, or edge
        Close,
        Activate,
        Float, // `panel`'s group into a window of its own
        FloatTab, // `panel` alone into a window of its own
        Dock, // the window holding `panel` back into the grid
        DockTab, // `panel` alone out of its window to the end of the grid
    };
    Op op;
    const char* panel;
    // Empty means no reference. For Add that puts the panel first in the grid, so { Add, "a" }, {
    // Add, "b" } ends as H([[b]] [a]).
    const char* ref = "";
    DropEdge edge = DropEdge::Center;
    // The default of -1 appends: joining b and then c to a's group without an index gives the tabs
    // a, b, c, while index 0 puts c in front of both.
    int index = -1;
};

// The title is the id in upper case and the parameters are empty. An empty id gives a record that
// addPanel must refuse, which the refusal test relies on.
PanelRecord record(const QString& id) { return { id, "fn", id.toUpper(), {} }; }

// Group ids are looked up at the moment a step runs, because earlier steps create, merge and
// remove groups. The switch has no default, so a compiler that warns about unhandled enumerators
// points here when an Op is added; without a case of its own such a step would do nothing.
void apply(LayoutModel& model, const Step& step)
{
    const QString panel = step.panel;
    const QString ref = step.ref;
    switch (step.op) {
    case Step::Add:
        model.addPanel(record(panel), ref);
        return;
    case Step::Join:
        model.addPanelToGroup(record(panel), model.groupOf(ref), step.edge, step.index);
        return;
    case Step::Move:
        // `ref` may be the moved panel itself or a tab beside it. With b alone in its group, {
        // Move, "b", "b", Left } targets the group it would leave and must change nothing; with a
        // and b sharing a group, moving b to the Right edge of a splits it off.
        model.movePanel(panel, model.groupOf(ref), step.edge, step.index);
        return;
    case Step::Close:
        model.closePanel(panel);
        return;
    case Step::Activate:
        model.activatePanel(panel);
        return;
    case Step::Float:
        // The whole group goes, whichever of its tabs is named: with b and c in one group,
        // floating b leaves H([a]) in the grid and H([[b c*]]) in the window. The docking test
        // expects this same rectangle back, so change both together.
        model.floatGroup(model.groupOf(panel), QRect(40, 30, 500, 400));
        return;
    case Step::FloatTab:
        model.floatPanel(panel, QRect(60, 50, 500, 400));
        return;
    case Step::Dock:
        // A window is found through its group, so any panel inside it will do: the script that
        // floats b and adds c beside it docks the window by naming c.
        model.dockWindow(model.windowOf(model.groupOf(panel)));
        return;
    case Step::DockTab:
        // Only the one tab leaves. From a window V(b, c), docking b gives H([a] [[b]]) in the grid
        // and leaves V([c]) floating, so the window keeps its orientation even with one group.
        model.dockPanel(panel);
        return;
    }
}

// In the tree text H and V are branches along the horizontal and vertical axis, and square
// brackets are groups. A star marks the shown tab of a group with several tabs; a single tab has
// none. The text is compared exactly, spaces included. When the active group is in a window, the
// doubled brackets are in `windows` and not in `shape`.
struct Sequence
{
    const char* name;
    std::vector<Step> steps;
    const char* shape; // the tree after the last step; doubled brackets mark the active group
    const char* orientation;
    const char* windows = ""; // the floating windows' trees
};

// To follow a script, draw the tree after each step. For the spliced branch: a, then b beside it
// gives H(a b); c below b gives H(a V(b c)); d right of c gives H(a V(b H(c d))). Closing b leaves
// V with one child, so V goes, and H(c d) now lies directly in a branch of its own axis, so its
// groups move up: H([a] [c] [[d]]).
const std::vector<Sequence> SEQUENCES = {
    { "the first panel fills the grid", { { Step::Add, "a" } }, "H([[a]])", "H" },
    { "a panel with no reference goes first", { { Step::Add, "a" }, { Step::Add, "b" } },
        "H([[b]] [a])", "H" },
    { "right of a panel in a horizontal branch is the next sibling",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "a" } },
        "H([a] [[c]] [b])", "H" },
    { "right of a panel in a vertical branch pairs it horizontally",
        { { Step::Add, "a" }, { Step::Join, "b", "a", DropEdge::Bottom }, { Step::Add, "c", "b" } },
        "V([a] H([b] [[c]]))", "V" },
    { "joining a group adds a tab at the index",
        { { Step::Add, "a" }, { Step::Join, "b", "a" },
            { Step::Join, "c", "a", DropEdge::Center, 0 } },
        "H([[c* a b]])", "H" },
    { "splitting a lone group across the root's axis flips the root",
        { { Step::Add, "a" }, { Step::Join, "b", "a", DropEdge::Top } }, "V([[b]] [a])", "V" },
    { "closing the active group hands over to the group before it",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
            { Step::Close, "c" } },
        "H([a] [[b]])", "H" },
    { "closing the first group hands over to the one after it",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
            { Step::Activate, "a" }, { Step::Close, "a" } },
        "H([[b]] [c])", "H" },
    { "closing a group hands over to the group of the split beside it that faces it",
        { { Step::Add, "a" }, { Step::Add, "e", "a" }, { Step::Join, "x", "a", DropEdge::Bottom },
            { Step::Add, "b", "a" }, { Step::Activate, "e" }, { Step::Close, "e" } },
        "V(H([a] [[b]]) [x])", "V" },
    { "closing an inactive group leaves the active one",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
            { Step::Close, "b" } },
        "H([a] [[c]])", "H" },
    { "closing a tab shows its left neighbour",
        { { Step::Add, "a" }, { Step::Join, "b", "a" }, { Step::Join, "c", "a" },
            { Step::Activate, "b" }, { Step::Close, "b" } },
        "H([[a* c]])", "H" },
    { "closing the first tab shows the new first",
        { { Step::Add, "a" }, { Step::Join, "b", "a" }, { Step::Activate, "a" },
            { Step::Close, "a" } },
        "H([[b]])", "H" },
    { "a one-child branch collapses into its parent",
        { { Step::Add, "a" }, { Step::Join, "b", "a", DropEdge::Bottom }, { Step::Add, "c", "b" },
            { Step::Close, "c" } },
        "V([a] [[b]])", "V" },
    { "a root left with one branch hands the grid to it",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Join, "c", "b", DropEdge::Bottom },
            { Step::Close, "a" } },
        "V([b] [[c]])", "V" },
    { "a collapsed branch on the grandparent's axis is spliced in",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Join, "c", "b", DropEdge::Bottom },
            { Step::Add, "d", "c" }, { Step::Close, "b" } },
        "H([a] [c] [[d]])", "H" },
    { "the last panel leaves an empty grid",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Close, "a" }, { Step::Close, "b" } },
        "H()", "H" },
    { "moving onto a group's centre joins it at the index",
        { { Step::Add, "a" }, { Step::Add, "b", "a" },
            { Step::Move, "b", "a", DropEdge::Center, 0 } },
        "H([[b* a]])", "H" },
    { "moving a tab to its own group's edge splits it off",
        { { Step::Add, "a" }, { Step::Join, "b", "a" }, { Step::Move, "b", "a", DropEdge::Right } },
        "H([a] [[b]])", "H" },
    { "moving a lone panel to its own edge changes nothing",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Move, "b", "b", DropEdge::Left } },
        "H([a] [[b]])", "H" },
    { "moving across the axis replaces the target by a pair",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
            { Step::Move, "a", "c", DropEdge::Bottom } },
        "H([b] V([c] [[a]]))", "H" },
    { "moving the only other group away flips the root",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Move, "a", "b", DropEdge::Top } },
        "V([[a]] [b])", "V" },
    { "moving out of a pair collapses it",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Join, "c", "b", DropEdge::Bottom },
            { Step::Move, "c", "a", DropEdge::Left } },
        "H([[c]] [a] [b])", "H" },
    { "reordering tabs inside a group",
        { { Step::Add, "a" }, { Step::Join, "b", "a" }, { Step::Join, "c", "a" },
            { Step::Move, "a", "a", DropEdge::Center, 2 } },
        "H([[b c a*]])", "H" },
    { "floating a group takes it out of the grid",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Join, "c", "b" },
            { Step::Float, "b" } },
        "H([a])", "H", "H([[b c*]])" },
    { "floating a tab takes only that tab",
        { { Step::Add, "a" }, { Step::Join, "b", "a" }, { Step::FloatTab, "a" } }, "H([b])", "H",
        "H([[a]])" },
    { "floating the only group of a window leaves it where it is",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" }, { Step::Float, "b" } },
        "H([a])", "H", "H([[b]])" },
    { "a floating window splits like the grid",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::Add, "c", "b" }, { Step::Join, "d", "c", DropEdge::Bottom } },
        "H([a])", "H", "H([b] V([c] [[d]]))" },
    { "a window whose last panel closes goes, and the grid's first group is active",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" }, { Step::Close, "b" } },
        "H([[a]])", "H" },
    { "panels move between a window and the grid",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::Move, "a", "b", DropEdge::Center } },
        "H()", "H", "H([[b a*]])" },
    { "docking a window puts its groups back at the end of the grid as arranged",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::Join, "c", "b", DropEdge::Bottom }, { Step::Dock, "b" } },
        "H([a] V([b] [[c]]))", "H" },
    { "docking a window of the grid's axis splices its groups in",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::Add, "c", "b" }, { Step::Dock, "c" } },
        "H([a] [b] [[c]])", "H" },
    { "docking into an empty grid hands it the window's grid",
        { { Step::Add, "a" }, { Step::Float, "a" }, { Step::Join, "b", "a", DropEdge::Bottom },
            { Step::Dock, "a" } },
        "V([a] [[b]])", "V" },
    { "a tab docked into an empty grid fills it and its window stays with the rest",
        { { Step::Add, "a" }, { Step::Float, "a" }, { Step::Join, "b", "a" },
            { Step::DockTab, "b" } },
        "H([[b]])", "H", "H([a])" },
    { "the last tab of a window docked at the end of the grid closes the window",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::DockTab, "b" } },
        "H([a] [[b]])", "H" },
    { "a tab of a split window leaves its neighbours there",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Float, "b" },
            { Step::Join, "c", "b", DropEdge::Bottom }, { Step::DockTab, "b" } },
        "H([a] [[b]])", "H", "V([c])" },
    { "a tab of the grid docked again changes nothing",
        { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::DockTab, "a" } }, "H([a] [[b]])",
        "H" },
};

} // namespace

// The tree is compared once, after the last step, but soundness and the round trip are checked
// after each step, so a state that a later step would happen to repair still fails.
TEST(DockModel, SequencesBuildTheExpectedTreeAndStaySoundAfterEveryStep)
{
    for (const Sequence& sequence : SEQUENCES) {
        SCOPED_TRACE(sequence.name);
        LayoutModel model;
        // Large enough that no script here runs out of room. On a small grid a split would become
        // a tab and the expected trees would no longer hold.
        model.setGridSize({ 1200, 800 });
        for (size_t i = 0; i < sequence.steps.size(); ++i) {
            SCOPED_TRACE("after step " + std::to_string(i + 1));
            apply(model, sequence.steps[i]);
            expectSoundAndRoundTrips(model);
        }
        EXPECT_EQ(shape(model).toStdString(), sequence.shape);
        // One side has to be a std::string: comparing two character pointers would compare
        // addresses instead of text.
        EXPECT_EQ(model.rootOrientation() == Orientation::Horizontal ? "H" : "V",
            std::string(sequence.orientation));
        // A script that names no windows expects the empty text, so a window left behind after its
        // last panel has gone fails here.
        EXPECT_EQ(windowsShape(model).toStdString(), sequence.windows);
    }
}

// The arrangement inside the window must survive docking, while the window as a whole counts as a
// single newcomer in the grid, however many groups it holds.
TEST(DockModel, AWindowDockedBackTakesOneShareOfTheGridAndKeepsItsProportions)
{
    LayoutModel model;
    model.setGridSize({ 1200, 800 });
    // After three adds a, b and c have 400 px each. Floating b leaves a and c with 600 each, and d
    // then opens beside b inside the window, not in the grid.
    for (const Step& step : std::vector<Step> { { Step::Add, "a" }, { Step::Add, "b", "a" },
             { Step::Add, "c", "b" }, { Step::Float, "b" }, { Step::Add, "d", "b" } })
        apply(model, step);
    // This has to stop the test on failure, since the next lines call front(), which is undefined
    // on an empty container.
    ASSERT_EQ(model.windows().size(), 1u);
    EXPECT_EQ(model.windows().front().rect, QRect(40, 30, 500, 400));
    EXPECT_EQ(windowsShape(model).toStdString(), "H([b] [[d]])");
    // a and c share the grid equally; the window comes back as a third share, split 1 : 1.
    model.dockWindow(model.windows().front().id);
    // Window and grid are both horizontal, so b and d become direct children of the root instead
    // of a nested branch, and d stays active.
    EXPECT_EQ(shape(model).toStdString(), "H([a] [c] [b] [[d]])");
    // Three shares of 1200 px are 400 each: a and c shrink from 600 to 400, and the window's 400
    // is split evenly into 200 for b and 200 for d. Counting four equal groups would give 300 each
    // instead.
    EXPECT_EQ(rootSizes(model), QList<int>({ 400, 400, 200, 200 }));
    // An unknown window is reported by the return value and not by an exception, unlike the
    // unknown panels and groups in the refusal test.
    EXPECT_FALSE(model.dockWindow(99)) << "an unknown window";
    expectSoundAndRoundTrips(model);
}

// Widths work out as 120n + (n - 1): two groups need 241 px, three 362, four 483, five 604.
// Heights are 80n + (n - 1): two need 161, three 242. So 400 px refuses a fourth column, and 170
// px a third row. A lone panel that moves frees its old group first, which is why b can go below a
// in 250 x 170: the result needs only 120 x 161.
TEST(DockModel, AGridHoldsNoMoreGroupsThanFitAndLargerOnesJoinTheSmallestToANeighbour)
{
    // Groups take at least 120 x 80 px and a 1 px sash between them.
    const struct
    {
        const char* name;
        QSize grid;
        std::vector<Step> steps;
        // The steps run on the larger `grid` first, so that more groups exist than the smaller
        // size can hold.
        QSize fittedTo; ///< shrunk to this and fitted at the end, when not empty
        const char* shape;
    } cases[] = {
        { "three groups fit 362 px", { 362, 300 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" } }, {},
            "H([a] [b] [[c]])" },
        { "a fourth beside the focused one is its next tab", { 400, 300 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
                { Step::Add, "d", "b" } },
            {}, "H([a] [[b d*]] [c])" },
        { "a new first group without room leads the first group", { 250, 300 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c" } }, {},
            "H([[c* a]] [b])" },
        { "an edge without room joins the group", { 400, 170 },
            { { Step::Add, "a" }, { Step::Join, "b", "a", DropEdge::Bottom },
                { Step::Join, "c", "b", DropEdge::Bottom } },
            {}, "V([a] [[b c*]])" },
        { "a move onto an edge without room joins the group", { 250, 170 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Join, "c", "b" },
                { Step::Move, "c", "a", DropEdge::Right } },
            {}, "H([[a c*]] [b])" },
        { "a lone tab moved takes its group's room along", { 250, 170 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" },
                { Step::Move, "b", "a", DropEdge::Bottom } },
            {}, "V([a] [[b]])" },
        { "an unlaid grid takes any number", { 0, 0 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
                { Step::Add, "d", "c" } },
            {}, "H([a] [b] [c] [[d]])" },
        { "of equal groups the last one goes first, into its neighbour", { 1000, 600 },
            { { Step::Add, "a" }, { Step::Add, "b", "a" }, { Step::Add, "c", "b" },
                { Step::Add, "d", "c" }, { Step::Add, "e", "d" } },
            { 250, 600 }, "H([a b* c] [[d e*]])" },
        { "the smallest group joins first, and its tabs keep their order", { 1000, 600 },
            { { Step::Add, "b" }, { Step::Add, "c", "b" }, { Step::Add, "a" },
                { Step::Add, "d", "c" }, { Step::Join, "x", "d", DropEdge::Right },
                { Step::Activate, "a" } },
            { 500, 600 }, "H([[a]] [b] [c] [d* x])" },
        { "only what is in the way goes", { 1000, 600 },
            { { Step::Add, "a" }, { Step::Join, "b", "a", DropEdge::Bottom },
                { Step::Join, "c", "b", DropEdge::Bottom }, { Step::Add, "d", "c" } },
            { 300, 180 }, "V([a* b] H([c] [[d]]))" },
    };
    // In the case fitted to 500 px, a, b, c and d start with 250 each and x takes half of d's,
    // leaving 125 for both. Five groups need 604 px and four need 483, so one join is enough: x,
    // the last of the two smallest, goes into d. In the 300 x 180 case three rows need 242 px but
    // the pair c, d needs only 241 of the 300 px width, so rows are merged and the pair stays.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutModel model;
        model.setGridSize(c.grid);
        for (const Step& step : c.steps)
            apply(model, step);
        // A default QSize is -1 x -1, which counts as empty, so cases that give {} skip the
        // fitting.
        if (!c.fittedTo.isEmpty()) {
            model.setGridSize(c.fittedTo);
            // Setting a smaller size does not merge groups by itself; that is left to fitGroups(),
            // which returns whether it changed anything. The second call must find nothing to do,
            // or repeated fitting would go on eating groups.
            EXPECT_TRUE(model.fitGroups());
            EXPECT_FALSE(model.fitGroups()) << "fitted once is fitted";
        }
        EXPECT_EQ(shape(model).toStdString(), c.shape);
        const QSize room = model.gridSize();
        // The 0 x 0 case stands for a grid that has not been laid out. It accepts more groups than
        // would fit, so its minimum cannot be held against its size.
        if (!room.isEmpty()) {
            EXPECT_LE(model.minimumSize().width(), room.width());
            EXPECT_LE(model.minimumSize().height(), room.height());
        }
        expectSoundAndRoundTrips(model);
    }
}

// A refusal has to come before the first change. Moving a to an unknown group is the telling case:
// a exists, so taking it out before looking up the target would lose it.
TEST(DockModel, RefusedOperationsThrowAndChangeNothing)
{
    struct Refusal
    {
        const char* name;
        std::function<void(LayoutModel&)> op;
    };
    const std::vector<Refusal> refusals = {
        { "duplicate id", [](LayoutModel& m) { m.addPanel(record("a")); } },
        { "duplicate id beside a panel", [](LayoutModel& m) { m.addPanel(record("b"), "a"); } },
        { "empty id", [](LayoutModel& m) { m.addPanel(record("")); } },
        { "unknown reference", [](LayoutModel& m) { m.addPanel(record("z"), "nope"); } },
        { "join an unknown group",
            [](LayoutModel& m) { m.addPanelToGroup(record("z"), "nope", DropEdge::Center); } },
        { "move an unknown panel",
            [](LayoutModel& m) { m.movePanel("nope", m.groupOf("a"), DropEdge::Left); } },
        { "move to an unknown group",
            [](LayoutModel& m) { m.movePanel("a", "nope", DropEdge::Left); } },
        { "close an unknown panel", [](LayoutModel& m) { m.closePanel("nope"); } },
        { "activate an unknown panel", [](LayoutModel& m) { m.activatePanel("nope"); } },
        { "title of an unknown panel", [](LayoutModel& m) { m.setTitle("nope", "x"); } },
        { "params of an unknown panel", [](LayoutModel& m) { m.updateParameters("nope", {}); } },
        { "dock an unknown panel", [](LayoutModel& m) { m.dockPanel("nope"); } },
    };
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // A new model for each refusal keeps one that did change something from spoiling the next.
        // It holds a lone panel a beside a group with b and c, so the valid half of each bad call
        // has something real to refer to.
        LayoutModel model;
        model.setGridSize({ 1000, 600 });
        model.addPanel(record("a"));
        model.addPanel(record("b"), "a");
        model.addPanelToGroup(record("c"), model.groupOf("b"), DropEdge::Center);
        // The serialized text stands for the whole stored state, so a change to tabs, sizes or the
        // active group shows up without comparing them one by one.
        const std::string before = text(serializeLayout(model));
        EXPECT_THROW(refusal.op(model), LayoutError);
        EXPECT_EQ(text(serializeLayout(model)), before);
        EXPECT_EQ(model.checkSanity().toStdString(), "");
    }
}

// Adding beside a panel evens out the whole branch, while splitting off an edge touches only the
// target's own space. The sizes add up to the grid's 1200 px at each stage.
TEST(DockModel, SizesAreSharedEquallyOnAddAndHalvedOnEdgeSplits)
{
    LayoutModel model;
    model.setGridSize({ 1200, 600 });
    model.addPanel(record("a"));
    model.addPanel(record("b"), "a");
    model.addPanel(record("c"), "b");
    auto sizes = [&] { return rootSizes(model); };
    EXPECT_EQ(sizes(), QList<int>({ 400, 400, 400 }));

    model.addPanelToGroup(record("d"), model.groupOf("c"), DropEdge::Right);
    // Only c pays for the split: its 400 px become 200 for c and 200 for d, and a and b keep
    // theirs.
    EXPECT_EQ(sizes(), QList<int>({ 400, 400, 200, 200 }));

    // Closing hands the space to the siblings in proportion.
    model.closePanel("a");
    // The siblings held 400, 200 and 200, together 800 px. Spread over 1200 px each grows by half,
    // to 600, 300 and 300, so their ratio of 2 : 1 : 1 is kept.
    EXPECT_EQ(sizes(), QList<int>({ 600, 300, 300 }));
}

// Groups that move up a level must share what their old branch had, without taking space from the
// siblings already there.
TEST(DockModel, FlatteningKeepsEachSplicedGroupsShareOfTheSpace)
{
    LayoutModel model;
    model.setGridSize({ 1000, 500 });
    model.addPanel(record("a"));
    model.addPanel(record("b"), "a"); // H(a 500, b 500)
    model.addPanelToGroup(record("c"), model.groupOf("b"), DropEdge::Bottom); // b -> V(b, c)
    model.addPanel(record("d"), "c"); // c -> H(c, d) inside V
    // The nested tree is the precondition: without H(c, d) inside V, closing b would not splice
    // anything and the sizes below would prove nothing.
    ASSERT_EQ(shape(model).toStdString(), "H([a] V([b] H([c] [[d]])))");
    model.closePanel("b"); // V collapses, H(c, d) is spliced into the root
    ASSERT_EQ(shape(model).toStdString(), "H([a] [c] [[d]])");
    // The right half of the root was 500 px. It passes from V to H(c, d), whose two equal groups
    // get 250 each, and a keeps its 500. Sharing the root equally again would give about 333 each.
    EXPECT_EQ(rootSizes(model), QList<int>({ 500, 250, 250 }));
}

// One model runs through all rows, so each row starts from the `after` of the row before it. The
// order matters: the row that removes `range` needs the first row to have added it, and the last
// row needs it gone.
TEST(DockModel, ParametersMergeAndNullRemovesAKey)
{
    LayoutModel model;
    model.addPanel({ "p", "fn", "P", QJsonObject { { "fn", "GP" }, { "symbol", "AAPL" } } });
    struct Row
    {
        const char* name;
        QJsonObject partial;
        // The expected return value: true only when the stored parameters really differ
        // afterwards, so writing equal values or removing a missing key gives false.
        bool changed;
        QJsonObject after;
    };
    const std::vector<Row> rows = {
        { "a new key is added", { { "range", "1Y" } }, true,
            { { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "1Y" } } },
        { "the same values change nothing", { { "range", "1Y" }, { "fn", "GP" } }, false,
            { { "fn", "GP" }, { "symbol", "AAPL" }, { "range", "1Y" } } },
        { "a value is replaced", { { "symbol", "MSFT" } }, true,
            { { "fn", "GP" }, { "symbol", "MSFT" }, { "range", "1Y" } } },
        { "null removes the key", { { "range", QJsonValue::Null } }, true,
            { { "fn", "GP" }, { "symbol", "MSFT" } } },
        { "removing a missing key changes nothing", { { "range", QJsonValue::Null } }, false,
            { { "fn", "GP" }, { "symbol", "MSFT" } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(model.updateParameters("p", row.partial), row.changed);
        EXPECT_EQ(model.panel("p")->params, row.after);
    }
}

// Each tree breaks a single rule and is otherwise well formed, so the message can come only from
// that rule.
TEST(DockModel, CheckSanityNamesTheBrokenRule)
{
    // The invariant check must catch what the operations promise to prevent; build broken
    // trees by hand through the deserializer's back door.
    struct Broken
    {
        const char* name;
        // A function and not a finished tree, because nodes are held by unique_ptr and are handed
        // over to the model when the case runs.
        std::function<std::unique_ptr<LayoutNode>()> root;
        QHash<QString, PanelRecord> panels;
        // Compared with the exception's full message, so rewording an error in the model means
        // changing it here too.
        const char* problem;
    };
    auto leaf = [](const QString& id, QStringList views, QString active) {
        auto n = std::make_unique<LayoutNode>();
        n->kind = LayoutNode::Kind::Leaf;
        n->groupId = id;
        n->views = views;
        n->activeView = active;
        return n;
    };
    // The parent link is a plain pointer to the heap node, so it stays valid when the unique_ptr
    // is returned and moved. It is set before the child is moved into the list, as `c` is empty
    // afterwards. The kind is left at the node's default.
    auto branch = [](std::vector<std::unique_ptr<LayoutNode>> children) {
        auto n = std::make_unique<LayoutNode>();
        for (auto& c : children) {
            c->parent = n.get();
            n->children.push_back(std::move(c));
        }
        return n;
    };
    const QHash<QString, PanelRecord> ab { { "a", record("a") }, { "b", record("b") } };
    std::vector<Broken> cases;
    cases.push_back({ "shows a tab it does not hold",
        [&] {
            // Filled with push_back because an initializer list copies its elements, and a
            // unique_ptr cannot be copied. The same holds for the two cases below.
            std::vector<std::unique_ptr<LayoutNode>> c;
            c.push_back(leaf("1", { "a", "b" }, "z"));
            return branch(std::move(c));
        },
        ab, "group \"1\" shows \"z\", which it does not hold" });
    cases.push_back({ "one panel in two groups",
        [&] {
            std::vector<std::unique_ptr<LayoutNode>> c;
            c.push_back(leaf("1", { "a" }, "a"));
            c.push_back(leaf("2", { "a", "b" }, "b"));
            return branch(std::move(c));
        },
        ab, "panel \"a\" is in two places" });
    // The two groups hold different panels, so only the repeated group id is wrong here; in the
    // case above it is the other way round.
    cases.push_back({ "two groups with one id",
        [&] {
            std::vector<std::unique_ptr<LayoutNode>> c;
            c.push_back(leaf("1", { "a" }, "a"));
            c.push_back(leaf("1", { "b" }, "b"));
            return branch(std::move(c));
        },
        ab, "group \"1\" appears twice" });
    for (Broken& broken : cases) {
        SCOPED_TRACE(broken.name);
        // Written out instead of EXPECT_THROW because the message is checked as well as the type.
        // If nothing is thrown, the line after the call records the failure and the loop goes on
        // to the next case.
        try {
            LayoutModel::fromParts(Orientation::Horizontal, broken.root(), broken.panels, {}, {});
            ADD_FAILURE() << "accepted";
        } catch (const LayoutError& e) {
            EXPECT_EQ(e.message().toStdString(), broken.problem);
        }
    }
}
