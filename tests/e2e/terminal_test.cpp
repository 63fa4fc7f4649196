#include "SandboxProcess.h"
#include "testing.h"

#include "App.h"
#include "components/ChatPanel.h"
#include "components/CommandBar.h"
#include "components/CommandLog.h"
#include "components/Login.h"
#include "components/Terminal.h"
#include "components/TopBar.h"
#include "components/Watchlist.h"
#include "components/Workspace.h"
#include "dock/DockArea.h"
#include "lib/SecretStore.h"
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
        store = std::make_shared<core::MemorySecretStore>();
        core::installSecretStore(store);
    }

    void signInThroughTheScreen(ui::App& app, const QString& user)
    {
        ASSERT_TRUE(app.showsLogin());
        QTest::keyClicks(app.login()->usernameField(), user);
        QTest::keyClicks(app.login()->passwordField(), "verdanix");
        QTest::keyClick(app.login()->passwordField(), Qt::Key_Return);
        ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }, 20000));
        ASSERT_TRUE(test::waitFor([&] { return app.terminal()->topBar()->status()->text() == "● LIVE"; }, 10000));
    }

    void type(ui::App& app, const QString& line, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QLineEdit* input = app.terminal()->commandBar()->input();
        QTest::keyClicks(input, line);
        QTest::keyClick(input, Qt::Key_Return, modifiers);
    }

    /// The grid's structure and the panels' parameters, without pixel sizes.
    static QJsonValue shape(const QJsonValue& node)
    {
        const QJsonObject o = node.toObject();
        if (o.value("type") == "leaf")
            return QJsonObject { { "leaf", o.value("data").toObject().value("views") } };
        QJsonArray children;
        for (const QJsonValue& child : o.value("data").toArray())
            children.append(shape(child));
        return children;
    }

    test::SandboxProcess sandbox;
    std::shared_ptr<core::MemorySecretStore> store;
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
    ASSERT_TRUE(test::waitFor([&] {
        return monitor->rowCount() == 2 && monitor->data(monitor->index(0, 1), Qt::DisplayRole).toString() != "—"
            && monitor->data(monitor->index(1, 1), Qt::DisplayRole).toString() != "—";
    }, 10000));
    EXPECT_EQ(monitor->data(monitor->index(0, 0), Qt::DisplayRole).toString(), "BTC-USD");
    EXPECT_EQ(monitor->data(monitor->index(1, 0), Qt::DisplayRole).toString(), "ETH-USD");
    const QString before = monitor->data(monitor->index(0, 1), Qt::DisplayRole).toString();
    const double ts = terminal->gateway().state().quote("BTC-USD")->ts;
    ASSERT_TRUE(test::waitFor([&] { return terminal->gateway().state().quote("BTC-USD")->ts > ts; }, 10000));
    Q_UNUSED(before);

    // A chat line makes the round trip.
    QTest::keyClicks(terminal->chat()->messageField(), "hello from the e2e test");
    QTest::keyClick(terminal->chat()->messageField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return terminal->chat()->lines()->toPlainText().contains("Alice hello from the e2e test"); }));

    // A typed command writes its acknowledgement and opens a panel.
    type(app, "BTC USD GP");
    ASSERT_TRUE(test::waitFor([&] { return terminal->commandLog()->rows().first() == "✓ BTC USD GP  →  BTC-USD GP"; }));
    dock::DockArea* dock = terminal->workspace()->dock();
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 1; }));
    EXPECT_EQ(dock->title(dock->panels().first()), "BTC-USD GP · 1D");

    QTest::mouseClick(terminal->topBar()->logoutButton(), Qt::LeftButton);
    EXPECT_TRUE(app.showsLogin());
    EXPECT_FALSE(core::loadAuth().has_value());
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
    } commands[] = { { "AAPL DES", Qt::NoModifier }, { "MSFT FA", Qt::ShiftModifier }, { "BTC USD GP", Qt::ShiftModifier } };
    for (int i = 0; i < 3; ++i) {
        type(app, commands[i].line, commands[i].modifiers);
        ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == i + 1; }));
    }
    // Drag the chart onto the bottom edge of the first group.
    const QStringList panels = dock->panels();
    dock->movePanel(panels[2], dock->model().groupOf(panels[0]), dock::DropEdge::Bottom);
    const QJsonValue arranged = shape(dock->toJSON().value("grid").toObject().value("root"));
    ASSERT_TRUE(test::waitFor([&] { return app.terminal()->workspace()->savePending(); }));
    ASSERT_TRUE(test::waitFor([&] { return !app.terminal()->workspace()->savePending(); }, 3000));
    test::waitFor([] { return false; }, 300); // the save reaches the service

    QTest::mouseClick(app.terminal()->topBar()->logoutButton(), Qt::LeftButton);
    signInThroughTheScreen(app, "bob");
    dock = app.terminal()->workspace()->dock();
    ASSERT_TRUE(test::waitFor([&] { return dock->panels().size() == 3; }, 5000));
    EXPECT_EQ(shape(dock->toJSON().value("grid").toObject().value("root")), arranged);
    EXPECT_EQ(dock->title(panels[2]), "BTC-USD GP · 1D");
    EXPECT_EQ(dock->title(panels[1]), "MSFT FA");
}
