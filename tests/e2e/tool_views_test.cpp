/*
 * Drives the whole terminal through its widgets against a sandbox: typed keys and mouse clicks go
 * in, and the results are read back from labels, models and the gateway state. One test runs two
 * clients in the same process, an administrator at the screen and bob through a bare gateway with
 * a monitor, and follows entitlement changes from one to the other. The other test signs in once
 * and works through search, watchlist and alerts in turn. Answers arrive asynchronously, so steps
 * wait for a condition with a time limit before the checks that depend on it.
 */
#include "SandboxProcess.h"
#include "TestAccess.h"
#include "testing.h"

#include "App.h"
#include "components/frame/AlertToasts.h"
#include "components/frame/CommandBar.h"
#include "components/frame/CommandLog.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "components/functions/AdminPanel.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/SearchPanel.h"
#include "components/functions/WatchManager.h"
#include "components/panel/DataTable.h"
#include "components/panel/PanelFrame.h"
#include "dock/DockArea.h"
#include "lib/SecretStore.h"
#include "lib/auth.h"
#include "lib/gateway.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
class ToolViewsEndToEnd : public ::testing::Test
{
protected:
    // Each test starts with a new store in memory, so a session saved by one test is not there
    // when the next expects the login screen.
    void SetUp() override { core::installSecretStore(std::make_shared<core::MemorySecretStore>()); }

    // A failed ASSERT leaves just this helper and marks the test as failed; the macro also needs
    // the void return type.
    void signInThroughTheScreen(ui::App& app, const QString& user)
    {
        ASSERT_TRUE(app.showsLogin());
        QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), user);
        QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "verdanix");
        QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
        // The terminal is dereferenced here, so this wait has to come after the one for the login
        // screen to go.
        ASSERT_TRUE(test::waitFor(
            [&] { return app.terminal()->topBar()->status()->text() == "● LIVE"; }, 10000));
    }

    // The modifiers go with Return alone; the text is typed without them.
    static void type(ui::App& app, const QString& line, Qt::KeyboardModifiers modifiers = {})
    {
        QLineEdit* input = ui::TestAccess::commandBar(*app.terminal())->input();
        QTest::keyClicks(input, line);
        QTest::keyClick(input, Qt::Key_Return, modifiers);
    }

    /// The view of the function `T` mounted in the workspace, once there is one.
    template <typename T> static T* mounted(ui::App& app)
    {
        T* view = nullptr;
        // EXPECT, because ASSERT cannot be used in a function that returns a value. On a timeout
        // the result is null, which callers check before using it.
        EXPECT_TRUE(test::waitFor([&] { return (view = app.findChild<T*>()) != nullptr; }, 10000));
        return view;
    }

    // Symbols in row order, so comparing the list checks the order too. A model still waiting
    // gives an empty list, which cannot pass for an expected symbol.
    static QStringList monitorSymbols(const ui::MonitorModel& model)
    {
        QStringList out;
        if (model.waiting())
            return out;
        for (const core::Quote& q : model.rows())
            out << q.symbol;
        return out;
    }

    // A member of the fixture, which is built anew for each test: it exists before SetUp runs and
    // outlives the app and gateways local to the test body.
    test::SandboxProcess sandbox;
};
} // namespace

TEST_F(ToolViewsEndToEnd, AnAdministratorsRevokeAndGrantReachASignedInUserAtOnce)
{
    // Bob is signed in on a second client, with its own monitor.
    std::optional<core::Result<core::AuthState>> bobSession;
    QObject context;
    core::login(
        &context, "bob", "verdanix", [&](core::Result<core::AuthState> r) { bobSession = r; });
    ASSERT_TRUE(test::waitFor([&] { return bobSession.has_value(); }, 20000));
    // The optional tells that the callback ran, the Result inside it that the login succeeded;
    // hence the two dereferences when the gateway is made.
    ASSERT_TRUE(bobSession->has_value());
    // This process's stored session is the administrator's, who signs in below.
    core::clearAuth();
    core::Gateway bob(**bobSession, [] {});
    ui::Watchlist bobMonitor(bob.state());
    // A reference to the live state, so the waits below see each change as it comes in.
    const core::GatewayState& bobState = bob.state();
    ASSERT_TRUE(test::waitFor([&] { return bobState.quote("BTC-USD") != nullptr; }, 10000));
    EXPECT_EQ(monitorSymbols(*bobMonitor.model()), QStringList { "BTC-USD" });

    ui::App app;
    app.resize(1280, 800);
    app.show();
    signInThroughTheScreen(app, "admin");
    type(app, "ADMN");
    ui::AdminPanel* admin = mounted<ui::AdminPanel>(app);
    ASSERT_NE(admin, nullptr);
    ui::AdminSection* section = nullptr;
    // The sections may come after the panel is mounted, so the search is repeated. The section
    // found is read and clicked until the end of the test and has to survive the updates in
    // between.
    ASSERT_TRUE(test::waitFor(
        [&] {
            for (ui::AdminSection* s : admin->sections())
                if (ui::TestAccess::handleLabel(*s)->text() == "@bob")
                    section = s;
            return section != nullptr;
        },
        10000));
    EXPECT_EQ(ui::TestAccess::countLabel(*section)->text(), "1 feeds");

    // A second feed first, so that bob's ticks show the connection alive after the revoke.
    QPushButton* eth = nullptr;
    for (QPushButton* chip : ui::TestAccess::grantChips(*section))
        if (chip->text() == "+ ETH-USD")
            eth = chip;
    ASSERT_NE(eth, nullptr);
    QTest::mouseClick(eth, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return bobState.quote("ETH-USD") != nullptr; }, 10000));
    EXPECT_EQ(monitorSymbols(*bobMonitor.model()), (QStringList { "BTC-USD", "ETH-USD" }));

    // Revoking md.BTC-USD in ADMN: bob's feeds change without a new sign-in, and BTC-USD
    // leaves his monitor (no last price that looks live) while ETH-USD goes on ticking.
    QPushButton* revoke = nullptr;
    for (QPushButton* cross : ui::TestAccess::revokeButtons(*section))
        if (cross->toolTip().contains("revoke md.BTC-USD"))
            revoke = cross;
    ASSERT_NE(revoke, nullptr);
    QTest::mouseClick(revoke, Qt::LeftButton);
    // Comparing the whole list shows both that BTC-USD went and that ETH-USD stayed.
    ASSERT_TRUE(test::waitFor(
        [&] { return bobState.entitlements() == QStringList { "md.ETH-USD" }; }, 10000));
    EXPECT_EQ(bobState.log().first(), "· entitlements changed by admin — feeds now: ETH-USD");
    // The administrator's panel is a different client from bob's, so its count gets a wait of its
    // own.
    ASSERT_TRUE(
        test::waitFor([&] { return ui::TestAccess::countLabel(*section)->text() == "1 feeds"; }));
    EXPECT_EQ(bobState.quote("BTC-USD"), nullptr);
    EXPECT_EQ(monitorSymbols(*bobMonitor.model()), QStringList { "ETH-USD" });
    double ethAt = bobState.quote("ETH-USD")->ts;
    // Each pass needs a timestamp later than the last one seen: from 10, say, ticks at 11, 12 and
    // 13 end the loop. That gives a stray BTC-USD tick time to show up before the check below.
    for (int tick = 0; tick < 3; ++tick) {
        ASSERT_TRUE(test::waitFor([&] { return bobState.quote("ETH-USD")->ts > ethAt; }, 10000));
        ethAt = bobState.quote("ETH-USD")->ts;
    }
    EXPECT_EQ(bobState.quote("BTC-USD"), nullptr) << "no BTC-USD tick after the revoke";

    // A grant brings it back, again without a new sign-in.
    QPushButton* btc = nullptr;
    // The chips are fetched again, since the revoke has changed what can be granted.
    for (QPushButton* chip : ui::TestAccess::grantChips(*section))
        if (chip->text() == "+ BTC-USD")
            btc = chip;
    ASSERT_NE(btc, nullptr);
    QTest::mouseClick(btc, Qt::LeftButton);
    // The quote was null after the revoke, so a value here is a new one and not a leftover.
    ASSERT_TRUE(test::waitFor([&] { return bobState.quote("BTC-USD") != nullptr; }, 10000));
    // BTC-USD was granted last yet stands first, so the list does not follow the order of
    // granting.
    EXPECT_EQ(bobState.entitlements(), (QStringList { "md.BTC-USD", "md.ETH-USD" }));
    EXPECT_EQ(monitorSymbols(*bobMonitor.model()), (QStringList { "BTC-USD", "ETH-USD" }));
}

TEST_F(ToolViewsEndToEnd, FinderWatchlistAndAlertsInTheTerminal)
{
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signInThroughTheScreen(app, "alice");
    ui::Terminal* terminal = app.terminal();
    dock::DockArea* dock = terminal->workspace()->dock();
    const core::GatewayState& state = terminal->gateway().state();

    // SECF: one search for "toyota"; Enter opens the top hit's chart in a new panel.
    type(app, "SECF");
    ui::SearchPanel* finder = mounted<ui::SearchPanel>(app);
    ASSERT_NE(finder, nullptr);
    // The finder fills the one panel there is, so a count of two further down means that Enter
    // opened another.
    ASSERT_EQ(dock->panels().size(), 1);
    QTest::keyClicks(finder->input(), "toyota");
    ASSERT_TRUE(test::waitFor([&] { return !finder->rows().isEmpty(); }, 10000));
    // Six letters were typed; a search for each would have made this count 6.
    EXPECT_EQ(finder->state().latest.issued(), 1u) << "one search, after the last letter";
    EXPECT_EQ(finder->rows().first()->hit().symbol, "7203.T");
    QTest::keyClick(finder->input(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 2; }, 10000));
    EXPECT_EQ(dock->title(dock->activePanel()), "7203.T GP · 1D");
    EXPECT_EQ(state.log().first(), "✓ 7203.T GP  →  7203.T GP");

    // W: with the watchlist emptied the monitor shows every entitled feed; "+ ETH-USD" watches
    // the symbol and the monitor narrows to the watchlist.
    type(app, "W");
    ui::WatchManager* watch = mounted<ui::WatchManager>(app);
    ASSERT_NE(watch, nullptr);
    // The buttons are fetched anew on each pass, and the next click waits until the list is one
    // shorter, as in 3, 2, 1, 0. Without the wait a click could land on the button of a symbol
    // already being removed.
    while (!ui::TestAccess::removeButtons(*watch).isEmpty()) {
        const qsizetype watched = state.watchlist().size();
        QTest::mouseClick(ui::TestAccess::removeButtons(*watch).first(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return state.watchlist().size() == watched - 1; }, 10000));
    }
    EXPECT_EQ(ui::TestAccess::watchingLabel(*watch)->text(), "WATCHING (0)");
    // A waiting monitor counts as 0 symbols, so this cannot pass before it has rows.
    ASSERT_TRUE(test::waitFor(
        [&] { return monitorSymbols(*terminal->monitor()->model()).size() == 2; }, 10000));
    QPushButton* eth = nullptr;
    // The chip must be visible as well as present before it is clicked.
    ASSERT_TRUE(test::waitFor([&] {
        for (QPushButton* chip : ui::TestAccess::quickAddChips(*watch))
            if (chip->text() == "+ ETH-USD")
                eth = chip;
        return eth != nullptr && eth->isVisible();
    }));
    QTest::mouseClick(eth, Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return state.watchlist() == QStringList { "ETH-USD" }; }, 10000));
    EXPECT_EQ(monitorSymbols(*terminal->monitor()->model()), QStringList { "ETH-USD" });
    EXPECT_EQ(ui::TestAccess::watchingLabel(*watch)->text(), "WATCHING (1)");

    // ALRT: a rule that fires on the next tick turns triggered, with a toast and a log line.
    type(app, "BTC-USD ALRT");
    ui::AlertsPanel* alerts = mounted<ui::AlertsPanel>(app);
    ASSERT_NE(alerts, nullptr);
    // The symbol typed ahead of the function code is filled in already, so just the threshold
    // remains to be entered.
    EXPECT_EQ(alerts->symbolField()->text(), "BTC-USD");
    ASSERT_TRUE(test::waitFor([&] { return !alerts->frame()->loading(); }, 10000));
    // A threshold of 1 lies far below any BTC-USD price, so the rule, price ≥ 1, holds at the next
    // tick.
    QTest::keyClicks(alerts->thresholdField(), "1");
    QTest::keyClick(alerts->thresholdField(), Qt::Key_Return);
    // The size is tested first, so first() is not called on an empty list.
    ASSERT_TRUE(test::waitFor(
        [&] { return alerts->rules().size() == 1 && alerts->rules().first().triggered(); }, 15000));
    EXPECT_TRUE(alerts->table()->tableModel()->index(0, 2).data().toString().startsWith("⚡ "));
    EXPECT_NE(alerts->rearmButton(0), nullptr);
    // The rule list can read triggered before the firing's frame has reached this client.
    ASSERT_TRUE(test::waitFor([&] { return terminal->toasts()->toasts().size() == 1; }, 10000));
    // All lines are searched, as others may have been logged since. The text between the two
    // matched ends is left unchecked.
    bool logged = false;
    for (const QString& line : state.log())
        logged |= line.startsWith("⚡ ALERT BTC-USD ") && line.endsWith(" ≥ 1");
    EXPECT_TRUE(logged);
}
