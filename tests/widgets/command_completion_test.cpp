/*
 * Checks command-line completion in two layers. The plain functions come first: wordAt finds the
 * word at the cursor, rankCompletions merges local offers with search hits, and completeWord
 * writes the choice back into the line. The fixture's tests then drive a CommandBar with key and
 * mouse events, where Tab or Ctrl+Space asks and further typing refines an open popup. Time moves
 * through the fake clock and searches wait in a list until the test answers them, so a test
 * decides when the debounce ends and in what order answers arrive.
 */
#include "AppStyle.h"
#include "TestAccess.h"
#include "ink.h"
#include "testing.h"

#include "components/frame/CommandBar.h"
#include "components/frame/CommandCompleter.h"
#include "components/frame/Completion.h"
#include "components/frame/CompletionPopup.h"
#include "lib/functions.h"
#include "theme.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace verdanix;
using Kind = ui::Completion::Kind;

namespace {

/// The functions of the registry, two entitled feeds, and a third symbol with a quote.
ui::LocalCompletions aliceSources()
{
    // The two feeds are listed among the quoted symbols as well, so ranking has duplicates to
    // merge: five symbol entries must come out as three offers, with BTC-USD and ETH-USD kept as
    // feeds.
    return { ui::functionCompletions(), { "BTC-USD", "ETH-USD" },
        { "BTC-USD", "ETH-USD", "GC=F" } };
}

// Leaves out the detail text, so the ranking cases depend on order and kind and not on wording.
QList<QPair<Kind, QString>> kindsAndTexts(const QList<ui::Completion>& completions)
{
    QList<QPair<Kind, QString>> out;
    for (const ui::Completion& c : completions)
        out.append({ c.kind, c.text });
    return out;
}

core::SearchResult hit(const QString& symbol, const QString& name)
{
    return { symbol, name, QStringLiteral("NASDAQ"), QStringLiteral("equity") };
}

} // namespace

// The word's bounds cover all of it, while the prefix stops at the cursor: in "AAPL GP 1Y" at 6
// the word spans 5 to 7 but the prefix is "G". A cursor past the end counts as the end, and one
// after a blank gives an empty word that starts and ends there.
TEST(Completion, TheWordAtTheCursor)
{
    struct Case
    {
        QString line;
        int cursor;
        ui::WordAtCursor word;
    };
    const QList<Case> cases {
        { "", 0, { 0, 0, "", true } },
        { "AAP", 3, { 0, 3, "AAP", true } },
        { "  bt", 4, { 2, 4, "bt", true } },
        { "AAPL G", 6, { 5, 6, "G", false } },
        { "AAPL GP 1Y", 6,
            { 5, 7, "G", false } }, // inside a word: only what is before the cursor counts
        { "AAPL GP", 2, { 0, 4, "AA", true } },
        { "AAPL ", 5, { 5, 5, "", false } },
        { "AAPL GP", 99, { 5, 7, "GP", false } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1|%2").arg(c.line).arg(c.cursor).toStdString());
        const ui::WordAtCursor word = ui::wordAt(c.line, c.cursor);
        EXPECT_EQ(word.start, c.word.start);
        EXPECT_EQ(word.end, c.word.end);
        EXPECT_EQ(word.prefix, c.word.prefix);
        EXPECT_EQ(word.first, c.word.first);
    }
}

TEST(Completion, FunctionsCarryWhatTheyShow)
{
    const QList<QPair<QString, QString>> functions = ui::functionCompletions();
    QStringList mnemonics;
    for (const auto& [fn, about] : functions) {
        SCOPED_TRACE(fn.toStdString());
        mnemonics.append(fn);
        EXPECT_FALSE(about.isEmpty());
    }
    // The mnemonics were collected in the order functionCompletions gives them, so comparing with
    // a sorted copy checks the alphabetical order as well as that none is absent or doubled.
    // Ranking shows functions in that same order.
    QStringList every = core::FUNCTIONS;
    every.sort();
    EXPECT_EQ(mnemonics, every);
    EXPECT_TRUE(functions.contains(QPair<QString, QString>("GP", "price chart")));
    EXPECT_TRUE(functions.contains(QPair<QString, QString>("DES", "description")));
}

// The place of the word in the line decides whether symbols or functions lead, and an exact match
// goes ahead of longer ones. Search hits are not filtered by symbol, since the service may have
// matched the name: "apple" keeps AAPL. For "AAP" the order is the exact AAP, then AAPB and AAPL
// as the service sent them, then XAAP, which merely contains the word.
TEST(Completion, Ranking)
{
    struct Case
    {
        const char* name;
        QString line; ///< the cursor at its end
        QList<core::SearchResult> hits;
        QList<QPair<Kind, QString>> ranked;
    };
    const QList<Case> cases {
        { "a first word offers symbols before functions", "E", {},
            { { Kind::Feed, "ETH-USD" }, { Kind::Function, "ECO" }, { Kind::Function, "EQS" },
                { Kind::Function, "EVTS" } } },
        { "a later word offers functions first", "BTC-USD E", {},
            { { Kind::Function, "ECO" }, { Kind::Function, "EQS" }, { Kind::Function, "EVTS" },
                { Kind::Feed, "ETH-USD" } } },
        { "a quoted symbol after the feeds, any case", "g", {},
            { { Kind::Quote, "GC=F" }, { Kind::Function, "GP" } } },
        { "an exact match leads", "BTC-USD GP", { hit("GPS", "Gap Inc.") },
            { { Kind::Function, "GP" }, { Kind::Search, "GPS" } } },
        { "the service's hits after the local offers, exact and prefix first, then its own order",
            "AAP",
            { hit("AAPB", "GraniteShares 2x Long AAPL"), hit("XAAP", "Apple leveraged"),
                hit("AAP", "Advance Auto Parts"), hit("AAPL", "Apple Inc.") },
            { { Kind::Search, "AAP" }, { Kind::Search, "AAPB" }, { Kind::Search, "AAPL" },
                { Kind::Search, "XAAP" } } },
        { "hits found by name count", "apple",
            { hit("AAPL", "Apple Inc."), hit("APLE", "Apple Hospitality") },
            { { Kind::Search, "AAPL" }, { Kind::Search, "APLE" } } },
        { "a symbol offered twice is kept at its best place", "BTC",
            { hit("BTC-USD", "Bitcoin"), hit("BTC-EUR", "Bitcoin in euros") },
            { { Kind::Feed, "BTC-USD" }, { Kind::Search, "BTC-EUR" } } },
        { "nothing fits", "ZZZ", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<ui::Completion> ranked
            = ui::rankCompletions(ui::wordAt(c.line, int(c.line.size())), aliceSources(), c.hits);
        EXPECT_EQ(kindsAndTexts(ranked), c.ranked);
    }

    // An empty word offers everything local; nothing from a service.
    const QList<ui::Completion> all = ui::rankCompletions(ui::wordAt("", 0), aliceSources());
    // Two feeds and GC=F make the three extra entries. The size is asserted because the lines
    // below index into the list.
    ASSERT_EQ(all.size(), core::FUNCTIONS.size() + 3);
    EXPECT_EQ(all[0], (ui::Completion { Kind::Feed, "BTC-USD", "entitled feed" }));
    EXPECT_EQ(all[2], (ui::Completion { Kind::Quote, "GC=F", "live quote" }));
    EXPECT_EQ(all[3], (ui::Completion { Kind::Function, "ADMN", "entitlements administration" }));

    // A hit without a name says so.
    const QList<ui::Completion> unnamed
        = ui::rankCompletions(ui::wordAt("Q", 1), {}, { { "QQQ", "", "", "" } });
    // The dash takes the place of the detail, so the row does not show a blank where the name
    // would be.
    EXPECT_EQ(unnamed, (QList<ui::Completion> { { Kind::Search, "QQQ", "—" } }));
}

// The cursor ends up behind the blank that follows the word, whether that blank was added or was
// there before. In "AAPL G 1Y" the word at 5 to 6 becomes "GP", which ends at 7; the blank at 7 is
// reused and the cursor lands on 8, with no second blank put in.
TEST(Completion, CompletingAWordReplacesItAndStepsPastOneBlank)
{
    struct Case
    {
        QString line;
        int cursor;
        QString text;
        ui::CompletedLine completed;
    };
    const QList<Case> cases {
        { "AAP", 3, "AAPL", { "AAPL ", 5 } },
        { "aap", 3, "AAPL", { "AAPL ", 5 } },
        { "  bt", 4, "BTC-USD", { "  BTC-USD ", 10 } },
        { "AAPL G 1Y", 6, "GP", { "AAPL GP 1Y", 8 } }, // the blank already there is kept
        { "AAPL GXX", 6, "GP", { "AAPL GP ", 8 } }, // the whole word goes, not only its start
        { "AAPL ", 5, "GP", { "AAPL GP ", 8 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1|%2").arg(c.line).arg(c.cursor).toStdString());
        EXPECT_EQ(ui::completeWord(c.line, ui::wordAt(c.line, c.cursor), c.text), c.completed);
    }
}

namespace {

/// A command bar under the application's style, on a fake clock, with a search the test answers.
class CommandCompletion : public ::testing::Test
{
protected:
    // One search the completer has started. Its callback is held back until a test calls it, which
    // lets answers come late, out of order or as failures.
    struct SearchCall
    {
        QString term;
        std::function<void(core::Result<QList<core::SearchResult>>)> done;
    };

    // A fatal failure here keeps the test body from running, so no test sends keys to a bar that
    // never got the focus.
    void SetUp() override
    {
        // The clock takes over the timers before the bar exists, so the debounce passes through
        // clock.advance and not through real waiting.
        clock.driveTimers();
        bar = std::make_unique<ui::CommandBar>([this](const QString& line, bool newPanel) {
            sent.append({ line, newPanel });
        });
        // Reads the member when called, so the completer gets whatever the fixture holds at that
        // moment.
        bar->completer()->setLocalSource([this] { return local; });
        bar->completer()->setSearch([this](QObject*, const QString& term, auto done) {
            searches.append({ term, std::move(done) });
        });
        // At the top of the screen, so that the popup has room under the bar.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        bar->setGeometry(screen.left() + 20, screen.top() + 20, 700, 40);
        bar->show();
        QApplication::setActiveWindow(bar.get());
        ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == bar->input(); }));
    }

    QLineEdit* input() const { return bar->input(); }
    ui::CompletionPopup* popup() const { return bar->completer()->popup(); }
    QStringList rows() const
    {
        QStringList texts;
        for (const ui::Completion& c : popup()->completions())
            texts.append(c.text);
        return texts;
    }
    // Empty when the label is hidden, even if it still carries an old text. Visibility is taken
    // relative to the popup, so the answer does not depend on the popup itself being on screen.
    QString status() const
    {
        return ui::TestAccess::statusLabel(*popup())->isVisibleTo(popup())
            ? ui::TestAccess::statusLabel(*popup())->text()
            : QString();
    }

    test::AppStyle style;
    test::FakeClock clock;
    ui::LocalCompletions local = aliceSources();
    QList<SearchCall> searches;
    QList<QPair<QString, bool>> sent;
    // Declared last so that it is destroyed first: its callbacks point back into this fixture and
    // use the lists above, and the style and clock must outlive the widgets.
    std::unique_ptr<ui::CommandBar> bar;
};

} // namespace

// "G" and "E" have local offers, so the popup stays away because nobody asked and not for want of
// candidates. Twice the debounce is allowed to pass and posted events are run before looking, so
// that a delayed popup or search would be noticed.
TEST_F(CommandCompletion, NothingAppearsOrIsAskedWhileTheUserOnlyTypes)
{
    for (const char* typed : { "AAP", "G", "E" }) {
        SCOPED_TRACE(typed);
        input()->clear();
        QTest::keyClicks(input(), typed);
        clock.advance(2 * ui::COMPLETION_DEBOUNCE_MS);
        QCoreApplication::processEvents();
        EXPECT_EQ(input()->text(), typed);
        EXPECT_FALSE(popup()->isVisible());
        EXPECT_TRUE(searches.isEmpty());
        EXPECT_EQ(clock.pendingTimers(), 0);
    }
}

TEST_F(CommandCompletion, TabCompletesTheOnlyCandidateInPlace)
{
    QTest::keyClicks(input(), "btc-");
    QTest::keyClick(input(), Qt::Key_Tab);
    EXPECT_EQ(input()->text(), "BTC-USD ");
    // "BTC-USD" is seven characters, so 8 is behind the added blank and the next word can be typed
    // at once.
    EXPECT_EQ(input()->cursorPosition(), 8);
    QTest::keyClicks(input(), "d");
    QTest::keyClick(input(), Qt::Key_Space, Qt::ControlModifier); // the other way to ask
    EXPECT_EQ(input()->text(), "BTC-USD DES ");
    QTest::keyClicks(input(), "1Y");

    clock.advance(2 * ui::COMPLETION_DEBOUNCE_MS);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_TRUE(searches.isEmpty()); // nothing to ask when the line is already complete
    EXPECT_EQ(QApplication::focusWidget(), input()); // Tab did not move the focus on

    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_EQ(sent, (QList<QPair<QString, bool>> { { "BTC-USD DES 1Y", false } }));
}

// The keys go to the input throughout, never to the popup, so its handling of Tab, the arrows,
// Escape and Enter has to change with whether the popup is open.
TEST_F(CommandCompletion, ThePopupOpensUnderTheBarAndTheKeysSteerItWhileTheBarKeepsTheFocus)
{
    QTest::keyClicks(input(), "e");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), input());
    EXPECT_EQ(QApplication::activeWindow(), bar.get());
    EXPECT_EQ(rows(), (QStringList { "ETH-USD", "ECO", "EQS", "EVTS" }));
    EXPECT_EQ(ui::TestAccess::currentRow(*popup()), 0);
    // The local offers are on show at once, while the search still waits for the debounce; no time
    // has passed on the clock yet.
    EXPECT_EQ(status(), "searching…");

    // Under the bar, as wide as the input.
    const QRect frame = popup()->frameGeometry();
    // The bar's height, taken as a y inside the bar, is the first pixel row below it, so the popup
    // touches the bar without a gap or an overlap.
    EXPECT_EQ(frame.top(), bar->mapToGlobal(QPoint(0, bar->height())).y());
    EXPECT_EQ(frame.left(), input()->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_EQ(frame.width(), input()->width());

    // The offer in amber, what it is in muted grey, the current row highlighted.
    QList<QWidget*> rowWidgets = ui::TestAccess::rowWidgets(*popup());
    ASSERT_EQ(rowWidgets.size(), 4);
    // Row 1 is used because row 0 is the current one and has the highlight behind its text.
    auto* text = rowWidgets[1]->findChild<QLabel*>("text");
    auto* detail = rowWidgets[1]->findChild<QLabel*>("detail");
    ASSERT_TRUE(text && detail);
    EXPECT_EQ(text->text(), "ECO");
    EXPECT_EQ(detail->text(), "economic monitor");
    EXPECT_TRUE(test::sameInk(test::inkColor(text), ui::theme::AMBER))
        << ::testing::PrintToString(test::inkColor(text));
    EXPECT_TRUE(test::sameInk(test::inkColor(detail), ui::theme::MUTED))
        << ::testing::PrintToString(test::inkColor(detail));
    const QImage shot = test::snapshot(popup());
    // A point close to the row's corner shows its background, clear of the letters.
    EXPECT_EQ(QColor(shot.pixel(rowWidgets[0]->mapTo(popup(), QPoint(2, 1)))), ui::theme::SELECTED);
    EXPECT_EQ(QColor(shot.pixel(rowWidgets[1]->mapTo(popup(), QPoint(2, 1)))), ui::theme::PANEL);
    EXPECT_EQ(QColor(shot.pixel(0, shot.height() / 2)), ui::theme::AMBER); // the popup's frame

    // Up and Down move and stop at the ends; the history is not touched.
    for (Qt::Key key : { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up })
        QTest::keyClick(input(), key);
    // From row 0, four presses of Down reach row 3 and stay there, and Up gives 2. With wrapping,
    // the fourth would return to 0 and Up would end on 3.
    EXPECT_EQ(ui::TestAccess::currentRow(*popup()), 2);
    EXPECT_EQ(input()->text(), "e");
    // With the popup open Tab accepts the current row, here EQS, instead of asking again.
    QTest::keyClick(input(), Qt::Key_Tab);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "EQS ");

    // Escape closes and leaves the line; Enter accepts without sending.
    input()->clear();
    QTest::keyClicks(input(), "e");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_TRUE(popup()->isVisible());
    QTest::keyClick(input(), Qt::Key_Escape);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "e");
    QTest::keyClick(input(), Qt::Key_Tab);
    QTest::keyClick(input(), Qt::Key_Down);
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "ECO ");
    EXPECT_TRUE(sent.isEmpty());
    // With no popup open, Enter sends the line as ever.
    QTest::keyClick(input(), Qt::Key_Return);
    // The input held "ECO " with its trailing blank, but the line is sent without it.
    EXPECT_EQ(sent, (QList<QPair<QString, bool>> { { "ECO", false } }));
    EXPECT_EQ(QApplication::focusWidget(), input());
}

// The gap and the height are checked together: a popup taller than its contents could still meet
// the bar's top edge and leave an empty strip inside.
TEST_F(CommandCompletion, AtTheFootOfTheScreenThePopupOpensAboveTheBarWithoutCoveringIt)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the added 1. The same holds for the frame's bottom below.
    bar->move(screen.left() + 20, screen.bottom() + 1 - bar->height());
    // Three offers and a search under way; every local offer, more than fit at once.
    for (const char* typed : { "c", "" }) {
        SCOPED_TRACE(typed);
        input()->clear();
        QTest::keyClicks(input(), typed);
        QTest::keyClick(input(), Qt::Key_Tab);
        ASSERT_TRUE(popup()->isVisible());
        const QRect frame = popup()->frameGeometry();
        EXPECT_EQ(frame.bottom() + 1, bar->mapToGlobal(QPoint(0, 0)).y());
        int rowsHeight = 0;
        const QList<QWidget*> rowWidgets = ui::TestAccess::rowWidgets(*popup());
        // Rows beyond the visible maximum must not add to the height, which matters for the empty
        // word with its long list.
        for (int i = 0; i < std::min<int>(rowWidgets.size(), ui::CompletionPopup::MAX_VISIBLE_ROWS);
             ++i)
            rowsHeight += rowWidgets[i]->sizeHint().height();
        const int statusHeight
            = status().isEmpty() ? 0 : ui::TestAccess::statusLabel(*popup())->sizeHint().height();
        // The status line counts only while it is shown; the last two pixels are the frame's top
        // and bottom edges.
        EXPECT_EQ(frame.height(), rowsHeight + statusHeight + 2);
        // Closes the popup before the next round, where Tab would otherwise accept a row instead
        // of opening the list.
        QTest::keyClick(input(), Qt::Key_Escape);
    }
}

// Once open, the popup follows edits in both directions: a letter narrows the list and Backspace
// widens it again. Even a single remaining candidate is not put into the line until a key accepts
// it.
TEST_F(CommandCompletion, TypingRefinesAndABlankOrAnEmptyWordCloses)
{
    QTest::keyClicks(input(), "AAPL e");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(rows(), (QStringList { "ECO", "EQS", "EVTS", "ETH-USD" }));
    QTest::keyClicks(input(), "v");
    EXPECT_TRUE(popup()->isVisible()); // refined, not completed: the user did not ask again
    EXPECT_EQ(rows(), QStringList { "EVTS" });
    EXPECT_EQ(input()->text(), "AAPL ev");
    QTest::keyClick(input(), Qt::Key_Backspace);
    EXPECT_EQ(rows(), (QStringList { "ECO", "EQS", "EVTS", "ETH-USD" }));
    QTest::keyClick(input(), Qt::Key_Backspace);
    EXPECT_FALSE(popup()->isVisible());

    QTest::keyClicks(input(), "e");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_TRUE(popup()->isVisible());
    QTest::keyClick(input(), Qt::Key_Space);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "AAPL e ");
    // Long enough for a wait left running by the close to end and show up among the searches.
    clock.advance(2 * ui::COMPLETION_DEBOUNCE_MS);
    EXPECT_TRUE(searches.isEmpty()); // closed before the word settled: nothing asked
}

TEST_F(CommandCompletion, TheServiceIsAskedForTheNewestWordOnlyAndALateAnswerIsDropped)
{
    QTest::keyClicks(input(), "a");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(rows(), (QStringList { "ADMN", "ALRT" }));
    // The first two pauses each stop 50 ms short of the debounce, and the third stops 1 ms short.
    // Together they are longer than one wait, so a timer that was not restarted by typing would
    // already have asked for "a" or "aa".
    clock.advance(ui::COMPLETION_DEBOUNCE_MS - 50);
    QTest::keyClicks(input(), "a");
    clock.advance(ui::COMPLETION_DEBOUNCE_MS - 50);
    QTest::keyClicks(input(), "p");
    clock.advance(ui::COMPLETION_DEBOUNCE_MS - 1);
    EXPECT_TRUE(searches.isEmpty()); // each keystroke starts the wait anew
    EXPECT_EQ(rows(), QStringList {});
    EXPECT_EQ(status(), "searching…");
    clock.advance(1);
    ASSERT_EQ(searches.size(), 1);
    EXPECT_EQ(searches[0].term, "aap");

    searches[0].done(
        QList<core::SearchResult> { hit("AAP", "Advance Auto Parts"), hit("AAPL", "Apple Inc.") });
    EXPECT_EQ(rows(), (QStringList { "AAP", "AAPL" }));
    EXPECT_EQ(status(), "");
    // Moves from AAP to AAPL, the choice that has to survive the changes of list that follow.
    QTest::keyClick(input(), Qt::Key_Down);

    // "aapl", then back to "aap": two more searches; the older one answers last.
    QTest::keyClicks(input(), "l");
    EXPECT_EQ(rows(), QStringList { "AAPL" }); // the answer for "aap" stands in while it fits
    EXPECT_EQ(ui::TestAccess::currentRow(*popup()), 0);
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    QTest::keyClick(input(), Qt::Key_Backspace);
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    ASSERT_EQ(searches.size(), 3);
    EXPECT_EQ(searches[1].term, "aapl");
    EXPECT_EQ(searches[2].term, "aap");
    // The newest search is answered first and the one for "aapl" after it. Had the late answer
    // been taken, the list would have shrunk to AAPL alone.
    searches[2].done(QList<core::SearchResult> { hit("AAP", "Advance Auto Parts"),
        hit("AAPL", "Apple Inc."), hit("AAPB", "GraniteShares 2x Long AAPL") });
    searches[1].done(QList<core::SearchResult> { hit("AAPL", "Apple Inc.") });
    EXPECT_EQ(rows(), (QStringList { "AAP", "AAPL", "AAPB" }));
    // The selection follows the offer and not the row number: AAPL was row 0 while it stood alone
    // and is row 1 in the longer list.
    EXPECT_EQ(ui::TestAccess::currentRow(*popup()), 1); // still on AAPL

    // An answer that arrives after the popup closed is dropped too.
    QTest::keyClicks(input(), "x");
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    ASSERT_EQ(searches.size(), 4);
    QTest::keyClick(input(), Qt::Key_Escape);
    searches[3].done(QList<core::SearchResult> { hit("AAPX", "X") });
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "aapx");
}

// A failure, an empty answer and an answer with rows must look different to the user: the first
// shows the error's text in red, the second says that there are no completions.
TEST_F(CommandCompletion, AFailedSearchShowsItsTextAndServiceTextStaysPlain)
{
    QTest::keyClicks(input(), "zz");
    QTest::keyClick(input(), Qt::Key_Tab);
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    ASSERT_EQ(searches.size(), 1);
    searches[0].done(core::fail("search 502"));
    EXPECT_EQ(rows(), QStringList {});
    EXPECT_EQ(status(), "✗ search 502");
    EXPECT_TRUE(
        test::sameInk(test::inkColor(ui::TestAccess::statusLabel(*popup())), ui::theme::RED));
    // Enter with nothing to accept closes the popup and sends the line.
    QTest::keyClick(input(), Qt::Key_Return);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(sent, (QList<QPair<QString, bool>> { { "zz", false } }));

    QTest::keyClicks(input(), "zz");
    QTest::keyClick(input(), Qt::Key_Tab);
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    ASSERT_EQ(searches.size(), 2);
    searches[1].done(QList<core::SearchResult> {});
    // The popup stays in use after an empty answer, so one more letter below starts another search
    // without a second Tab.
    EXPECT_EQ(status(), "no completions");
    QTest::keyClicks(input(), "z");
    clock.advance(ui::COMPLETION_DEBOUNCE_MS);
    ASSERT_EQ(searches.size(), 3);
    searches[2].done(QList<core::SearchResult> { hit("ZZZ<b>", "<b>Bold</b> &amp; co") });
    ASSERT_EQ(ui::TestAccess::rowWidgets(*popup()).size(), 1);
    auto* detail = ui::TestAccess::rowWidgets(*popup())[0]->findChild<QLabel*>("detail");
    auto* text = ui::TestAccess::rowWidgets(*popup())[0]->findChild<QLabel*>("text");
    // QLabel guesses the format by default and would render this name as bold text with the entity
    // decoded. Plain text shows the service's characters exactly as they came.
    EXPECT_EQ(detail->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(detail->text(), "<b>Bold</b> &amp; co");
}

TEST_F(CommandCompletion, AClickOnARowTakesItAndLeavingTheBarCloses)
{
    QTest::keyClicks(input(), "c");
    QTest::keyClick(input(), Qt::Key_Tab);
    ASSERT_EQ(rows(), (QStringList { "CMDTY", "COMP", "CORR" }));
    // The third row is clicked while the first is current, so the row under the mouse must win
    // over the highlighted one.
    QTest::mouseClick(ui::TestAccess::rowWidgets(*popup())[2], Qt::LeftButton);
    EXPECT_FALSE(popup()->isVisible());
    EXPECT_EQ(input()->text(), "CORR ");
    EXPECT_EQ(QApplication::focusWidget(), input());

    QTest::keyClick(input(), Qt::Key_Tab); // an empty word: every local offer
    ASSERT_TRUE(popup()->isVisible());
    EXPECT_EQ(popup()->completions().size(), core::FUNCTIONS.size() + 3);
    // The long list scrolls inside a bounded popup; the one row above the maximum leaves space for
    // the status line and the frame.
    EXPECT_LE(popup()->height(),
        (ui::CompletionPopup::MAX_VISIBLE_ROWS + 1)
            * ui::TestAccess::rowWidgets(*popup())[0]->height());
    // The popup does not hold the focus itself, so it has to close when the input loses it, or it
    // would stay open with no keys reaching it.
    input()->clearFocus();
    EXPECT_FALSE(popup()->isVisible());
}
