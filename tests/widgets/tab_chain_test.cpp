// Every control of the terminal within reach of Tab, with the focus mark, and Space or Enter
// acting on it; Tab passes through the focused panel only.
#include "TestAccess.h"
#include "keyboard_fixture.h"

#include "components/frame/ChatPanel.h"
#include "components/frame/CommandCompleter.h"
#include "components/frame/TopBar.h"
#include "components/functions/AdminPanel.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/CommoditiesPanel.h"
#include "components/functions/GpPanel.h"
#include "components/functions/SearchPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "ink.h"
#include "theme.h"

#include <QPushButton>
#include <QScrollArea>

using namespace verdanix;
using test::KeyboardFrame;

namespace {

// A widget counts as inside itself, since isAncestorOf is false for the widget it is called on. A
// null part holds nothing.
bool inside(const QWidget* widget, const QWidget* part)
{
    return part && (widget == part || part->isAncestorOf(widget));
}

/// How many pixels of `now` are amber where `before` was not: the focus mark.
int markPixels(const QImage& before, const QImage& now)
{
    // Colours are compared exactly, so pixels blended with amber by smoothing do not count. The
    // loops run over the size of `now`, and both images are read at the same points: `before` must
    // be at least as large.
    int amber = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x)
            amber += now.pixelColor(x, y) == ui::theme::AMBER
                && before.pixelColor(x, y) != ui::theme::AMBER;
    return amber;
}

// A null parent gives null instead of a crash, which lets the waiting loops call this while the
// active surface does not exist yet. With several children of the type, one is returned by Qt's
// search order.
template <typename T> T* find(QWidget* in) { return in ? in->findChild<T*>() : nullptr; }

} // namespace

TEST_F(KeyboardFrame, TabWalksTheScreenInReadingOrderThroughTheFocusedPanelOnly)
{
    open();
    // Two panels are opened so that one of them is not focused. The second stays active and is
    // walked; the first serves to show that Tab leaves its controls out.
    run("AAPL DES", true);
    run("BTC-USD GP", true);
    const QString chart = dock()->activePanel();
    QWidget* other = dock()->panelWidget(dock()->panelsInReadingOrder().first());
    // The panel's content may come after the command has returned. Tabbing before it is there
    // would record a chain without the chips.
    ASSERT_TRUE(QTest::qWaitFor([&] { return find<ui::GpPanel>(activeSurface()) != nullptr; }));

    // A blank command line has nothing to complete: Tab moves on, round the whole screen.
    QList<QWidget*> forward;
    // The limit of 200 presses ends the test if the focus never comes home. The assertion after
    // the loop tells a finished round from a used-up limit. The command line itself is not
    // recorded, so index 0 is the first stop after it.
    for (int i = 0; i < 200; ++i) {
        press(Qt::Key_Tab);
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(dock()->activePanel(), chart) << "Tab made another panel the focused one";
        if (at == home())
            break;
        forward << at;
    }
    ASSERT_EQ(QApplication::focusWidget(), home());
    ASSERT_FALSE(forward.isEmpty());

    QList<QWidget*> backward;
    // Stops are put in at the front, which turns the backward walk into forward order and lets the
    // two lists be compared directly. The loop allows one stop more than the forward walk had:
    // with 20 stops forward it gives up at 21, and the lists then differ instead of the loop
    // running on.
    while (backward.size() <= forward.size()) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        if (QApplication::focusWidget() == home())
            break;
        backward.prepend(QApplication::focusWidget());
    }
    EXPECT_EQ(backward, forward);

    ui::ChatPanel* chat = terminal->chat();
    // The position in the walk, or -1 for a control Tab did not reach. The lower bounds below
    // therefore also prove that a control was reached; an upper bound alone would accept -1.
    const auto at = [&forward](const QWidget* w) { return forward.indexOf(w); };
    QWidget* logout = ui::TestAccess::logoutButton(*terminal->topBar());
    QWidget* close = dock()->closeButton(chart);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(at(logout), 0);
    EXPECT_EQ(at(close), 1);
    QList<QWidget*> chips;
    // Hidden chips are left out because Qt's Tab skips widgets that are not visible.
    for (ui::Chip* chip : activeSurface()->findChildren<ui::Chip*>())
        if (chip->isVisible())
            chips << chip;
    ASSERT_GE(chips.size(), 8); // the ranges and the studies
    for (QWidget* chip : chips) {
        SCOPED_TRACE(chip->accessibleName().toStdString() + " "
            + static_cast<ui::Chip*>(chip)->text().toStdString());
        // The close button is stop 1 and the first chat entry comes after the panel, so a chip has
        // to lie between them. A chip that was missed has -1 and fails the first comparison.
        EXPECT_GT(at(chip), at(close));
        EXPECT_LT(at(chip), at(chat->entries().first()));
    }
    for (ui::RailEntry* entry : chat->entries()) {
        SCOPED_TRACE(entry->name().toStdString());
        EXPECT_GE(at(entry), 0);
    }
    EXPECT_GT(at(ui::TestAccess::channelField(*chat)), 0);
    EXPECT_GT(at(ui::TestAccess::messageField(*chat)), at(ui::TestAccess::channelField(*chat)));
    for (QWidget* w : std::as_const(forward))
        EXPECT_FALSE(inside(w, other) || w == dock()->closeButton(dock()->panels().first()))
            << "reached a control of the panel that is not focused";

    // Reached by Tab each shows the amber mark, which a widget without the focus does not.
    // A chip with no amber of its own (not the range shown, not a study that is on).
    QWidget* plain = *std::find_if(chips.cbegin(), chips.cend(), [](QWidget* chip) {
        const QImage shot = test::snapshot(chip);
        return markPixels(QImage(shot.size(), QImage::Format_RGB32), shot) == 0;
    });
    // The range shown is framed in amber already; its mark must still show.
    ui::Chips* ranges = find<ui::GpHead>(activeSurface())->chips();
    QWidget* shownRange = ranges->chip(ranges->active());
    ASSERT_NE(shownRange, nullptr);
    for (QWidget* w :
        { logout, close, plain, shownRange, static_cast<QWidget*>(chat->entries().first()) }) {
        SCOPED_TRACE(w->metaObject()->className());
        // The focus goes home before the first picture, so `before` shows the control without it.
        // The second picture is taken after Tab has brought the focus there, and the difference is
        // the mark alone.
        home()->setFocus(Qt::MouseFocusReason);
        const QImage before = test::snapshot(w);
        ASSERT_TRUE(tabTo([w](QWidget* f) { return f == w; }));
        // At least a line of the width's length along the top and bottom edges.
        EXPECT_GE(markPixels(before, test::snapshot(w)), w->width() - 4);
    }

    // A line with text completes instead, and the keyboard stays home.
    home()->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(home(), "BTC-USD G");
    press(Qt::Key_Tab);
    EXPECT_TRUE(home()->hasFocus());
    // Completion may either open its list or change the text at once, depending on the matches.
    // Both show that Tab was taken by the completer.
    EXPECT_TRUE(ui::TestAccess::commandBar(*terminal)->completer()->isOpen()
        || home()->text() != "BTC-USD G");
}

// The cases run in order on one terminal and build on each other. The study chip and the close
// button belong to the GP panel opened by the first case, closing it must leave no panel before
// ALRT is opened, and LOGOUT comes last. A new case has to fit the state left by the one before
// it.
TEST_F(KeyboardFrame, SpaceOrEnterActsOnEachControlTabReaches)
{
    open();
    // Written when the study chip is found and read after the key press, so the check asks for a
    // change and does not depend on whether the study starts on or off.
    bool studyWas = false;
    const struct
    {
        const char* control;
        const char* line; ///< the panel to open first, if any
        // A function and not a pointer, because the widget does not exist when the table is built.
        // Null means not there yet and keeps the wait going.
        std::function<QWidget*()> target;
        Qt::Key key;
        std::function<bool()> done;
        Qt::Key before = Qt::Key_unknown; ///< pressed first, once the control has the focus
        bool backward = false; ///< the right column is nearer by Shift+Tab
    } cases[] = {
        { "a GP range chip", "BTC-USD GP",
            [this]() -> QWidget* {
                auto* head = find<ui::GpHead>(this->activeSurface());
                return head ? head->chips()->chip("1Y") : nullptr;
            },
            Qt::Key_Return, [this] { return this->activeTitle() == "BTC-USD GP · 1Y"; } },
        { "a GP study chip", nullptr,
            [this, &studyWas]() -> QWidget* {
                auto* gp = find<ui::Chart>(this->activeSurface());
                if (!gp)
                    return nullptr;
                studyWas = gp->studyEnabled(ui::TestAccess::studyChips(*gp)->keys().first());
                return ui::TestAccess::studyChips(*gp)->chip(
                    ui::TestAccess::studyChips(*gp)->keys().first());
            },
            Qt::Key_Space,
            [this, &studyWas] {
                auto* gp = find<ui::Chart>(this->activeSurface());
                return gp->studyEnabled(ui::TestAccess::studyChips(*gp)->keys().first())
                    != studyWas;
            } },
        { "the tab's close button", nullptr,
            [this] { return this->dock()->closeButton(this->dock()->activePanel()); },
            Qt::Key_Return, [this] { return this->dock()->panels().isEmpty(); } },
        { "ALRT's BELOW", "BTC-USD ALRT",
            [this]() -> QWidget* {
                auto* alerts = find<ui::AlertsPanel>(this->activeSurface());
                return alerts ? ui::TestAccess::opChips(*alerts)->chip("below") : nullptr;
            },
            Qt::Key_Space,
            [this] {
                return ui::TestAccess::opChips(*find<ui::AlertsPanel>(this->activeSurface()))
                           ->active()
                    == "below";
            } },
        { "a CMDTY row", "CMDTY",
            [this]() -> QWidget* {
                auto* board = find<ui::CommoditiesPanel>(this->activeSurface());
                // The table is not offered as a target until its rows can be clicked; Enter
                // pressed earlier would have nothing to act on.
                return board && board->table()->rowsClickable() ? board->table() : nullptr;
            },
            Qt::Key_Return, [this] { return this->socket->sent.last().contains("=F CMDTY"); },
            Qt::Key_Down }, // the first row is the sector's caption
        { "an ADMN grant chip", "ADMN",
            [this]() -> QWidget* {
                if (!this->activeSurface())
                    return nullptr;
                // Sections without grant chips are passed over, and the first chip of the first
                // section that has some is used.
                for (auto* section : this->activeSurface()->findChildren<ui::AdminSection*>())
                    if (!ui::TestAccess::grantChips(*section).isEmpty())
                        return ui::TestAccess::grantChips(*section).first();
                return nullptr;
            },
            Qt::Key_Space,
            [this] {
                // The whole request list is searched, not just its end, because another request
                // may follow the PUT.
                for (const auto& r : this->server.requests())
                    if (r.method == "PUT" && r.target.startsWith("/v1/admin/entitlements/"))
                        return true;
                return false;
            } },
        { "a channel of the chat", nullptr,
            [this]() -> QWidget* { return this->terminal->chat()->entries().first(); },
            Qt::Key_Space, [this] { return this->gateway->state().activeChannel() == "crypto"; },
            Qt::Key_unknown, true },
        { "a direct message", nullptr,
            [this]() -> QWidget* { return this->terminal->chat()->entries().last(); },
            Qt::Key_Return,
            [this] { return this->gateway->state().activeChannel() == "dm:alice:bob"; },
            Qt::Key_unknown, true },
        { "LOGOUT", nullptr,
            [this]() -> QWidget* {
                return ui::TestAccess::logoutButton(*this->terminal->topBar());
            },
            Qt::Key_Return, [this] { return this->logouts == 1; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        if (c.line)
            run(c.line, true);
        home()->setFocus(Qt::MouseFocusReason);
        QWidget* target = nullptr;
        // Existing and being visible are waited for separately: a panel can build its widgets
        // before it is shown, and Tab would go past a hidden one.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (target = c.target()) != nullptr; }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return target->isVisible(); }));
        // The second argument is the direction, true for forward. The chat cases walk backward
        // from the command line.
        ASSERT_TRUE(tabTo([target](QWidget* f) { return f == target; }, !c.backward));
        if (c.before != Qt::Key_unknown)
            press(c.before);
        press(c.key);
        // The effect may need an answer from the server or the socket, so it is polled for and not
        // read straight after the key.
        EXPECT_TRUE(QTest::qWaitFor([&] { return c.done(); }));
    }
}

TEST_F(KeyboardFrame, SecfResultsAreWalkedWithUpAndDownAndOpenedWithEnter)
{
    open();
    run("SECF", true);
    ui::SearchPanel* finder = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (finder = find<ui::SearchPanel>(activeSurface())); }));
    finder->input()->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(finder->input(), "us");
    // The walk below goes as far as the third result, so at least three are needed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finder->rows().size() >= 3; }));
    const QList<ui::SearchRowView*> rows = finder->rows();

    ASSERT_TRUE(QTest::qWaitFor([&] { return rows.last()->isVisible(); }));
    const QImage plain = test::snapshot(rows[0]);
    press(Qt::Key_Down);
    EXPECT_TRUE(rows[0]->hasFocus());
    // Two lines of almost the full width, along the top and the bottom: a row 300 pixels wide
    // needs 596 amber pixels that were not amber before.
    EXPECT_GE(markPixels(plain, test::snapshot(rows[0])), 2 * (rows[0]->width() - 2));
    // From the first result the focus goes to index 1, then 2, then back to 1. Enter therefore
    // opens the second result, UST1M, which shows that Up was obeyed.
    press(Qt::Key_Down);
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    EXPECT_TRUE(rows[1]->hasFocus());
    press(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket->sent.last().contains("UST1M GP"); }));
    // Up from the first result goes back to the field.
    rows[0]->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Up);
    EXPECT_TRUE(finder->input()->hasFocus());
}

TEST_F(KeyboardFrame, TabBringsTheControlItReachesIntoTheView)
{
    open();
    // A low window makes the entitlement page taller than its view. If the page fitted, the check
    // at the end would pass without scrolling.
    terminal->resize(1280, 520);
    run("ADMN", true);
    QWidget* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        panel = activeSurface();
        return panel && panel->findChildren<ui::AdminSection*>().size() >= 2;
    }));
    auto* area = panel->findChild<QScrollArea*>("FnHost");
    ASSERT_NE(area, nullptr);
    // The page grows as its sections are laid out, so the test waits until there is something to
    // scroll.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return area->widget()->height() > area->viewport()->height(); }));
    // Backward from home, the first stop inside the panel is its last control, below the fold.
    ASSERT_TRUE(tabTo([&](QWidget* f) { return f != home() && inside(f, panel); }, false));
    QWidget* reached = QApplication::focusWidget();
    // The control's rectangle in viewport coordinates, which move with the scrolling. A control at
    // 700 on a page scrolled by 400 lies at 300; without scrolling it would stay at 700, below the
    // edge.
    const QRect seen(reached->mapTo(area->viewport(), QPoint(0, 0)), reached->size());
    EXPECT_TRUE(area->viewport()->rect().contains(seen))
        << seen.y() << " in " << area->viewport()->height();
}
