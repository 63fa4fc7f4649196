/*
 * Drives a workspace widget through a gateway whose socket, HTTP service and clock are all under
 * the test's control, and checks panels, titles, saved layouts and restored ones. A command goes
 * to the gateway, its acknowledgement arrives on the fake socket, the workspace opens or retargets
 * a dock panel, and a debounced PUT carries the layout to the service. Tests that restore feed a
 * saved body back as the next GET answer and build a second workspace on the same gateway. Time
 * moves only when a test advances the clock, while HTTP traffic is real asynchronous work and has
 * to be waited for. The first three tests need none of this and check the title and function
 * tables directly.
 */
#include "AppStyle.h"
#include "FakeSocket.h"
#include "MessageLog.h"
#include "ServiceFixture.h"
#include "TestAccess.h"
#include "frames.h"

#include "dock_tab_reach.h"

#include "components/frame/FunctionRegistry.h"
#include "components/frame/Workspace.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"
#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/DockSplitter.h"
#include "dock/DockTabBar.h"
#include "dock/DockWindow.h"
#include "lib/MemoryTrim.h"
#include "lib/functions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
class WorkspaceTest : public test::ServiceFixture
{
protected:
    // The handler reads `stored` and `saveAnswer` at the moment a request arrives, so a test
    // changes the service's next answer simply by assigning to them.
    void SetUp() override
    {
        ServiceFixture::SetUp();
        // Puts timers under the test clock, so that the save debounce runs out through
        // `clock.advance` and `pendingTimers` can be compared exactly.
        clock.driveTimers();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target == "/v1/workspace" && r.method == "GET")
                return { 200, stored };
            if (r.target == "/v1/workspace" && r.method == "PUT")
                return saveAnswer;
            if (r.target.startsWith("/v1/channels") || r.target.startsWith("/v1/watchlist"))
                return { 200, "[]" };
            return { 200, "[]" };
        });
    }

    // Brings up a signed-in gateway and a visible workspace of a fixed size, but does not wait for
    // the stored layout. A test can therefore act before that answer arrives; the others call
    // `waitForFetch` next.
    void open()
    {
        signIn();
        socket = new test::FakeSocket;
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        socket->accept();
        socket->deliver(frames::authOk("Alice", {}));
        // The live gateway's own wait (its next ping) is not the workspace's.
        gatewayTimers = clock.pendingTimers();
        workspace = std::make_unique<ui::Workspace>(*gateway);
        workspace->resize(960, 700);
        workspace->show();
    }

    /// The stored layout has been asked for and its answer applied (or ignored).
    void waitForFetch()
    {
        // Expects exactly one GET since the request list was last cleared. A test that builds a
        // second workspace has to call `server.clear()` first, or the count reaches 2 and this
        // wait fails.
        ASSERT_TRUE(test::waitFor([this] { return requests("GET") == 1; }));
        ASSERT_TRUE(test::waitFor([this] { return workspace->layoutFetched(); }));
    }

    /// Lets the debounce run out and waits for the save to reach the service.
    void saveNow(int expectedPuts)
    {
        // `expectedPuts` is a running total since the last `server.clear()`, not the number of new
        // saves: a test's second save passes 2. Advancing the clock only starts the request, hence
        // the wait for it to be recorded.
        clock.advance(ui::SAVE_DEBOUNCE_MS);
        ASSERT_TRUE(test::waitFor([&] { return requests("PUT") == expectedPuts; }));
    }

    /// The body of the newest layout saved: other requests (charts, drawings) may come after it.
    QByteArray lastSaved() const
    {
        // Kept as a local list so that both reverse iterators belong to the same container.
        const QList<test::RecordedRequest> all = server.requests();
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if (it->target == "/v1/workspace" && it->method == "PUT")
                return it->body;
        ADD_FAILURE() << "no layout was saved";
        return {};
    }

    // Counts layout requests by exact target, so calls made by the views inside the panels do not
    // disturb the totals.
    int requests(const QByteArray& method) const
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.target == "/v1/workspace" && r.method == method;
        return n;
    }

    /// Acknowledges a command as the gateway would.
    void ack(
        const QString& symbol, const QString& fn, const QString& range = {}, bool newPanel = false)
    {
        // The new-panel flag goes only to the gateway and is not part of the acknowledgement
        // frame, so the command has to be issued before the frame is delivered. An empty symbol
        // gives a text with a leading space, such as " GP".
        gateway->command(symbol + " " + fn, newPanel);
        socket->deliver(frames::ack(symbol + " " + fn, true, "ok", symbol, fn, range));
    }

    // Valid only while the workspace exists and has not been torn down: after `tearDown` the
    // pointer dereferenced here is null.
    dock::DockArea& dock() { return *workspace->dock(); }
    /// Lets layouts, end-of-turn notifications and deferred deletions run.
    static void settle()
    {
        QCoreApplication::processEvents();
        // `processEvents` on its own does not carry out deletions deferred at this event loop
        // level, so they are dispatched by name. The second pass then handles whatever those
        // deletions posted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Null when the panel has no renderer or one of another type; the tests dereference the result
    // and so rely on the id naming a function panel.
    ui::FnRenderer* renderer(const QString& id)
    {
        return dynamic_cast<ui::FnRenderer*>(dock().renderer(id));
    }

    // What GET answers with. JSON null stands for an account with no saved layout, which leaves
    // the dock empty.
    QByteArray stored = "null";
    CannedResponse saveAnswer { 200, "{}" };
    test::AppStyle style;
    test::FakeSocket* socket = nullptr;
    // Timers the gateway had pending before the workspace was built. Comparing against this
    // baseline shows whether the workspace left a timer of its own running.
    qsizetype gatewayTimers = 0;
    std::unique_ptr<core::Gateway> gateway;
    // Declared after the gateway it refers to: members are destroyed in reverse order, so the
    // workspace goes first.
    std::unique_ptr<ui::Workspace> workspace;
};
} // namespace

// With no range given, the GP title shows a default that depends on the symbol: 1D for AAPL, 1M
// for EURUSD. UST10Y shows 1M even when 1D is asked for, so the title gives the range in effect
// and not the one requested. ALRT leaves its symbol out of the title altogether.
TEST(WorkspaceTitles, PanelTitleTable)
{
    const struct
    {
        ui::FnParams params;
        const char* title;
    } cases[] = {
        { { "GP", "AAPL", "" }, "AAPL GP · 1D" },
        { { "GP", "AAPL", "1Y" }, "AAPL GP · 1Y" },
        { { "GP", "EURUSD", "" }, "EURUSD GP · 1M" },
        { { "GP", "UST10Y", "1D" }, "UST10Y GP · 1M" },
        { { "GP", "", "" }, "GP · 1D" },
        { { "N", "AAPL", "" }, "AAPL N" },
        { { "N", "", "" }, "N · NEWS" },
        { { "W", "", "" }, "W · WATCHLIST" },
        { { "ALRT", "BTC-USD", "" }, "ALRT · ALERTS" },
        { { "CMDTY", "CL=F", "" }, "CL=F CMDTY · CURVE" },
        { { "CMDTY", "", "" }, "CMDTY · COMMODITIES" },
        { { "COMP", "AAPL", "" }, "AAPL COMP · COMPARE" },
        { { "COMP", "", "" }, "COMP · COMPARE" },
        { { "RISK", "", "" }, "RISK · PORTFOLIO RISK" },
        { { "DES", "AAPL", "" }, "AAPL DES" },
        { { "DES", "", "" }, "DES" },
        { { "", "", "" }, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ui::panelTitle(c.params), QString::fromUtf8(c.title));
    }
}

// Checks the view table and the gateway's function list against each other in both directions, so
// a function added to one and not the other fails here.
TEST(WorkspaceTitles, RegistryHasOneRowPerFunction)
{
    QStringList registered;
    for (const ui::FnView& view : ui::fnViews()) {
        SCOPED_TRACE(view.fn.toStdString());
        EXPECT_TRUE(core::FUNCTIONS.contains(view.fn)) << "only functions the gateway routes";
        EXPECT_FALSE(registered.contains(view.fn)) << "one row per mnemonic";
        EXPECT_TRUE(bool(view.title));
        registered << view.fn;
        // Compares addresses: the lookup has to return the row inside the table itself, which is
        // why the loop takes each view by reference and not as a copy.
        EXPECT_EQ(ui::findFnView(view.fn), &view);
    }
    for (const QString& fn : core::FUNCTIONS)
        EXPECT_TRUE(registered.contains(fn)) << fn.toStdString();
    EXPECT_EQ(ui::findFnView("ZZ"), nullptr);
    // only the chart follows a later range in place
    for (const ui::FnView& view : ui::fnViews())
        EXPECT_EQ(bool(view.updateRange), view.fn == "GP") << view.fn.toStdString();
}

// The updater receives a plain widget pointer, so it has to check the type itself. A wrong widget
// and a null one must each produce one message, and the wrong widget must stay as it was.
TEST(WorkspaceTitles, AnInPlaceUpdateHandedAnotherViewIsReportedAndChangesNothing)
{
    const ui::FnView* gp = ui::findFnView("GP");
    ASSERT_TRUE(gp && gp->updateRange);
    test::MessageLog log("verdanix.assert");
    QLabel other(QStringLiteral("not a chart"));
    gp->updateRange(&other, "1Y");
    gp->updateRange(nullptr, "1Y");
    ASSERT_EQ(log.messages().size(), 2);
    EXPECT_TRUE(log.messages()[0].contains("GpPanel")) << log.messages()[0].toStdString();
    EXPECT_TRUE(log.messages()[0].contains("QLabel")) << log.messages()[0].toStdString();
    EXPECT_EQ(other.text(), "not a chart");
}

// Follows one panel through changes of range, symbol and function. The mount count tells the two
// kinds of update apart: it stays the same when the existing view is updated and rises when a new
// one is built.
TEST_F(WorkspaceTest, EnterRetargetsShiftEnterSplitsAndRangeChangesKeepTheView)
{
    open();
    waitForFetch();
    EXPECT_TRUE(dock().watermark()->isVisible());

    ack("AAPL", "GP");
    ASSERT_EQ(dock().panels().size(), 1);
    const QString first = dock().panels().first();
    // Only the prefix is checked, so the rest of the generated id may change without breaking the
    // test.
    EXPECT_TRUE(first.startsWith("fn-1-"));
    EXPECT_EQ(dock().title(first), "AAPL GP · 1D");
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(first)), 1);

    ack("AAPL", "GP", "1Y"); // range only: same view
    EXPECT_EQ(dock().panels(), QStringList { first });
    EXPECT_EQ(dock().title(first), "AAPL GP · 1Y");
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(first)), 1);
    // Good only until the next mount. The MSFT command further down builds a new view, so this
    // pointer is not used after it.
    auto* gp = qobject_cast<ui::GpPanel*>(renderer(first)->surface());
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->range(), "1Y");

    // A range chip updates the panel's parameters, its title and the same chart.
    emit gp->head()->rangeClicked("5D");
    EXPECT_EQ(dock().title(first), "AAPL GP · 5D");
    EXPECT_EQ(dock().parameters(first).value("range").toString(), "5D");
    EXPECT_EQ(gp->range(), "5D");
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(first)), 1);

    ack("MSFT", "GP"); // new symbol: fresh view
    EXPECT_EQ(dock().title(first), "MSFT GP · 1D");
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(first)), 2);
    // The 5D picked for AAPL does not carry over to the new symbol. The parameters hold an empty
    // range, and the 1D in the title is the default worked out from it.
    EXPECT_EQ(renderer(first)->params(), (ui::FnParams { "GP", "MSFT", "" }));

    ack("MSFT", "GP"); // the same again routes again, with identical parameters
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(first)), 2);

    ack("AAPL", "DES", "", true);
    ASSERT_EQ(dock().panels().size(), 2);
    const QString second = dock().activePanel();
    EXPECT_NE(second, first);
    EXPECT_EQ(dock().title(second), "AAPL DES");
    // A new panel opens in a group of its own beside the first, not as a second tab in the same
    // group.
    EXPECT_EQ(dock().model().groupIds().size(), 2);
    EXPECT_NE(dock().model().groupOf(first), dock().model().groupOf(second));
    // The new panel sits to the right of the first one.
    EXPECT_EQ(dock().panels(), (QStringList { first, second }));

    ack("TSLA", "FA"); // Enter now retargets the new, focused panel
    EXPECT_EQ(dock().title(second), "TSLA FA");
    EXPECT_EQ(dock().title(first), "MSFT GP · 1D");
}

// Runs every registered function without a symbol through the same single panel. Views that need a
// symbol must show an error frame and send no request for their data; the others must show their
// own view.
TEST_F(WorkspaceTest, ABareMnemonicThatNeedsASymbolSaysSoAndAsksNoService)
{
    open();
    waitForFetch();
    const QStringList needing { "GP", "DES", "STAT", "FA", "EVTS", "OMON" };
    // The views that need a symbol first, so that no other view's requests are in flight.
    QList<const ui::FnView*> views;
    // Inserting at 0 puts a view that needs a symbol at the front, and inserting at `size()`
    // appends the rest. GP, N, DES in table order would become DES, GP, N.
    for (const ui::FnView& view : ui::fnViews())
        views.insert(needing.contains(view.fn) ? 0 : views.size(), &view);
    for (const ui::FnView* view : views) {
        SCOPED_TRACE(view->fn.toStdString());
        ack("", view->fn);
        ASSERT_EQ(dock().panels().size(), 1) << "Enter retargets the one panel";
        // The error is shown in a bare `PanelFrame`, so this cast doubles as the test for it: it
        // gives null when the function's own view is in the panel.
        const auto* frame
            = qobject_cast<const ui::PanelFrame*>(renderer(dock().panels().first())->surface());
        const bool needs = needing.contains(view->fn);
        EXPECT_EQ(view->needsSymbol, needs);
        if (!needs) {
            EXPECT_EQ(frame, nullptr) << "a view of its own";
            continue;
        }
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->state(), ui::PanelFrame::State::Error);
        EXPECT_EQ(ui::TestAccess::statusLine(*frame)->text(),
            "✗ " + view->fn + " needs a symbol — e.g. AAPL " + view->fn);
        EXPECT_TRUE(ui::TestAccess::statusLine(*frame)->isVisible());
        // Gives a request sent by mistake the chance to go out before the list is searched for it.
        QCoreApplication::processEvents();
        for (const auto& r : server.requests()) {
            for (const char* record : { "/v1/bars", "/v1/technicals", "/v1/describe", "/v1/stats",
                     "/v1/fundamentals", "/v1/events", "/v1/omon" })
                EXPECT_FALSE(r.target.startsWith(record)) << r.target.toStdString();
        }
    }
    // A new range for a bare chart keeps the error line: there is no chart to hand it to.
    {
        // The chart's in-place updater reports any widget that is not a chart. An empty log
        // therefore shows that the error frame was never handed to it.
        test::MessageLog log("verdanix.assert");
        ack("", "GP");
        ui::FnRenderer* bare = renderer(dock().panels().first());
        // Taken after the bare GP command, since replacing the last view of the loop is itself a
        // mount.
        const int mounts = ui::TestAccess::mounts(*bare);
        ack("", "GP", "1Y");
        ASSERT_EQ(renderer(dock().panels().first()), bare);
        EXPECT_EQ(ui::TestAccess::mounts(*bare), mounts) << "a range alone builds nothing new";
        const auto* frame = qobject_cast<const ui::PanelFrame*>(bare->surface());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->state(), ui::PanelFrame::State::Error);
        EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    }
    // With a symbol the view itself comes, and asks for its record.
    ack("AAPL", "DES");
    EXPECT_EQ(qobject_cast<ui::PanelFrame*>(renderer(dock().panels().first())->surface()), nullptr);
    ASSERT_TRUE(test::waitFor([&] {
        return std::any_of(server.requests().cbegin(), server.requests().cend(),
            [](const auto& r) { return r.target == "/v1/describe/AAPL"; });
    }));
}

// The debounce has to restart at each change. Counted from the first one it would run out at 900
// ms, yet the save must still be pending at 1349 ms.
TEST_F(WorkspaceTest, BurstOfChangesSavesOnceAfterTheDebounce)
{
    open();
    waitForFetch();
    // Ten changes within half a second.
    for (int i = 0; i < 10; ++i) {
        ack(QString("SYM%1").arg(i), "DES");
        clock.advance(50);
    }
    EXPECT_TRUE(workspace->savePending());
    // The loop already advanced 50 ms after the tenth change, so that much is subtracted, and one
    // more to stop just short: 50 + 849 = 899 of the 900 ms.
    clock.advance(ui::SAVE_DEBOUNCE_MS - 50 - 1);
    EXPECT_TRUE(workspace->savePending()); // 899 ms after the last change
    clock.advance(1);
    EXPECT_FALSE(workspace->savePending());
    // One save, nothing after it (ten retargets rebuild ten views: the heap's trim may wait).
    EXPECT_EQ(clock.pendingTimers(), gatewayTimers + (core::memoryTrimPending() ? 1 : 0));
    ASSERT_TRUE(test::waitFor([this] { return requests("PUT") == 1; }));

    const QJsonObject doc
        = QJsonDocument::fromJson(lastSaved()).object().value("layout").toObject();
    EXPECT_EQ(doc.value("v").toInt(), ui::LAYOUT_V);
    const QJsonObject panels = doc.value("dock").toObject().value("panels").toObject();
    ASSERT_EQ(panels.size(), 1);
    const QJsonObject panel = panels.begin()->toObject();
    EXPECT_EQ(panel.value("contentComponent").toString(), "fn");
    EXPECT_EQ(panel.value("title").toString(), "SYM9 DES");
    // The range is stored as an empty string when none was given, so the default is worked out
    // afresh on restore and not frozen into the layout.
    EXPECT_EQ(panel.value("params").toObject(),
        (QJsonObject { { "fn", "DES" }, { "symbol", "SYM9" }, { "range", "" } }));
}

TEST_F(WorkspaceTest, StoredLayoutRestoresWithoutSavingAndBadDocumentsAreIgnored)
{
    // Save a layout of two panels, then restore it in a fresh workspace.
    open();
    waitForFetch();
    ack("AAPL", "GP", "1Y");
    ack("ETH-USD", "N", "", true);
    saveNow(1);
    // The PUT body already has the shape the GET answer needs, with the layout under a "layout"
    // key, so it is served back with only its formatting normalised.
    stored = QJsonDocument(QJsonDocument::fromJson(lastSaved()).object())
                 .toJson(QJsonDocument::Compact);
    const QStringList panels = dock().panels();
    workspace.reset();
    // Drops the first workspace's GET from the record, because the next `waitForFetch` expects to
    // count exactly one.
    server.clear();

    workspace = std::make_unique<ui::Workspace>(*gateway);
    workspace->resize(960, 700);
    workspace->show();
    waitForFetch();
    EXPECT_EQ(dock().panels(), panels);
    EXPECT_EQ(dock().title(panels[0]), "AAPL GP · 1Y");
    EXPECT_EQ(renderer(panels[1])->params(), (ui::FnParams { "N", "ETH-USD", "" }));
    EXPECT_FALSE(workspace->savePending()); // restoring is not a change of the user's
    EXPECT_EQ(clock.pendingTimers(), gatewayTimers);

    // The first document has version 2 where 1 is expected, and the second has no dock. A document
    // that cannot be used must leave an empty dock, not a half-built one.
    const QByteArray rejected[] = {
        R"({"layout":{"v":2,"dock":{}}})",
        R"({"layout":{"v":1}})",
        R"({"layout":{"v":1,"dock":{"grid":{"root":{"type":"leaf","data":{"id":"1","views":[]}},"width":1,"height":1,"orientation":"HORIZONTAL"},"panels":{}}}}})",
    };
    for (const QByteArray& doc : rejected) {
        SCOPED_TRACE(doc.toStdString());
        stored = doc;
        workspace.reset();
        server.clear();
        workspace = std::make_unique<ui::Workspace>(*gateway);
        waitForFetch();
        EXPECT_TRUE(dock().panels().isEmpty());
        ack("AAPL", "DES"); // and the workspace is usable
        EXPECT_EQ(dock().panels().size(), 1);
    }
}

// The stored layout holds a YC panel. Once the user has opened something, applying that layout
// late would replace their work, so the answer must be dropped.
TEST_F(WorkspaceTest, APanelOpenedBeforeTheStoredLayoutArrivesWins)
{
    stored
        = R"({"layout":{"v":1,"dock":{"grid":{"root":{"type":"branch","data":[{"type":"leaf","data":{"id":"1","views":["fn-1-1"],"activeView":"fn-1-1"},"size":900}],"size":700},"width":900,"height":700,"orientation":"HORIZONTAL"},"panels":{"fn-1-1":{"id":"fn-1-1","contentComponent":"fn","params":{"fn":"YC","symbol":"","range":""},"title":"YC · PAR CURVE"}},"activeGroup":"1"}}})";
    // Set before the workspace exists, so that its very first GET is already held back.
    server.setHolding(true);
    open();
    // `waitForFetch` cannot be used here, since it also waits for the answer that is being held.
    // Other requests may be held as well, hence at least one and not exactly one.
    ASSERT_TRUE(test::waitFor([this] { return server.heldCount() >= 1; }));
    ack("AAPL", "DES");
    server.setHolding(false);
    for (qsizetype i = 0; i < server.heldCount(); ++i)
        server.release(i);
    // The fetch counts as finished even though its layout is not applied, so this wait ends in
    // both cases and the checks below decide which one it was.
    ASSERT_TRUE(test::waitFor([this] { return workspace->layoutFetched(); }));
    ASSERT_EQ(dock().panels().size(), 1);
    EXPECT_EQ(dock().title(dock().panels().first()), "AAPL DES");
}

TEST_F(WorkspaceTest, ClosingTheLastTabSavesAnEmptyLayoutAndShowsTheWatermark)
{
    open();
    waitForFetch();
    ack("AAPL", "DES");
    // Flushes the save owed for opening the panel. Left pending, it would satisfy the wait for
    // `savePending` below before the close had been announced.
    saveNow(1);
    dock().closePanel(dock().panels().first());
    // Announced at the end of the turn.
    ASSERT_TRUE(test::waitFor([this] { return workspace->savePending(); }));
    saveNow(2);
    const QJsonObject doc
        = QJsonDocument::fromJson(lastSaved()).object().value("layout").toObject();
    EXPECT_TRUE(doc.value("dock").toObject().value("panels").toObject().isEmpty());
    EXPECT_TRUE(dock().watermark()->isVisible());
}

// The gateway outlives the torn-down workspace and still delivers acknowledgements, so the
// workspace has to ignore them with its dock already gone and must not start a new debounce.
TEST_F(WorkspaceTest, TearDownDropsAPendingSave)
{
    open();
    waitForFetch();
    ack("AAPL", "DES");
    EXPECT_TRUE(workspace->savePending());
    workspace->tearDown();
    EXPECT_FALSE(workspace->savePending());
    EXPECT_EQ(workspace->dock(), nullptr);
    ack("MSFT", "DES"); // routing after teardown is ignored
    EXPECT_FALSE(workspace->savePending());
    EXPECT_EQ(clock.pendingTimers(), gatewayTimers);
}

TEST_F(WorkspaceTest, AFailedSaveIsWrittenToTheCommandLog)
{
    open();
    waitForFetch();
    // Set before the save goes out, because the answer is chosen when the request arrives. The PUT
    // is still recorded, so `saveNow(1)` succeeds although the service refuses the layout.
    saveAnswer = { 503, "{}" };
    ack("AAPL", "DES");
    saveNow(1);
    const QString expected = "✗ layout not saved: workspace 503";
    // The newest log line comes first. The wait is needed because the line is written when the
    // answer comes back, which is later than the moment the request is recorded.
    ASSERT_TRUE(test::waitFor([&] { return gateway->state().log().first() == expected; }));

    // The next change saves the whole layout again.
    saveAnswer = { 200, "{}" };
    ack("MSFT", "DES");
    saveNow(2);
    EXPECT_EQ(gateway->state().log().count(expected), 1);
}

// Follows a panel into a separate window and through a save, a teardown and a restore. The panel
// id stays the same throughout, so `moved` still names it in the second workspace.
TEST_F(WorkspaceTest, APanelInItsOwnWindowTakesCommandsAndComesBackAsAWindow)
{
    open();
    waitForFetch();
    ack("AAPL", "DES");
    ack("MSFT", "DES", "", true);
    const QString moved = dock().activePanel();
    ASSERT_TRUE(workspace->moveFocusedPanelToNewWindow());
    ASSERT_EQ(dock().windowIds().size(), 1);
    // Looks the window up on each call, because the dock behind it is replaced halfway through the
    // test. `value(0)` gives a default id when there are no windows, where plain indexing would be
    // out of range.
    const auto window = [this] { return dock().windowWidget(dock().windowIds().value(0)); };
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->windowTitle(), "Verdanix — MSFT DES");

    // Plain Enter retargets the focused panel, in its own window.
    ack("TSLA", "DES");
    EXPECT_EQ(dock().title(moved), "TSLA DES");
    EXPECT_EQ(window()->windowTitle(), "Verdanix — TSLA DES");
    EXPECT_EQ(dock().model().windowOf(dock().model().groupOf(moved)), dock().windowIds().front());
    saveNow(1);
    const QByteArray saved = lastSaved();
    const QJsonArray floating = QJsonDocument::fromJson(saved)
                                    .object()["layout"]
                                    .toObject()["dock"]
                                    .toObject()["floatingGroups"]
                                    .toArray();
    ASSERT_EQ(floating.size(), 1);
    // The floating group must list the moved panel alone; the AAPL panel stays in the main grid.
    EXPECT_EQ(floating[0].toObject()["data"].toObject()["views"].toArray(), QJsonArray({ moved }));

    // Signing out takes the window along; the next sign-in brings it back.
    QPointer<QWidget> old = window();
    // The old window may be deleted at once or merely hidden. The guarded pointer becomes null in
    // the first case, so the check accepts either without touching a dead widget.
    workspace->tearDown();
    EXPECT_TRUE(old.isNull() || !old->isVisible());
    stored = saved;
    workspace.reset();
    server.clear();
    workspace = std::make_unique<ui::Workspace>(*gateway);
    workspace->resize(960, 700);
    workspace->show();
    waitForFetch();
    ASSERT_EQ(dock().windowIds().size(), 1);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), "Verdanix — TSLA DES");
    EXPECT_EQ(renderer(moved)->params(), (ui::FnParams { "DES", "TSLA", "" }));
    EXPECT_FALSE(workspace->savePending());
    // The focused panel is the only one of its window: moving it again keeps that window.
    ASSERT_EQ(dock().activePanel(), moved);
    // Returns true although nothing moves: the request counts as met, and no second window
    // appears.
    EXPECT_TRUE(workspace->moveFocusedPanelToNewWindow());
    EXPECT_EQ(dock().windowIds().size(), 1);
}

TEST_F(WorkspaceTest, AfterClosingTheFocusedPanelEnterRetargetsTheOneBesideIt)
{
    open();
    waitForFetch();
    ack("AAPL", "DES");
    ack("MSFT", "DES", "", true);
    ack("TSLA", "DES", "", true);
    const QStringList panels = dock().panels();
    ASSERT_EQ(panels.size(), 3);
    ASSERT_EQ(dock().activePanel(), panels[2]);
    // Closed with its tab's close button, as the user does.
    dock::DockTabBar* bar = dock().groupWidget(dock().model().groupOf(panels[2]))->tabBar();
    // Each of these panels was opened in a group of its own, so the tab at index 0 of this bar is
    // the focused panel.
    QTest::mouseClick(bar->closeButton(0), Qt::LeftButton);
    ASSERT_EQ(dock().panels().size(), 2);
    // Focus passes to the neighbour on the left and not to the first panel, and the next plain
    // command follows it there.
    EXPECT_EQ(dock().activePanel(), panels[1]);
    ack("NVDA", "DES");
    EXPECT_EQ(dock().title(panels[1]), "NVDA DES");
    EXPECT_EQ(dock().title(panels[0]), "AAPL DES");
}

// Thirty panels side by side in 960 pixels leave about 32 pixels each, too few for a usable tab in
// a single row. Each tab must still be reachable after opening, after a drag and after a restore.
TEST_F(WorkspaceTest, ThirtyPanelsCanEachBeFoundAndClosedAfterOpeningASashDragAndARestore)
{
    open();
    waitForFetch();
    const QStringList symbols { "BTC-USD", "ETH-USD", "AAPL", "MSFT", "SPY", "EURUSD" };
    for (int i = 0; i < 30; ++i)
        ack(symbols[i % symbols.size()], "DES", "", i > 0); // Shift+Enter after the first
    ASSERT_EQ(dock().panels().size(), 30);
    // The reachability check works on real geometry, so pending layouts have to run first; the
    // same holds before the later checks.
    settle();
    {
        SCOPED_TRACE("opened");
        dock::test::expectEveryTabReachable(dock(), *workspace);
    }
    // Enter goes on retargeting the panel opened last.
    const QString last = dock().activePanel();
    ASSERT_EQ(last, dock().panels().last());
    ack("TSLA", "DES");
    EXPECT_EQ(dock().title(last), "TSLA DES");

    // The first sash pulled past the right edge of the workspace.
    auto* root = dock().findChild<dock::DockSplitter*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(root, nullptr);
    const int before = root->widget(0)->width();
    // Handle 1 sits between widgets 0 and 1. In a `QSplitter` handle 0 belongs to the left edge
    // and is never shown.
    QSplitterHandle* handle = root->handle(1);
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    // The handle follows the pointer, so each point is taken relative to where it is now.
    for (int x : { 300, 600, 900, 1200, 1500 })
        QTest::mouseMove(handle, handle->mapFrom(root, QPoint(x, 300)));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(root, QPoint(1500, 300)));
    settle();
    // Guards the check that follows: had the drag moved nothing, it would only repeat the one made
    // after opening.
    EXPECT_GT(root->widget(0)->width(), before);
    {
        SCOPED_TRACE("after a sash drag");
        dock::test::expectEveryTabReachable(dock(), *workspace);
    }

    // Signed in again, on this screen and on a smaller one.
    saveNow(1);
    // The clock has not moved since the fetch, so the openings, the retarget and the drag all fell
    // into one debounce and this single save holds them all.
    stored = lastSaved();
    // Both passes restore the same saved document, the second into a window smaller than the one
    // it was saved from, so stored sizes cannot simply be taken over as they are.
    for (const QSize size : { QSize(960, 700), QSize(600, 420) }) {
        SCOPED_TRACE("restored at " + std::to_string(size.width()));
        workspace.reset();
        server.clear();
        workspace = std::make_unique<ui::Workspace>(*gateway);
        workspace->resize(size);
        workspace->show();
        waitForFetch();
        settle();
        ASSERT_EQ(dock().panels().size(), 30);
        EXPECT_EQ(dock().activePanel(), last);
        dock::test::expectEveryTabReachable(dock(), *workspace);
    }
}

// Chart settings travel with the panel's parameters: a chip changes the dock's copy and the live
// chart together, and the saved layout brings them back in a new workspace.
TEST_F(WorkspaceTest, ChartTypeScaleAndStudiesAreStoredWithTheGpPanel)
{
    open();
    waitForFetch();
    ack("AAPL", "GP", "1Y");
    const QString id = dock().panels().first();
    auto* gp = qobject_cast<ui::GpPanel*>(renderer(id)->surface());
    ASSERT_NE(gp, nullptr);
    // A panel never touched stores nothing beside its range.
    EXPECT_FALSE(dock().parameters(id).contains("chartType"));

    emit gp->head()->typeClicked(core::ChartType::Area);
    emit gp->head()->scaleClicked(core::PriceScaleKind::Log);
    EXPECT_EQ(dock().parameters(id).value("chartType").toString(), "area");
    EXPECT_EQ(dock().parameters(id).value("priceScale").toString(), "log");
    EXPECT_EQ(ui::TestAccess::mounts(*renderer(id)), 1); // the same chart, not a new one
    EXPECT_TRUE(workspace->savePending());
    saveNow(1);
    stored = QJsonDocument(QJsonDocument::fromJson(lastSaved()).object())
                 .toJson(QJsonDocument::Compact);

    workspace.reset();
    server.clear();
    workspace = std::make_unique<ui::Workspace>(*gateway);
    workspace->resize(960, 700);
    workspace->show();
    waitForFetch();
    // Fetched again because the earlier pointer belonged to the workspace that was destroyed.
    gp = qobject_cast<ui::GpPanel*>(renderer(dock().panels().first())->surface());
    ASSERT_NE(gp, nullptr);
    EXPECT_EQ(gp->chart()->prefs().type, core::ChartType::Area);
    EXPECT_EQ(gp->chart()->prefs().scale, core::PriceScaleKind::Log);
    // Checks the drawing widget as well as the preferences, since a restored preference that never
    // reached it would leave the chart on its old scale.
    EXPECT_EQ(gp->chart()->chartWidget()->scaleMode(), chart::ScaleMode::Log);
    EXPECT_EQ(ui::TestAccess::typeChip(*gp->head())->text(), "AREA ▾");

    // Back to the default: the field leaves the stored parameters again.
    emit gp->head()->typeClicked(core::ChartType::Candles);
    EXPECT_FALSE(dock().parameters(dock().panels().first()).contains("chartType"));
}

// Many views built or destroyed in a row must lead to a single trim, made after the burst and not
// during it. The feed that keeps ticking must not put that trim off for ever.
TEST_F(WorkspaceTest, ABurstOfPanelsOpenedOrClosedHandsTheFreedPagesBackOnceItGoesQuiet)
{
    open();
    waitForFetch();
    struct Case
    {
        const char* name;
        std::function<void()> burst;
    };
    // The order matters: the second case closes the panels that the first one left open.
    const Case cases[] = {
        { "ten panels opened",
            [this] {
                for (int i = 0; i < 10; ++i)
                    ack("AAPL", "DES", "", true);
            } },
        { "the same ten closed",
            [this] {
                for (const QString& id : dock().panels())
                    dock().closePanel(id);
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is not reset between the cases, so each one compares against its own starting
        // value.
        const int before = core::memoryTrims();
        c.burst();
        settle();
        // Not while the burst goes on: only once nothing more came for the quiet period.
        EXPECT_EQ(core::memoryTrims(), before);
        // A live feed ticks on through the quiet period.
        for (int i = 0; i < 3 && core::memoryTrims() == before; ++i) {
            // Twenty quotes arrive ahead of each quiet period. Up to three periods are allowed,
            // and the loop ends at the first trim seen.
            for (int tick = 0; tick < 20; ++tick)
                socket->deliver(frames::quote("AAPL", 180 + tick, 1'700'000'000'000 + tick));
            clock.advance(core::TRIM_QUIET_MS);
        }
        // Exactly one more, so a trim for each panel would fail just as surely as none at all.
        EXPECT_EQ(core::memoryTrims(), before + 1);
    }
}
