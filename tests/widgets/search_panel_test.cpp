/*
 * Checks the symbol search at two levels: first the plain state that decides which term to ask
 * for, which answer to accept and which status line to show, then the panel widget against a test
 * server. In the widget tests keystrokes go to the input, a hand-fired timer ends the typing
 * delay, the request reaches the server's handler, and the answer comes back through the event
 * loop as rows or a status line. Typing sends nothing until the timer is fired, so a test has to
 * fire it before it waits for an answer.
 */
#include "ManualTimer.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/SearchPanel.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace verdanix;

namespace {
// Only the symbol and the name built from it vary, so a test can tell rows apart by symbol alone:
// "TM" becomes { "TM", "TM Inc", "NASDAQ", "equity" }.
QList<core::SearchResult> hits(const QStringList& symbols)
{
    QList<core::SearchResult> out;
    for (const QString& s : symbols)
        out.append({ s, s + " Inc", "NASDAQ", "equity" });
    return out;
}

// Keeps the order of the results, so one comparison checks which rows are listed and how they are
// sorted.
QStringList symbols(const ui::SearchState& s)
{
    QStringList out;
    for (const core::SearchResult& r : s.results)
        out << r.symbol;
    return out;
}

// Puts the error flag into the text, so one comparison covers both: a failed search reads "red:✗
// search 502", a running one "muted:searching…". The prefixes are labels of this helper; the real
// colours are checked on the panel further down.
QStringList statusTexts(const ui::SearchState& s)
{
    QStringList out;
    for (const ui::SearchStatus& line : ui::searchStatus(s))
        out << (line.error ? "red:" : "muted:") + line.text;
    return out;
}
} // namespace

TEST(SearchState, TheNewestTermWinsAndUnchangedOrEmptyTermsSendNothing)
{
    ui::SearchState s;
    // takeTerm() hands back a request when the term needs a search and an empty optional when it
    // does not. The request must be kept, because takeAnswer() uses it to tell which term an
    // answer belongs to.
    const auto toy = s.takeTerm("toy");
    ASSERT_TRUE(toy.has_value());
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });

    // Taken while "toy" is still unanswered, so two requests are open at once and their answers
    // can arrive in the wrong order below.
    const auto toyota = s.takeTerm("toyota");
    ASSERT_TRUE(toyota.has_value());
    EXPECT_FALSE(s.takeTerm("toyota").has_value()); // the same term asks nothing again

    EXPECT_TRUE(s.takeAnswer(*toyota, hits({ "7203.T", "TM" })));
    // False means the answer was dropped; the next check shows that the rows of "toyota" survived
    // it.
    EXPECT_FALSE(s.takeAnswer(*toy, hits({ "TOY" }))); // late answer of an older term
    EXPECT_EQ(symbols(s), (QStringList { "7203.T", "TM" }));
    EXPECT_TRUE(statusTexts(s).isEmpty());

    // While the next term runs, the rows of the last search stay under "searching…".
    const auto voda = s.takeTerm("vod");
    ASSERT_TRUE(voda.has_value());
    EXPECT_EQ(symbols(s), (QStringList { "7203.T", "TM" }));
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });

    // Clearing the input empties the list at once, shows no status and orphans the search.
    EXPECT_FALSE(s.takeTerm("").has_value());
    EXPECT_TRUE(symbols(s).isEmpty());
    EXPECT_TRUE(statusTexts(s).isEmpty());
    // This request was the newest one until the input was cleared. Accepting its answer now would
    // refill a list that belongs to an empty field.
    EXPECT_FALSE(s.takeAnswer(*voda, hits({ "VOD.L" })));
    EXPECT_TRUE(symbols(s).isEmpty());
}

TEST(SearchState, StatusLines)
{
    // Each case gives the answer to the term "zzq" and the status lines and rows expected after
    // it; an empty `status` means that no line is shown.
    const struct
    {
        const char* name;
        core::Result<QList<core::SearchResult>> answer;
        QStringList status;
        QStringList rows;
    } cases[] = {
        { "hits", hits({ "AAPL" }), {}, { "AAPL" } },
        { "no hits", QList<core::SearchResult> {}, { "muted:no matches for “zzq”" }, {} },
        { "service error", core::fail("search 502"), { "red:✗ search 502" }, {} },
        { "error without text", core::fail(""), { "red:✗ search failed" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::SearchState s;
        // Lists a row from an earlier search first. Without it the cases that expect no rows would
        // pass even if old rows were never removed.
        s.takeAnswer(*s.takeTerm("toyota"), hits({ "7203.T" }));
        const auto request = s.takeTerm("zzq");
        ASSERT_TRUE(request.has_value());
        // True for the failures too: the result says that the answer belongs to the current term,
        // not that the search succeeded.
        ASSERT_TRUE(s.takeAnswer(*request, c.answer));
        EXPECT_EQ(statusTexts(s), c.status);
        EXPECT_EQ(symbols(s), c.rows);
    }

    // A failed search does not block the next term, which clears the failure.
    ui::SearchState s;
    s.takeAnswer(*s.takeTerm("a"), core::fail("search 502"));
    ASSERT_TRUE(s.takeTerm("ab").has_value());
    EXPECT_EQ(statusTexts(s), QStringList { "muted:searching…" });
}

TEST(SearchState, SummonLines)
{
    // The line is the symbol, a blank and the function code. Name, exchange and type play no part,
    // so the second result works with all three empty.
    EXPECT_EQ(ui::summonLine({ "7203.T", "Toyota", "Tokyo", "equity" }, "GP"), "7203.T GP");
    EXPECT_EQ(ui::summonLine({ "VOD.L", "", "", "" }, "DES"), "VOD.L DES");
}

namespace {
// Puts a visible panel in front of a server with canned answers and a timer that runs out only
// when a test says so, which keeps real typing delays out of the tests.
class Finder : public test::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // Answers by the `q` parameter and is installed before the panel exists, so no search can
        // arrive ahead of it. "boom" leads to the failure path; a term not named here gets 200
        // with an empty list, which is the "no matches" path.
        server.setHandler([](const test::RecordedRequest& r) -> test::CannedResponse {
            const QString q
                = QUrlQuery(QUrl(QString::fromUtf8(r.target)).query()).queryItemValue("q");
            if (q == "toyota")
                return { 200,
                    R"([{"symbol":"7203.T","name":"Toyota Motor Corporation","exchange":"Tokyo","type":"equity"},
                                  {"symbol":"TM","name":"","exchange":"","type":""}])" };
            if (q == "vod")
                return {
                    200,
                    R"([{"symbol":"VOD.L","name":"Vodafone Group","exchange":"London","type":"equity"}])"
                };
            if (q == "boom")
                return { 502, "{}" };
            return { 200, "[]" };
        });
        // The fixture keeps a plain pointer beside the panel's, to fire the timer and read its
        // counters, and does not delete it itself.
        timer = new test::ManualTimer;
        panel = std::make_unique<ui::SearchPanel>(nullptr, timer);
        test::panelHost(panel.get());
        panel->resize(640, 400);
        panel->show();
    }

    /// Types `text` over what is in the field and lets the wait run out.
    void type(const QString& text)
    {
        // With the old text selected the first key replaces it: "vod" typed over "toyota" leaves
        // "vod", not "toyotavod". An empty `text` has no keys to send, so Backspace removes the
        // selection instead.
        panel->input()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(panel->input(), Qt::Key_Backspace);
        else
            QTest::keyClicks(panel->input(), text);
        timer->fire();
    }

    // Reads the labels the panel built rather than its state, so a state change that never reached
    // the screen is noticed. Labels not yet visible are included; use statusShown() before looking
    // at pixels.
    QStringList statusTexts() const
    {
        QStringList out;
        for (const QLabel* line : ui::TestAccess::statusLabels(*panel))
            out << line->text();
        return out;
    }

    /// `n` rows listed and on screen (rows added to a visible panel show from the event loop).
    bool shown(qsizetype n) const
    {
        // `n` must be at least 1, since last() needs a row to look at. The size is compared first,
        // so a list that is still empty just gives false.
        return panel->rows().size() == n && panel->rows().last()->isVisible();
    }

    /// The status lines on screen where the layout puts them: lines added to a visible panel show
    /// from the event loop, and their places follow from the layout.
    bool statusShown() const
    {
        const QList<QLabel*> lines = ui::TestAccess::statusLabels(*panel);
        // all_of() is true for an empty range, so without the first test a wait would end before
        // any line had been added.
        if (lines.isEmpty()
            || !std::all_of(lines.begin(), lines.end(), [](QLabel* l) { return l->isVisible(); }))
            return false;
        panel->layout()->activate();
        return true;
    }

    // Counts the searches that reached the server since the fixture started, whatever their term.
    // Tests compare totals, or a total with one taken earlier.
    qsizetype searches() const
    {
        qsizetype n = 0;
        for (const test::RecordedRequest& r : server.requests())
            n += r.target.startsWith("/v1/search");
        return n;
    }

    test::ManualTimer* timer = nullptr;
    std::unique_ptr<ui::SearchPanel> panel;
};
} // namespace

// One long session whose steps build on each other: rows, term and the `summoned` count carry
// over, so a step moved or added changes the numbers expected after it.
TEST_F(Finder, TypingSearchesOnceForTheTrimmedTermAndHitsAreSummoned)
{
    QSignalSpy summoned(panel.get(), &ui::SearchPanel::commandRequested);
    // A widget has the focus only while its window is the active one, so the focus check has to
    // wait for that.
    EXPECT_TRUE(QTest::qWaitForWindowActive(panel.get()));
    EXPECT_TRUE(panel->input()->hasFocus()) << "the input takes the focus when the panel opens";
    EXPECT_EQ(
        panel->input()->placeholderText(), "e.g.  toyota · reliance · nvda · brent · ethereum");
    EXPECT_EQ(panel->input()->palette().color(QPalette::PlaceholderText), QColor("#444444"));

    // Enter with no rows does nothing.
    QTest::keyClick(panel->input(), Qt::Key_Return);
    EXPECT_EQ(summoned.count(), 0);

    QTest::keyClicks(panel->input(), "toyota");
    // Six letters, six starts. Since the timer has not been fired, the search count below is still
    // zero.
    EXPECT_EQ(timer->starts, 6) << "every keystroke restarts the wait";
    EXPECT_EQ(timer->lastDelayMs, 220);
    EXPECT_EQ(searches(), 0);
    // Holding starts before the timer fires; otherwise the answer could arrive before the
    // "searching…" state has been looked at.
    server.setHolding(true);
    timer->fire();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(server.requests().last().target, "/v1/search?q=toyota");
    EXPECT_EQ(statusTexts(), QStringList { "searching…" });
    ASSERT_TRUE(test::waitFor([&] { return statusShown(); }));
    EXPECT_PRED2(
        test::sameInk, test::inkColor(ui::TestAccess::statusLabels(*panel)[0]), QColor("#6a6a6a"));
    server.release(0);
    server.setHolding(false);
    ASSERT_TRUE(test::waitFor([&] { return shown(2); }));
    EXPECT_TRUE(statusTexts().isEmpty());

    // What a row shows: amber bold symbol, the name or "—", type and exchange only when given.
    const ui::SearchRowView* toyota = panel->rows()[0];
    EXPECT_EQ(toyota->symbolLabel()->text(), "7203.T");
    EXPECT_TRUE(toyota->symbolLabel()->font().bold());
    EXPECT_PRED2(test::sameInk, test::inkColor(toyota->symbolLabel()), QColor("#ffb000"));
    EXPECT_EQ(toyota->nameLabel()->text(), "Toyota Motor Corporation");
    EXPECT_EQ(toyota->findChild<QLabel*>("type")->text(), "equity");
    EXPECT_EQ(toyota->findChild<QLabel*>("type")->font().capitalization(), QFont::AllUppercase);
    EXPECT_TRUE(toyota->findChild<QLabel*>("type")->isVisible());
    EXPECT_EQ(toyota->findChild<QLabel*>("exchange")->text(), "Tokyo");
    EXPECT_GE(toyota->symbolLabel()->width(), 88);
    const ui::SearchRowView* bare = panel->rows()[1];
    EXPECT_EQ(bare->nameLabel()->text(), "—");
    EXPECT_FALSE(bare->findChild<QLabel*>("type")->isVisible());
    EXPECT_FALSE(bare->findChild<QLabel*>("exchange")->isVisible());

    // Blanks around the term change nothing: no second search.
    QTest::keyClicks(panel->input(), "  ");
    // The wait does run out here, but the trimmed term is still "toyota", the one already asked
    // for, so the total stays at one.
    timer->fire();
    EXPECT_EQ(searches(), 1);

    // Enter charts the top hit; a row click charts that row; DES asks for the overview only.
    QTest::keyClick(panel->input(), Qt::Key_Return);
    QTest::mouseClick(panel->rows()[1], Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(panel->rows()[0]->findChild<QPushButton*>("des"), Qt::LeftButton);
    // Exactly three: a click on DES must not also count as a click on the row around it, which
    // would add a fourth command.
    ASSERT_EQ(summoned.count(), 3);
    EXPECT_EQ(summoned[0][0].toString(), "7203.T GP");
    EXPECT_EQ(summoned[1][0].toString(), "TM GP");
    EXPECT_EQ(summoned[2][0].toString(), "7203.T DES");

    // While the next search runs, the last rows stay under "searching…" and Enter takes their top.
    server.setHolding(true);
    type("vod");
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(statusTexts(), QStringList { "searching…" });
    EXPECT_EQ(panel->rows().size(), 2);
    QTest::keyClick(panel->input(), Qt::Key_Return);
    EXPECT_EQ(summoned.last()[0].toString(), "7203.T GP");
    server.release(0);
    server.setHolding(false);
    ASSERT_TRUE(test::waitFor([&] { return shown(1); }));
    QTest::mouseClick(panel->rows()[0]->findChild<QPushButton*>("des"), Qt::LeftButton);
    EXPECT_EQ(summoned.last()[0].toString(), "VOD.L DES");
    // Three from the first list, one from Enter during the running search and one from DES on the
    // new row.
    EXPECT_EQ(summoned.count(), 5);

    // Clearing the input empties the list without a request and shows no status.
    const qsizetype before = searches();
    // type() fires the timer for an empty text as well, so the unchanged total shows that the
    // empty term itself sends nothing.
    type("");
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_TRUE(statusTexts().isEmpty());
    EXPECT_EQ(searches(), before);
}

TEST_F(Finder, FailuresAndEmptyAnswersShowTheirStatusLine)
{
    type("boom");
    // Neither answer in this test brings rows, so the wait is on the state's `searching` flag
    // instead of shown().
    ASSERT_TRUE(test::waitFor([&] { return !panel->state().searching; }));
    EXPECT_EQ(statusTexts(), QStringList { "✗ search 502" });
    ASSERT_TRUE(test::waitFor([&] { return statusShown(); }));
    EXPECT_PRED2(
        test::sameInk, test::inkColor(ui::TestAccess::statusLabels(*panel)[0]), QColor("#ff5555"));
    EXPECT_TRUE(panel->rows().isEmpty());

    // Follows straight on the failure, so it also shows that the red line gives way to a muted
    // one.
    type("zzq");
    ASSERT_TRUE(test::waitFor([&] { return !panel->state().searching; }));
    EXPECT_EQ(statusTexts(), QStringList { "no matches for “zzq”" });
    ASSERT_TRUE(test::waitFor([&] { return statusShown(); }));
    EXPECT_PRED2(
        test::sameInk, test::inkColor(ui::TestAccess::statusLabels(*panel)[0]), QColor("#6a6a6a"));
}
