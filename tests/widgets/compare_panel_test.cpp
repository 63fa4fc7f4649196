/*
 * Checks the comparison of several symbols as percent returns from a common start: first the pure
 * rules for rebasing, labels and the basket, then ComparePanel against a fake bars service. The
 * fixture signs in and installs a handler that reads its `watchlist` and `outage` members at each
 * request, so a test can change them as it runs. gateway() is created on first use with a fake
 * socket, and it clears the request log once its own start-up requests are in. A panel built on
 * the gateway's state asks for bars per symbol, rebases them, and feeds the legend and the chart.
 */
#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "TestAccess.h"
#include "frames.h"

#include "chart/ChartWidget.h"
#include "components/functions/ComparePanel.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QUrlQuery>

using namespace verdanix;
using test::CannedResponse;

namespace {
/// A tooltip as Qt shows it: rich text when it looks like markup, else as it is.
QString shownToolTip(const QWidget* w)
{
    // Tests compare against the text a user reads, so markup or escapes in the raw tooltip do not
    // matter to them.
    QTextDocument doc;
    if (Qt::mightBeRichText(w->toolTip()))
        doc.setHtml(w->toolTip());
    else
        doc.setPlainText(w->toolTip());
    return doc.toPlainText();
}
} // namespace

namespace {

// Takes seconds but stores milliseconds, so a time of 1000 becomes a ts of 1,000,000. Open, high,
// low and close are all the same price.
core::Bar bar(double tsSecs, double close)
{
    core::Bar b;
    b.ts = tsSecs * 1000;
    b.open = b.high = b.low = b.close = close;
    return b;
}

/// Daily closes ending now: `closes` in order, one per granularity.
QByteArray closesJson(qint64 nowMs, qint64 granularity, const QList<double>& closes)
{
    QJsonArray out;
    // Rounds the present down to a whole step, so the last bar starts at or before now and lies on
    // the grid of its granularity.
    const qint64 last = (nowMs / 1000 / granularity) * granularity;
    for (qsizetype i = 0; i < closes.size(); ++i) {
        // Counts back from the newest bar: with three closes the first is two steps before `last`
        // and the third is at `last` itself.
        const qint64 t = last - qint64(closes.size() - 1 - i) * granularity;
        out.append(QJsonObject { { "ts", double(t) * 1000 }, { "open", closes[i] },
            { "high", closes[i] }, { "low", closes[i] }, { "close", closes[i] } });
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

// Cuts the symbol out of a bars target: "/v1/bars/" is nine characters long, and the symbol ends
// at the question mark. In "/v1/bars/BTC-USD?granularity=86400" that mark is at index 16, so seven
// characters are taken. The target must have both the prefix and a query.
QString symbolOf(const test::RecordedRequest& r)
{
    return QUrl::fromPercentEncoding(r.target.mid(9, r.target.indexOf('?') - 9));
}

// Shares one server, one gateway and one fake socket within a test. Tests get the gateway through
// gateway() or goLive() and must not use `socket` before one of them has run, as it is null until
// then.
class Compare : public test::ServiceFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the server and the sign-in build on it. The sign-in
        // in turn precedes gateway(), which dereferences the result of loadAuth() unchecked.
        ServiceFixture::SetUp();
        signIn();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target.startsWith("/v1/bars/")) {
                const QString sym = symbolOf(r);
                // The symbol FAIL is refused on its own, while `outage` refuses all symbols at
                // once. The empty object carries no detail, so panels show the status number
                // instead.
                if (sym == "FAIL" || outage)
                    return { 502, "{}" };
                // The step asked for is used to space the bars, so for symbols other than EURUSD
                // the three closes are always the last three steps before now.
                const qint64 g = QUrlQuery(QUrl(QString::fromUtf8(r.target)).query())
                                     .queryItemValue("granularity")
                                     .toLongLong();
                // EURUSD has daily bars only: at most one falls in a one-day window
                if (sym == "EURUSD")
                    return { 200, closesJson(clock.now(), 86400, { 1.08, 1.09, 1.1 }) };
                // The closes are chosen for round returns: 100 to 112.3 is +12.3 %, and SPY below
                // goes from 50 to 48, which is -4.0 %.
                if (sym == "AAPL")
                    return { 200, closesJson(clock.now(), g, { 100, 105, 112.3 }) };
                if (sym == "SPY")
                    return { 200, closesJson(clock.now(), g, { 50, 49, 48 }) };
                // For other symbols the return reveals the granularity: daily bars end at 11, a
                // gain of 10 %, while bars of 300 seconds would end at about 10.003, a gain that
                // rounds to 0.0 %. The test of competing ranges relies on this.
                return { 200, closesJson(clock.now(), g, { 10, 10, 10 + double(g) / 86400 }) };
            }
            if (r.target.startsWith("/v1/watchlist"))
                return { 200, watchlist };
            return { 200, "[]" };
        });
    }

    core::Gateway& gateway()
    {
        // Later calls return the same gateway and leave the request log alone, so they can be made
        // in the middle of a test without losing counts.
        if (!m_gateway) {
            socket = new test::FakeSocket;
            m_gateway = std::make_unique<core::Gateway>(
                *core::loadAuth(), [] {}, socket);
            // The gateway sends requests of its own when it starts. They are waited for and then
            // cleared, so that what a test finds in the log afterwards comes from its panels.
            EXPECT_TRUE(test::waitFor([this] { return server.requests().size() >= 5; }, 2000));
            server.clear();
        }
        return *m_gateway;
    }

    /// Signs the gateway in over its socket.
    void goLive()
    {
        // Called for its effect: it makes sure that `socket` exists before the next line uses it.
        gateway();
        socket->accept();
        socket->deliver(test::frames::authOk("Alice", {}));
        // Delivering the frame is not enough; the tests may go on only when the gateway's state
        // says that it is signed in.
        EXPECT_TRUE(test::waitFor([this] { return m_gateway->state().authed(); }));
    }

    /// The connection drops; the gateway tries again at once and is signed in anew.
    void reconnect()
    {
        m_gateway->setReconnectDelayMs(0);
        // The count is taken before the drop, so the wait below can tell a new connection attempt
        // from the old one. Accepting earlier would sign in on a connection that the gateway has
        // not opened yet.
        const int opens = socket->opens;
        socket->drop();
        EXPECT_TRUE(test::waitFor([&] { return socket->opens > opens; }));
        goLive();
    }

    // Reads the legend labels by object name, "sym" for the symbols and "ret" for the returns, in
    // child order, which the tests compare with the order of the basket.
    QStringList legendTexts(ui::ComparePanel& panel, const char* name)
    {
        QStringList out;
        for (QLabel* l : panel.legend()->findChildren<QLabel*>(name))
            out << l->text();
        return out;
    }

    // The JSON body served as the watchlist. Set it before the first call of gateway(), which
    // loads it at start-up.
    QByteArray watchlist = "[]";
    /// The data service refuses every bars request.
    bool outage = false;
    test::FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> m_gateway;
};

} // namespace

TEST(CompareLogic, RebaseAndReturnFormat)
{
    // In seconds, like the times of the resulting points, whereas the bars hold milliseconds. A
    // bar exactly at the cutoff belongs to the window.
    const double cutoff = 1000;
    const struct
    {
        const char* name;
        // The base is the first close inside the window. In the row with earlier bars those at 10
        // and 999 are dropped, so 200 to 210 gives +5.0 %; counted from the first bar it would be
        // far more. Fewer than two bars in the window give no return and no points at all, not
        // even a lone zero.
        QList<core::Bar> bars;
        QString ret;
        qsizetype points;
    } rows[] = {
        { "up", { bar(1000, 100), bar(2000, 104), bar(3000, 112.3) }, "+12.3%", 3 },
        { "down", { bar(1000, 50), bar(2000, 48) }, "-4.0%", 2 },
        { "flat", { bar(1000, 7), bar(2000, 7) }, "0.0%", 2 },
        // Moves smaller than the digits shown read as flat, with neither sign.
        { "a hair up", { bar(1000, 10000), bar(2000, 10004) }, "0.0%", 2 },
        { "a hair down", { bar(1000, 10000), bar(2000, 9996) }, "0.0%", 2 },
        { "bars before the window do not set the base",
            { bar(10, 1), bar(999, 2), bar(1000, 200), bar(1500, 210) }, "+5.0%", 2 },
        { "one bar in the window", { bar(10, 1), bar(1000, 2) }, "—", 0 },
        { "no bars", {}, "—", 0 },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const ui::CompLine line = ui::rebase("X", Qt::red, r.bars, cutoff);
        // The text has one decimal, so 10000 to 10004, a gain of 0.04 %, reads as 0.0 % with no
        // sign, though the value itself is not zero.
        EXPECT_EQ(ui::fmtReturn(line.ret), r.ret);
        EXPECT_EQ(line.points.size(), r.points);
        // Rows without points have no return either, so the dereference below is only reached when
        // there is one.
        if (!line.points.isEmpty()) {
            EXPECT_EQ(line.points.first().value, 0.0);
            EXPECT_EQ(line.points.first().time, 1000);
            // Exact equality is intended: the legend figure and the end of the drawn line must be
            // the same number.
            EXPECT_EQ(*line.ret, line.points.last().value);
        }
    }
}

TEST(CompareLogic, PriceLabels)
{
    // Unlike the returns in the legend, these labels give zero a plus sign. A value such as -0.04
    // rounds to zero and must not keep its minus, or two different zero labels would be possible.
    const struct
    {
        double v;
        QString label;
    } rows[] = { { 12.34, "+12.3%" }, { 0, "+0.0%" }, { -4, "-4.0%" }, { 1234.5, "+1,234.5%" },
        { -0.04, "+0.0%" } }; // reads as the zero line itself
    for (const auto& r : rows) {
        SCOPED_TRACE(r.v);
        EXPECT_EQ(ui::fmtCompPrice(r.v), r.label);
    }
}

TEST(CompareLogic, SeedBasket)
{
    // Two more symbols than a basket holds, to show that a long watchlist is cut after the eighth
    // and keeps its order.
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QString("S%1").arg(i);
    // A given symbol is set against SPY and the watchlist is ignored; SPY itself stands alone
    // instead of being listed twice. Without a symbol the watchlist is used as it is, even with
    // one entry, and three defaults step in only when it is empty.
    const struct
    {
        QString symbol;
        QStringList watchlist, basket;
    } rows[] = {
        { "AAPL", {}, { "AAPL", "SPY" } },
        { "SPY", { "BTC-USD" }, { "SPY" } },
        { "", {}, { "SPY", "QQQ", "BTC-USD" } },
        { "", ten, ten.mid(0, 8) },
        { "", { "ETH-USD" }, { "ETH-USD" } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.symbol.toStdString());
        EXPECT_EQ(ui::seedBasket(r.symbol, r.watchlist), r.basket);
    }
}

TEST(CompareLogic, BasketRules)
{
    // A full basket: eight is the limit, so a ninth symbol is refused while the eighth still goes
    // in.
    const QStringList eight { "A", "B", "C", "D", "E", "F", "G", "H" };
    const struct
    {
        const char* name;
        QStringList basket;
        QString text;
        bool added;
        QStringList after;
    } rows[] = {
        { "typed in lower case with blanks", { "AAPL" }, "  msft ", true, { "AAPL", "MSFT" } },
        { "duplicate", { "AAPL", "MSFT" }, "msft", false, { "AAPL", "MSFT" } },
        { "empty", { "AAPL" }, "", false, { "AAPL" } },
        { "blank", { "AAPL" }, "   ", false, { "AAPL" } },
        { "ninth", eight, "I", false, eight },
        { "eighth", eight.mid(0, 7), "H", true, eight },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // addToBasket() changes the list it is given, so each case works on a copy. A refused
        // entry must return false and also leave the list as it was.
        QStringList basket = r.basket;
        EXPECT_EQ(ui::addToBasket(basket, r.text), r.added);
        EXPECT_EQ(basket, r.after);
    }
}

TEST_F(Compare, SymbolAgainstSpyDrawsRebasedLinesWithLegend)
{
    ui::ComparePanel panel(gateway().state(), "AAPL", "");
    panel.resize(900, 500);
    panel.show();
    // The empty range passed to the constructor falls back to one year.
    EXPECT_EQ(panel.range(), "1Y");
    EXPECT_TRUE(panel.chips()->chip("1Y")->isChecked());
    EXPECT_TRUE(panel.hint()->isVisibleTo(&panel)) << "the hint shows until two lines are listed";
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));

    EXPECT_EQ(panel.basket(), (QStringList { "AAPL", "SPY" }));
    // The colour follows the place in the basket: the first symbol is green, the second blue.
    EXPECT_EQ(panel.lines()[0].color, QColor("#39d353"));
    EXPECT_EQ(panel.lines()[1].color, QColor("#5aa9e6"));
    EXPECT_EQ(legendTexts(panel, "sym"), (QStringList { "AAPL", "SPY" }));
    EXPECT_EQ(legendTexts(panel, "ret"), (QStringList { "+12.3%", "-4.0%" }));
    EXPECT_FALSE(panel.hint()->isVisibleTo(&panel));
    const QList<QPushButton*> removes = panel.legend()->findChildren<QPushButton*>("remove");
    ASSERT_EQ(removes.size(), 2);
    EXPECT_EQ(shownToolTip(removes[1]), "remove SPY");

    chart::ChartWidget* w = panel.chartWidget();
    const QList<chart::SeriesId> ids = w->seriesIds();
    ASSERT_EQ(ids.size(), 2);
    const QList<chart::LinePoint> aapl = w->line(ids[0]);
    // The closes 100, 105 and 112.3 become 0, 5 and 12.3. The last two are compared with a
    // tolerance because the division leaves rounding errors.
    ASSERT_EQ(aapl.size(), 3);
    EXPECT_NEAR(aapl[1].value, 5.0, 1e-9);
    EXPECT_NEAR(aapl[2].value, 12.3, 1e-9);
    EXPECT_EQ(w->priceLabel(12.3), "+12.3%");
    // The log was cleared in gateway(), so it holds only the requests of this panel, and a range
    // of one year has to ask for daily bars.
    for (const auto& r : server.requests())
        EXPECT_TRUE(r.target.endsWith("?granularity=86400")) << r.target.constData();
}

TEST_F(Compare, EditingTheBasket)
{
    ui::ComparePanel panel(gateway().state(), "AAPL", "3M");
    EXPECT_EQ(panel.range(), "3M");
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));

    // Typed in lower case on purpose: the basket must hold the upper-case form, and the field is
    // emptied after Return.
    QTest::keyClicks(panel.input(), "msft");
    QTest::keyClick(panel.input(), Qt::Key_Return);
    EXPECT_EQ(panel.input()->text(), "");
    EXPECT_EQ(panel.basket(), (QStringList { "AAPL", "SPY", "MSFT" }));
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 3; }));
    EXPECT_EQ(panel.lines()[2].color, QColor("#e06aff"));
    // Nothing may be under way before the duplicate is typed, otherwise the zero checked after it
    // would say nothing about the refused entry.
    ASSERT_TRUE(test::waitFor([&] { return test::requestsInFlight() == 0; }));
    QTest::keyClicks(panel.input(), "MSFT");
    QTest::keyClick(panel.input(), Qt::Key_Return);
    EXPECT_EQ(panel.basket().size(), 3);
    EXPECT_EQ(test::requestsInFlight(), 0) << "a refused entry loads nothing";

    // a failed symbol stays listed with "—" and draws nothing
    panel.add("fail");
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 4; }));
    EXPECT_EQ(legendTexts(panel, "ret").last(), "—");
    // Four symbols are listed but only three are drawn, so an entry in the legend does not imply a
    // series in the chart.
    EXPECT_EQ(panel.chartWidget()->seriesIds().size(), 3);
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ FAIL: bars 502")
        << "the failure is shown";
    EXPECT_TRUE(panel.frame()->contentShown()) << "the other lines stay on screen";

    // remove down to one: the hint comes back
    for (const QString sym : { "FAIL", "MSFT", "SPY" }) {
        // The button is looked up anew for each symbol and by its tooltip, so the search does not
        // depend on positions that shift with each removal.
        QPushButton* remove = nullptr;
        for (QPushButton* b : panel.legend()->findChildren<QPushButton*>("remove"))
            if (shownToolTip(b) == "remove " + sym)
                remove = b;
        ASSERT_NE(remove, nullptr) << sym.toStdString();
        // Taken before the click, so the wait can tell when the lines have caught up with the
        // shorter basket.
        const qsizetype before = panel.basket().size();
        QTest::mouseClick(remove, Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == before - 1; }));
    }
    EXPECT_EQ(panel.basket(), QStringList { "AAPL" });
    EXPECT_TRUE(panel.hint()->isVisibleTo(&panel));
    // FAIL was the only symbol with an error, so removing it has to take the frame out of its
    // failure as well.
    EXPECT_EQ(panel.frame()->state(), ui::PanelFrame::State::Content) << "no failure left";
}

TEST_F(Compare, DailyOnlySymbolAtOneDayHasNoLine)
{
    ui::ComparePanel panel(gateway().state(), "EURUSD", "1D");
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));
    // EURUSD gets daily bars whatever is asked for, so at most one is inside the day and no return
    // can be formed. SPY gets bars at the step requested and keeps its -4.0 %.
    EXPECT_EQ(legendTexts(panel, "ret"), (QStringList { "—", "-4.0%" }));
    EXPECT_FALSE(panel.lines()[0].ret.has_value());
    EXPECT_EQ(panel.chartWidget()->seriesIds().size(), 1);
    EXPECT_TRUE(panel.chips()->chip("1D")->isEnabled()) << "no COMP chip is disabled";
}

TEST_F(Compare, BareCompSeedsFromTheWatchlist)
{
    // Has to be set before gateway() is called, because the list is fetched when the gateway
    // starts.
    watchlist = R"(["ETH-USD","AAPL"])";
    core::Gateway& gw = gateway();
    // The panel takes its basket from the state in its constructor, as the check right after it
    // shows, so the list must have arrived by then.
    ASSERT_TRUE(test::waitFor([&] { return gw.state().watchlist().size() == 2; }));
    ui::ComparePanel panel(gw.state(), "", "");
    EXPECT_EQ(panel.basket(), (QStringList { "ETH-USD", "AAPL" }));
}

TEST_F(Compare, NewestRangeWinsWhateverTheAnswerOrder)
{
    ui::ComparePanel panel(gateway().state(), "QQQ", "1Y");
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));
    server.clear();
    // From here the answers are kept back and released by index, in the order in which the
    // requests came in.
    server.setHolding(true);
    // Each of the four requests below ends once: answered, or given up by the panel.
    const test::AnswersSeen answers;
    QTest::mouseClick(panel.chips()->chip("5D"), Qt::LeftButton);
    QTest::mouseClick(panel.chips()->chip("1Y"), Qt::LeftButton);
    EXPECT_TRUE(panel.chips()->chip("1Y")->isChecked());
    // Two symbols for each of two ranges: requests 0 and 1 belong to 5D, 2 and 3 to 1Y.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 4; }));
    // the 1Y answers first, the stale 5D answers last
    server.release(2);
    server.release(3);
    ASSERT_TRUE(test::waitFor([&] { return panel.lines()[0].ret && *panel.lines()[0].ret > 9; }));
    // Lets the outdated answers go last. If the panel took them, the return of QQQ would no longer
    // be that of daily bars.
    server.release(0);
    server.release(1);
    // The final check is meaningful only once all four requests have ended; before that a late
    // answer could still change the lines.
    ASSERT_TRUE(test::waitFor([&] { return answers.count() == 4; }));
    // QQQ closes 10, 10, 10 + granularity/1 day: +10% only at daily bars
    EXPECT_EQ(ui::fmtReturn(panel.lines()[0].ret), "+10.0%");
    EXPECT_EQ(panel.range(), "1Y");
}

TEST_F(Compare, LegendWrapsInANarrowPanel)
{
    ui::ComparePanel panel(gateway().state(), "AAPL", "1Y");
    panel.add("MSFT");
    panel.add("QQQ");
    panel.resize(260, 400);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 4; }));
    // Collects the distinct heights of the legend entries, one per visual row. A symbol label sits
    // inside its entry, so its parent's y is read, and only for entries that are direct children
    // of the legend.
    auto rows = [&] {
        QList<int> out;
        for (QLabel* sym : panel.legend()->findChildren<QLabel*>("sym"))
            if (sym->parentWidget()->parentWidget() == panel.legend()
                && !out.contains(sym->parentWidget()->y()))
                out << sym->parentWidget()->y();
        return out;
    };
    // The legend is laid out at the end of the turn: the entries wrap onto more than one row.
    EXPECT_TRUE(test::waitFor([&] { return rows().size() > 1; })) << rows().size();
    // Only direct children are taken, as their geometry is in the coordinates of the legend;
    // deeper widgets would be measured against their own entry.
    for (QWidget* entry :
        panel.legend()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (entry->isVisible()) {
            EXPECT_LE(entry->geometry().right(), panel.legend()->width()) << "nothing sticks out";
        }
    }
}

TEST_F(Compare, InputAndChipsKeepTheirLookUnderTheStyleSheet)
{
    // Created before the panel, so that the style sheet applies from the start, and it outlives
    // the panel in the inner block. Fonts and colours set by the panel must hold against it.
    test::AppStyle style;
    {
        ui::ComparePanel panel(gateway().state(), "AAPL", "");
        panel.show();
        ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));
        EXPECT_EQ(panel.input()->font().capitalization(), QFont::AllUppercase);
        EXPECT_EQ(panel.input()->font().pixelSize(), 11);
        EXPECT_EQ(panel.input()->placeholderText(), "+ add symbol");
        EXPECT_EQ(panel.input()->width(), 130);
        EXPECT_EQ(panel.chips()->chip("5D")->font().pixelSize(), 9);
        EXPECT_EQ(panel.input()->palette().color(QPalette::PlaceholderText), ui::theme::FAINT);
        for (QLabel* l : panel.legend()->findChildren<QLabel*>("ret"))
            EXPECT_EQ(l->font().pixelSize(), 11);
        // Symbols in the text colour; returns green when up, in the falling red when down.
        for (QLabel* l : panel.legend()->findChildren<QLabel*>("sym")) {
            SCOPED_TRACE(l->text().toStdString());
            EXPECT_EQ(l->palette().color(QPalette::WindowText), ui::theme::TEXT);
        }
        for (const ui::CompLine& line : panel.lines()) {
            // Without a return, or with one of exactly zero, there is neither a rising nor a
            // falling colour to check.
            if (!line.ret || *line.ret == 0)
                continue;
            // Finds the label by its text, which works because the two returns, +12.3% and -4.0%,
            // differ.
            QLabel* shown = nullptr;
            for (QLabel* l : panel.legend()->findChildren<QLabel*>("ret")) {
                if (l->text() == ui::fmtReturn(line.ret))
                    shown = l;
            }
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->palette().color(QPalette::WindowText),
                *line.ret > 0 ? ui::theme::GREEN : ui::theme::DOWN);
        }
    }
}

TEST_F(Compare, FailedSymbolsLoadAgainWhenTheGatewaySignsInAgain)
{
    // Signs in before any panel exists, so the later sign-in is a repeated one.
    goLive();
    // The control case: it loads completely before the outage and stays alive through the
    // reconnect, where it must not ask for anything again.
    ui::ComparePanel healthy(gateway().state(), "AAPL", "");
    ASSERT_TRUE(test::waitFor([&] { return healthy.lines().size() == 2; }));

    outage = true;
    ui::ComparePanel panel(gateway().state(), "AAPL", "");
    panel.resize(900, 500);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return panel.lines().size() == 2; }));
    EXPECT_EQ(legendTexts(panel, "ret"), (QStringList { "—", "—" }));
    // Each failed symbol is named in the one status line, in basket order.
    EXPECT_EQ(
        ui::TestAccess::statusLine(*panel.frame())->text(), "✗ AAPL: bars 502 · SPY: bars 502");

    // The services are back when the gateway signs in again: the failed comparison loads once
    // more, the healthy one stays as it is.
    outage = false;
    // Requests still under way would land in the log after it is cleared and spoil the count at
    // the end.
    ASSERT_TRUE(test::waitFor([] { return test::requestsInFlight() == 0; }));
    server.clear();
    reconnect();
    // Waits for the first return to change from the dash to a figure; both symbols are checked
    // once it has.
    ASSERT_TRUE(test::waitFor([&] { return legendTexts(panel, "ret").first() == "+12.3%"; }, 5000));
    EXPECT_EQ(legendTexts(panel, "ret"), (QStringList { "+12.3%", "-4.0%" }));
    EXPECT_EQ(panel.chartWidget()->seriesIds().size(), 2);
    EXPECT_FALSE(ui::TestAccess::statusLine(*panel.frame())->isVisibleTo(&panel));
    // The log was cleared just before the reconnect, and goLive() does not clear it again since
    // the gateway already exists. Exactly two requests therefore means that the healthy panel sent
    // none.
    EXPECT_EQ(server.requests().size(), 2) << "the two symbols of the failed comparison only";
}
