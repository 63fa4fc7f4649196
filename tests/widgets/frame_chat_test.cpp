// The chat panel of the frame: title, rail, send rules, line layout, focus and plain text.
#include "TestAccess.h"
#include "frame_fixture.h"
#include "ink.h"

#include "components/frame/ChatPanel.h"
#include "components/frame/CommandBar.h"
#include "components/frame/Terminal.h"
#include "components/frame/TopBar.h"
#include "components/frame/Workspace.h"
#include "dock/DockArea.h"
#include "lib/wire.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

using namespace verdanix;
using test::Frame;
namespace frames = test::frames;

TEST_F(Frame, ChatTitleRailAndSendRules)
{
    // A direct message is titled by the display name of the other user, falling back to the
    // username when the roster lacks it, as with zed. The placeholder is built without the roster
    // and so says bob, not Bobby.
    const QList<core::UserInfo> roster { { "alice", "Alice" }, { "bob", "Bobby" } };
    EXPECT_EQ(ui::chatTitle("general", "alice", roster), "CHAT · #general");
    EXPECT_EQ(ui::chatTitle("dm:alice:bob", "alice", roster), "DM · Bobby");
    EXPECT_EQ(ui::chatTitle("dm:alice:zed", "alice", roster), "DM · zed");
    EXPECT_EQ(ui::chatPlaceholder("dm:alice:bob", "alice"), "message bob privately…");
    EXPECT_EQ(ui::chatPlaceholder("crypto", "alice"), "message #crypto…");

    // The rail has its channels and users once openTerminal() returns, as that waits for both;
    // goLive() then opens the socket and lets the session be accepted, so that the frames below
    // are taken in.
    auto terminal = openTerminal();
    goLive();
    ui::ChatPanel* chat = terminal->chat();
    EXPECT_EQ(ui::TestAccess::chatTitleLabel(*terminal)->text(), "CHAT · #general");
    EXPECT_TRUE(chat->showsEmpty());

    // Looks the entry up afresh on each call, so no pointer is kept across a change of the rail.
    // It gives nullptr for an unknown name, which is how the absence of the user's own entry is
    // checked.
    auto entryNamed = [&](const QString& name) -> ui::RailEntry* {
        for (ui::RailEntry* e : chat->entries()) {
            if (e->name() == name)
                return e;
        }
        return nullptr;
    };
    ASSERT_NE(entryNamed("#general"), nullptr);
    EXPECT_TRUE(entryNamed("#general")->isActive());
    ASSERT_NE(entryNamed("Bobby"), nullptr);
    EXPECT_EQ(entryNamed("Alice"), nullptr); // not oneself
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Offline);
    // Each presence frame carries the full list of who is online: bob is missing from the second
    // one and goes offline without a message of his own.
    socket->deliver(frames::presence(2, { "alice", "bob" }));
    test::endTurn();
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Online);
    socket->deliver(frames::presence(1, { "alice" }));
    test::endTurn();
    EXPECT_EQ(entryNamed("Bobby")->presence(), ui::RailEntry::Dot::Offline);

    // Neither this channel nor the direct message after it is the active one, so each marks its
    // entry unread; the key dm:alice:bob belongs to the entry named Bobby.
    socket->deliver(frames::chat("crypto", "Bobby", "<i>gm</i>", 1000));
    test::endTurn();
    EXPECT_TRUE(ui::TestAccess::hasUnread(*entryNamed("#crypto")));
    socket->deliver(frames::chat("dm:alice:bob", "Bobby", "psst", 1001));
    test::endTurn();
    EXPECT_TRUE(ui::TestAccess::hasUnread(*entryNamed("Bobby")));

    // Opening a channel does three things at once: it changes the title, clears the unread mark
    // and shows the lines that came while the channel was in the background.
    QTest::mouseClick(entryNamed("#crypto"), Qt::LeftButton);
    EXPECT_EQ(ui::TestAccess::chatTitleLabel(*terminal)->text(), "CHAT · #crypto");
    ASSERT_NE(entryNamed("#crypto"), nullptr);
    EXPECT_FALSE(ui::TestAccess::hasUnread(*entryNamed("#crypto")));
    EXPECT_FALSE(chat->showsEmpty());
    EXPECT_TRUE(chat->lines()->toPlainText().endsWith("Bobby <i>gm</i>")); // never markup

    QTest::mouseClick(entryNamed("Bobby"), Qt::LeftButton);
    EXPECT_EQ(ui::TestAccess::chatTitleLabel(*terminal)->text(), "DM · Bobby");
    EXPECT_TRUE(entryNamed("Bobby")->isActive());
    EXPECT_EQ(ui::TestAccess::messageField(*chat)->placeholderText(), "message bob privately…");

    // Blank lines are not sent; others go to the active channel, trimmed.
    const qsizetype before = socket->sent.size();
    QTest::keyClicks(ui::TestAccess::messageField(*chat), "   ");
    QTest::keyClick(ui::TestAccess::messageField(*chat), Qt::Key_Return);
    EXPECT_EQ(socket->sent.size(), before);
    // A refused line stays in the field; only a line that was sent clears it.
    EXPECT_EQ(ui::TestAccess::messageField(*chat)->text(), "   ");
    ui::TestAccess::messageField(*chat)->clear();
    QTest::keyClicks(ui::TestAccess::messageField(*chat), " hi bob ");
    QTest::keyClick(ui::TestAccess::messageField(*chat), Qt::Key_Return);
    ASSERT_EQ(socket->sent.size(), before + 1);
    // The click on Bobby above made the direct message the active channel, so that is where the
    // line goes.
    EXPECT_EQ(socket->sent.last(), core::encodeChat("dm:alice:bob", "hi bob"));
    EXPECT_EQ(ui::TestAccess::messageField(*chat)->text(), "");

    // New channels: lower-cased and trimmed, refused with an inner blank or when too long.
    const struct
    {
        const char* typed;
        bool accepted;
    } names[]
        = { { "macro desk", false }, { "abcdefghijklmnopqrstuvwxy", false }, { "  Macro ", true } };
    // The second name has 25 letters and is already too long. A refused name stays in the field
    // for correction and an accepted one clears it, so an empty field tells the two apart. The
    // accepted name comes last because the checks after the loop expect its channel to be the
    // active one.
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        ui::TestAccess::channelField(*chat)->setText(n.typed);
        QTest::keyClick(ui::TestAccess::channelField(*chat), Qt::Key_Return);
        EXPECT_EQ(ui::TestAccess::channelField(*chat)->text().isEmpty(), n.accepted);
    }
    EXPECT_EQ(terminal->gateway().state().activeChannel(), "macro");
    EXPECT_EQ(ui::TestAccess::chatTitleLabel(*terminal)->text(), "CHAT · #macro");
}

TEST_F(Frame, ChatLinesStand1Point35FontSizesApartAndTheNewestStaysInViewOnResize)
{
    auto terminal = openTerminal();
    goLive();
    const QString channel = gateway->state().activeChannel();
    for (int i = 0; i < 40; ++i)
        socket->deliver(frames::chat(channel, "Bobby", QString("line %1").arg(i), 1000 + i));
    test::endTurn();
    QTextEdit* lines = terminal->chat()->lines();
    QTextDocument* doc = lines->document();
    ASSERT_EQ(doc->blockCount(), 40);
    // One-line blocks: 1.35 × 13 px of line and the 3 px between lines.
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    // The distance between the tops of two neighbouring blocks is one whole step, with line height
    // and gap together.
    const qreal first = layout->blockBoundingRect(doc->findBlockByNumber(10)).top();
    const qreal second = layout->blockBoundingRect(doc->findBlockByNumber(11)).top();
    // That makes 17.55 + 3 = 20.55 px, give or take half a pixel.
    EXPECT_NEAR(second - first, 1.35 * 13 + 3, 0.5);

    QScrollBar* bar = lines->verticalScrollBar();
    QCoreApplication::processEvents();
    // Without an overflowing view both value and maximum would be 0, and the comparisons below
    // would hold without showing anything.
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Under a window manager a window takes its new size some time after asking for it.
    auto resizeTo = [&](QSize size) {
        terminal->resize(size);
        ASSERT_TRUE(test::waitFor([&] { return terminal->size() == size; }));
        QCoreApplication::processEvents();
    };
    // Lower, then higher and narrower, then lower again: the range of the scroll bar shrinks and
    // grows, and the value has to follow its maximum each time.
    for (const QSize size : { QSize(1280, 620), QSize(1000, 900), QSize(1280, 540) }) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        resizeTo(size);
        EXPECT_EQ(bar->value(), bar->maximum());
    }
    // Scrolled up to read: a resize leaves the view where the user put it.
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    // The page up must really have left the bottom, otherwise the view would still count as
    // following the newest line.
    const int reading = bar->value();
    ASSERT_LT(reading, bar->maximum());
    // Only the height changes here. The width stays at 1280, so no line wraps anew and the scroll
    // value can be compared exactly.
    resizeTo(QSize(1280, 500));
    EXPECT_LT(bar->value(), bar->maximum());
    EXPECT_EQ(bar->value(), reading);
}

TEST_F(Frame, TheConversationFollowsTheChannelLineByLinePastTheCap)
{
    auto terminal = openTerminal();
    goLive();
    const core::GatewayState& state = gateway->state();
    const QString channel = state.activeChannel();
    QTextEdit* lines = terminal->chat()->lines();
    // Builds the text the view should have from the messages the gateway state holds now. Both
    // sides thus drop the same old lines, and the view is compared with the state and not with a
    // list kept by the test.
    auto expected = [&] {
        QStringList out;
        for (const core::ChatMessage& m : state.messagesOf(channel))
            out << ui::fmtChatTime(m.ts) + " " + m.sender + " " + m.body;
        return out.join(QChar(0x2029)).replace(QChar(0x2029), "\n");
    };
    // Up to the cap, then past it: the oldest lines leave as new ones come.
    for (int i = 0; i < core::CHAT_CAP + 5; ++i) {
        socket->deliver(frames::chat(channel, "Bobby", QString("line %1").arg(i), 1000 + i));
        // Ending the turn after each message makes the view take the lines one at a time, where
        // the test above hands it forty at once.
        test::endTurn();
        // The full text is compared at the first line, at the one that fills the cap, and at each
        // of the five beyond it, where a line leaves the top as another joins the end.
        if (i == 0 || i == core::CHAT_CAP - 1 || i >= core::CHAT_CAP) {
            SCOPED_TRACE(i);
            ASSERT_EQ(lines->toPlainText(), expected());
        }
    }
    EXPECT_EQ(lines->document()->blockCount(), core::CHAT_CAP);
    EXPECT_TRUE(lines->document()->firstBlock().text().endsWith("Bobby line 5"));

    // The user's own line: the sender in amber, like every line of the same name.
    socket->deliver(frames::chat(channel, "Alice", "hi <b>all</b>", 9000));
    test::endTurn();
    ASSERT_EQ(lines->toPlainText(), expected());
    const QTextBlock last = lines->document()->lastBlock();
    QTextCursor sender(last);
    // A cursor reports the format of the character before it. The time and one blank lead up to
    // the name, so one position further, hence + 2, the cursor stands behind the first letter of
    // the sender.
    sender.setPosition(last.position() + ui::fmtChatTime(9000).size() + 2);
    EXPECT_EQ(sender.charFormat().foreground().color(), ui::theme::AMBER);
    EXPECT_EQ(last.blockFormat().lineHeight(), 1.35 * 13);

    // Another channel and back: each shows its own lines.
    auto entry = [&](const QString& name) -> ui::RailEntry* {
        for (ui::RailEntry* e : terminal->chat()->entries())
            if (e->name() == name)
                return e;
        return nullptr;
    };
    // Sent to a channel in the background: it must not appear in the open conversation, only after
    // the click on its entry.
    socket->deliver(frames::chat("crypto", "Bobby", "gm", 9001));
    test::endTurn();
    ASSERT_NE(entry("#crypto"), nullptr);
    QTest::mouseClick(entry("#crypto"), Qt::LeftButton);
    ASSERT_EQ(state.activeChannel(), "crypto");
    EXPECT_TRUE(lines->toPlainText().endsWith("Bobby gm"));
    QTest::mouseClick(entry("#" + channel), Qt::LeftButton);
    ASSERT_EQ(state.activeChannel(), channel);
    // Coming back shows the capped conversation again, with the lines that were dropped still
    // gone.
    EXPECT_EQ(lines->toPlainText(), expected());
}

TEST_F(Frame, ChatRailSaysNobodyElseWhenAlone)
{
    // Set before the terminal opens, because the server answers with whatever this member holds at
    // the time of the request. A roster of one is not empty, so openTerminal() still finishes its
    // wait.
    users = R"([{"username":"alice","display_name":"Alice"}])";
    auto terminal = openTerminal();
    const QList<QLabel*> labels = terminal->chat()->rail()->findChildren<QLabel*>("nobody");
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "nobody else yet");
    EXPECT_TRUE(labels[0]->isVisible());
    EXPECT_EQ(labels[0]->palette().color(QPalette::WindowText), ui::theme::FAINT);
}

TEST_F(Frame, ClickingTheChatRailLeavesTheFocusWhereTheUserTypes)
{
    auto terminal = openTerminal();
    goLive();
    // Focus belongs to the active window, so the terminal is made active before the test waits for
    // the command bar to take the keyboard.
    QApplication::setActiveWindow(terminal.get());
    QLineEdit* input = ui::TestAccess::commandBar(*terminal)->input();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == input; }));
    // A panel is open and focused in the workspace.
    gateway->command("AAPL DES");
    // The acknowledgement, not the command, names the symbol and function to open, and the panel
    // is there as soon as the frame has been delivered.
    socket->deliver(frames::ack("AAPL DES", true, "ok", "AAPL", "DES"));
    dock::DockArea* dock = terminal->workspace()->dock();
    ASSERT_EQ(dock->panels().size(), 1);
    const QString panel = dock->activePanel();

    ui::ChatPanel* chat = terminal->chat();
    // These pointers are kept on purpose: comparing them with the list after each change shows
    // that the rail updates its entries and does not build new ones.
    const QList<ui::RailEntry*> entries = chat->entries();
    QStringList names;
    for (ui::RailEntry* e : entries)
        names << e->name();
    // Channels come first in alphabetical order, although the server lists general before crypto,
    // and the other users follow.
    ASSERT_EQ(names, QStringList({ "#crypto", "#general", "Bobby" }));
    ui::RailEntry* crypto = entries[0];
    ui::RailEntry* bobby = entries[2];
    // Tab reaches them; a click never gives them the keyboard.
    EXPECT_EQ(crypto->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(ui::TestAccess::logoutButton(*terminal->topBar())->focusPolicy(), Qt::TabFocus);

    // Presence and unread marks change the same entries in place.
    socket->deliver(frames::presence(2, { "alice", "bob" }));
    socket->deliver(frames::chat("crypto", "Bobby", "gm", 1000));
    test::endTurn();
    EXPECT_EQ(chat->entries(), entries);
    EXPECT_EQ(bobby->presence(), ui::RailEntry::Dot::Online);
    EXPECT_TRUE(ui::TestAccess::hasUnread(*crypto));

    QTest::mouseClick(crypto, Qt::LeftButton);
    EXPECT_EQ(gateway->state().activeChannel(), "crypto");
    EXPECT_EQ(chat->entries(), entries);
    EXPECT_TRUE(crypto->isActive());
    EXPECT_FALSE(ui::TestAccess::hasUnread(*crypto));
    EXPECT_EQ(QApplication::focusWidget(), input);

    // Space goes where the user was typing: no logout, the same panel stays the active one.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // A focused button takes Space as a click, so a logout counted here would mean that the click
    // on the rail had passed the keyboard to that button.
    EXPECT_EQ(logouts, 0);
    EXPECT_EQ(input->text(), " ");
    EXPECT_EQ(dock->activePanel(), panel);

    // The same holds for an entry that stands for a user: the channel changes, while focus and
    // entries stay as they were.
    QTest::mouseClick(bobby, Qt::LeftButton);
    EXPECT_EQ(gateway->state().activeChannel(), "dm:alice:bob");
    EXPECT_EQ(QApplication::focusWidget(), input);
    EXPECT_EQ(chat->entries(), entries);
}
