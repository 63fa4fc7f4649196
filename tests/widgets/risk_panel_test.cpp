/*
 * Tests the risk panel on two levels. The RiskFigures tests hand a parsed report to free functions
 * and check the texts, widths and rectangles they return, without opening a widget. The Risk tests
 * put the same JSON on the fixture's server, show a real panel, wait for its state and then
 * compare geometry and sampled pixels. Both levels take their data from reportJson, so a changed
 * default there moves expectations in both, such as the 25% to 75% split.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/RiskDrawings.h"
#include "components/functions/RiskPanel.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

#include <cmath>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

// A null string, which `{}` gives, selects the built-in list, while "[]" is not null and yields an
// empty one; testing isEmpty instead would blur nothing here, but isNull states the rule. r2 goes
// into the JSON unquoted, so "null" becomes a JSON null and "1.2" a number.
QByteArray reportJson(const QString& r2 = "0.25", const QString& positions = {},
    const QString& factors = {}, const QString& dropped = "[]")
{
    // AAPL has a value in each field. BTC-USD lacks beta and risk share, and EURUSD has a weight
    // above 100, a negative risk share and no return, so the rows reach the dash, cap and minimum
    // width cases.
    const QString pos = !positions.isNull()
        ? positions
        : R"([{"symbol":"AAPL","weight_pct":60,"vol_pct":24.44,"beta":1.1,"risk_contrib_pct":75.5,"return_contrib_pct":1.25,"window_return_pct":2},
                                                 {"symbol":"BTC-USD","weight_pct":40,"vol_pct":55,"beta":null,"risk_contrib_pct":null,"return_contrib_pct":-0.5,"window_return_pct":-1},
                                                 {"symbol":"EURUSD","weight_pct":150,"vol_pct":null,"beta":-0.2,"risk_contrib_pct":-4,"return_contrib_pct":null,"window_return_pct":null}])";
    // One beta inside the bar's scale, one far beyond it and one missing.
    const QString fac
        = !factors.isNull() ? factors : R"([{"factor":"Market","symbol":"SPY","beta":0.75},
                                               {"factor":"Momentum","symbol":"MTUM","beta":-3},
                                               {"factor":"Quality","symbol":"QUAL","beta":null}])";
    // One arg call with four strings fills the markers in a single pass, so a percent sign inside
    // an inserted list is not taken for a marker. The dollar VaR and the parametric 99% VaR are
    // negative on purpose: one must lose its sign in the strip, the other keep it in the table.
    return QStringLiteral(
        R"({"user":"u","asof":1,"window":252,"basis_days":252,"benchmark":"SPY","bench_ok":true,)"
        R"("market_value":12345.678,"vol_pct":10,"beta":1.05,"r2":%1,"systematic_vol_pct":5,)"
        R"("specific_vol_pct":8.66,"var_hist_95_pct":1.8,"var_hist_99_pct":2.9,"cvar_95_pct":2.5,)"
        R"("var_param_95_pct":1.7,"var_param_99_pct":-2.4,"var_95_usd":-1234.5,)"
        R"("positions":%2,"factors":%3,"dropped":%4,"source":"s"})")
        .arg(r2, pos, fac, dropped)
        .toUtf8();
}

// Malformed JSON parses to a null document, whose object is empty, so a typo in a test's text
// shows up as missing values and not as a parse error.
core::RiskReport report(const QByteArray& json = reportJson())
{
    return core::readRiskReport(QJsonDocument::fromJson(json).object());
}

/// The colour on screen at `point` of `widget`.
QColor pixelAt(QWidget* widget, QPointF point)
{
    // The whole window is captured and the point mapped into it, so a spot the widget leaves
    // unpainted shows what lies behind it. toPoint rounds to the nearest pixel, which matters for
    // points on a half.
    QWidget* window = widget->window();
    return QColor(test::snapshot(window).pixel(widget->mapTo(window, point.toPoint())));
}

class Risk : public test::PanelFixture
{
protected:
    // The answer is set before the panel exists, so it is ready when the panel asks. EXPECT is
    // used because a fatal ASSERT cannot leave a function that returns a value; after a failed
    // layout the test therefore runs on. The caller owns the panel.
    std::unique_ptr<ui::RiskPanel> open(const QByteArray& json, int width = 900)
    {
        server.answer({ 200, json });
        auto panel = std::make_unique<ui::RiskPanel>();
        test::panelHost(panel.get());
        panel->resize(width, 1000);
        panel->show();
        EXPECT_TRUE(contentLaidOut(panel->frame()));
        return panel;
    }
};

} // namespace

TEST(RiskFigures, StripSplitAndLegend)
{
    const core::RiskReport r = report();
    // 12345.678 is grouped and cut to two decimals, r2 0.25 becomes 25%, and -1234.5 dollars reads
    // $1,235: the sign is dropped and the half rounds up.
    EXPECT_EQ(ui::riskStrip(r),
        (QList<ui::StripCell> { ui::stripCell("MKT VALUE", "12,345.68"),
            ui::stripCell("VOL (ANN.)", "10.00%"), ui::stripCell("BETA · SPY", "1.05"),
            ui::stripCell("R²", "25%"),
            ui::stripCell("1-DAY VaR 95%", "1.80% · $1,235", ui::Tone::Neg) }))
        << "the VaR in dollars reads as its magnitude";
    EXPECT_EQ(ui::riskStrip(report(reportJson("null")))[3], ui::stripCell("R²", "—"));
    EXPECT_EQ(ui::riskDecompositionTitle(r), "RISK DECOMPOSITION · 252d window · 252d basis");
    // The specific share is one minus r2, here 0.75, while the volatilities 5 and 8.66 come
    // straight from the report.
    EXPECT_EQ(
        ui::splitLegend(r), QStringList({ "systematic 25% · 5.00%", "specific 75% · 8.66%" }));
    EXPECT_EQ(ui::splitLegend(report(reportJson("1.2")))[1], "specific -20% · 8.66%")
        << "a share above one leaves the specific share negative";

    // With two positive shares, 1 px is taken off for the gap before dividing: 561 - 1 = 560, of
    // which 0.25 is 140 and the rest 420. When one share is zero or negative there is no gap, and
    // the other segment gets the full width.
    const struct
    {
        double r2, width;
        ui::SplitWidths widths;
    } splits[] = {
        { 0.25, 561, { 140, 420 } }, // one part to three, 1 px apart
        { 0.5, 101, { 50, 50 } },
        { 1.2, 560, { 560, 0 } }, // the systematic segment only
        { 1, 560, { 560, 0 } },
        { 0, 560, { 0, 560 } },
    };
    for (const auto& s : splits) {
        SCOPED_TRACE(s.r2);
        EXPECT_EQ(ui::splitWidths(s.r2, s.width), s.widths);
    }
    // Halves round towards the larger number: 25.5 becomes 26, but -0.5 becomes 0, where rounding
    // away from zero would give -1. The LL suffix keeps the pairs in the braced list of one type.
    for (const auto& [fraction, whole] : { std::pair { 0.255, 26LL }, std::pair { 0.25, 25LL },
             std::pair { -0.005, 0LL }, std::pair { -0.2, -20LL }, std::pair { 1.0, 100LL } }) {
        SCOPED_TRACE(fraction);
        EXPECT_EQ(ui::wholePercent(fraction), whole);
    }
}

TEST(RiskFigures, FactorAndMiniBarGeometry)
{
    // The centre lies at x = 100 and each half of 100 px stands for a beta of 1.5. So 0.75 draws
    // 50 px to the right, and -0.3 draws 20 px to the left, starting at 80. The bar is inset 2 px
    // above and below, which leaves 7 of the 11 px.
    const QRectF track(0, 0, 200, 11);
    const struct
    {
        std::optional<double> beta;
        QRectF bar;
    } factors[] = {
        { 1.5, { 100, 2, 100, 7 } }, // fills its half
        { 3, { 100, 2, 100, 7 } }, { -3, { 0, 2, 100, 7 } }, // from the centre to the left edge
        { 0.75, { 100, 2, 50, 7 } }, { -0.3, { 80, 2, 20, 7 } }, { 0, { 100, 2, 0, 7 } },
        { std::nullopt, { 100, 2, 0, 7 } }, // no length
    };
    for (const auto& f : factors) {
        // -99 only labels the row without a beta in a failure message.
        SCOPED_TRACE(f.beta ? *f.beta : -99);
        EXPECT_EQ(ui::factorBarRect(track, f.beta), f.bar);
    }
    // The width is the percentage of 90 px, held between 1 and 90: 50 gives 45, 150 stops at 90,
    // and 0.5 would give 0.45 but is raised to 1. Zero, negative and missing values get the same 1
    // px.
    const struct
    {
        std::optional<double> pct;
        double width;
    } minis[] = { { 50, 45 }, { 100, 90 }, { 150, 90 }, { 0.5, 1 }, { 0, 1 }, { -10, 1 },
        { std::nullopt, 1 } };
    for (const auto& m : minis) {
        SCOPED_TRACE(m.pct ? *m.pct : -99);
        EXPECT_DOUBLE_EQ(ui::miniBarWidth(m.pct, 90), m.width);
    }
}

TEST(RiskFigures, VarAndPositionRows)
{
    const core::RiskReport r = report();
    // Row 0 takes the historical figures and row 1 the parametric ones; the cells after the name
    // are VaR 95%, VaR 99% and CVaR. The report has no parametric CVaR, hence the muted dash.
    const QList<ui::TableRow> var = ui::varRows(r);
    ASSERT_EQ(var.size(), 2);
    EXPECT_EQ(var[0].cells[0].text, "Historical");
    EXPECT_EQ(var[0].cells[1].text, "1.80%");
    EXPECT_EQ(var[0].cells[3].text, "2.50%");
    EXPECT_EQ(var[1].cells[2].text, "-2.40%");
    EXPECT_EQ(var[1].cells[3], ui::Cell("—", ui::Tone::Muted));

    const QList<ui::TableRow> rows = ui::positionRiskRows(r);
    ASSERT_EQ(rows.size(), 3);
    QStringList aapl;
    for (const ui::Cell& c : rows[0].cells)
        aapl << c.text;
    // The empty fourth text is the column that holds the mini bar widget in the panel. 24.44
    // becomes 24.4%, and 1.25 rounds its half up to +1.3%.
    EXPECT_EQ(aapl, QStringList({ "AAPL", "60.0%", "75.5%", "", "1.10", "24.4%", "+1.3%" }));
    EXPECT_EQ(rows[0].cells[6].tone, ui::Tone::Pos);
    EXPECT_EQ(rows[1].cells[2].text, "—");
    EXPECT_EQ(rows[1].cells[4].text, "—");
    EXPECT_EQ(rows[1].cells[6], ui::Cell("-0.5%", ui::Tone::Neg));
    EXPECT_EQ(rows[2].cells[6], ui::Cell("—%")) << "a null contribution keeps its unit";
    EXPECT_EQ(ui::droppedText(r), "");
    // The two `{}` arguments keep the default positions and factors, so only the dropped list
    // differs from the report above.
    EXPECT_EQ(ui::droppedText(report(reportJson("0.25", {}, {}, R"(["ZZZ","QQQ"])"))),
        "no bars for ZZZ, QQQ — excluded from the risk model");
}

TEST_F(Risk, EmptyBookShowsOnlyItsLine)
{
    auto panel = open(reportJson("null", "[]", "[]"));
    EXPECT_EQ(lastRequest().target, "/v1/risk");
    EXPECT_TRUE(panel->emptyLine()->isVisible());
    EXPECT_EQ(panel->emptyLine()->text(),
        "no positions — add holdings in PORT, then RISK decomposes them");
    EXPECT_PRED2(test::sameInk, test::inkColor(panel->emptyLine()), MUTED);
    EXPECT_FALSE(panel->report()->isVisible());
}

TEST_F(Risk, DecompositionDrawnToSize)
{
    auto panel = open(reportJson(), 900);
    EXPECT_FALSE(panel->emptyLine()->isVisible());
    // Value 4 of the strip is the VaR cell, which has the negative tone.
    EXPECT_PRED2(test::sameInk, test::inkIn(panel->strip(), panel->strip()->valueRect(4)), RED);
    EXPECT_EQ(ui::TestAccess::decompositionTitle(*panel)->text(),
        "RISK DECOMPOSITION · 252d window · 252d basis");
    EXPECT_EQ(ui::TestAccess::decompositionTitle(*panel)->font().pixelSize(), 10);
    EXPECT_EQ(ui::TestAccess::decompositionTitle(*panel)->font().letterSpacing(), 1.5);
    EXPECT_FALSE(ui::TestAccess::noOverlapLine(*panel)->isVisible());

    ui::RiskSplit* split = panel->split();
    ASSERT_TRUE(split->isVisible());
    EXPECT_EQ(split->width(), 560);
    // The drawn segments keep fractions: 560 less the 1 px gap is 559, a quarter of that is
    // 139.75, and the second segment starts 1 px later at 140.75.
    EXPECT_EQ(split->systematicRect(), QRectF(0, 0, 139.75, 12));
    EXPECT_EQ(split->specificRect(), QRectF(140.75, 0, 419.25, 12)) << "1 px apart, 1 : 3";
    // The probes lie well inside each segment, away from the fractional edge at 139.75 where
    // colours may blend.
    EXPECT_EQ(pixelAt(split, { 70, 6 }), BLUE);
    EXPECT_EQ(pixelAt(split, { 400, 6 }), MUTED);
    EXPECT_EQ(pixelAt(split, { 400, 13 }), QColor("#101010")) << "12 px high";
    EXPECT_EQ(split->legend(), QStringList({ "systematic 25% · 5.00%", "specific 75% · 8.66%" }));
    const QList<QRectF> squares = split->legendSquares();
    ASSERT_EQ(squares.size(), 2);
    EXPECT_EQ(squares[0].size(), QSizeF(8, 8));
    EXPECT_EQ(pixelAt(split, squares[0].center()), BLUE);
    EXPECT_EQ(pixelAt(split, squares[1].center()), MUTED);

    ui::DataTable* var = ui::TestAccess::varTable(*panel);
    const QImage varImg = test::snapshot(var->viewport());
    // visualRect answers in viewport coordinates, which is why the image above is taken of the
    // viewport and not of the table.
    auto rect
        = [](ui::DataTable* t, int r, int c) { return t->visualRect(t->model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(varImg, rect(var, 0, 1)), RED);
    EXPECT_PRED2(test::sameInk, test::inkIn(varImg, rect(var, 1, 2)), RED)
        << "red whatever its sign";
    EXPECT_PRED2(test::sameInk, test::inkIn(varImg, rect(var, 1, 3)), MUTED);

    ui::FactorBars* factors = panel->factors();
    ASSERT_EQ(factors->factors().size(), 3);
    const QRectF track = factors->trackRect(0);
    // The track starts 142 px from the left and ends 54 px short of the right edge, so it absorbs
    // changes in the panel's width.
    EXPECT_EQ(track.left(), 132 + 10);
    EXPECT_EQ(track.height(), 11);
    EXPECT_EQ(track.right(), factors->width() - 10 - 44);
    // A beta of 0.75 is half of the 1.5 scale, so the bar fills half of the right half, a quarter
    // of the track.
    EXPECT_EQ(
        factors->barRect(0), QRectF(track.center().x(), track.top() + 2, track.width() / 4, 7));
    EXPECT_EQ(factors->barColor(0), GREEN);
    const QRectF momentum = factors->barRect(1);
    EXPECT_EQ(momentum.left(), factors->trackRect(1).left()) << "-3 reaches the left edge";
    EXPECT_EQ(momentum.right(), factors->trackRect(1).center().x());
    EXPECT_EQ(factors->barColor(1), DOWN);
    EXPECT_EQ(factors->barRect(2).width(), 0);
    EXPECT_EQ(factors->betaText(2), "—");
    EXPECT_EQ(factors->betaText(1), "-3.00");
    EXPECT_EQ(factors->betaColor(1), DOWN);
    EXPECT_EQ(factors->betaColor(2), TEXT);
    // Three rows and two gaps of 2 px make up the height, so one row is a third of what remains
    // after 4 px. Successive tracks are one row plus one gap apart.
    const double rowHeight = (factors->height() - 2 * 2) / 3.0;
    EXPECT_EQ(factors->trackRect(1).top() - factors->trackRect(0).top(), rowHeight + 2)
        << "rows 2 px apart";
    // This point avoids the bar twice over: the positive bar runs right from the centre, and 1 px
    // below the top is above its 2 px inset.
    EXPECT_EQ(pixelAt(factors, { track.left() + 3, track.top() + 1 }), QColor("#161616"))
        << "the track";
    EXPECT_EQ(pixelAt(factors, momentum.center()), DOWN);
    // The centre may fall on a half pixel, which toPoint would round up to the next column; floor
    // picks the column that contains it. The top row of the track is free of the bar.
    EXPECT_EQ(pixelAt(factors, { std::floor(track.center().x()), track.top() }), QColor("#3a3a3a"))
        << "the centre line";

    ui::DataTable* positions = ui::TestAccess::positionTable(*panel);
    ASSERT_EQ(positions->model()->rowCount(), 3);
    // The cast gives null when the cell has no widget or one of another type, so the assertion
    // must come before the first use.
    auto* mini
        = qobject_cast<ui::MiniBars*>(positions->indexWidget(positions->model()->index(0, 3)));
    ASSERT_NE(mini, nullptr);
    EXPECT_EQ(mini->weightRect().width(), 54) << "60 % of 90 px";
    // 75.5% of 90 px.
    EXPECT_EQ(mini->riskRect().width(), 67.95);
    EXPECT_EQ(mini->weightRect().height(), 3);
    EXPECT_EQ(mini->riskRect().top() - mini->weightRect().bottom(), 1) << "stacked 1 px apart";
    EXPECT_EQ(mini->weightRect().left(), 12) << "inside the cell's padding";
    EXPECT_GE(rect(positions, 0, 3).width(), 90 + 24) << "room for the 90 px chart";
    // The third position has a weight of 150 and a risk share of -4, so it meets the upper limit
    // in one bar and the lower in the other.
    auto* capped
        = qobject_cast<ui::MiniBars*>(positions->indexWidget(positions->model()->index(2, 3)));
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->weightRect().width(), 90) << "capped at 100 %";
    EXPECT_EQ(capped->riskRect().width(), 1) << "at least 1 px";
    const QImage posImg = test::snapshot(positions->viewport());
    EXPECT_PRED2(test::sameInk, test::inkIn(posImg, rect(positions, 0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(posImg, rect(positions, 0, 6)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(posImg, rect(positions, 1, 6)), RED);
    EXPECT_EQ(pixelAt(mini, mini->weightRect().center()), BLUE);
    EXPECT_EQ(pixelAt(mini, mini->riskRect().center()), AMBER);

    EXPECT_FALSE(ui::TestAccess::droppedHint(*panel)->isVisible());
    EXPECT_EQ(ui::plainText(ui::TestAccess::closingHint(*panel)->pieces()),
        "Risk % is each holding's share of total portfolio volatility (CCTR) — a name well above "
        "its weight is a concentration. Factor β is univariate sensitivity (correlated factors "
        "overlap). VaR is the 1-day loss not exceeded at the stated confidence; CVaR is the "
        "average loss beyond it.");
    // The index pins how the sentence is cut into pieces, which the joined text above cannot show.
    EXPECT_EQ(ui::TestAccess::closingHint(*panel)->pieces()[2], ui::hintBold("Factor β"));
}

TEST_F(Risk, NoBenchmarkOverlapHidesTheSplitOnly)
{
    // A null r2 removes the split, an empty factor list leaves the factor section without rows,
    // and the default positions keep the book from counting as empty.
    auto panel = open(reportJson("null", {}, "[]", R"(["ZZZ"])"));
    EXPECT_TRUE(ui::TestAccess::noOverlapLine(*panel)->isVisible());
    EXPECT_EQ(ui::TestAccess::noOverlapLine(*panel)->text(),
        "no benchmark overlap for a systematic split");
    EXPECT_FALSE(panel->split()->isVisible());
    EXPECT_EQ(ui::TestAccess::varTable(*panel)->model()->rowCount(), 2);
    EXPECT_TRUE(panel->factors()->isVisible());
    EXPECT_EQ(panel->factors()->height(), 0) << "the section title with no rows";
    EXPECT_TRUE(ui::TestAccess::droppedHint(*panel)->isVisible());
    EXPECT_EQ(ui::plainText(ui::TestAccess::droppedHint(*panel)->pieces()),
        "no bars for ZZZ — excluded from the risk model");
}

TEST_F(Risk, FailureShowsTheServiceText)
{
    server.answer({ 500, R"({"detail":"risk model diverged"})" });
    // The panel is built by hand because open waits for laid out content, which a failed request
    // does not bring.
    ui::RiskPanel panel;
    test::panelHost(&panel);
    panel.show();
    // Read before waitFor lets the reply come in, while the loading text still stands.
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "computing risk model…");
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ risk model diverged");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), RED);
    EXPECT_FALSE(panel.emptyLine()->isVisible());
}

TEST_F(Risk, DrawnFiguresStayInsideANarrowPanel)
{
    // A quarter of the workspace of a 1280 px window, and wide.
    for (const int width : { 240, 900 }) {
        SCOPED_TRACE(width);
        auto panel = open(reportJson(), width);
        EXPECT_EQ(panel->width(), width) << "nothing asks for more";

        ui::RiskSplit* split = panel->split();
        const QList<QRectF> texts = split->legendTextRects();
        ASSERT_EQ(texts.size(), 2);
        // Each legend text must end inside the widget on both axes, so wrapping to a second line
        // has to come with enough height.
        for (const QRectF& text : texts) {
            EXPECT_LE(text.right(), split->width());
            EXPECT_LE(text.bottom(), split->height());
        }
        // Narrow, the second entry goes under the first; wide, beside it.
        EXPECT_EQ(texts[1].top() > texts[0].bottom() - 1, width == 240);
        EXPECT_PRED2(test::sameInk, test::inkIn(test::snapshot(split), texts[1].toRect()), MUTED);

        ui::FactorBars* factors = panel->factors();
        // The metrics come from the widget's own font, so the measured text can be held against
        // the room reserved for it.
        const QFontMetricsF fm(factors->font());
        for (int row = 0; row < factors->factors().size(); ++row) {
            const QRectF beta = factors->betaRect(row);
            EXPECT_LE(beta.right(), factors->width());
            EXPECT_LE(fm.horizontalAdvance(factors->betaText(row)), beta.width());
            EXPECT_GE(factors->trackRect(row).width(), 1) << "the track gives way, not the beta";
        }
    }
}
