/*
 * Tests the panel of US economic indicators from its text formats up to the painted table. The
 * format tests call the functions for values, changes and dates directly, and one more checks how
 * a report is grouped into table rows. The last test runs the whole panel against a canned server,
 * first with a held request that fails, then with the same report the grouping test uses. Row
 * numbers in both therefore mean the same lines.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/EconomicsPanel.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

// Figures not given stay empty, which the formatters must tell apart from a zero: one reads "—",
// the other "0.00%".
core::EcoRow row(const QString& kind, const QString& unit, double value,
    std::optional<double> chg = std::nullopt, std::optional<double> chgPct = std::nullopt,
    std::optional<double> yoyPct = std::nullopt, std::optional<double> yoyChg = std::nullopt)
{
    core::EcoRow r;
    r.kind = kind;
    r.unit = unit;
    r.value = value;
    r.chg = chg;
    r.chgPct = chgPct;
    r.yoyPct = yoyPct;
    r.yoyChg = yoyChg;
    return r;
}

// Rows come out of category order, and one has a category the table doesn't know, so both sorting
// and leaving out are put to the test. A null stands for a figure the service doesn't give.
const QByteArray REPORT = R"({"asof":1,"source":"s","rows":[
 {"id":"UNRATE","label":"Unemployment Rate","category":"LABOR","unit":"%","kind":"rate","freq":"Monthly","asof":"2025-06-01","value":4.2,"prior":4.1,"chg":0.1,"chg_pct":null,"yoy_pct":null,"yoy_chg":0.3},
 {"id":"ODD","label":"Odd Series","category":"OTHER","unit":"","kind":"index","freq":"Monthly","asof":"2025-06-01","value":1,"prior":1,"chg":0,"chg_pct":0,"yoy_pct":0,"yoy_chg":null},
 {"id":"GDPC1","label":"Real GDP","category":"GROWTH","unit":"%","kind":"growth","freq":"Quarterly","asof":"2025-04-01","value":2.4,"prior":2.6,"chg":-0.2,"chg_pct":null,"yoy_pct":null,"yoy_chg":null},
 {"id":"PAYEMS","label":"Nonfarm Payrolls","category":"LABOR","unit":"K","kind":"count","freq":"Monthly","asof":"2025-06-01","value":159400,"prior":159550,"chg":-150,"chg_pct":-0.09,"yoy_pct":1.2,"yoy_chg":null},
 {"id":"DGS10","label":"10-Year Treasury","category":"RATES","unit":"%","kind":"rate","freq":"Daily","asof":"2025-06-30","value":4.25,"prior":4.2,"chg":0.05,"chg_pct":null,"yoy_pct":null,"yoy_chg":-0.1}
]})";

class Economics : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // The default locale holds for the whole process. It is fixed here so that expected texts
        // such as "Jun 25" don't depend on the machine, and set back in TearDown() for later
        // tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        PanelFixture::TearDown();
    }
};

} // namespace

TEST(EconomicsFormats, LatestByKindAndUnit)
{
    // The kind decides before the unit. Counts are rounded to whole numbers and keep the unit
    // after a space, "159,400 K", while an index in K has none, "1,350K". An index in $M is turned
    // into billions: 718049.6 / 1000 gives "$718.0B". Without a unit an index shows two decimals.
    const struct
    {
        core::EcoRow row;
        const char* text;
    } cases[] = {
        { row("rate", "%", 4.2), "4.20%" },
        { row("growth", "%", -1.234), "-1.23%" },
        { row("count", "K", 159400.4), "159,400 K" },
        { row("count", "", 225.5), "226" },
        { row("count", "$M", 718000), "718,000 $M" }, // a count keeps its unit word
        { row("index", "$M", 718049.6), "$718.0B" },
        { row("index", "$M", 1234567), "$1,234.6B" },
        { row("index", "K", 1350.4), "1,350K" },
        { row("index", "", 318.456), "318.46" },
        { row("index", "", 12345.6), "12,345.60" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::ecoLatest(c.row), c.text);
    }
}

TEST(EconomicsFormats, ChangesAndTheirColours)
{
    using C = ui::EcoChange;
    // An EcoChange pairs the text with the figure it came from, and that figure stays unrounded: a
    // change of -0.4 reads "0 K" but keeps -0.4. An index shows its percentage, a rate its
    // difference in points, a count its difference in units. Growth has no yearly figure even when
    // the row brings one. Counts use the true minus sign, "−1,234 K", percentages and points the
    // hyphen.
    const struct
    {
        const char* name;
        core::EcoRow row;
        C delta;
        C yoy;
    } cases[] = {
        { "index", row("index", "", 318, 0.3, 0.094, 2.71), { "+0.09%", 0.094 },
            { "+2.71%", 2.71 } },
        { "index without figures", row("index", "", 318, 0.3), { "—", {} }, { "—", {} } },
        { "rate", row("rate", "%", 4.2, -0.1, {}, {}, 0.25), { "-0.10pp", -0.1 },
            { "+0.25pp", 0.25 } },
        { "falling count", row("count", "K", 159400, -1234.4, -0.8, -1.5), { "−1,234 K", -1234.4 },
            { "-1.50%", -1.5 } },
        { "flat count", row("count", "K", 225, 0, 0, 0), { "0 K", 0 }, { "0.00%", 0 } },
        { "rising count without unit", row("count", "", 225, 12.6), { "+13", 12.6 }, { "—", {} } },
        { "growth", row("growth", "%", 2.4, -0.25, {}, 3.0, 0.5), { "-0.3pp", -0.25 },
            { "—", {} } },
        { "unknown kind reads as growth", row("ratio", "", 1, 0.04), { "0.0pp", 0.04 },
            { "—", {} } },
        { "a count that reads as zero", row("count", "K", 225, -0.4, {}, -0.001), { "0 K", -0.4 },
            { "0.00%", -0.001 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::ecoDelta(c.row), c.delta);
        EXPECT_EQ(ui::ecoYoy(c.row), c.yoy);
    }
}

TEST(EconomicsFormats, DatesByFrequencyNeverShiftADay)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale uk(QLocale::English, QLocale::UnitedKingdom);
    // Daily and weekly figures show month and day, so "Jun 30" is a day. Monthly and quarterly
    // ones show month and year: "Jun 25" is June 2025, although the date given is the 30th. A text
    // that isn't a date comes back unchanged.
    const struct
    {
        const char *date, *freq;
        QLocale locale;
        const char* text;
    } cases[] = {
        { "2025-06-30", "Daily", us, "Jun 30" },
        { "2025-06-30", "Weekly", us, "Jun 30" },
        { "2025-06-30", "Monthly", us, "Jun 25" },
        { "2025-04-01", "Quarterly", us, "Apr 25" },
        { "2025-01-01", "Daily", us, "Jan 1" },
        { "2025-06-30", "Daily", uk, "30 Jun" },
        { "not a date", "Daily", us, "not a date" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " " + c.freq);
        EXPECT_EQ(ui::ecoAsOf(c.date, c.freq, c.locale), c.text);
    }
}

TEST(EconomicsFormats, RowsGroupedByTheFixedCategories)
{
    const core::EcoReport report = core::readEcoReport(QJsonDocument::fromJson(REPORT).object());
    const QList<ui::TableRow> rows
        = ui::ecoRows(report, QLocale(QLocale::English, QLocale::UnitedStates));
    // The first cell is either plain text or a run of styled spans; both are brought to plain
    // text, so headings and indicators can be compared in one list.
    QStringList firsts;
    for (const ui::TableRow& r : rows)
        firsts << (r.cells[0].spans.isEmpty() ? r.cells[0].text : ui::plainText(r.cells[0].spans));
    EXPECT_EQ(firsts,
        QStringList({ "GROWTH", "Real GDP GDPC1", "LABOR", "Unemployment Rate UNRATE",
            "Nonfarm Payrolls PAYEMS", "RATES", "10-Year Treasury DGS10" }))
        << "fixed order, service order inside, unknown category left out";
    EXPECT_TRUE(rows[0].spanning);
    EXPECT_EQ(rows[0].cells[0].spans[0], (ui::Span { "GROWTH", ui::Tone::Amber, 9, false, 1.5 }));
    EXPECT_EQ(rows[1].cells[0].spans[1], (ui::Span { "GDPC1", ui::Tone::Faint, 9 }));
    // Row 4 is the payrolls line, counting the headings: a change of -150 in units of K.
    EXPECT_EQ(rows[4].cells[2], ui::Cell("−150 K", ui::Tone::Down));
    // The colour follows the sign of the change, not whether it is good news.
    EXPECT_EQ(rows[3].cells[2], ui::Cell("+0.10pp", ui::Tone::Up))
        << "a rise in unemployment is green";
    EXPECT_EQ(rows[6].cells[4].text, "Jun 30");
    EXPECT_EQ(rows[3].cells[4].text, "Jun 25");
}

TEST_F(Economics, HintLoadingFailureAndTable)
{
    // Holding the answer back keeps the panel in its loading state long enough to be looked at.
    server.setHolding(true);
    server.answer({ 502, "" });
    {
        ui::EconomicsPanel panel;
        test::panelHost(&panel);
        panel.resize(900, 600);
        panel.show();
        ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
        EXPECT_EQ(lastRequest().target, "/v1/eco");
        EXPECT_TRUE(panel.hint()->isVisible());
        EXPECT_TRUE(
            ui::plainText(panel.hint()->pieces())
                .startsWith("US macro monitor — headline indicators from FRED (keyless), "
                            "each with its latest print, period change, and year-over-year."));
        EXPECT_EQ(panel.hint()->pieces()[1], ui::hintBold("FRED"));
        EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "loading macro data…");
        // Lets the held 502 through, which takes the panel from loading to its error state.
        server.release(0);
        ASSERT_TRUE(
            test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
        EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ eco 502");
        EXPECT_PRED2(
            test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), RED);
        EXPECT_TRUE(panel.hint()->isVisible());
    }
    // The failed panel is gone with its scope; from here requests are answered at once, with the
    // full report.
    server.setHolding(false);
    server.answer({ 200, REPORT });
    ui::EconomicsPanel panel;
    test::panelHost(&panel);
    panel.resize(900, 600);
    panel.show();
    // Column widths and cell rectangles are only worth measuring once the content has been laid
    // out.
    ASSERT_TRUE(contentLaidOut(panel.frame()));
    ui::DataTable* table = panel.table();
    EXPECT_EQ(table->width(), 700) << "at most 700 px wide";
    // Three headings and four indicators; the row of unknown category is missing here too.
    ASSERT_EQ(table->model()->rowCount(), 7);
    QStringList headers;
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({ "INDICATOR", "LATEST", "Δ PERIOD", "YoY", "AS OF" }));
    const QImage img = test::snapshot(table->viewport());
    // visualRect() is in viewport coordinates, and the snapshot is of the viewport, so a cell's
    // rectangle can be used on the image as it is.
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(4, 2)), DOWN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(3, 2)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(3, 1)), TEXT);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(3, 4)), MUTED);
    EXPECT_EQ(table->model()->index(3, 4).data().toString(), "Jun 25");
    // Every figure fits its column: nothing is cut short.
    for (int r = 0; r < table->model()->rowCount(); ++r)
        for (int c = 1; c < 5 && !table->tableModel()->isSpanning(r); ++c) {
            // Measured in the font the cell is drawn with, as another one would give other widths.
            // Heading rows are skipped because they span the columns.
            const QFont font
                = ui::cellFont(table->tableStyle(), table->tableModel()->columns()[c], false);
            // The padding is taken off twice, for the left and the right side, which leaves the
            // room the text really has.
            EXPECT_GE(table->columnWidth(c) - 2 * table->tableStyle().padH,
                QFontMetricsF(font).horizontalAdvance(
                    table->model()->index(r, c).data().toString()))
                << r << "," << c;
        }
}
