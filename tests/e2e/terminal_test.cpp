/*
 * Plays a user's session through the real application window: signing in, watching ticks,
 * chatting, opening and moving panels, logging out and coming back. Input goes through the
 * widgets, and results are read both from the widgets and from the workspace the data service has
 * stored. The fixture keeps the latest stored workspace between polls, which lets a test wait
 * until a save has arrived before it logs out. After a new sign-in the dock is looked up again and
 * compared with what was arranged before.
 */
#include "SandboxProcess.h"
#include "TestAccess.h"
#include "testing.h"

#include "App.h"
#include "components/frame/ChatPanel.h"
#include "components/frame/CommandBar.h"
#include "components/frame/CommandLog.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "dock/DockArea.h"
#include "dock/DockWindow.h"
#include "lib/SecretStore.h"
#include "lib/api.h"
#include "lib/auth.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
class TerminalEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Kept by the fixture as well as installed, so that a test can look into the store itself
        // after a logout.
        store = std::make_shared<core::MemorySecretStore>();
        core::installSecretStore(store);
    }

    void signInThroughTheScreen(ui::App& app, const QString& user)
    {
        ASSERT_TRUE(app.showsLogin());
        QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), user);
        QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "verdanix");
        QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
        // Waits for the live status too, so that a caller can type a command as soon as this
        // returns.
        ASSERT_TRUE(test::waitFor(
            [&] { return app.terminal()->topBar()->status()->text() == "● LIVE"; }, 10000));
    }

    void type(ui::App& app, const QString& line, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Returns once the key is pressed, without waiting for an acknowledgement; callers wait
        // for the effect they expect.
        QLineEdit* input = ui::TestAccess::commandBar(*app.terminal())->input();
        QTest::keyClicks(input, line);
        QTest::keyClick(input, Qt::Key_Return, modifiers);
    }

    /// The grid's structure and the panels' parameters, without pixel sizes.
    static QJsonValue shape(const QJsonValue& node)
    {
        const QJsonObject o = node.toObject();
        // A leaf keeps its list of views and a branch becomes an array of its children. A leaf
        // with a beside a branch of b and c gives [{leaf: [a]}, [{leaf: [b]}, {leaf: [c]}]].
        // Sizes, the active tab and anything else in the node are dropped, so layouts that differ
        // in these alone compare equal.
        if (o.value("type") == "leaf")
            return QJsonObject { { "leaf", o.value("data").toObject().value("views") } };
        QJsonArray children;
        for (const QJsonValue& child : o.value("data").toArray())
            children.append(shape(child));
        return children;
    }

    /// The grid's structure as the data service holds it for the signed-in user ("null" while
    /// the answer is on its way).
    QJsonValue storedRoot()
    {
        // Meant to be polled from a wait: a call starts a request unless one is under way and
        // returns the last answer at once. The flag keeps repeated polls from piling up requests.
        if (!m_fetching) {
            m_fetching = true;
            core::fetchWorkspace(
                &m_context, [this](core::Result<std::optional<QJsonValue>> stored) {
                    // Cleared before the answer is looked at, so that a failed request is followed
                    // by another one at the next poll.
                    m_fetching = false;
                    // The Result says whether the request worked, the optional inside it whether a
                    // workspace is stored at all. If either is missing, the previous answer stays
                    // in place.
                    if (stored && *stored) {
                        m_storedDock = stored->value().toObject().value("dock").toObject();
                        m_stored = shape(m_storedDock.value("grid").toObject().value("root"));
                    }
                });
        }
        return m_stored;
    }

    /// How many floating groups the data service holds for the signed-in user.
    qsizetype storedFloatingGroups()
    {
        // Called for its side effect of keeping the requests going; the count comes from the last
        // dock received and is 0 until there is one.
        storedRoot();
        return m_storedDock.value("floatingGroups").toArray().size();
    }

    test::SandboxProcess sandbox;
    std::shared_ptr<core::MemorySecretStore> store;
    QObject m_context;
    // Shared by the polling methods and the callback: whether a request is out, the reduced grid
    // of the last answer and the full dock it was taken from.
    bool m_fetching = false;
    QJsonValue m_stored;
    QJsonObject m_storedDock;
};
} // namespace

TEST_F(TerminalEndToEnd, SignInTickCommandChatAndLogout)
{
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signInThroughTheScreen(app, "alice");
    ui::Terminal* terminal = app.terminal();
    EXPECT_EQ(terminal->topBar()->feeds()->text(), "BTC-USD · ETH-USD");
    EXPECT_EQ(terminal->topBar()->userChip()->text(), "Alice");

    // The monitor ticks with alice's two feeds.
    ui::MonitorModel* monitor = terminal->monitor()->model();
    // A dash stands in the price column until a symbol's first tick, so both rows have to lose it.
    // The row count is tested first because the cells exist only then.
    ASSERT_TRUE(test::waitFor(
        [&] {
            return monitor->rowCount() == 2
                && monitor->data(monitor->index(0, 1), Qt::DisplayRole).toString() != "—"
                && monitor->data(monitor->index(1, 1), Qt::DisplayRole).toString() != "—";
        },
        10000));
    EXPECT_EQ(monitor->data(monitor->index(0, 0), Qt::DisplayRole).toString(), "BTC-USD");
    EXPECT_EQ(monitor->data(monitor->index(1, 0), Qt::DisplayRole).toString(), "ETH-USD");
    // The row shows the latest tick, and follows the next one.
    const core::GatewayState& state = terminal->gateway().state();
    const QString before = monitor->data(monitor->index(0, 1), Qt::DisplayRole).toString();
    // A copy, not the pointer: the quote moves on with the ticks, and the wait below compares its
    // time with this one. No events run between reading the cell and this line, so both come from
    // the same tick.
    const core::Quote first = *state.quote("BTC-USD");
    EXPECT_EQ(before, ui::fmtMonitor(first.price));
    ASSERT_TRUE(test::waitFor([&] { return state.quote("BTC-USD")->ts > first.ts; }, 10000));
    EXPECT_EQ(monitor->data(monitor->index(0, 1), Qt::DisplayRole).toString(),
        ui::fmtMonitor(state.quote("BTC-USD")->price));

    // A chat line makes the round trip.
    QTest::keyClicks(ui::TestAccess::messageField(*terminal->chat()), "hello from the e2e test");
    QTest::keyClick(ui::TestAccess::messageField(*terminal->chat()), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] {
        return terminal->chat()->lines()->toPlainText().contains("Alice hello from the e2e test");
    }));

    // A typed command writes its acknowledgement and opens a panel.
    type(app, "BTC USD GP");
    // The log lists its newest row first, so the acknowledgement is expected at the top.
    ASSERT_TRUE(test::waitFor([&] {
        return ui::TestAccess::commandLog(*terminal)->rows().first()
            == "✓ BTC USD GP  →  BTC-USD GP";
    }));
    dock::DockArea* dock = terminal->workspace()->dock();
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 1; }));
    EXPECT_EQ(dock->title(dock->panels().first()), "BTC-USD GP · 1D");

    QTest::mouseClick(ui::TestAccess::logoutButton(*terminal->topBar()), Qt::LeftButton);
    // Checked without a wait: the logout button has to bring the login screen back and remove the
    // session before the click returns.
    EXPECT_TRUE(app.showsLogin());
    EXPECT_FALSE(core::loadAuth().has_value());
    // Looks at the raw entry as well, since loadAuth alone could not tell a removed session from
    // one it was unable to read.
    EXPECT_FALSE(store->read("verdanix.auth").has_value());
}

TEST_F(TerminalEndToEnd, TheArrangementComesBackAtTheNextSignIn)
{
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signInThroughTheScreen(app, "bob");
    dock::DockArea* dock = app.terminal()->workspace()->dock();
    // One at a time: the new-panel flag belongs to the last line sent before an acknowledgement.
    const struct
    {
        const char* line;
        Qt::KeyboardModifiers modifiers;
    } commands[] = { { "AAPL DES", Qt::NoModifier }, { "MSFT FA", Qt::ShiftModifier },
        { "BTC USD GP", Qt::ShiftModifier } };
    // The count has to reach i + 1 before the next line is typed, which also fixes the order of
    // the ids used below.
    for (int i = 0; i < 3; ++i) {
        type(app, commands[i].line, commands[i].modifiers);
        ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == i + 1; }));
    }
    // Drag the chart onto the bottom edge of the first group.
    const QStringList panels = dock->panels();
    // Moves the panel through the dock's own call instead of mouse events. The ids were copied
    // first, so panels[0] and panels[2] still mean the first and third command after the move.
    dock->movePanel(panels[2], dock->model().groupOf(panels[0]), dock::DropEdge::Bottom);
    // Reduced by the same function as the stored layout, so that the two can be compared directly.
    const QJsonValue arranged = shape(dock->toJSON().value("grid").toObject().value("root"));
    // Waits for the save to be scheduled first; otherwise the next wait could pass before there
    // was anything to save.
    ASSERT_TRUE(test::waitFor([&] { return app.terminal()->workspace()->savePending(); }));
    ASSERT_TRUE(test::waitFor([&] { return !app.terminal()->workspace()->savePending(); }, 3000));
    // The save has reached the service once the service gives the arrangement back.
    ASSERT_TRUE(test::waitFor([&] { return storedRoot() == arranged; }, 10000));

    QTest::mouseClick(ui::TestAccess::logoutButton(*app.terminal()->topBar()), Qt::LeftButton);
    signInThroughTheScreen(app, "bob");
    // The new sign-in comes with its own terminal, so the dock pointer from the first session must
    // not be used any further.
    dock = app.terminal()->workspace()->dock();
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 3; }, 5000));
    EXPECT_EQ(shape(dock->toJSON().value("grid").toObject().value("root")), arranged);
    // The ids from before the logout still find their panels, so they are part of what is stored
    // and restored.
    EXPECT_EQ(dock->title(panels[2]), "BTC-USD GP · 1D");
    EXPECT_EQ(dock->title(panels[1]), "MSFT FA");
}

TEST_F(TerminalEndToEnd, AWindowThatComesBackAtSignInLeavesTheKeyboardWithTheCommandBar)
{
    ui::App app;
    app.resize(1280, 800);
    app.show();
    signInThroughTheScreen(app, "alice");
    dock::DockArea* dock = app.terminal()->workspace()->dock();
    type(app, "BTC USD DES");
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 1; }));
    ASSERT_TRUE(app.terminal()->workspace()->moveFocusedPanelToNewWindow());
    // The save has reached the service once the service gives the floating group back.
    ASSERT_TRUE(test::waitFor([&] { return storedFloatingGroups() == 1; }, 10000));

    QTest::mouseClick(ui::TestAccess::logoutButton(*app.terminal()->topBar()), Qt::LeftButton);
    signInThroughTheScreen(app, "alice");
    dock = app.terminal()->workspace()->dock();
    ASSERT_TRUE(test::waitFor([&] { return dock->windowIds().size() == 1; }, 5000));
    QWidget* window = dock->windowWidget(dock->windowIds().front());
    ASSERT_NE(window, nullptr);
    // A window can take the keyboard when it appears. Waiting until it is exposed and then
    // handling the pending events gives it that chance before the keys are typed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    // Typed keys go wherever the keyboard is: into the command bar.
    QTest::keyClicks(nullptr, "aapl des");
    // The line is not submitted, so it stays in the field; an exact match also shows that no key
    // went astray and that the field was empty.
    EXPECT_EQ(ui::TestAccess::commandBar(*app.terminal())->input()->text(), "aapl des");
}
