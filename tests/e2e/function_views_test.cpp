/*
 * Runs the whole application against a sandboxed service, from typing credentials to reading what
 * the function panels display. Commands go in through the command bar, each opens a dock panel,
 * and the panel's id leads to the concrete view inside it. The views are inspected once their
 * frames report content, and a symbol without data is followed to its error state. The steps share
 * one session and one dock, so the order of the commands decides which panel is which.
 */
#include "SandboxProcess.h"
#include "TestAccess.h"
#include "testing.h"

#include "App.h"
#include "components/frame/CommandBar.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Workspace.h"
#include "components/functions/DescribePanel.h"
#include "components/functions/EventsPanel.h"
#include "components/functions/FundamentalsPanel.h"
#include "components/functions/OptionsMonitor.h"
#include "components/functions/StatsPanel.h"
#include "components/panel/PanelFrame.h"
#include "dock/DockArea.h"
#include "lib/SecretStore.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {

// Goes from a panel id to its renderer and from there to the widget it shows. A missing renderer,
// one of another kind or a surface of another class all give null, so callers check the result
// before using it.
template <typename View> View* viewOf(ui::Workspace& workspace, const QString& panel)
{
    auto* renderer = dynamic_cast<ui::FnRenderer*>(workspace.dock()->renderer(panel));
    return renderer ? qobject_cast<View*>(renderer->surface()) : nullptr;
}

bool shown(ui::PanelFrame* frame) { return frame->state() == ui::PanelFrame::State::Content; }

} // namespace

TEST(FunctionViewsEndToEnd, AdminOpensTheFivePerSecurityViewsByCommands)
{
    // A fresh, empty store has to be in place before the App exists: with a session to find, it
    // might not start at the login screen the test types into.
    core::installSecretStore(std::make_shared<core::MemorySecretStore>());
    test::SandboxProcess sandbox;
    // Created after the sandbox, so it is destroyed before it and the service outlives its client.
    ui::App app;
    app.resize(1280, 800);
    app.show();
    ASSERT_TRUE(app.showsLogin());
    QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), "admin");
    QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "verdanix");
    QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
    // The login screen has to be gone before the terminal is asked for its status; the live status
    // then shows that commands have a connection to travel on.
    ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
    ASSERT_TRUE(test::waitFor(
        [&] { return app.terminal()->topBar()->status()->text() == "● LIVE"; }, 10000));
    ui::Workspace& workspace = *app.terminal()->workspace();
    dock::DockArea* dock = workspace.dock();

    // One at a time: the new-panel flag belongs to the last line sent before its acknowledgement.
    const char* lines[] = { "AAPL DES", "AAPL STAT", "AAPL FA", "AAPL EVTS", "AAPL OMON" };
    QLineEdit* input = ui::TestAccess::commandBar(*app.terminal())->input();
    for (int i = 0; i < 5; ++i) {
        QTest::keyClicks(input, lines[i]);
        // Shift+Return asks for a new panel. The first line needs no modifier, as the dock is
        // still empty; the others would otherwise not raise the count to i + 1.
        QTest::keyClick(input, Qt::Key_Return, i == 0 ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == i + 1; }, 10000))
            << lines[i];
    }
    const QStringList panels = dock->panels();
    // The ids come in opening order, so panels[i] belongs to lines[i]. The lookups by index below
    // rely on the same pairing.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(dock->title(panels[i]), lines[i]);

    auto* des = viewOf<ui::DescribePanel>(workspace, panels[0]);
    auto* stat = viewOf<ui::StatsPanel>(workspace, panels[1]);
    auto* fa = viewOf<ui::FundamentalsPanel>(workspace, panels[2]);
    auto* evts = viewOf<ui::EventsPanel>(workspace, panels[3]);
    auto* omon = viewOf<ui::OptionsMonitor>(workspace, panels[4]);
    ASSERT_TRUE(des && stat && fa && evts && omon);
    // The five views load side by side, so one wait with a shared limit covers them all.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return shown(des->frame()) && shown(stat->frame()) && shown(fa->frame())
                && shown(evts->frame()) && shown(omon->frame());
        },
        20000));

    EXPECT_EQ(des->list()->valueAt(0)->text(), "Apple Inc.");
    EXPECT_EQ(des->list()->valueAt(1)->text(), "EQUITY");
    EXPECT_EQ(des->list()->valueAt(2)->text(), "NASDAQ");
    EXPECT_EQ(stat->list()->count(), 10);
    EXPECT_TRUE(stat->list()->valueAt(9)->text().endsWith("d basis"));

    EXPECT_EQ(fa->strip()->cells()[1].value.first().text, "320193");
    for (int s = 0; s < 3; ++s)
        EXPECT_GT(fa->section(s)->model()->rowCount(), 3) << s;
    EXPECT_TRUE(
        fa->section(0)->model()->headerData(1, Qt::Horizontal).toString().startsWith("FY "));

    EXPECT_EQ(evts->symbolLabel()->text(), "AAPL");
    EXPECT_EQ(evts->earnings()->model()->rowCount(), 4);
    // isVisibleTo asks whether the widget would show if the view did, so the answer does not
    // depend on the panel being in front in its group.
    EXPECT_TRUE(ui::TestAccess::consensus(*evts)->isVisibleTo(evts));

    // The row of expiries is cut at the maximum, and the note beside it tells how many are left
    // out.
    EXPECT_EQ(omon->chips()->keys().size(), ui::OMON_MAX_CHIPS);
    EXPECT_TRUE(omon->chips()->note()->text().endsWith(" more"));
    EXPECT_GT(omon->chain()->model()->rowCount(), 10);
    // A chip click switches the chain to that expiry.
    const QString second = omon->chips()->keys()[1];
    QTest::mouseClick(omon->chips()->chip(second), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return omon->chips()->active() == second; }, 10000));

    // A symbol without filings shows the service's word for it.
    QTest::keyClicks(input, "SPY FA");
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 6; }, 10000));
    // The newest panel is the last in the list, here the sixth.
    auto* spy = viewOf<ui::FundamentalsPanel>(workspace, dock->panels().last());
    ASSERT_NE(spy, nullptr);
    ASSERT_TRUE(test::waitFor(
        [&] { return spy->frame()->state() == ui::PanelFrame::State::Error; }, 10000));
    EXPECT_EQ(ui::TestAccess::statusLine(*spy->frame())->text(), "✗ no 10-K fundamentals for SPY");
}
