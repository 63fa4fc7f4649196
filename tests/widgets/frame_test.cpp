/*
 * Works the terminal's frame the way a user and a server would, with key presses, clicks, canned
 * replies and socket frames, then reads back widget texts, models, the history file and the
 * recorded requests. With the Frame fixture, openTerminal() comes first, as it signs in and waits
 * for channels and users, and goLive() follows to have the session accepted. Server replies live
 * in fixture members that are read when a request arrives, so a test sets them before it causes
 * the request. Tests of login and logout as a whole build a ui::App, which gets its sockets from a
 * factory given by the test.
 */
#include "TestAccess.h"
#include "frame_fixture.h"
#include "ink.h"

#include "App.h"
#include "components/frame/AlertToasts.h"
#include "components/frame/ChatPanel.h"
#include "components/frame/CommandBar.h"
#include "components/frame/CommandLog.h"
#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "dock/DockArea.h"
#include "lib/CommandHistory.h"
#include "lib/api.h"
#include "lib/wire.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

using namespace verdanix;
using test::CannedResponse;
using test::Frame;
namespace frames = test::frames;

TEST_F(Frame, CommandBarSendsTrimmedLinesAsTypedWithTheNewPanelFlag)
{
    QList<QPair<QString, bool>> sent;
    // The bar is used on its own here: whatever it would submit ends up in this list, together
    // with the flag asking for a new panel.
    ui::CommandBar bar([&](const QString& line, bool newPanel) {
        sent.append({ line, newPanel });
    });
    bar.show();
    QLineEdit* input = bar.input();
    EXPECT_EQ(
        input->font().capitalization(), QFont::MixedCase); // the placeholder is not upper-cased

    // A blank line is neither passed on nor cleared away.
    QTest::keyClicks(input, "   ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(input->text(), "   ");

    input->clear();
    QTest::keyClicks(input, " aapl gp ");
    // The capitals are an effect of the font, switched on once there is text. The text itself
    // keeps its case, which is why the first line arrives as "aapl gp".
    EXPECT_EQ(input->font().capitalization(), QFont::AllUppercase);
    QTest::keyClick(input, Qt::Key_Return);
    QTest::keyClicks(input, "AAPL DES");
    // Shift sets the flag. The Enter key of the number pad also comes with a modifier, which must
    // not be taken for Shift.
    QTest::keyClick(input, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(input, "PORT");
    QTest::keyClick(input, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(sent,
        (QList<QPair<QString, bool>> {
            { "aapl gp", false }, { "AAPL DES", true }, { "PORT", false } }));
    EXPECT_EQ(input->text(), "");
}

TEST_F(Frame, ARestartedTerminalRecallsTheUsersEarlierCommands)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The history directory is a setting shared by the whole process. The guard puts it back to
    // empty even when a failed ASSERT leaves the test early, so later tests do not write into a
    // deleted folder.
    core::setHistoryDirectory(data.path());
    const auto keepInMemory = qScopeGuard([] { core::setHistoryDirectory({}); });
    {
        auto terminal = openTerminal();
        goLive();
        QLineEdit* input = ui::TestAccess::commandBar(*terminal)->input();
        // PORT goes out twice in a row to show that a direct repeat takes one place in the
        // history: a single step back from it must reach AAPL GP.
        for (const char* line : { "AAPL GP", "PORT", "PORT" }) {
            QTest::keyClicks(input, line);
            QTest::keyClick(input, Qt::Key_Return);
        }
        // The terminal only borrows the gateway, so it has to be destroyed first.
        terminal.reset();
        gateway.reset();
    }

    auto terminal = openTerminal(); // the same user, after a restart
    goLive();
    QLineEdit* input = ui::TestAccess::commandBar(*terminal)->input();
    // Counted after the session has gone live, so that only what the keys below send can change
    // the number.
    const qsizetype sent = socket->sent.size();
    QTest::keyClicks(input, "ECO");
    // Each step and the line it shows: back past the repeat, forward to what was being typed.
    const QList<QPair<Qt::Key, QString>> steps { { Qt::Key_Up, "PORT" }, { Qt::Key_Up, "AAPL GP" },
        { Qt::Key_Up, "AAPL GP" }, { Qt::Key_Down, "PORT" }, { Qt::Key_Down, "ECO" },
        { Qt::Key_Down, "ECO" }, { Qt::Key_Up, "PORT" }, { Qt::Key_Up, "AAPL GP" } };
    // The history holds AAPL GP and PORT, and the unsent ECO acts as the line after the newest. Up
    // at the oldest line and Down at the unsent one change nothing. The steps end on AAPL GP, the
    // line that is edited next.
    for (const auto& [key, shown] : steps) {
        QTest::keyClick(input, key);
        EXPECT_EQ(input->text(), shown);
    }
    EXPECT_EQ(socket->sent.size(), sent); // recalling sends nothing

    // An edited recall goes as edited and joins the history; the line it came from stays.
    QTest::keyClicks(input, " 1Y");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_EQ(socket->sent.size(), sent + 1);
    EXPECT_EQ(socket->sent.last(), core::encodeCommand("AAPL GP 1Y"));
    // The edited line is added as a new one at the end, and the recalled AAPL GP keeps its old
    // place.
    EXPECT_EQ(ui::TestAccess::commandBar(*terminal)->history().lines(),
        (QStringList { "AAPL GP", "PORT", "AAPL GP 1Y" }));
    QTest::keyClick(input, Qt::Key_Up);
    EXPECT_EQ(input->text(), "AAPL GP 1Y");

    const QString file = core::historyPath(data.path(), "alice");
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), "AAPL GP\nPORT\nAAPL GP 1Y\n");
    // Qt may report the rights of the current user next to those of the owner. With the user bits
    // masked out, exactly read and write for the owner must remain, so neither group nor others
    // can open the file.
    EXPECT_EQ(stored.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(Frame, LoginSendsOneRequestWithTrimmedUsernameAndUntrimmedPassword)
{
    std::optional<core::AuthState> authed;
    ui::Login screen([&](const core::AuthState& a) { authed = a; });
    screen.show();
    // Holding back the reply keeps the login under way, so the second Return meets a screen that
    // is still busy.
    server.setHolding(true);
    QTest::keyClicks(ui::TestAccess::usernameField(screen), "  alice ");
    QTest::keyClicks(ui::TestAccess::passwordField(screen), " pw ");
    QTest::keyClick(ui::TestAccess::passwordField(screen), Qt::Key_Return);
    QTest::keyClick(ui::TestAccess::passwordField(screen), Qt::Key_Return);
    EXPECT_TRUE(screen.busy());
    EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "…");
    EXPECT_FALSE(ui::TestAccess::submitButton(screen)->isEnabled());
    // A marker request sent after both presses: a second login, had one been sent, travels with it.
    core::fetchChannels(&context, [](core::Result<QStringList>) {});
    // One login and the marker make two held requests. A second login would make it three in the
    // recorded list, which the checks below rule out.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    QList<test::RecordedRequest> logins;
    for (const test::RecordedRequest& r : server.requests()) {
        if (r.target == "/v1/auth/login")
            logins << r;
    }
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(server.requests().size(), 2);
    // Blanks around the username are dropped, but in a password they count and must reach the
    // server.
    EXPECT_EQ(QJsonDocument::fromJson(logins[0].body).object(),
        (QJsonObject { { "username", "alice" }, { "password", " pw " } }));
    for (qsizetype i = 0; i < server.heldCount(); ++i)
        server.release(i);
    ASSERT_TRUE(test::waitFor([&] { return authed.has_value(); }));
    EXPECT_EQ(authed->token, "new");
    EXPECT_EQ(core::loadAuth()->token, "new"); // stored before the screen hears of it
}

TEST_F(Frame, LoginShowsFailuresAndSwitchingModeKeepsTheFields)
{
    ui::Login screen([](const core::AuthState&) {});
    screen.show();
    EXPECT_EQ(screen.subtitle()->text(), "terminal access");
    EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "LOGIN ⏎");
    EXPECT_EQ(screen.modeSwitch()->text(), "create an account");
    EXPECT_FALSE(ui::TestAccess::displayField(screen)->isVisible());

    // The first reply carries a detail text, which is shown as it is; the second has a body that
    // is not JSON, so the message falls back to the status code.
    const struct
    {
        CannedResponse answer;
        const char* shown;
    } failures[] = {
        { { 401, R"({"detail":"invalid username or password"})" },
            "✗ invalid username or password" },
        { { 500, "oops" }, "✗ request failed (500)" },
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.shown);
        // The reply has to be in place before submit(), which sends a request even with both
        // fields empty. These two attempts are the two requests counted further down.
        login = f.answer;
        screen.submit();
        ASSERT_TRUE(test::waitFor([&] { return !screen.busy(); }));
        EXPECT_TRUE(ui::TestAccess::errorLabel(screen)->isVisible());
        EXPECT_EQ(ui::TestAccess::errorLabel(screen)->text(), QString::fromUtf8(f.shown));
        EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "LOGIN ⏎");
    }

    QTest::keyClicks(ui::TestAccess::usernameField(screen), "carol");
    QTest::keyClicks(ui::TestAccess::passwordField(screen), "secret");
    QTest::mouseClick(screen.modeSwitch(), Qt::LeftButton);
    // Changing the mode takes away the error of the previous attempt but keeps what has been
    // typed.
    EXPECT_FALSE(ui::TestAccess::errorLabel(screen)->isVisible());
    EXPECT_EQ(screen.subtitle()->text(), "new account · basic feed tier");
    EXPECT_EQ(ui::TestAccess::submitButton(screen)->text(), "CREATE ACCOUNT ⏎");
    EXPECT_EQ(screen.modeSwitch()->text(), "have an account? login");
    EXPECT_TRUE(ui::TestAccess::displayField(screen)->isVisible());
    EXPECT_EQ(ui::TestAccess::usernameField(screen)->text(), "carol");
    EXPECT_EQ(ui::TestAccess::passwordField(screen)->text(), "secret");
    EXPECT_TRUE(server.requests().size() == 2); // the switch never submits

    // The same reply member serves login and registration, since the fixture answers alike for
    // each target under /v1/auth/.
    login = CannedResponse { 409, R"({"detail":"username taken"})" };
    QTest::keyClick(ui::TestAccess::displayField(screen), Qt::Key_Return);
    // The request is recorded before its reply reaches the screen, so the count alone would end
    // the wait too early; the screen must also have stopped being busy.
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 3 && !screen.busy(); }));
    EXPECT_EQ(lastRequest().target, "/v1/auth/register");
    // A display name left blank is sent as an empty string, not left out.
    EXPECT_EQ(QJsonDocument::fromJson(lastRequest().body).object(),
        (QJsonObject {
            { "username", "carol" }, { "password", "secret" }, { "display_name", "" } }));
    EXPECT_EQ(ui::TestAccess::errorLabel(screen)->text(), "✗ username taken");
}

TEST(Monitor, RowSelectionAndNumberFormat)
{
    // Given out of order on purpose, to show which of the results below are sorted.
    const QList<core::Quote> quotes {
        { "ETH-USD", 3000, 2999.5, 3000.5, 1, "cb" },
        { "AAPL", 190.1, 0, 0, 1, "iex" },
        { "BTC-USD", 64250, 64249, 64251, 1, "cb" },
    };
    auto symbols = [](const QList<core::Quote>& rows) {
        QStringList out;
        for (const auto& r : rows)
            out << r.symbol;
        return out;
    };
    // Without a watchlist each quote gets a row, sorted by symbol.
    EXPECT_EQ(symbols(ui::monitorRows(quotes, {})), QStringList({ "AAPL", "BTC-USD", "ETH-USD" }));
    const QList<core::Quote> watched = ui::monitorRows(quotes, { "MSFT", "BTC-USD" });
    EXPECT_EQ(symbols(watched), QStringList({ "MSFT", "BTC-USD" }));
    EXPECT_EQ(watched[0].price, 0);
    EXPECT_EQ(watched[0].source, "—");
    EXPECT_TRUE(ui::monitorRows({}, {}).isEmpty());

    // Below 100 in magnitude a number has four decimals, from 100 on two with grouped thousands:
    // 99.99994 gives 99.9999 and 100 gives 100.00. Only an exact zero, the mark of a missing
    // value, becomes a dash; 0.00004 is merely rounded to 0.0000.
    const struct
    {
        double value;
        const char* text;
    } numbers[] = { { 0, "—" }, { 64250, "64,250.00" }, { 0.004, "0.0040" }, { 0.00004, "0.0000" },
        { 1.04123, "1.0412" }, { 0.0612, "0.0612" }, { 1.5, "1.5000" }, { 99.99994, "99.9999" },
        { 100, "100.00" }, { 1234.567, "1,234.57" }, { -2.5, "-2.5000" } };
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
    // Until the first quote the model offers a row with a message, so the view needs no separate
    // empty state.
    EXPECT_TRUE(model->waiting());
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "waiting for ticks…");

    // ETH-USD arrives first, yet BTC-USD takes row 0. The second quote is delivered without bid
    // and ask, which is why its third column shows a dash.
    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999, 3001));
    socket->deliver(frames::quote("BTC-USD", 64250, 1));
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->data(model->index(0, 0), Qt::DisplayRole).toString(), "BTC-USD");
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "64,250.00");
    EXPECT_EQ(model->data(model->index(0, 2), Qt::DisplayRole).toString(), "—");

    // The spies start once both rows exist, so they count only what the next tick causes.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    socket->deliver(frames::quote("ETH-USD", 3001.25, 2, 3001, 3002));
    // A tick for a known symbol must touch its own row and no other. A reset or an inserted row
    // would mean that the table had been rebuilt for a single price.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(model->data(model->index(1, 1), Qt::DisplayRole).toString(), "3,001.25");

    // A watched list narrows and orders the rows; emptying it shows every quote again.
    watchlist = R"(["SOL-USD","ETH-USD"])";
    // The new list comes from the server's reply and not from the toggle alone: ETH-USD was never
    // toggled and appears only because the reply names it.
    terminal->gateway().toggleWatch("SOL-USD");
    // There were two rows before as well, so the count cannot show that the list has arrived; the
    // symbol in the first row can.
    ASSERT_TRUE(test::waitFor(
        [&] { return model->rowCount() == 2 && model->rows()[0].symbol == "SOL-USD"; }));
    EXPECT_EQ(model->data(model->index(0, 1), Qt::DisplayRole).toString(), "—");
    socket->deliver(frames::quote("BTC-USD", 64300, 3)); // not watched: not shown
    EXPECT_EQ(model->rowCount(), 2);
    watchlist = "[]";
    terminal->gateway().toggleWatch("SOL-USD");
    ASSERT_TRUE(test::waitFor(
        [&] { return model->rowCount() == 2 && model->rows()[0].symbol == "BTC-USD"; }));
}

TEST_F(Frame, TopBarShowsFeedsPresenceAndLiveStatus)
{
    // The md. prefix of a feed code is not shown, and an empty list gets a text of its own.
    EXPECT_EQ(ui::topBarFeeds({ "md.BTC-USD", "md.AAPL" }), "BTC-USD · AAPL");
    EXPECT_EQ(ui::topBarFeeds({}), "no feeds");

    auto terminal = openTerminal();
    ui::TopBar* bar = terminal->topBar();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING");
    EXPECT_EQ(bar->status()->property("role").toString(), "status");
    socket->accept();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING"); // open, not yet accepted
    // The display name in this frame differs from the one in the roster, and the chip must show
    // the one from the frame.
    socket->deliver(frames::authOk("Alice A.", { "md.BTC-USD", "md.AAPL" }));
    EXPECT_EQ(bar->status()->text(), "● LIVE");
    EXPECT_EQ(bar->status()->property("role").toString(), "status-up");
    EXPECT_EQ(bar->userChip()->text(), "Alice A.");
    // Unlike the status, which is right as soon as the frame has been delivered, the feeds text is
    // waited for.
    EXPECT_TRUE(test::waitFor([&] { return bar->feeds()->text() == "BTC-USD · AAPL"; }));
    socket->deliver(frames::presence(12, { "alice" }));
    EXPECT_EQ(ui::TestAccess::onlineCount(*bar)->text(), "12 online");
    // A lost socket leads back to the connecting state; the user stays signed in and no logout is
    // counted.
    socket->drop();
    EXPECT_EQ(bar->status()->text(), "○ CONNECTING");

    QTest::mouseClick(ui::TestAccess::logoutButton(*bar), Qt::LeftButton);
    EXPECT_EQ(logouts, 1);
}

TEST_F(Frame, TopBarFeedsGiveWayAtAFeedBoundaryAndTheirTooltipListsThemAll)
{
    QFont font = ui::theme::font(11);
    // The widths in the table are measured with the same metrics that elideFeeds() gets, so the
    // cases hold for whatever font the machine provides.
    const QFontMetrics metrics(font);
    const QString three = "BTC-USD · ETH-USD · AAPL";
    const struct
    {
        const char* room;
        int widthPx;
        const char* shown;
    } cases[] = {
        { "all", metrics.horizontalAdvance(three), "BTC-USD · ETH-USD · AAPL" },
        { "two and the ellipsis", metrics.horizontalAdvance("BTC-USD · ETH-USD · …"),
            "BTC-USD · ETH-USD · …" },
        { "a pixel short of two", metrics.horizontalAdvance("BTC-USD · ETH-USD · …") - 1,
            "BTC-USD · …" },
        { "not even one", metrics.horizontalAdvance("BTC-USD · …") - 1, "…" },
    };
    // One pixel too few costs a whole feed: the text is never cut inside a code. When not even one
    // feed fits beside the ellipsis, the ellipsis stands alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.room);
        EXPECT_EQ(ui::elideFeeds(three, metrics, c.widthPx), QString::fromUtf8(c.shown));
    }

    // An administrator's 65 feeds in a 1280 px window.
    auto terminal = openTerminal();
    QStringList codes;
    for (int i = 0; i < 65; ++i)
        codes << QString("md.FEED%1-USD").arg(i);
    goLive(codes);
    ui::TopBar* bar = terminal->topBar();
    QLabel* feeds = bar->feeds();
    const QString all = ui::topBarFeeds(codes);
    ASSERT_TRUE(test::waitFor([&] { return feeds->text().endsWith(" · …"); }))
        << feeds->text().toStdString();
    // Without its ending the text must be a beginning of the full list. The separator added in the
    // check makes the last code a whole one: FEED1-USD would otherwise have to be told from a cut
    // code by eye.
    const QString shown = feeds->text().chopped(QString(" · …").size());
    EXPECT_TRUE(all.startsWith(shown + " · ")) << shown.toStdString(); // whole feeds only
    EXPECT_LE(feeds->fontMetrics().horizontalAdvance(feeds->text()), feeds->width());
    // Every feed, on lines broken at blanks.
    EXPECT_EQ(test::shownToolTip(feeds->toolTip()).simplified(), "entitled feeds " + all);

    // Every other item keeps its whole text, and none overlaps the next.
    QList<QWidget*> items;
    for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            items << w;
    // The order in which Qt returns children need not be the order on screen, and the gaps below
    // are measured between neighbours from left to right.
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    ASSERT_GE(items.size(), 7);
    for (qsizetype i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i]->objectName().toStdString());
        // The feeds label is the one item allowed to be narrower than its size hint, as it is the
        // one that gives way.
        if (items[i] != feeds) {
            EXPECT_GE(items[i]->width(), items[i]->sizeHint().width());
        }
        EXPECT_LE(items[i]->geometry().right(), bar->width());
        // QRect::right() is the last pixel inside the rectangle, hence the extra 1: an item at x =
        // 10 with a width of 20 ends at 29, and a neighbour at 42 leaves 42 - 29 - 1 = 12 px.
        if (i > 0) {
            EXPECT_GE(items[i]->x() - items[i - 1]->geometry().right() - 1, 12);
        }
    }
}

TEST_F(Frame, CommandLogShowsLinesVerbatimNewestFirst)
{
    auto terminal = openTerminal();
    EXPECT_EQ(
        ui::TestAccess::commandLog(*terminal)->rows(), QStringList { "type a command below…" });
    goLive();
    // The double blank and the tags must come out as they went in: the log neither tidies up what
    // was typed nor reads the reply as markup.
    socket->deliver(frames::ack("aapl  gp", true, "<b>AAPL</b> GP", "AAPL", "GP"));
    const QStringList rows = ui::TestAccess::commandLog(*terminal)->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], "✓ aapl  gp  →  <b>AAPL</b> GP");
    EXPECT_TRUE(rows[1].startsWith("· Alice on "));

    // A line written again and again in a row shows once, counted.
    for (int i = 0; i < 3; ++i)
        socket->deliver(frames::error("rate limited"));
    // Three equal errors make one row with a count. The older rows move down unchanged, the
    // connection line being compared with the copy taken above.
    EXPECT_EQ(ui::TestAccess::commandLog(*terminal)->rows(),
        (QStringList { "✗ rate limited ×3", "✓ aapl  gp  →  <b>AAPL</b> GP", rows[1] }));
}

TEST_F(Frame, AppOpensLoginForAnExpiredSessionAndLogoutClearsTheSession)
{
    signIn("old");
    // Moves the clock on by an hour, after which the stored session no longer counts and the
    // application has to start at the login.
    clock.advance(3'600'000);
    {
        ui::App app(nullptr, [] { return new test::FakeSocket; });
        EXPECT_TRUE(app.showsLogin());
    }

    signIn("fresh");
    // The factory makes the socket when the application needs one, so no real connection is
    // opened.
    ui::App app(nullptr, [] { return new test::FakeSocket; });
    app.show();
    ASSERT_FALSE(app.showsLogin());
    QTest::mouseClick(ui::TestAccess::logoutButton(*app.terminal()->topBar()), Qt::LeftButton);
    EXPECT_TRUE(app.showsLogin());
    EXPECT_EQ(app.gateway(), nullptr);
    EXPECT_FALSE(core::loadAuth().has_value());
    // The store is read directly as well, because an empty result of loadAuth() alone would not
    // show that the entry itself has been removed.
    EXPECT_FALSE(store->read("verdanix.auth").has_value());

    // Signing in replaces the login screen by a fresh terminal.
    QTest::keyClicks(ui::TestAccess::usernameField(*app.login()), "alice");
    QTest::keyClicks(ui::TestAccess::passwordField(*app.login()), "pw");
    QTest::keyClick(ui::TestAccess::passwordField(*app.login()), Qt::Key_Return);
    // The terminal appears only after the login reply, which by default accepts the user alice.
    ASSERT_TRUE(test::waitFor([&] { return !app.showsLogin(); }));
    EXPECT_EQ(app.terminal()->gateway().state().username(), "alice");
}

TEST_F(Frame, CommandLogWrapsALongWordAnywhere)
{
    auto terminal = openTerminal();
    goLive();
    ui::CommandLog* log = ui::TestAccess::commandLog(*terminal);
    // 160 wide letters without a blank leave no word boundary to wrap at.
    const QString word = QString(160, QLatin1Char('W'));
    socket->deliver(frames::error(word));
    ASSERT_EQ(log->rows().first(), "✗ " + word);
    const QModelIndex row = log->model()->index(0, 0);
    // The row gets its final height some time after the line was added, so the test waits until it
    // is more than two lines high.
    ASSERT_TRUE(test::waitFor(
        [&] { return log->visualRect(row).height() > log->fontMetrics().height() * 2; }));

    const int width = log->textWidth();
    // Splits the text with the font and width of the log itself, which gives the lines the row
    // must have room for.
    const QStringList lines = ui::logRowLines("✗ " + word, log->font(), width);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.join(QString()), "✗ " + word); // nothing cut off
    for (const QString& line : lines)
        EXPECT_LE(log->fontMetrics().horizontalAdvance(line), width) << line.toStdString();
    const QRect rect = log->visualRect(row);
    // The right edge counts as a pixel inside, so the last one allowed is the viewport width less
    // 1.
    EXPECT_LE(rect.right(), log->viewport()->width() - 1);
    EXPECT_GE(rect.height(), lines.size() * log->fontMetrics().lineSpacing());

    // The last line is drawn: text pixels in the row's last line band.
    const QImage image = log->viewport()->grab(rect).toImage();
    const int band = log->fontMetrics().lineSpacing();
    bool ink = false;
    // Scans one line height at the bottom of the row, leaving out its last two pixel rows: for a
    // row of 60 px and a band of 15 that is y = 44 to 57. A single pixel lighter than the
    // threshold is enough to prove that text was painted there.
    for (int y = rect.height() - 1 - band; y < rect.height() - 2 && !ink; ++y) {
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = image.pixelColor(x, y).lightness() > 100;
    }
    EXPECT_TRUE(ink);

    // Narrower, the row takes more lines.
    const int before = rect.height();
    // The log narrows with the window, and the new height is waited for as the first one was.
    terminal->resize(1100, 760);
    ASSERT_TRUE(test::waitFor([&] { return log->visualRect(row).height() != before; }));
    EXPECT_GT(log->visualRect(row).height(), before);
}

TEST_F(Frame, EveryFieldShowsItsPlaceholderInTheFaintColour)
{
    auto terminal = openTerminal();
    ui::Login login([](const core::AuthState&) {});
    login.show();
    const QList<QLineEdit*> fields { ui::TestAccess::commandBar(*terminal)->input(),
        ui::TestAccess::messageField(*terminal->chat()),
        ui::TestAccess::channelField(*terminal->chat()), ui::TestAccess::displayField(login) };
    for (QLineEdit* field : fields) {
        SCOPED_TRACE(field->placeholderText().toStdString());
        EXPECT_FALSE(field->placeholderText().isEmpty());
        EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), ui::theme::FAINT);
        // Qt takes its colours from the inactive group while a window is in the background, so the
        // colour has to be set there too or the placeholder would change with the focus.
        EXPECT_EQ(field->palette().color(QPalette::Inactive, QPalette::PlaceholderText),
            ui::theme::FAINT);
    }
}

TEST_F(Frame, NamesFromOtherUsersAreNeverMarkup)
{
    const QStringList names { "Bobby", "<b>x</b>", R"(<img src="/nonexistent">)" };
    // Alice is the signed-in user and gets no entry, so the rail should hold the two channels
    // followed by the three names.
    QJsonArray roster { QJsonObject { { "username", "alice" }, { "display_name", "Alice" } } };
    for (qsizetype i = 0; i < names.size(); ++i)
        roster.append(
            QJsonObject { { "username", QString("u%1").arg(i) }, { "display_name", names[i] } });
    // The roster is replaced before the terminal opens and asks for it.
    users = QJsonDocument(roster).toJson(QJsonDocument::Compact);
    auto terminal = openTerminal();
    ASSERT_TRUE(
        test::waitFor([&] { return terminal->chat()->entries().size() == 2 + names.size(); }));
    const QList<ui::RailEntry*> entries = terminal->chat()->entries().mid(2);
    for (qsizetype i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(entries[i]->name(), names[i]);
        // Qt shows a tooltip that looks like markup as rich text: it must read as the name.
        const QString tip = entries[i]->toolTip();
        EXPECT_EQ(test::shownToolTip(tip), names[i]);
        // The tags may not stand in the tooltip as such, or Qt would take them for formatting and
        // the name would no longer read as it was written.
        EXPECT_FALSE(tip.contains("<b>") || tip.contains("<img"));
        // The button text stays empty: no "&" there could make a shortcut.
        EXPECT_TRUE(entries[i]->text().isEmpty());
    }
}

TEST_F(Frame, LogoutStopsTheSessionBeforeTheTerminalGoes)
{
    // Puts timers under the test's clock, so that those still pending can be counted and later
    // made due by advancing it.
    clock.driveTimers();
    signIn("fresh");
    QPointer<test::FakeSocket> socket;
    ui::App app(nullptr, [&] { return socket = new test::FakeSocket; });
    app.resize(1280, 800);
    app.show();
    ASSERT_NE(app.terminal(), nullptr);
    socket->accept();
    socket->deliver(frames::authOk("Alice", {}));
    // Both objects are deleted in the course of the test, and a QPointer turns null when that
    // happens. The workspace below is a plain pointer and may be used only until the deferred
    // deletion has run.
    QPointer<ui::Terminal> terminal = app.terminal();
    QPointer<core::Gateway> session = app.gateway();
    ui::Workspace* workspace = terminal->workspace();
    ASSERT_TRUE(
        test::waitFor([&] { return server.requests().size() >= 6; })); // seeds and the layout

    // A change just before logout: its save is pending.
    session->command("AAPL DES");
    // The acknowledgement opens a panel, which changes the layout and so schedules a save.
    socket->deliver(frames::ack("AAPL DES", true, "ok", "AAPL", "DES"));
    ASSERT_EQ(workspace->dock()->panels().size(), 1);
    // Both checks are preconditions: if nothing were pending here, finding nothing pending after
    // the logout would prove nothing.
    EXPECT_TRUE(workspace->savePending());
    EXPECT_GT(clock.pendingTimers(), 0);
    const qsizetype sent = socket->sent.size();

    QTest::mouseClick(ui::TestAccess::logoutButton(*terminal->topBar()), Qt::LeftButton);
    // At once, before the event loop runs again: no timer is left for the ended session, its
    // socket is closed, the workspace holds no panel, and the terminal is on its way out.
    EXPECT_TRUE(session->isClosed());
    EXPECT_FALSE(socket->isOpen());
    EXPECT_FALSE(workspace->savePending());
    EXPECT_EQ(workspace->dock(), nullptr);
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(terminal->isVisible());
    EXPECT_EQ(socket->sent.size(), sent); // closing sends nothing

    // The terminal goes when the event loop deletes what was left for it, the gateway it
    // borrowed right after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(terminal.isNull());
    EXPECT_TRUE(session.isNull());
    // Advances far enough to make both a delayed save and a reconnect due, so a timer that had
    // outlived the session would fire now. A layout save would show up as a PUT.
    clock.advance(ui::SAVE_DEBOUNCE_MS + core::Gateway::RECONNECT_DELAY_MS);
    EXPECT_EQ(std::count_if(server.requests().cbegin(), server.requests().cend(),
                  [](const test::RecordedRequest& r) { return r.method == "PUT"; }),
        0);
}

TEST_F(Frame, ARejectedSessionEndsInTheLogoutPath)
{
    signIn("stale");
    test::FakeSocket* socket = nullptr;
    // The factory keeps the socket it hands out, which gives the test the one the application's
    // gateway uses.
    ui::App app(nullptr, [&] { return socket = new test::FakeSocket; });
    app.show();
    ASSERT_FALSE(app.showsLogin());
    socket->accept();
    socket->deliver(frames::authRejected("token expired"));
    // The login screen does not have to appear while the rejection is being delivered, so it is
    // waited for.
    ASSERT_TRUE(test::waitFor([&] { return app.showsLogin(); }));
    EXPECT_EQ(app.gateway(), nullptr);
    // The refused session must leave the store too, or the next start would try it again.
    EXPECT_FALSE(store->read("verdanix.auth").has_value());
}
