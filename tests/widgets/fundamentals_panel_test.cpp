/*
 * Checks how yearly company figures become text, tones, columns and strip cells, and how a panel
 * requests, paints and scrolls them. The format tests call plain functions with literal values and
 * need neither a window nor a server. The panel tests show a widget against the fixture's server,
 * whose answer depends on the symbol ending the request path, and wait for the frame to change
 * state before they read labels, cells or pixels. Answers can also be held and let go out of
 * order, which settles which symbol's report ends up on screen.
 */
#include "CannedReports.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "wheel.h"

#include "components/functions/FundamentalsPanel.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

using namespace verdanix;
using test::CannedResponse;

namespace {
// A figure the filing lacks, spelled as an empty optional so the tables below can list it beside
// plain numbers.
const std::optional<double> none;
} // namespace

TEST(FundamentalsFormat, FiguresByUnit)
{
    // The unit size is picked from the unrounded magnitude: 999,999,999,999 is below 1e12, so it
    // is divided by 1e9 and the two decimals then round it up to 1000.00B. The sign plays no part
    // in that choice: -999,999.4 stays under a million in magnitude and is written out in full.
    const struct
    {
        const char* name;
        std::optional<double> value;
        const char* unit;
        const char* text;
    } rows[] = {
        { "exactly a billion", 1e9, "USD", "1.00B" },
        { "the unit is chosen before rounding", 999'999'999'999, "USD", "1000.00B" },
        { "likewise for millions", 999'999'999, "USD", "1000.0M" },
        { "trillions", 3.1e12, "USD", "3.10T" },
        { "a loss of 2.5 billion", -2.5e9, "USD", "-2.50B" },
        { "just under a million keeps its minus, grouped", -999'999.4, "USD", "-999,999" },
        { "a small amount", 12'345, "USD", "12,345" },
        { "percent, one decimal", 23.456, "%", "23.5%" },
        { "percent, no grouping", 1234.5, "%", "1234.5%" },
        { "multiple", 1.5, "x", "1.50x" },
        { "per share", 6.1, "USD/sh", "6.10" },
        { "an unknown unit reads by magnitude", 2e6, "EUR", "2.0M" },
        { "null, whatever the unit", none, "%", "—" },
        { "null amount", none, "USD", "—" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ui::faValue(r.value, r.unit), QString::fromUtf8(r.text));
    }
}

TEST(FundamentalsFormat, ColoursColumnsAndStrip)
{
    // The label decides along with the sign: 5.2 is green as growth but plain as a margin. Zero
    // and null growth stay plain, being neither gain nor loss.
    const struct
    {
        const char* label;
        std::optional<double> value;
        ui::Tone tone;
    } tones[] = {
        { "REVENUE GROWTH", 5.2, ui::Tone::Pos },
        { "REVENUE GROWTH", -1.0, ui::Tone::Neg },
        { "REVENUE GROWTH", 0.0, ui::Tone::Plain },
        { "REVENUE GROWTH", none, ui::Tone::Plain },
        { "NET MARGIN", 5.2, ui::Tone::Plain },
        { "NET INCOME", -3e9, ui::Tone::Neg },
    };
    for (const auto& t : tones) {
        // A null has no number to print, so the trace spells it out instead of dereferencing an
        // empty optional.
        SCOPED_TRACE(std::string(t.label) + " " + (t.value ? std::to_string(*t.value) : "null"));
        EXPECT_EQ(ui::faTone(t.label, t.value), t.tone);
    }

    // Two years against a line of three values: one label column plus three value columns make
    // four, and the value without a year gets an empty title rather than being cut off.
    const QList<ui::Column> columns
        = ui::faColumns({ "2024-09-28", "2023-09-30" }, { { "REVENUE", { 1, 2, 3 }, "USD" } });
    ASSERT_EQ(columns.size(), 4) << "as many cells as the line has values";
    EXPECT_EQ(columns[0].title, "");
    EXPECT_EQ(columns[1].title, "FY 2024-09");
    EXPECT_EQ(columns[1].align, Qt::AlignRight);
    EXPECT_EQ(columns[3].title, "");
    EXPECT_EQ(ui::faColumns({}, {}).size(), 1) << "no years: only the empty first cell";

    const QList<ui::TableRow> rows = ui::faRows({ { "EPS (DILUTED)", { none, none }, "USD/sh" } });
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].cells[0].text, "EPS (DILUTED)");
    EXPECT_EQ(rows[0].cells[1].text, "—");
    EXPECT_EQ(rows[0].cells[2].text, "—");

    core::FaReport report;
    report.name = "Apple Inc.";
    report.cik = 320193;
    report.source = "SEC EDGAR";
    const QList<ui::StripCell> strip = ui::faStrip(report);
    ASSERT_EQ(strip.size(), 3);
    EXPECT_EQ(strip[0].label, "FILER");
    EXPECT_EQ(strip[1].value.first().text, "320193") << "a plain integer, not grouped";
    EXPECT_EQ(strip[2].value.first().text, "SEC EDGAR · 10-K annual");
}

namespace {

// Builds a report with two years, oldest first, so table column 1 is 2023 and column 2 is 2024.
// The null net income of the second year exercises the dash. The bare percent signs in the units
// survive the arg calls because no digit follows them.
QByteArray faJson(const QString& name, double revenueGrowth)
{
    return QStringLiteral(
        R"({"symbol":"X","name":"%1","cik":320193,"years":["2023-09-30","2024-09-28"],)"
        R"("income":[{"label":"REVENUE","values":[383285000000,391035000000],"unit":"USD"},)"
        R"({"label":"NET INCOME","values":[-2500000000,null],"unit":"USD"}],)"
        R"("balance":[{"label":"TOTAL ASSETS","values":[352583000000,364980000000],"unit":"USD"}],)"
        R"("ratios":[{"label":"NET MARGIN","values":[25.3,24.0],"unit":"%"},)"
        R"({"label":"REVENUE GROWTH","values":[-2.8,%2],"unit":"%"}],"source":"SEC EDGAR"})")
        .arg(name)
        .arg(revenueGrowth)
        .toUtf8();
}

class Fundamentals : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Picks the answer by the end of the path: one failure with a detail text, one with an
        // empty body, and a report for any other symbol.
        server.setHandler([](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target.endsWith("/SPY"))
                return { 404, R"({"detail":"no 10-K fundamentals for SPY"})" };
            if (r.target.endsWith("/DOWN"))
                return { 503, "" };
            // The prefix "/v1/fundamentals/" is 17 characters long, so the rest is the symbol. It
            // is sent back as the filer's name, which lets a test tell from the strip whose report
            // is showing.
            return { 200, faJson(QString::fromUtf8(r.target.mid(17)), 2.0) };
        });
    }
};

} // namespace

TEST_F(Fundamentals, StripSectionsColoursAndTheLastReportStaying)
{
    ui::FundamentalsPanel panel("AAPL");
    test::panelHost(&panel);
    panel.resize(900, 700);
    panel.show();
    ui::PanelFrame* frame = panel.frame();
    // Read before the wait below lets the answer in, while the panel still has no report to show.
    EXPECT_EQ(ui::TestAccess::statusLine(*frame)->text(), "reading the filings…");
    EXPECT_FALSE(frame->contentShown());
    ASSERT_TRUE(test::waitFor([&] { return frame->state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(server.requests().last().target, "/v1/fundamentals/AAPL");

    EXPECT_EQ(panel.strip()->valueText(0).contains("AAPL"), true);
    EXPECT_EQ(panel.sectionTitle(0)->text(), "INCOME STATEMENT");
    EXPECT_EQ(panel.sectionTitle(1)->text(), "BALANCE SHEET");
    EXPECT_EQ(panel.sectionTitle(2)->text(), "RATIOS");
    EXPECT_EQ(panel.hint()->pieces().first().text,
        "Figures as restated in the latest filings; EPS in USD, ROE on FY-end equity.");
    ui::DataTable* income = panel.section(0);
    EXPECT_EQ(income->model()->headerData(1, Qt::Horizontal).toString(), "FY 2023-09");
    // 391,035,000,000 divided by 1e9 is 391.035, shown with two decimals.
    EXPECT_EQ(income->model()->index(0, 2).data().toString(), "391.04B");
    EXPECT_EQ(income->model()->index(1, 1).data().toString(), "-2.50B");
    EXPECT_EQ(income->model()->index(1, 2).data().toString(), "—");
    // The table stops growing at 640 px although the panel is 900 px wide.
    EXPECT_LE(income->width(), 640);

    // What is painted: muted labels, red losses, green growth, other positives in the text colour.
    ui::DataTable* ratios = panel.section(2);
    // The cell's rectangle is in viewport coordinates, so the snapshot has to be of the viewport
    // and not of the whole table.
    auto ink = [](ui::DataTable* t, int r, int c) {
        return test::inkIn(test::snapshot(t->viewport()), t->visualRect(t->model()->index(r, c)));
    };
    EXPECT_PRED2(test::sameInk, ink(income, 0, 0), QColor("#6a6a6a"));
    EXPECT_PRED2(test::sameInk, ink(income, 1, 1), QColor("#ff5555"));
    EXPECT_PRED2(test::sameInk, ink(ratios, 0, 1), QColor("#d0d0d0"));
    EXPECT_PRED2(test::sameInk, ink(ratios, 1, 1), QColor("#ff5555"));
    EXPECT_PRED2(test::sameInk, ink(ratios, 1, 2), QColor("#39d353"));

    // Another symbol: the report stays on screen, no loading line, until the newest answer.
    server.setHolding(true);
    panel.setSymbol("MSFT");
    panel.setSymbol("NVDA");
    EXPECT_TRUE(frame->contentShown());
    EXPECT_FALSE(ui::TestAccess::statusLine(*frame)->isVisible());
    // Both requests must have arrived before either is released: index 0 is then MSFT, the older,
    // and index 1 is NVDA.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    server.release(1);
    ASSERT_TRUE(test::waitFor([&] { return panel.strip()->valueText(0).contains("NVDA"); }));
    server.release(0);
    // The result is ignored on purpose, since the wait is expected to run out. It gives the late
    // MSFT answer time to arrive; without it the next check could pass before the panel had seen
    // that answer.
    test::waitFor([&] { return panel.strip()->valueText(0).contains("MSFT"); }, 300);
    EXPECT_TRUE(panel.strip()->valueText(0).contains("NVDA")) << "the stale answer is dropped";
    // Answers flow again, otherwise the request for the next symbol would be held too and the
    // error state never reached.
    server.setHolding(false);

    // A later failure: the report stays, the failure shows above it.
    panel.setSymbol("DOWN");
    ASSERT_TRUE(test::waitFor([&] { return frame->state() == ui::PanelFrame::State::Error; }));
    // The 503 came with an empty body, so the line falls back to the status code; a failure with a
    // detail shows that text instead.
    EXPECT_EQ(ui::TestAccess::statusLine(*frame)->text(), "✗ fundamentals 503");
    EXPECT_TRUE(frame->contentShown());
}

TEST_F(Fundamentals, ASymbolWithoutFilingsShowsTheServicesWord)
{
    ui::FundamentalsPanel panel("SPY");
    test::panelHost(&panel);
    panel.resize(900, 400);
    panel.show();
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ no 10-K fundamentals for SPY");
    // Unlike a failure after a successful load, there is no earlier report to keep on screen.
    EXPECT_FALSE(panel.frame()->contentShown());
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())),
        QColor("#ff5555"));
}

namespace {
/// Where each year column of each statement starts on screen.
QList<QList<int>> yearColumnsOnScreen(const ui::FundamentalsPanel& panel)
{
    // Positions are taken in global coordinates because each table has its own origin; equal
    // numbers then mean the columns truly line up. Column 0 holds the labels and is skipped.
    QList<QList<int>> out;
    for (int s = 0; s < 3; ++s) {
        const ui::DataTable* table = panel.section(s);
        QList<int> xs;
        for (int c = 1; c < table->model()->columnCount(); ++c)
            xs << table->viewport()->mapToGlobal(QPoint(table->columnViewportPosition(c), 0)).x();
        out << xs;
    }
    return out;
}
} // namespace

TEST_F(Fundamentals, TheStatementsYearsLineUpAndScrollSidewaysTogether)
{
    // The filing as the sandbox sends it: the balance sheet's labels are the longest.
    server.answer({ 200, test::cannedReport("fundamentals") });
    // The wide host fits every year and needs no scrolling; the narrow one forces it.
    for (const int width : { 960, 300 }) {
        SCOPED_TRACE(width);
        QScrollArea host;
        // The panel follows the host's width, so any sideways scrolling has to happen inside the
        // panel.
        host.setWidgetResizable(true);
        host.setFrameShape(QFrame::NoFrame);
        auto* panel = new ui::FundamentalsPanel("AAPL");
        // The scroll area takes ownership of the panel and deletes it at the end of each pass.
        host.setWidget(panel);
        host.resize(width, 700);
        host.show();
        ASSERT_TRUE(contentLaidOut(panel->frame()));

        const QList<QList<int>> before = yearColumnsOnScreen(*panel);
        ASSERT_EQ(before[0].size(), 4);
        EXPECT_EQ(before[1], before[0]) << "the balance sheet's years under the income statement's";
        EXPECT_EQ(before[2], before[0]) << "the ratios' years under the income statement's";

        QList<QScrollBar*> sideways;
        // Only bars that would really show count, as scroll areas also keep hidden ones.
        for (QScrollBar* bar : panel->findChildren<QScrollBar*>())
            if (bar->orientation() == Qt::Horizontal && bar->isVisibleTo(&host))
                sideways << bar;
        if (width == 960) {
            EXPECT_TRUE(sideways.isEmpty()) << "wide enough for every year";
            continue;
        }
        ASSERT_EQ(sideways.size(), 1) << "one sideways scroll for the three";

        // Sideways wheel turns over the income statement's figures move all three alike; a year
        // the grid's edge cuts shows none of its figures until it is wholly in view.
        ui::DataTable* income = panel->section(0);
        // Qt places a scroll bar in a small container inside its scroll area, so the grandparent
        // is the area itself.
        const QWidget* view = sideways[0]->parentWidget()->parentWidget();
        EXPECT_GE(income->columnWidth(0), view->width() / 2 - 1)
            << "the labels keep half the view while the years scroll";
        // The view's right edge in the table's own coordinates, to be compared directly with cell
        // rectangles.
        const int edge = income->viewport()->mapFrom(view, QPoint(view->width(), 0)).x();
        bool cutSeen = false;
        for (int turn = 0; turn < 3; ++turn) {
            SCOPED_TRACE(turn);
            const QImage body = test::snapshot(income->viewport());
            for (int c = 1; c < 5; ++c) {
                const QRect cell = income->visualRect(income->model()->index(0, c));
                const int left = income->viewport()->mapFrom(view, QPoint(0, 0)).x();
                // A year counts as cut when it starts before the edge and still reaches it with 8
                // px taken off its right side. With the edge at 290, a cell ending at 300 is cut
                // (292), while one ending at 297 is not (289).
                if (cell.left() < edge && cell.right() - 8 >= edge) {
                    cutSeen = true;
                    EXPECT_FALSE(
                        test::inkIn(body, cell & QRect(left, 0, edge - left, body.height()))
                            .color.isValid())
                        << "year " << c << " half in view";
                }
            }
            // Worked out anew each turn, because the previous turn moved the cell.
            const QPoint at = income->visualRect(income->model()->index(0, 1)).center();
            test::wheel(income->viewport(), at, QPoint(-40, 0));
        }
        // Without this the loop could pass without ever having met a cut year.
        EXPECT_TRUE(cutSeen) << "the edge cut a year on the way";
        const QList<QList<int>> after = yearColumnsOnScreen(*panel);
        EXPECT_LT(after[0][0], before[0][0]) << "the wheel scrolled the figures";
        EXPECT_EQ(after[1], after[0]);
        EXPECT_EQ(after[2], after[0]);
    }
}
