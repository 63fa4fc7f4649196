/*
 * Checks the watchlist panel, first through the plain functions behind its chips and its add
 * field, then as a live widget. The live test follows a full round: the panel emits toggled, the
 * gateway sends a request, the fake service answers with the whole list, and the panel redraws
 * from the changed state. The panel does not change the list itself, so the test waits for the new
 * state after a click or an entry before it goes on.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/WatchManager.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace verdanix;

TEST(WatchRows, QuickAddOffersUnwatchedFeedsOnly)
{
    // A feed is an entitlement that starts with exactly "md.", and the rest is its symbol.
    // "MD.SPY" and "xmd.QQQ" fail that, while a bare "md." passes and gives an empty symbol. The
    // chips keep the order of the entitlements, not of the alphabet.
    const struct
    {
        const char* name;
        QStringList entitlements;
        QStringList watchlist;
        QStringList chips;
    } cases[] = {
        { "admin is not a feed", { "md.BTC-USD", "md.AAPL", "admin" }, { "AAPL" }, { "BTC-USD" } },
        { "every feed watched", { "md.BTC-USD", "md.ETH-USD" }, { "ETH-USD", "BTC-USD" }, {} },
        { "entitlement order", { "md.SOL-USD", "md.AAPL", "md.BTC-USD" }, {},
            { "SOL-USD", "AAPL", "BTC-USD" } },
        { "prefix is exact", { "MD.SPY", "xmd.QQQ", "md." }, {}, { "" } },
        { "no feeds", {}, { "AAPL" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::quickAdd(c.entitlements, c.watchlist), c.chips);
    }
    // The same reading of the entitlements without a watchlist to leave out.
    EXPECT_EQ(
        ui::watchFeeds({ "md.BTC-USD", "admin", "md.AAPL" }), (QStringList { "BTC-USD", "AAPL" }));
}

TEST(WatchRows, AddEntriesAreTrimmedAndUpperCased)
{
    const struct
    {
        const char* typed;
        // No value means there is nothing to ask for, as with blanks alone. Digits and dots pass
        // unchanged.
        std::optional<QString> symbol;
    } cases[] = {
        { "eth-usd", QStringLiteral("ETH-USD") },
        { "  aapl \t", QStringLiteral("AAPL") },
        { "7203.t", QStringLiteral("7203.T") },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::watchEntry(QString::fromLatin1(c.typed)), c.symbol);
    }
}

namespace {
class Watch : public test::ViewFixture
{
protected:
    QStringList chipTexts(const ui::WatchManager& view) const
    {
        QStringList out;
        for (const QPushButton* chip : ui::TestAccess::quickAddChips(view))
            out << chip->text();
        return out;
    }

    /// The data service's watchlist: PUT adds, DELETE removes, every answer is the whole list.
    void serveWatchlist(QStringList list)
    {
        // The lambda is mutable and owns its copy of the list, so changes add up from one request
        // to the next.
        server.setHandler([list](const test::RecordedRequest& r) mutable -> test::CannedResponse {
            // The symbol is what follows the 14 characters of the prefix, decoded after the cut.
            // For other targets it is meaningless, but then neither PUT nor DELETE uses it.
            const QString symbol
                = QUrl::fromPercentEncoding(r.target.mid(QByteArray("/v1/watchlist/").size()));
            // A repeated PUT must not list a symbol twice.
            if (r.method == "PUT" && !list.contains(symbol))
                list.append(symbol);
            if (r.method == "DELETE")
                list.removeAll(symbol);
            return { 200, QJsonDocument(QJsonArray::fromStringList(list)).toJson() };
        });
    }
};
} // namespace

TEST_F(Watch, RowsChipsAndTheAddFieldAskForTogglesAndFollowTheState)
{
    // One watched symbol to begin with, hence "WATCHING (1)" below.
    seedWatchlist = R"(["AAPL"])";
    core::Gateway& gw = gateway({ "md.BTC-USD", "md.AAPL", "admin" });
    ui::WatchManager view(gw.state());
    test::panelHost(&view);
    view.resize(500, 400);
    view.show();
    QSignalSpy toggled(&view, &ui::WatchManager::toggled);
    // The panel asks; the gateway client changes the list (as the workspace wires it).
    QObject::connect(&view, &ui::WatchManager::toggled, &gw, &core::Gateway::toggleWatch);
    // Starts from the same list as the seed. An answer replaces the whole list, so a different
    // start would change rows that the test did not touch.
    serveWatchlist({ "AAPL" });

    EXPECT_EQ(ui::TestAccess::watchingLabel(view)->text(), "WATCHING (1)");
    ASSERT_EQ(ui::TestAccess::removeButtons(view).size(), 1);
    EXPECT_FALSE(view.emptyLine()->isVisible());
    EXPECT_EQ(chipTexts(view), QStringList { "+ BTC-USD" }) << "admin is never offered";
    EXPECT_TRUE(ui::TestAccess::quickAddLabel(view)->isVisible());
    EXPECT_PRED2(
        test::sameInk, test::inkColor(ui::TestAccess::quickAddChips(view)[0]), QColor("#d0d0d0"));
    // Pixel (3, 3) lies near the corner, away from the text, so it shows the background.
    EXPECT_EQ(QColor(test::snapshot(ui::TestAccess::quickAddChips(view)[0]).pixel(3, 3)),
        QColor("#161616"));
    // The cross and the symbol label share a parent, the row, so the label is found through the
    // cross.
    QLabel* symbol
        = ui::TestAccess::removeButtons(view)[0]->parentWidget()->findChild<QLabel*>("symbol");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->text(), "AAPL");
    EXPECT_PRED2(test::sameInk, test::inkColor(symbol), QColor("#ffb000"));
    EXPECT_LE(symbol->parentWidget()->width(), 280);
    // The tooltip is rich text; reading it back as plain text compares the words and not the
    // markup.
    QTextDocument tip;
    tip.setHtml(ui::TestAccess::removeButtons(view)[0]->toolTip());
    EXPECT_EQ(tip.toPlainText(), "remove AAPL");

    // A chip adds its feed: every feed watched, so the quick-add section goes.
    QTest::mouseClick(ui::TestAccess::quickAddChips(view)[0], Qt::LeftButton);
    // The signal comes with the click, but the label changes only when the service has answered.
    ASSERT_TRUE(test::waitFor(
        [&] { return ui::TestAccess::watchingLabel(view)->text() == "WATCHING (2)"; }));
    EXPECT_EQ(toggled.last()[0].toString(), "BTC-USD");
    EXPECT_TRUE(ui::TestAccess::quickAddChips(view).isEmpty());
    EXPECT_FALSE(ui::TestAccess::quickAddLabel(view)->isVisible());

    // The field trims and upper-cases; blanks do nothing and stay.
    QLineEdit* input = view.input();
    EXPECT_EQ(input->placeholderText(), "add symbol…");
    // This capitalization affects drawing only. The text itself stays as typed, so the symbol
    // still has to be upper-cased before it is sent.
    EXPECT_EQ(input->font().capitalization(), QFont::AllUppercase);
    EXPECT_EQ(input->width(), 180);
    QTest::keyClicks(input, "   ");
    QTest::keyClick(input, Qt::Key_Return);
    // Still the one signal from the chip: blanks send nothing, and the text is left in the field.
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(input->text(), "   ");
    input->clear();
    QTest::keyClicks(input, " eth-usd ");
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(toggled.last()[0].toString(), "ETH-USD");
    // The field empties as soon as the entry is sent, before the service has answered.
    EXPECT_EQ(input->text(), "");
    ASSERT_TRUE(test::waitFor(
        [&] { return ui::TestAccess::watchingLabel(view)->text() == "WATCHING (3)"; }));

    // Typing a watched symbol removes it; so do the crosses, down to the empty line.
    QTest::keyClicks(input, "aapl");
    QTest::keyClick(input, Qt::Key_Return);
    ASSERT_TRUE(test::waitFor(
        [&] { return ui::TestAccess::watchingLabel(view)->text() == "WATCHING (2)"; }));
    // AAPL is entitled and unwatched again, so it is offered. ETH-USD never shows as a chip, since
    // there is no "md.ETH-USD" grant.
    EXPECT_EQ(chipTexts(view), QStringList { "+ AAPL" });
    // The buttons are read again in each round because the rows follow the state. Waiting for one
    // row fewer keeps the next click from hitting a row that is about to go.
    while (!ui::TestAccess::removeButtons(view).isEmpty()) {
        const qsizetype left = ui::TestAccess::removeButtons(view).size();
        QTest::mouseClick(ui::TestAccess::removeButtons(view)[0], Qt::LeftButton);
        ASSERT_TRUE(
            test::waitFor([&] { return ui::TestAccess::removeButtons(view).size() == left - 1; }));
    }
    EXPECT_EQ(ui::TestAccess::watchingLabel(view)->text(), "WATCHING (0)");
    ASSERT_TRUE(test::waitFor([&] { return view.emptyLine()->isVisible(); }));
    EXPECT_EQ(view.emptyLine()->text(), "empty — monitor is showing all entitled feeds");
    EXPECT_PRED2(test::sameInk, test::inkColor(view.emptyLine()), QColor("#6a6a6a"));

    // New grants show as chips at once.
    socket->deliver(test::frames::entitlements("alice", { "md.SOL-USD", "md.AAPL" }));
    ASSERT_TRUE(test::waitFor([&] { return chipTexts(view).size() == 2; }));
    EXPECT_EQ(chipTexts(view), (QStringList { "+ AAPL", "+ SOL-USD" }));
}
