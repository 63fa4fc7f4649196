/*
 * Tests the correlation panel in two layers. The first parses a JSON report and compares, value by
 * value, the heat, columns, rows, strip cells and hint that plain functions derive from it. The
 * second loads a real panel from the fixture's server and reads colours back from the painted
 * image. Both layers use the same REPORT bytes, so the hint a panel shows can be checked against
 * the one computed directly, and blend() turns the opacities checked in the first layer into the
 * pixels expected in the second.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/CorrelationPanel.h"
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

// One report that carries the edge cases together: a null pair (BTC-USD with EURUSD), a null beta,
// a null volatility, a diagonal value of 0.999 instead of 1, a benchmark that is not ok and two
// dropped symbols. Matrix rows, betas and vols follow the order of symbols, so changing that order
// moves the expected cells in the tests below.
const QByteArray REPORT
    = R"({"asof":1,"benchmark":"SPY","bench_ok":false,"window":90,"basis_days":252,
 "symbols":["BTC-USD","AAPL","EURUSD"],
 "matrix":[[1,-0.5,null],[-0.5,1,0.5],[null,0.5,0.999]],
 "betas":[null,-0.25,1.2],"vols":[52.19,null,5.64],"dropped":["ETH-USD","SOL-USD"],"source":"s"})";

// Malformed JSON does not fail here: fromJson() then gives a null document and object() an empty
// object, so a typo in a literal shows up only in the expectations that follow.
core::CorrReport report(const QByteArray& json)
{
    return core::readCorrReport(QJsonDocument::fromJson(json).object());
}

/// The colour of `over` painted on the panel at opacity `a`.
QColor blend(const QColor& over, double a)
{
    // Each channel is mixed on its own and rounded to a whole step. An opacity of 0 gives PANEL
    // back, 1 gives `over`, and a red channel of 255 at 0.17 adds 43.35 to 0.83 of the panel's.
    return QColor(qRound(PANEL.red() * (1 - a) + over.red() * a),
        qRound(PANEL.green() * (1 - a) + over.green() * a),
        qRound(PANEL.blue() * (1 - a) + over.blue() * a));
}

class Correlation : public test::PanelFixture
{
};

} // namespace

TEST(CorrelationHeat, OpacityFollowsTheSizeOfTheCorrelation)
{
    const QColor green(57, 211, 83);
    const QColor red(255, 85, 85);
    // A Heat lists the diagonal flag, the colour and the opacity. The sign picks the colour, with
    // zero counted as green, and the opacity is 0.34 times the size: 0.5 gives 0.17, and 0.123456
    // gives 0.04197, expected as 0.042. On the diagonal the value is ignored, even when null.
    const struct
    {
        std::optional<double> value;
        bool diagonal;
        ui::Heat heat;
    } cases[] = {
        { -0.5, false, { false, red, 0.17 } },
        { 0.5, false, { false, green, 0.17 } },
        { 0, false, { false, green, 0 } },
        { 1, false, { false, green, 0.34 } },
        { -1, false, { false, red, 0.34 } },
        { 0.123456, false, { false, green, 0.042 } },
        { std::nullopt, false, {} },
        { 0.3, true, { true, std::nullopt, 0 } },
        { std::nullopt, true, { true, std::nullopt, 0 } },
    };
    for (const auto& c : cases) {
        // -99 marks the null cases in a failure message, as no correlation can have that value.
        SCOPED_TRACE(c.value ? *c.value : -99);
        EXPECT_EQ(ui::heat(c.value, c.diagonal), c.heat);
    }
    EXPECT_FALSE(ui::heat(0.3, true).background()) << "no background on the diagonal";
    EXPECT_FALSE(ui::heat(std::nullopt, false).background());
    const QColor bg = *ui::heat(-0.5, false).background();
    // rgb() leaves the alpha out, so this compares the hue alone; the opacity is checked next.
    EXPECT_EQ(bg.rgb(), red.rgb());
    // The tolerance is half a step of an 8-bit alpha, so a stored 43/255 = 0.1686 still counts as
    // 0.17.
    EXPECT_NEAR(bg.alphaF(), 0.17, 0.5 / 255);
    // Zero does have a background, only an invisible one, unlike the diagonal and a null value,
    // which have none.
    EXPECT_EQ(ui::heat(0, false).background()->alpha(), 0) << "fully transparent";
}

TEST(CorrelationRows, MatrixBetaAndVolatilityRows)
{
    const core::CorrReport r = report(REPORT);
    const QList<ui::Column> columns = ui::corrColumns(r);
    // One label column plus one for each of the three symbols. It has to stop the test on failure,
    // since the columns are indexed next.
    ASSERT_EQ(columns.size(), 4);
    EXPECT_EQ(columns[0].title, "ρ");
    EXPECT_EQ(columns[2].title, "AAPL");
    EXPECT_EQ(columns[2].align, Qt::AlignRight);

    const QList<ui::TableRow> rows = ui::corrRows(r);
    // Three matrix rows, then the beta row and the volatility row, which is why those two are
    // found at 3 and 4.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(rows[0].cells[0], ui::Cell("BTC-USD", ui::Tone::Amber));
    EXPECT_EQ(rows[0].cells[1].text, "1.00");
    EXPECT_EQ(rows[0].cells[1].tone, ui::Tone::Faint) << "the diagonal reads faint";
    EXPECT_FALSE(rows[0].cells[1].background);
    EXPECT_EQ(rows[2].cells[3].text, "1.00") << "the service's value on the diagonal, rounded";
    EXPECT_EQ(rows[2].cells[3].tone, ui::Tone::Faint);
    EXPECT_EQ(rows[0].cells[2].text, "-0.50");
    EXPECT_EQ(rows[0].cells[2].background, ui::heat(-0.5, false).background());
    EXPECT_EQ(rows[0].cells[3], ui::Cell("—")) << "a null correlation: no style";

    const ui::TableRow& beta = rows[3];
    EXPECT_TRUE(beta.ruleAbove);
    EXPECT_EQ(beta.cells[0], ui::Cell("β SPY", ui::Tone::Muted));
    EXPECT_EQ(beta.cells[1], ui::Cell("—")) << "a null beta is not red";
    // The tone comes from the sign of the beta: -0.25 is Neg, while 1.2 below keeps the default
    // tone and gains no colour for being positive.
    EXPECT_EQ(beta.cells[2], ui::Cell("-0.25", ui::Tone::Neg));
    EXPECT_EQ(beta.cells[3], ui::Cell("1.20"));
    const ui::TableRow& vol = rows[4];
    EXPECT_FALSE(vol.ruleAbove);
    EXPECT_EQ(vol.cells[0], ui::Cell("VOL", ui::Tone::Muted));
    EXPECT_EQ(vol.cells[1], ui::Cell("52.2%", ui::Tone::Muted));
    // A missing volatility stays Muted like the rest of its row, whereas a missing beta takes the
    // plain style.
    EXPECT_EQ(vol.cells[2], ui::Cell("—", ui::Tone::Muted));

    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. NO FEED comes from bench_ok being false.
    EXPECT_EQ(ui::corrStrip(r),
        (QList<ui::StripCell> { ui::stripCell("BASKET", "3 SYMBOLS"),
            ui::stripCell("BENCHMARK", "SPY · NO FEED"), ui::stripCell("WINDOW", "90 ALIGNED DAYS"),
            ui::stripCell("BASIS", "252D") }));
    EXPECT_EQ(ui::plainText(ui::corrHint(r)),
        "β needs the md.SPY feed — the benchmark is fetched under your own entitlements. Dropped "
        "(no feed or no bars): ETH-USD, SOL-USD. The basket is your watchlist — curate it with W, "
        "then rerun CORR.");
    // plainText() loses the styling, so the bold piece is compared separately.
    EXPECT_EQ(ui::corrHint(r)[1], ui::hintBold("md.SPY"));
}

// With no symbols the matrix rows go, but the beta and volatility rows stay with their label cell
// alone. A benchmark that is ok and an empty dropped list also take the first two sentences out of
// the hint.
TEST(CorrelationRows, AnEmptyBasketKeepsItsLabels)
{
    const core::CorrReport r = report(R"({"asof":1,"benchmark":"SPY","bench_ok":true,"window":0,)"
                                      R"("basis_days":365,"symbols":[],"matrix":[],"betas":[],)"
                                      R"("vols":[],"dropped":[],"source":"s"})");
    EXPECT_EQ(ui::corrStrip(r)[0], ui::stripCell("BASKET", "0 SYMBOLS"));
    EXPECT_EQ(ui::corrStrip(r)[1], ui::stripCell("BENCHMARK", "SPY"));
    ASSERT_EQ(ui::corrColumns(r).size(), 1);
    const QList<ui::TableRow> rows = ui::corrRows(r);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].cells, QList<ui::Cell>({ ui::Cell("β SPY", ui::Tone::Muted) }));
    EXPECT_EQ(rows[1].cells, QList<ui::Cell>({ ui::Cell("VOL", ui::Tone::Muted) }));
    EXPECT_EQ(ui::plainText(ui::corrHint(r)),
        "The basket is your watchlist — curate it with W, then rerun CORR.");
}

TEST_F(Correlation, ShadesTheMatrixAndRulesOffTheBetas)
{
    // Holding is switched on before the panel exists, so its answer cannot arrive before the
    // loading line has been looked at.
    server.setHolding(true);
    server.answer({ 200, REPORT });
    ui::CorrelationPanel panel;
    test::panelHost(&panel);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(lastRequest().target, "/v1/corr");
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "aligning returns…");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), MUTED);
    server.release(0);
    // Positions and pixels are read from here on, so the content must have its final layout first.
    ASSERT_TRUE(contentLaidOut(panel.frame()));
    EXPECT_PRED2(test::sameInk, test::inkIn(panel.strip(), panel.strip()->valueRect(1)), WHITE);
    EXPECT_TRUE(panel.strip()->valueText(1).contains("SPY · NO FEED"));

    ui::DataTable* table = panel.table();
    EXPECT_EQ(table->font().pixelSize(), 11);
    const QFont cell = ui::cellFont(table->tableStyle(), table->tableModel()->columns()[0], false);
    // The column, less 8 px on either side, must still fit the longest symbol.
    EXPECT_GE(table->columnWidth(0) - 2 * 8, QFontMetricsF(cell).horizontalAdvance("BTC-USD"))
        << "the symbols are not cut short";
    const QImage img = test::snapshot(table->viewport());
    // visualRect() is relative to the viewport, and the snapshot is of the viewport, so these
    // rectangles index the image directly.
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    // Samples close to the corner, where the cell's background shows rather than its text.
    auto corner
        = [&](int r, int c) { return QColor(img.pixel(rect(r, c).topLeft() + QPoint(2, 2))); };
    const QColor red(255, 85, 85), green(57, 211, 83);
    // Column 0 holds the symbols, so cell (0, 2) is the pair -0.5 and (1, 3) the pair 0.5. The
    // diagonal (0, 1) and the null pair (0, 3) must show the bare panel.
    for (const auto& [r, c, expected] :
        { std::tuple { 0, 2, blend(red, 0.17) }, std::tuple { 1, 3, blend(green, 0.17) },
            std::tuple { 0, 1, PANEL }, std::tuple { 0, 3, PANEL } }) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(r).arg(c).toStdString());
        EXPECT_LE(test::colorDistance(corner(r, c).rgb(), expected.rgb()), 6)
            << corner(r, c).name().toStdString() << " vs " << expected.name().toStdString();
    }
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(1, 2)), META) << "the diagonal's text";
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(3, 2)), RED) << "a negative beta";
    // The top 2 px are cut off so that the rule above the beta row is not taken for the ink of its
    // label.
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(3, 0).adjusted(0, 2, 0, 0)), MUTED);
    EXPECT_EQ(QColor(img.pixel(rect(3, 1).left() + 3, rect(3, 1).top())), QColor("#1f1f1f"))
        << "the beta row is ruled off above";
    // The same spot one row down: the volatility row has no rule.
    EXPECT_NE(QColor(img.pixel(rect(4, 1).left() + 3, rect(4, 1).top())), QColor("#1f1f1f"));
    EXPECT_EQ(ui::plainText(panel.hint()->pieces()), ui::plainText(ui::corrHint(report(REPORT))));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Correlation, FailureReplacesTheLoadingLine)
{
    // With an empty body there is no message to show, so the error line falls back to the bare
    // status code.
    server.answer({ 503, "" });
    ui::CorrelationPanel panel;
    test::panelHost(&panel);
    panel.show();
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ 503");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), RED);
}
