/*
 * Tests the screener from its row functions up to the live panel. The ScreenerRows tests pass a
 * parsed report and a ScreenState through filtering, sorting, column titles and cell formats
 * without a widget. The Screener tests serve the report over the fixture's server, then click
 * headers and chips and type criteria, reading the outcome from shown() and the table model. The
 * state carries over from one step to the next in the panel test, so its steps depend on their
 * order.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/ScreenerPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

// number keeps six significant digits, so a longer value is shortened on its way into the JSON.
QString num(std::optional<double> v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// The fields without a parameter are the same in each row: a week of -1.5, a year of 12, a
// drawdown of -20, a return on equity of -3, and no three-month return or revenue growth. The cell
// test relies on these values.
QString rowJson(const QString& symbol, const QString& cls, double last, std::optional<double> ret1m,
    std::optional<double> vol, std::optional<double> margin, std::optional<double> pe,
    const QString& fy = {})
{
    // One call fills all eight markers by position, so the order of the arguments must follow the
    // numbers: fy is the sixth, although it is the last parameter. It is quoted when present and a
    // bare null when empty.
    return QStringLiteral(R"({"symbol":"%1","asset_class":"%2","last":%3,"ret_1w_pct":-1.5,)"
                          R"("ret_1m_pct":%4,"ret_3m_pct":null,"ret_1y_pct":12,"vol_1y_pct":%5,)"
                          R"("max_dd_1y_pct":-20,"fy":%6,"net_margin_pct":%7,"roe_pct":-3,)"
                          R"("rev_growth_pct":null,"pe":%8,"bars":252,"source":"s"})")
        .arg(symbol, cls, QString::number(last), num(ret1m), num(vol),
            fy.isEmpty() ? QStringLiteral("null") : '"' + fy + '"', num(margin), num(pe));
}

/// Rows in the order the service sends them.
QByteArray reportJson(qint64 universe = 8, qint64 funda = 3, double asof = 1797345000000)
{
    // The set is built for the edge cases: MSFT and Beta tie on a volatility of 20.4, XOM has
    // none, aapl has no one-month return, three rows have no P/E, and the mixed case of aapl and
    // Beta tests the collation.
    const QStringList rows {
        rowJson("MSFT", "equity", 433.691, 2.5, 20.4, 36.1, 33.5, "2026-06-30"),
        rowJson("BTC-USD", "crypto", 68123.456, -4, 54.6, {}, {}),
        rowJson("EURUSD", "fx", 1.0849, 0, 6, {}, {}),
        rowJson("aapl", "equity", 195.2, {}, 22.4, 24, 29.1, "2026-09-30"),
        rowJson("XOM", "equity", 115, 1, {}, -2.5, {}),
        rowJson("Beta", "equity", 10, 3, 20.4, 5, 12),
    };
    // asof is written with 'f' and no decimals because the default format would give an exponent
    // and six digits, losing the time. Each chained arg replaces the lowest marker left, so the
    // rows must come last.
    return QStringLiteral(R"({"asof":%1,"universe":%2,"funda_symbols":%3,"window_days":365,)"
                          R"("source":"clickhouse","rows":[%4]})")
        .arg(QString::number(asof, 'f', 0))
        .arg(universe)
        .arg(funda)
        .arg(rows.join(','))
        .toUtf8();
}

core::EqsReport report(const QByteArray& json = reportJson())
{
    return core::readEqsReport(QJsonDocument::fromJson(json).object());
}

// An omitted criterion stays an empty text and filters nothing. The sort key and direction keep
// their defaults, volatility descending, which sets the order the filter test expects.
ui::ScreenState screen(const QString& cls, const QString& minRet = {}, const QString& maxVol = {},
    const QString& minMargin = {})
{
    ui::ScreenState s;
    s.assetClass = cls;
    s.minRet1m = minRet;
    s.maxVol = maxVol;
    s.minMargin = minMargin;
    return s;
}

// Comparing the symbols checks the selection and the order of the rows at once.
QStringList symbols(const QList<core::EqsRow>& rows)
{
    QStringList out;
    for (const core::EqsRow& r : rows)
        out << r.symbol;
    return out;
}

class Screener : public test::PanelFixture
{
protected:
    // The click goes to the header's viewport, where the sections take their mouse events, and to
    // the middle of the section, away from the edges that serve for resizing. The viewport
    // position allows for scrolling, but the column must be in view.
    static void clickHeader(ui::DataTable* table, int column)
    {
        QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                header->height() / 2));
    }
};

} // namespace

TEST(ScreenerRows, SortsStablyWithNullsLastWhateverTheDirection)
{
    const QList<core::EqsRow> rows = report().rows;
    // A fixed locale keeps the symbol order independent of the machine's settings.
    const QCollator collator { QLocale(QLocale::English, QLocale::UnitedStates) };
    const auto sorted = [&](const QString& key, bool ascending) {
        ui::ScreenState s;
        s.sortKey = key;
        s.ascending = ascending;
        return symbols(ui::screenRows(rows, s, collator));
    };
    // Descending is not ascending reversed: rows without a value stay last both ways, and ties
    // keep the service's order. For P/E, BTC-USD, EURUSD and XOM end both lists in that same
    // order. A zero is a value: EURUSD's one-month return of 0 sorts between XOM's 1 and BTC-USD's
    // -4.
    const struct
    {
        const char* key;
        bool ascending;
        QStringList order;
    } cases[] = {
        // The default view: highest volatility first, the row without one last; MSFT and Beta
        // tie and keep the service's order.
        { "vol_1y_pct", false, { "BTC-USD", "aapl", "MSFT", "Beta", "EURUSD", "XOM" } },
        { "vol_1y_pct", true, { "EURUSD", "MSFT", "Beta", "aapl", "BTC-USD", "XOM" } },
        { "pe", true, { "Beta", "aapl", "MSFT", "BTC-USD", "EURUSD", "XOM" } },
        { "pe", false, { "MSFT", "aapl", "Beta", "BTC-USD", "EURUSD", "XOM" } },
        { "ret_1m_pct", false, { "Beta", "MSFT", "XOM", "EURUSD", "BTC-USD", "aapl" } },
        // Locale-aware: case does not put "aapl" and "Beta" after the capitals.
        { "symbol", true, { "aapl", "Beta", "BTC-USD", "EURUSD", "MSFT", "XOM" } },
        { "symbol", false, { "XOM", "MSFT", "EURUSD", "BTC-USD", "Beta", "aapl" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.ascending ? " ▲" : " ▼"));
        EXPECT_EQ(sorted(c.key, c.ascending), c.order);
    }
}

TEST(ScreenerRows, ClassAndCriteriaFilter)
{
    const QList<core::EqsRow> rows = report().rows;
    const QCollator collator { QLocale(QLocale::English, QLocale::UnitedStates) };
    // Bounds are inclusive: EURUSD passes a minimum of 0 with exactly 0, and MSFT and Beta pass a
    // maximum of 20.4. A row without the figure fails an active criterion, so BTC-USD and EURUSD
    // drop out of the margin case even though the limit is negative. With EQUITY, a return of 1
    // and a margin of 5, XOM fails on -2.5 and aapl on its missing return.
    const struct
    {
        const char* name;
        ui::ScreenState state;
        QStringList shown;
    } cases[] = {
        { "FX keeps fx rows", screen("FX"), { "EURUSD" } },
        { "CRYPTO", screen("CRYPTO"), { "BTC-USD" } },
        { "1M% ≥ 0 drops negatives and nulls", screen("ALL", "0"),
            { "MSFT", "Beta", "EURUSD", "XOM" } },
        { "VOL ≤ 20.4 drops the row without a volatility", screen("ALL", "", "20.4"),
            { "MSFT", "Beta", "EURUSD" } },
        { "MGN ≥ -3", screen("ALL", "", "", "-3"), { "aapl", "MSFT", "Beta", "XOM" } },
        { "criteria combine", screen("EQUITY", "1", "", "5"), { "MSFT", "Beta" } },
        { "a field without a number applies nothing", screen("ALL", "-", " ", "."),
            { "BTC-USD", "aapl", "MSFT", "Beta", "EURUSD", "XOM" } },
        { "nothing passes", screen("ALL", "99"), {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(symbols(ui::screenRows(rows, c.state, collator)), c.shown);
    }
}

TEST(ScreenerRows, HeaderClicksAndIndicators)
{
    ui::ScreenState s;
    EXPECT_EQ(ui::sortIndicator(s, "vol_1y_pct"), " ▼");
    EXPECT_EQ(ui::sortIndicator(s, "pe"), "");
    // clickSort returns the new state, so its result has to be assigned. A new key starts in its
    // own first direction, and a repeated key flips the current one.
    s = ui::clickSort(s, "symbol");
    EXPECT_EQ(s.sortKey, "symbol");
    EXPECT_TRUE(s.ascending) << "the symbol sorts ascending first";
    EXPECT_EQ(ui::sortIndicator(s, "symbol"), " ▲");
    s = ui::clickSort(s, "symbol");
    EXPECT_FALSE(s.ascending) << "again: descending";
    s = ui::clickSort(s, "pe");
    EXPECT_FALSE(s.ascending) << "a number sorts descending first";
    s = ui::clickSort(s, "pe");
    EXPECT_TRUE(s.ascending);
    // The titles are built from the state, so the arrow now stands on P/E and the volatility title
    // has lost it.
    const QList<ui::Column> columns = ui::eqsColumns(s);
    ASSERT_EQ(columns.size(), 13);
    EXPECT_EQ(columns[0].title, "SYMBOL");
    EXPECT_TRUE(columns[0].sortable);
    EXPECT_EQ(columns[1].title, "CLASS");
    EXPECT_FALSE(columns[1].sortable);
    EXPECT_EQ(columns[12].title, "P/E ▲");
    EXPECT_EQ(columns[7].title, "VOL 1Y");
    EXPECT_EQ(columns[7].align, Qt::AlignRight);
}

TEST(ScreenerRows, CellsAndFormats)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The price decides the decimals: 99.5 still gets four, 150.5 gets two, and thousands are
    // grouped.
    const struct
    {
        double price;
        const char* text;
    } prices[] = {
        { 68123.456, "68,123.46" },
        { 1.0849, "1.0849" }, // an FX pair
        { 0.06123, "0.0612" }, // a coin under a dollar
        { 99.5, "99.5000" },
        { 150.5, "150.50" },
    };
    for (const auto& p : prices) {
        SCOPED_TRACE(p.text);
        EXPECT_EQ(ui::eqsPx(p.price, us), p.text);
    }
    // eqsPct marks gains with a plus and leaves zero bare; eqsLvl formats a level, so a positive
    // value carries no sign.
    EXPECT_EQ(ui::eqsPct(2.5), "+2.50%");
    EXPECT_EQ(ui::eqsPct(0), "0.00%");
    EXPECT_EQ(ui::eqsPct(-4), "-4.00%");
    EXPECT_EQ(ui::eqsPct(std::nullopt), "—");
    EXPECT_EQ(ui::eqsLvl(36.1), "36.10%");
    EXPECT_EQ(ui::eqsLvl(std::nullopt), "—");

    // No screening happens here, so the rows stand in the service's order: 0 is MSFT, 2 is EURUSD
    // and 4 is XOM.
    const QList<ui::TableRow> rows = ui::eqsTableRows(report().rows, us);
    const ui::TableRow& msft = rows[0];
    QStringList texts;
    for (const ui::Cell& c : msft.cells)
        texts << c.text;
    // The two dashes are the three-month return and the revenue growth, which rowJson sends as
    // null.
    EXPECT_EQ(texts,
        QStringList({ "MSFT", "EQUITY", "433.69", "-1.50%", "+2.50%", "—", "+12.00%", "20.40%",
            "-20.00%", "36.10%", "-3.00%", "—", "33.50" }));
    EXPECT_EQ(msft.cells[3].tone, ui::Tone::Neg);
    EXPECT_EQ(msft.cells[4].tone, ui::Tone::Pos);
    EXPECT_EQ(msft.cells[8].tone, ui::Tone::Neg) << "MAX DD red below zero";
    EXPECT_EQ(msft.cells[9].tone, ui::Tone::Plain) << "a margin is a level, never green";
    EXPECT_EQ(msft.cells[0].tooltip, "fundamentals: 10-K FY ending 2026-06-30");
    const ui::TableRow& xom = rows[4];
    EXPECT_EQ(xom.cells[7].text, "—%") << "a missing volatility keeps its unit";
    // A level turns red below zero, though a positive one stays plain.
    EXPECT_EQ(xom.cells[9], ui::Cell("-2.50%", ui::Tone::Neg));
    EXPECT_TRUE(xom.cells[0].tooltip.isEmpty()) << "no fundamentals, no tooltip";
    EXPECT_EQ(rows[2].cells[2].text, "1.0849");
}

TEST(ScreenerRows, StripAndHintSentences)
{
    // The first figure is the number of rows received, 6, against the universe of 8 the report
    // states. asof counts milliseconds since 1970.
    const QList<ui::StripCell> strip = ui::eqsStrip(report());
    EXPECT_EQ(strip,
        (QList<ui::StripCell> { ui::stripCell("UNIVERSE", "6 / 8 SYMBOLS"),
            ui::stripCell("AS OF", "2026-12-15"), ui::stripCell("WINDOW", "1Y DAILY BARS"),
            ui::stripCell("SOURCE", "clickhouse scan") }));
    // An asof of 0 means no date and must not read as a day in 1970.
    EXPECT_EQ(ui::eqsStrip(report(reportJson(6, 3, 0)))[1], ui::stripCell("AS OF", "—"));
    const QString always = "Click a header to sort; criteria screen locally. Stats scanned in "
                           "ClickHouse; fundamentals from the latest 10-K via the SEC bulk zip.";
    // The coverage sentence appears because 6 rows are fewer than the universe of 8; with three
    // symbols that have fundamentals, the other notice stays away.
    EXPECT_EQ(ui::plainText(ui::eqsHint(report())),
        "Your feeds cover 6 of 8 universe symbols — entitlements gate the rest. " + always);
    // A universe of 6 equals the row count, so the coverage sentence goes, and a fundamentals
    // count of 0 brings in the other one.
    const ui::Spans noFunda = ui::eqsHint(report(reportJson(6, 0)));
    EXPECT_EQ(ui::plainText(noFunda),
        "Fundamentals empty — run just fundamentals (bulk companyfacts.zip). " + always);
    EXPECT_EQ(noFunda[1], ui::hintBold("just fundamentals"));
}

TEST_F(Screener, ReadsOnceThenScreensAndSortsLocally)
{
    // Holding the reply keeps the panel in its loading state until release, so the status line can
    // be checked without a race.
    server.setHolding(true);
    server.answer({ 200, reportJson() });
    ui::ScreenerPanel panel;
    test::panelHost(&panel);
    panel.resize(1100, 700);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(lastRequest().target, "/v1/eqs");
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "scanning the universe…");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), MUTED);
    server.release(0);
    ASSERT_TRUE(contentLaidOut(panel.frame()));

    ui::DataTable* table = panel.table();
    EXPECT_EQ(symbols(panel.shown()),
        QStringList({ "BTC-USD", "aapl", "MSFT", "Beta", "EURUSD", "XOM" }));
    EXPECT_EQ(table->model()->headerData(7, Qt::Horizontal).toString(), "VOL 1Y ▼");
    EXPECT_EQ(table->font().pixelSize(), 10);
    EXPECT_EQ(panel.chips()->active(), "ALL");
    // The chips at the left end of the bar, the criteria at the right.
    EXPECT_EQ(panel.chips()->mapTo(&panel, QPoint()).x(), 12);
    EXPECT_GT(
        ui::TestAccess::minMarginField(panel)->mapTo(&panel, QPoint()).x(), panel.width() / 2);
    // Compares vertical centres, since a chip row and a field may differ in height; the 2 px
    // tolerance below allows for rounding.
    const auto middle
        = [&](QWidget* w) { return w->mapTo(&panel, QPoint(0, w->height() / 2)).y(); };
    EXPECT_NEAR(middle(panel.chips()), middle(ui::TestAccess::minMarginField(panel)), 2)
        << "on one line";
    // The field's own width is the x of its right edge, which must lie 12 px from the panel's
    // edge, as the chips do on the left.
    EXPECT_EQ(ui::TestAccess::minMarginField(panel)
                  ->mapTo(&panel, QPoint(ui::TestAccess::minMarginField(panel)->width(), 0))
                  .x(),
        panel.width() - 12)
        << "at the right end";
    EXPECT_EQ(ui::TestAccess::minReturnField(panel)->placeholderText(), "any");
    EXPECT_EQ(ui::TestAccess::minReturnField(panel)->width(), 64);

    // The image is taken before the header clicks below, so row 0 is BTC-USD: its month of -4 is
    // red and its year of 12 green.
    QImage img = test::snapshot(table->viewport());
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 1)), MUTED);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 2)), WHITE);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 4)), RED);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 6)), GREEN);

    // A header click sorts by P/E descending, nulls last; a second click ascends.
    clickHeader(table, 12);
    EXPECT_EQ(symbols(panel.shown()),
        QStringList({ "MSFT", "aapl", "Beta", "BTC-USD", "EURUSD", "XOM" }));
    EXPECT_EQ(table->model()->headerData(12, Qt::Horizontal).toString(), "P/E ▼");
    EXPECT_EQ(table->model()->headerData(7, Qt::Horizontal).toString(), "VOL 1Y");
    clickHeader(table, 12);
    EXPECT_EQ(table->model()->headerData(12, Qt::Horizontal).toString(), "P/E ▲");
    EXPECT_EQ(symbols(panel.shown()).first(), "Beta");
    // The previous sort must survive this click, as the following steps count on P/E ascending.
    clickHeader(table, 1);
    EXPECT_EQ(panel.state().sortKey, "pe") << "CLASS does not sort";

    QTest::mouseClick(panel.chips()->chip("EQUITY"), Qt::LeftButton);
    EXPECT_EQ(panel.chips()->active(), "EQUITY");
    // With EQUITY active, a minimum return of 1 drops aapl, which has none. The rest stand by
    // rising P/E, 12 before 33.5, and XOM without a P/E comes last.
    QTest::keyClicks(ui::TestAccess::minReturnField(panel), "1");
    EXPECT_EQ(symbols(panel.shown()), QStringList({ "Beta", "MSFT", "XOM" }));
    // The criteria add up: Beta's margin of 5 is below 10, so MSFT with 36.1 remains.
    QTest::keyClicks(ui::TestAccess::minMarginField(panel), "10");
    EXPECT_EQ(symbols(panel.shown()), QStringList({ "MSFT" }));
    // MSFT's volatility of 20.4 exceeds 1, which leaves nothing.
    QTest::keyClicks(ui::TestAccess::maxVolField(panel), "1");
    EXPECT_TRUE(panel.shown().isEmpty());
    // The message is itself a row of the model, so the row count is 1 while shown() is empty; use
    // shown() to count results.
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "no rows pass the screen");
    EXPECT_EQ(table->visualRect(table->model()->index(0, 0)).width(), table->viewport()->width())
        << "one row across all 13 columns";
    EXPECT_EQ(server.requests().size(), 1) << "everything after the first read is local";
}

TEST_F(Screener, EmptyUniverseAndFailure)
{
    server.answer({ 200,
        R"({"asof":0,"universe":0,"funda_symbols":0,"window_days":365,"source":"s","rows":[]})" });
    {
        // The block destroys this panel before the next answer is set, so it takes no part in the
        // failure case below.
        ui::ScreenerPanel panel;
        test::panelHost(&panel);
        panel.resize(900, 600);
        panel.show();
        ASSERT_TRUE(test::waitFor(
            [&] { return panel.frame()->state() == ui::PanelFrame::State::Content; }));
        EXPECT_TRUE(panel.emptyLine()->isVisible());
        EXPECT_EQ(ui::plainText(panel.emptyLine()->pieces()),
            "bars_daily is empty — run just backfill to load the universe.");
        // The second piece is the command to run, set apart from the sentence around it.
        EXPECT_TRUE(panel.emptyLine()->pieces()[1].bold);
        EXPECT_FALSE(panel.table()->isVisible());
        EXPECT_FALSE(panel.hint()->isVisible());
        // The strip stays up with an empty universe, while the table and the hint give way to the
        // one line.
        EXPECT_TRUE(panel.strip()->isVisible());
    }
    server.answer({ 404, R"({"detail":"screener not configured"})" });
    ui::ScreenerPanel failed;
    test::panelHost(&failed);
    failed.show();
    ASSERT_TRUE(
        test::waitFor([&] { return failed.frame()->state() == ui::PanelFrame::State::Error; }));
    // The text after the mark is the detail field of the error body.
    EXPECT_EQ(ui::TestAccess::statusLine(*failed.frame())->text(), "✗ screener not configured");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*failed.frame())), RED);
}
