#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "App.h"
#include "components/AlertToasts.h"
#include "components/ChatPanel.h"
#include "components/CommandBar.h"
#include "components/CommandLog.h"
#include "components/Login.h"
#include "components/Terminal.h"
#include "components/TopBar.h"
#include "components/Watchlist.h"
#include "lib/wire.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
class Frame : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target == "/v1/channels")
                return { 200, R"(["general","crypto"])" };
            if (r.target == "/v1/users")
                return { 200, users };
            if (r.target.startsWith("/v1/watchlist"))
                return { 200, watchlist };
            if (r.target.startsWith("/v1/chat/") || r.target.startsWith("/v1/news"))
                return { 200, "[]" };
            if (r.target.startsWith("/v1/auth/"))
                return login;
            return { 404, "{}" };
        });
    }

    /// A signed-in terminal whose gateway socket the test drives.
    std::unique_ptr<ui::Terminal> openTerminal()
    {
        signIn("tok");
        socket = new test::FakeSocket;
        auto terminal = std::make_unique<ui::Terminal>(*core::loadAuth(), [this] { ++logouts; }, socket);
        terminal->resize(1280, 760);
        terminal->show();
        test::waitFor([this] { return server.requests().size() >= 5; });
        test::waitFor([] { return false; }, 30);
        return terminal;
    }

    void goLive(const QStringList& codes = { "md.BTC-USD", "md.ETH-USD" })
    {
        socket->accept();
        socket->deliver(frames::authOk("Alice", codes));
    }

    QByteArray users = R"([{"username":"alice","display_name":"Alice"},{"username":"bob","display_name":"Bobby"}])";
    QByteArray watchlist = "[]";
    CannedResponse login { 200, R"({"token":"new","user":"alice","display_name":"Alice","entitlements":["md.BTC-USD"],"exp":4000000000000})" };
    test::FakeSocket* socket = nullptr;
    int logouts = 0;
};
} // namespace

TEST_F(Frame, CommandBarSendsTrimmedLinesAsTypedWithTheNewPanelFlag)
{
    QList<QPair<QString, bool>> sent;
    ui::CommandBar bar([&](const QString& line, bool newPanel) { sent.append({ line, newPanel }); });
    bar.show();
    QLineEdit* input = bar.input();
    EXPECT_EQ(input->font().capitalization(), QFont::MixedCase); // the placeholder is not upper-cased

    QTest::keyClicks(input, "   ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(input->text(), "   ");

    input->clear();
    QTest::keyClicks(input, " aapl gp ");
    EXPECT_EQ(input->font().capitalization(), QFont::AllUppercase);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "AAPL DES");
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, "PORT");
    QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent, (QList<QPair<QString, bool>> { { "aapl gp", false }, { "AAPL DES", true }, { "PORT", false } }));
    EXPECT_EQ(input->text(), "");
}

TEST_F(Frame, LoginSendsOneRequestWithTrimmedUsernameAndUntrimmedPassword)
{
    std::optional<core::AuthState> authed;
    ui::Login screen([&](const core::AuthState& a) { authed = a; });
    screen.show();
    server.setHolding(true);
    QTest::keyClicks(screen.usernameField(), "  alice ");
    QTest::keyClicks(screen.passwordField(), " pw ");
    QTest::keyClick(screen.passwordField(), Qt::Key_Return);
    QTest::keyClick(screen.passwordField(), Qt::Key_Return);
    EXPECT_TRUE(screen.busy());
    EXPECT_EQ(screen.submitButton()->text(), "…");
    EXPECT_FALSE(screen.submitButton()->isEnabled());
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    test::waitFor([] { return false; }, 50);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(lastRequest().body).object(),
        (QJsonObject { { "username", "alice" }, { "password", " pw " } }));
    server.release(0);
    ASSERT_TRUE(test::waitFor([&] { return authed.has_value(); }));
    EXPECT_EQ(authed->token, "new");
    EXPECT_EQ(core::loadAuth()->token, "new"); // stored before the screen hears of it
}

TEST_F(Frame, LoginShowsFailuresAndSwitchingModeKeepsTheFields)
{
    ui::Login screen([](const core::AuthState&) {});
    screen.show();
    EXPECT_EQ(screen.subtitle()->text(), "terminal access");
    EXPECT_EQ(screen.submitButton()->text(), "LOGIN ⏎");
    EXPECT_EQ(screen.modeSwitch()->text(), "create an account");
    EXPECT_FALSE(screen.displayField()->isVisible());

    const struct
    {
        CannedResponse answer;
        const char* shown;
    } failures[] = {
        { { 401, R"({"detail":"invalid username or password"})" }, "✗ invalid username or password" },
        { { 500, "oops" }, "✗ request failed (500)" },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.shown);
        login = f.answer;
        screen.submit();
        ASSERT_TRUE(test::waitFor([&] { return !screen.busy(); }));
        EXPECT_TRUE(screen.errorLabel()->isVisible());
        EXPECT_EQ(screen.errorLabel()->text(), QString::fromUtf8(f.shown));
        EXPECT_EQ(screen.submitButton()->text(), "LOGIN ⏎");
    }

    QTest::keyClicks(screen.usernameField(), "carol");
    QTest::keyClicks(screen.passwordField(), "secret");
    QTest::mouseClick(screen.modeSwitch(), Qt::LeftButton);
    EXPECT_FALSE(screen.errorLabel()->isVisible());
    EXPECT_EQ(screen.subtitle()->text(), "new account · basic feed tier");
    EXPECT_EQ(screen.submitButton()->text(), "CREATE ACCOUNT ⏎");
    EXPECT_EQ(screen.modeSwitch()->text(), "have an account? login");
    EXPECT_TRUE(screen.displayField()->isVisible());
    EXPECT_EQ(screen.usernameField()->text(), "carol");
    EXPECT_EQ(screen.passwordField()->text(), "secret");
    EXPECT_TRUE(server.requests().size() == 2); // the switch never submits

    login = CannedResponse { 409, R"({"detail":"username taken"})" };
    QTest::keyClick(screen.displayField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 3 && !screen.busy(); }));
    EXPECT_EQ(lastRequest().target, "/v1/auth/register");
    EXPECT_EQ(QJsonDocument::fromJson(lastRequest().body).object(),
        (QJsonObject { { "username", "carol" }, { "password", "secret" }, { "display_name", "" } }));
    EXPECT_EQ(screen.errorLabel()->text(), "✗ username taken");
}

TEST(Monitor, RowSelectionAndNumberFormat)
{
    const QHash<QString, core::Quote> quotes {
        { "ETH-USD", { "ETH-USD", 3000, 2999.5, 3000.5, 1, "cb" } },
        { "AAPL", { "AAPL", 190.1, 0, 0, 1, "iex" } },
        { "BTC-USD", { "BTC-USD", 64250, 64249, 64251, 1, "cb" } },
    };
    auto symbols = [](const QList<core::Quote>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r.symbol;
        return out;
    };
    EXPECT_EQ(symbols(ui::monitorRows(quotes, {})), QStringList({ "AAPL", "BTC-USD", "ETH-USD" }));
    const QList<core::Quote> watched = ui::monitorRows(quotes, { "MSFT", "BTC-USD" });
    EXPECT_EQ(symbols(watched), QStringList({ "MSFT", "BTC-USD" }));
    EXPECT_EQ(watched[0].price, 0);
    EXPECT_EQ(watched[0].source, "—");
    EXPECT_TRUE(ui::monitorRows({}, {}).isEmpty());

    const struct
    {
        double value;
        const char* text;
    } numbers[] = { { 0, "—" }, { 64250, "64,250.00" }, { 0.004, "0.00" }, { 1.5, "1.50" }, { 1234.567, "1,234.57" }, { -2.5, "-2.50" } };
    for (const auto& n : numbers) {
        SCOPED_TRACE(n.text);
        EXPECT_EQ(ui::fmtMonitor(n.value), QString::fromUtf8(n.text));
    }
}

TEST_F(Frame, MonitorUpdatesOneRowPerTickAndFollowsTheWatchlist)
{
    auto terminal = openTerminal();
    goLive();
    ui::MonitorModel* model = terminal->monitor()->model();
    EXPECT_TRUE(model->waiting());
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "waiting for ticks…");

    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999, 3001));
    socket->deliver(frames::quote("BTC-USD", 64250, 1));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "BTC-USD");
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "64,250.00");
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), "—");

    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    socket->deliver(frames::quote("ETH-USD", 3001.25, 2, 3001, 3002));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(), "3,001.25");

    // A watched list narrows and orders the rows; emptying it shows every quote again.
    watchlist = R"(["SOL-USD","ETH-USD"])";
    terminal->gateway().toggleWatch("SOL-USD");
    ASSERT_TRUE(test::waitFor([&] { return model->rowCount() == 2 && model->rows()[0].symbol == "SOL-USD"; }));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "—");
    socket->deliver(frames::quote("BTC-USD", 64300, 3)); // not watched: not shown
    EXPECT_EQ(model->rowCount(), 2);
    watchlist = "[]";
    terminal->gateway().toggleWatch("SOL-USD");
    ASSERT_TRUE(test::waitFor([&] { return model->rowCount() == 2 && model->rows()[0].symbol == "BTC-USD"; }));
}

TEST_F(Frame, TopBarShowsFeedsPresenceAndLiveStatus)
{
    EXPECT_EQ(ui::topBarFeeds({ "md.BTC-USD", "md.AAPL" }), "BTC-USD · AAPL");
    EXPECT_EQ(ui::topBarFeeds({}), "no feeds");

    auto terminal = openTerminal();
    ui::TopBar* bar = terminal->topBar();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING");
    EXPECT_EQ(bar->status()->property("role").toString(), "status");
    socket->accept();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING"); // open, not yet accepted
    socket->deliver(frames::authOk("Alice A.", { "md.BTC-USD", "md.AAPL" }));
    EXPECT_EQ(bar->status()->text(), "● LIVE");
    EXPECT_EQ(bar->status()->property("role").toString(), "status-up");
    EXPECT_EQ(bar->userChip()->text(), "Alice A.");
    EXPECT_EQ(bar->feeds()->text(), "BTC-USD · AAPL");
    socket->deliver(frames::presence(12, { "alice" }));
    EXPECT_EQ(bar->onlineCount()->text(), "12 online");
    socket->drop();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING");

    QTest::mouseClick(bar->logoutButton(), Qt::LeftButton);
    EXPECT_EQ(logouts, 1);
}

TEST_F(Frame, CommandLogShowsLinesVerbatimNewestFirst)
{
    auto terminal = openTerminal();
    EXPECT_EQ(terminal->commandLog()->rows(), QStringList { "type a command below…" });
    goLive();
    socket->deliver(frames::ack("aapl  gp", true, "<b>AAPL</b> GP", "AAPL", "GP"));
    const QStringList rows = terminal->commandLog()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], "✓ aapl  gp  →  <b>AAPL</b> GP");
    EXPECT_TRUE(rows[1].startsWith("· Alice on "));
}

TEST_F(Frame, ChatTitleRailAndSendRules)
{
    const QList<core::UserInfo> roster { { "alice", "Alice" }, { "bob", "Bobby" } };
    EXPECT_EQ(ui::chatTitle("general", "alice", roster), "CHAT · #general");
    EXPECT_EQ(ui::chatTitle("dm:alice:bob", "alice", roster), "DM · Bobby");
    EXPECT_EQ(ui::chatTitle("dm:alice:zed", "alice", roster), "DM · zed");
    EXPECT_EQ(ui::chatPlaceholder("dm:alice:bob", "alice"), "message bob privately…");
    EXPECT_EQ(ui::chatPlaceholder("crypto", "alice"), "message #crypto…");

    auto terminal = openTerminal();
    goLive();
    ui::ChatPanel* chat = terminal->chat();
    EXPECT_EQ(terminal->chatTitleLabel()->text(), "CHAT · #general");
    EXPECT_TRUE(chat->showsEmpty());

    auto entryNamed = [&](const QString& name) -> ui::RailEntry* {
        for (ui::RailEntry* e : chat->entries()) {
            if (e->text() == name)
                return e;
        }
        return nullptr;
    };
    ASSERT_NE(entryNamed("#general"), nullptr);
    EXPECT_TRUE(entryNamed("#general")->isActive());
    ASSERT_NE(entryNamed("Bobby"), nullptr);
    EXPECT_EQ(entryNamed("Alice"), nullptr); // not oneself
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Offline);
    socket->deliver(frames::presence(2, { "alice", "bob" }));
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Online);
    socket->deliver(frames::presence(1, { "alice" }));
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Offline);

    socket->deliver(frames::chat("crypto", "Bobby", "<i>gm</i>", 1000));
    EXPECT_TRUE(entryNamed("#crypto")->hasUnread());
    socket->deliver(frames::chat("dm:alice:bob", "Bobby", "psst", 1001));
    EXPECT_TRUE(entryNamed("Bobby")->hasUnread());

    QTest::mouseClick(entryNamed("#crypto"), Qt::LeftButton);
    EXPECT_EQ(terminal->chatTitleLabel()->text(), "CHAT · #crypto");
    ASSERT_NE(entryNamed("#crypto"), nullptr);
    EXPECT_FALSE(entryNamed("#crypto")->hasUnread());
    EXPECT_FALSE(chat->showsEmpty());
    EXPECT_TRUE(chat->lines()->toPlainText().endsWith("Bobby <i>gm</i>")); // never markup

    QTest::mouseClick(entryNamed("Bobby"), Qt::LeftButton);
    EXPECT_EQ(terminal->chatTitleLabel()->text(), "DM · Bobby");
    EXPECT_TRUE(entryNamed("Bobby")->isActive());
    EXPECT_EQ(chat->messageField()->placeholderText(), "message bob privately…");

    // Blank lines are not sent; others go to the active channel, trimmed.
    const qsizetype before = socket->sent.size();
    QTest::keyClicks(chat->messageField(), "   ");
    QTest::keyClick(chat->messageField(), Qt::Key_Return);
    EXPECT_EQ(socket->sent.size(), before);
    EXPECT_EQ(chat->messageField()->text(), "   ");
    chat->messageField()->clear();
    QTest::keyClicks(chat->messageField(), " hi bob ");
    QTest::keyClick(chat->messageField(), Qt::Key_Return);
    ASSERT_EQ(socket->sent.size(), before + 1);
    EXPECT_EQ(socket->sent.last(), core::encodeChat("dm:alice:bob", "hi bob"));
    EXPECT_EQ(chat->messageField()->text(), "");

    // New channels: lower-cased and trimmed, refused with an inner blank or when too long.
    const struct
    {
        const char* typed;
        bool accepted;
    } names[] = { { "macro desk", false }, { "abcdefghijklmnopqrstuvwxy", false }, { "  Macro ", true } };
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        chat->channelField()->setText(n.typed);
        QTest::keyClick(chat->channelField(), Qt::Key_Return);
        EXPECT_EQ(chat->channelField()->text().isEmpty(), n.accepted);
    }
    EXPECT_EQ(terminal->gateway().state().activeChannel(), "macro");
    EXPECT_EQ(terminal->chatTitleLabel()->text(), "CHAT · #macro");
}

TEST_F(Frame, ChatRailSaysNobodyElseWhenAlone)
{
    users = R"([{"username":"alice","display_name":"Alice"}])";
    auto terminal = openTerminal();
    const QList<QLabel*> labels = terminal->chat()->rail()->findChildren<QLabel*>("nobody");
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "nobody else yet");
}

TEST_F(Frame, ToastsShowTheFourNewestAndGoAfterTheirLifetimeOrAClick)
{
    auto terminal = openTerminal();
    goLive();
    socket->deliver(frames::alert(1, "BTC-USD", "above", 62000, 62784, 1)); // before the overlay: no toast
    ui::AlertToasts toasts(terminal->gateway().state(), terminal.get());
    toasts.setLifetimeMs(2000); // long enough for the clicks below on a slow machine
    EXPECT_TRUE(toasts.toasts().isEmpty());

    for (int i = 2; i <= 6; ++i)
        socket->deliver(frames::alert(i, "ETH-USD", "below", 2.5, 2.4, i));
    ASSERT_EQ(toasts.toasts().size(), 4);
    EXPECT_EQ(toasts.toasts().first()->key(), 5);
    EXPECT_EQ(ui::AlertToast::levelText({ 1, "BTC-USD", "above", 62000, 62784, 1 }), "62,784 ≥ 62,000");

    socket->deliver(frames::alert(6, "ETH-USD", "below", 2.5, 2.4, 6)); // a replay: nothing new
    EXPECT_EQ(toasts.toasts().size(), 4);

    QTest::mouseClick(toasts.toasts()[1], Qt::LeftButton);
    ASSERT_EQ(toasts.toasts().size(), 3);
    EXPECT_EQ(toasts.toasts()[1]->key(), 3);
    ASSERT_TRUE(test::waitFor([&] { return toasts.toasts().isEmpty(); }, 6000));
}

TEST_F(Frame, AppOpensLoginForAnExpiredSessionAndLogoutClearsTheSession)
{
    signIn("old");
    clock.advance(3'600'000);
    {
        ui::App app(nullptr, [] { return new test::FakeSocket; });
        EXPECT_TRUE(app.showsLogin());
    }

    signIn("fresh");
    ui::App app(nullptr, [] { return new test::FakeSocket; });
    app.show();
    ASSERT_FALSE(app.showsLogin());
    QTest::mouseClick(app.terminal()->topBar()->logoutButton(), Qt::LeftButton);
    EXPECT_TRUE(app.showsLogin());
    EXPECT_FALSE(core::loadAuth().has_value());
    EXPECT_FALSE(store->read("verdanix.auth").has_value());

    // Signing in replaces the login screen by a fresh terminal.
    QTest::keyClicks(app.login()->usernameField(), "alice");
    QTest::keyClicks(app.login()->passwordField(), "pw");
    QTest::keyClick(app.login()->passwordField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }));
    EXPECT_EQ(app.terminal()->gateway().state().username(), "alice");
}
