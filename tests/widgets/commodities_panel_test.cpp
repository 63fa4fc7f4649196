/*
 * Checks the commodity views from the bottom up: first the pure helpers that format figures, build
 * table rows, and place and label the curve, then CommoditiesPanel itself. JSON text goes through
 * the same core readers in the helper tests as a server body would, and the panel tests get that
 * JSON as canned answers from the fixture's server. An empty symbol opens the board of sectors,
 * any other symbol opens that contract's futures curve. Panel tests set the server's answer before
 * they open the panel, wait for the frame to reach a state, and only then look at text, geometry
 * and pixels.
 */
#include "CutFinder.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/CommoditiesPanel.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

// The rows are deliberately not in display order: Corn comes first here but its sector is shown
// last. The sector SOFTS and the null currency test input that the board has to cope with. The
// board tests count on five table rows from this: a caption, two energies, a caption, Corn.
const QByteArray BOARD = R"({"asof":1,"source":"s","rows":[
 {"symbol":"ZC=F","name":"Corn","sector":"AGRICULTURE","unit":"USc/bu","currency":"USD","price":440.25,"prev_close":440,"change":0,"change_pct":0},
 {"symbol":"CL=F","name":"Crude Oil WTI","sector":"ENERGY","unit":"USD/bbl","currency":"USD","price":72.5,"prev_close":73,"change":-0.5,"change_pct":-0.68},
 {"symbol":"XX=F","name":"Mystery","sector":"SOFTS","unit":"u","currency":null,"price":1,"prev_close":1,"change":0,"change_pct":0},
 {"symbol":"NG=F","name":"Natural Gas","sector":"ENERGY","unit":"USD/MMBtu","currency":"USD","price":3.14159,"prev_close":3,"change":0.14159,"change_pct":4.72}
]})";

// `spread` goes into the JSON without quotes, so the text "null" becomes a JSON null and "2.5" a
// number. It is not computed from `prices`; callers pass a figure that fits, such as 7.86 for 70
// to 75.5 (5.5 / 70).
QByteArray curveJson(
    const QString& shape, const QList<double>& prices, const QString& spread = "2.5")
{
    QString points;
    // Each arg() fills the lowest marker left, so the order of the calls matters: separator,
    // contract number (used twice, for CL1 and M1), month, price. The month is the contract number
    // too, so more than twelve prices would give months past December.
    for (qsizetype i = 0; i < prices.size(); ++i)
        points += QStringLiteral(
            R"(%1{"symbol":"CL%2","label":"M%2","year":2027,"month":%3,"price":%4})")
                      .arg(i ? "," : "")
                      .arg(i + 1)
                      .arg(i + 1)
                      .arg(prices[i]);
    // An empty list has no first or last element to read, so both ends become a JSON null.
    const QString front = prices.isEmpty() ? "null" : QString::number(prices.first());
    const QString back = prices.isEmpty() ? "null" : QString::number(prices.last());
    return QStringLiteral(
        R"({"symbol":"CL=F","name":"Crude Oil WTI","sector":"ENERGY","unit":"USD/bbl",)"
        R"("currency":"USD","asof":1,"points":[%1],"front_price":%2,"back_price":%3,)"
        R"("shape":"%4","spread_pct":%5,"source":"s"})")
        .arg(points, front, back, shape, spread)
        .toUtf8();
}

/// The colour on screen at `point` of `widget`.
QColor pixelAt(QWidget* widget, QPointF point)
{
    // The whole window is captured, not just the widget, so that a spot the widget leaves
    // unpainted shows the background behind it. The point is therefore mapped into window
    // coordinates first.
    QWidget* window = widget->window();
    return QColor(test::snapshot(window).pixel(widget->mapTo(window, point.toPoint())));
}

class Commodities : public test::PanelFixture
{
protected:
    // The caller owns the panel and must keep it alive while it waits for answers. Pass an empty
    // symbol for the board; the width matters for tests that measure the drawing.
    std::unique_ptr<ui::CommoditiesPanel> open(const QString& symbol, int width = 700)
    {
        auto panel = std::make_unique<ui::CommoditiesPanel>(symbol);
        test::panelHost(panel.get());
        panel->resize(width, 700);
        panel->show();
        return panel;
    }

    // Item views take mouse input on their viewport, and visualRect() is in viewport coordinates,
    // so the click is sent there. Row numbers are table rows: on the board the sector captions
    // count too.
    static void click(ui::DataTable* table, int row)
    {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
            table->visualRect(table->model()->index(row, 1)).center());
    }
};

} // namespace

TEST(CommodityFormats, PricesChangesAndPercents)
{
    // One value is run through all three formatters. Prices and changes keep at most three
    // decimals and percents at most two, with trailing zeros dropped: pi gives 3.142 and 3.14%,
    // while 72 stays 72. Zero carries no sign, and a missing value is a dash in each format, also
    // without sign or percent mark.
    const struct
    {
        std::optional<double> value;
        const char *px, *change, *pct;
    } cases[] = {
        { M_PI, "3.142", "+3.142", "+3.14%" },
        { 2500.5, "2,500.5", "+2,500.5", "+2,500.5%" },
        { 72.5, "72.5", "+72.5", "+72.5%" },
        { 72, "72", "+72", "+72%" },
        { -0.125, "-0.125", "-0.125", "-0.13%" },
        { 0, "0", "0", "0%" },
        { std::nullopt, "—", "—", "—" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.px);
        EXPECT_EQ(ui::cmdtyPx(c.value), c.px);
        EXPECT_EQ(ui::cmdtySignedChange(c.value), c.change);
        EXPECT_EQ(ui::cmdtySignedPct(c.value), c.pct);
    }
}

TEST(CommodityBoard, SectorsInTheirOrderAndOnlyTheKnownOnes)
{
    // The board is read from JSON rather than built by hand, so the reader and the row builder are
    // tested together.
    const core::CommodityBoard board
        = core::readCommodityBoard(QJsonDocument::fromJson(BOARD).object());
    const ui::CommandRows rows = ui::boardRows(board);
    QStringList texts;
    // The first cell holds several spans, name and unit for a commodity, and plainText() joins
    // them into one string to compare.
    for (const ui::TableRow& r : rows.rows)
        texts << ui::plainText(r.cells[0].spans);
    // METALS has no rows and is left out; SOFTS is not a sector of the board.
    EXPECT_EQ(texts,
        QStringList({ "ENERGY", "Crude Oil WTI USD/bbl", "Natural Gas USD/MMBtu", "AGRICULTURE",
            "Corn USc/bu" }));
    // The commands run parallel to the rows, so a caption needs an empty entry of its own. Without
    // it each index after the caption would shift and a click would open the wrong commodity.
    EXPECT_EQ(rows.commands, QStringList({ "", "CL=F CMDTY", "NG=F CMDTY", "", "ZC=F CMDTY" }));
    EXPECT_TRUE(rows.rows[0].spanning);
    EXPECT_EQ(rows.rows[0].cells[0].spans[0].tone, ui::Tone::Amber);
    EXPECT_EQ(rows.rows[0].cells[0].spans[0].px, 9);
    const ui::TableRow& crude = rows.rows[1];
    // The unit is a span of its own, smaller and fainter than the name before it.
    EXPECT_EQ(crude.cells[0].spans[1], (ui::Span { "USD/bbl", ui::Tone::Faint, 9 }));
    EXPECT_EQ(crude.cells[1].text, "72.5");
    EXPECT_EQ(crude.cells[2].text, "-0.5");
    // A falling price colours both the change and the percent, so the two cells are checked
    // separately.
    EXPECT_EQ(crude.cells[2].tone, ui::Tone::Down);
    EXPECT_EQ(crude.cells[3].tone, ui::Tone::Down);
    EXPECT_EQ(crude.cells[3].tooltip, "CL=F — futures curve");
    const ui::TableRow& corn = rows.rows[4];
    EXPECT_EQ(corn.cells[2].text, "0");
    EXPECT_EQ(corn.cells[2].tone, ui::Tone::Plain) << "a change of zero is uncoloured";
    // Row 2 is Natural Gas: 3.14159 is cut to three decimals, and its change of 0.14159 is
    // positive, hence the rising tone.
    EXPECT_EQ(rows.rows[2].cells[1].text, "3.142");
    EXPECT_EQ(rows.rows[2].cells[2].tone, ui::Tone::Up);
}

TEST(CommodityCurve, GeometryOfTheTermStructure)
{
    // The points are in a view box where x runs from 28 to 532 and y from 18 for the highest price
    // to 132 for the lowest. With prices 1, 2, 1.5, 3 the steps in x are 504 / 3 = 168, and 1.5
    // lies at 18 + (3 - 1.5) / 2 × 114 = 103.5. Equal prices leave no range to divide by, and
    // those curves lie at y 132.
    const struct
    {
        const char* name;
        QList<double> prices;
        QList<QPointF> points;
    } cases[] = {
        { "rising", { 10, 15, 20 }, { { 28, 132 }, { 280, 75 }, { 532, 18 } } },
        { "falling", { 20, 10 }, { { 28, 18 }, { 532, 132 } } },
        { "flat lies at the bottom", { 5, 5, 5, 5 },
            { { 28, 132 }, { 196, 132 }, { 364, 132 }, { 532, 132 } } },
        { "one decimal", { 1, 2, 1.5, 3 },
            { { 28, 132 }, { 196, 75 }, { 364, 103.5 }, { 532, 18 } } },
        { "thirds", { 0, 1, 0, 1, 0, 1, 0, 1 },
            { { 28, 132 }, { 100, 18 }, { 172, 132 }, { 244, 18 }, { 316, 132 }, { 388, 18 },
                { 460, 132 }, { 532, 18 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::curveGeometry(c.prices), c.points);
    }
    // Seven points give six steps of 84, so the second x is 112; its price of 2 is five sixths of
    // the range below the top.
    const QList<QPointF> seven = ui::curveGeometry({ 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ(seven[1], QPointF(112, 113)) << "x 28 + 504 / 6 and y 18 + 5/6 × 114";
}

TEST(CommodityCurve, BadgeAndStripByShape)
{
    // Builds a curve by way of the JSON reader, so a spread of "null" arrives as it would from the
    // server.
    const auto curve
        = [](const QString& shape, const QList<double>& prices, const QString& spread) {
              return core::readCommodityCurve(
                  QJsonDocument::fromJson(curveJson(shape, prices, spread)).object());
          };
    // The spread fits the prices: (75.5 - 70) / 70 is 7.86 %.
    const core::CommodityCurve contango = curve("contango", { 70, 72, 75.5 }, "7.86");
    EXPECT_EQ(ui::curveBadge(contango), "CONTANGO");
    EXPECT_EQ(ui::curveBadgeColor("contango"), BLUE);
    EXPECT_EQ(ui::curveBadgeColor("backwardation"), AMBER);
    // A shape the panel does not know still gets a colour, the muted one.
    EXPECT_EQ(ui::curveBadgeColor("odd"), MUTED);
    const QList<ui::StripCell> strip = ui::curveStrip(contango);
    // The later checks index into the strip, so its size is asserted first. The cells are, in
    // order, the front price, the back price, the change from front to back and the number of
    // contracts.
    ASSERT_EQ(strip.size(), 4);
    EXPECT_EQ(strip[0].label, "FRONT");
    EXPECT_EQ(ui::plainText(strip[0].value), "70 M1");
    EXPECT_EQ(strip[0].value[1], (ui::Span { "M1", ui::Tone::Muted, 10 }));
    EXPECT_EQ(ui::plainText(strip[1].value), "75.5 M3");
    EXPECT_EQ(strip[2].label, "FRONT→BACK");
    EXPECT_EQ(strip[2].value[0].text, "+7.86%");
    EXPECT_EQ(strip[2].value[0].tone, ui::Tone::Up);
    EXPECT_EQ(strip[3].value[0].text, "3");
    // Only the sign of the spread decides this tone: 72 to 70 is -2.78 %, so the cell is in the
    // falling colour.
    EXPECT_EQ(ui::curveStrip(curve("backwardation", { 72, 70 }, "-2.78"))[2].value[0].tone,
        ui::Tone::Down);

    const core::CommodityCurve flat = curve("flat", { 70, 70 }, "0");
    EXPECT_EQ(ui::curveBadge(flat), "") << "no badge on a flat curve";
    EXPECT_EQ(ui::curveStrip(flat)[2].value[0].tone, ui::Tone::Text) << "uncoloured";
    // The server calls this curve contango, but a single contract has no slope, so the number of
    // points overrules the shape.
    EXPECT_EQ(ui::curveBadge(curve("contango", { 70 }, "null")), "") << "one point: no badge";

    // The third column is the difference to the front contract, not to the one before: the third
    // row shows 75.5 - 70 = +5.5, not +3.5. The front row compared with itself is zero and stays
    // uncoloured.
    const ui::CommandRows rows = ui::contractRows(contango);
    EXPECT_EQ(rows.commands, QStringList({ "CL1 GP", "CL2 GP", "CL3 GP" }));
    EXPECT_EQ(rows.rows[0].cells[2].text, "0");
    EXPECT_EQ(rows.rows[0].cells[2].tone, ui::Tone::Plain);
    EXPECT_EQ(rows.rows[2].cells[2].text, "+5.5");
    EXPECT_EQ(rows.rows[2].cells[2].tone, ui::Tone::Up);
    EXPECT_EQ(rows.rows[1].cells[0].tooltip, "CL2 GP");
}

TEST_F(Commodities, BoardShowsItsHintThroughLoadingAndFailure)
{
    // Holding has to be on before the panel opens. The answer is then kept back until release(),
    // which leaves time to look at the loading state.
    server.setHolding(true);
    server.answer({ 503, R"({"detail":"upstream down"})" });
    auto panel = open({});
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(lastRequest().target, "/v1/commodities");
    EXPECT_TRUE(panel->hint()->isVisible());
    EXPECT_EQ(ui::plainText(panel->hint()->pieces()),
        "Commodities board — front-month energy, metals & agriculturals (keyless Yahoo futures). "
        "Click a row for its futures curve (term structure), or chart it with CL=F GP. Ags quote "
        "in US cents.");
    EXPECT_EQ(panel->hint()->font().pixelSize(), 11);
    EXPECT_EQ(ui::TestAccess::statusLine(*panel->frame())->text(), "loading commodities…");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel->frame())), MUTED);
    // Both positions are mapped to the panel, because the two widgets need not share a parent; the
    // hint has to be above the status line.
    EXPECT_LT(panel->hint()->mapTo(panel.get(), QPoint()).y(),
        ui::TestAccess::statusLine(*panel->frame())->mapTo(panel.get(), QPoint()).y());
    // Lets the held 503 go out, which moves the frame from loading to error.
    server.release(0);
    // The board follows the noun-and-status rule: the detail is not shown.
    ASSERT_TRUE(
        test::waitFor([&] { return panel->frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*panel->frame())->text(), "✗ commodities 503");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel->frame())), RED);
    EXPECT_TRUE(panel->hint()->isVisible());
}

TEST_F(Commodities, BoardRowsOpenTheirCurveInANewPanel)
{
    server.answer({ 200, BOARD });
    auto panel = open({});
    ASSERT_TRUE(contentLaidOut(panel->frame()));
    ui::DataTable* table = panel->table();
    EXPECT_LE(table->width(), 560);
    // Two captions and three commodities; the SOFTS row of the answer is not among them.
    ASSERT_EQ(table->model()->rowCount(), 5);
    EXPECT_EQ(table->model()->headerData(3, Qt::Horizontal).toString(), "%");
    // One capture serves all the ink checks below, and it is taken before any click can change how
    // a row is painted.
    const QImage img = test::snapshot(table->viewport());
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), AMBER) << "sector caption";
    EXPECT_EQ(rect(0, 0).width(), table->viewport()->width()) << "the caption spans the row";
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(1, 2)), DOWN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(2, 3)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(4, 2)), TEXT) << "zero is uncoloured";
    EXPECT_EQ(table->viewport()->cursor().shape(), Qt::PointingHandCursor);

    // The spy watches from before the first click, so its count covers both the caption, which
    // must add nothing, and the commodity.
    QSignalSpy asked(panel.get(), &ui::CommoditiesPanel::commandRequested);
    click(table, 0);
    EXPECT_EQ(asked.count(), 0) << "a caption opens nothing";
    // Row 2 is Natural Gas: row 0 is the ENERGY caption and row 1 is Crude Oil.
    click(table, 2);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), "NG=F CMDTY");
    EXPECT_TRUE(panel->isVisible()) << "the board stays";
    EXPECT_EQ(server.requests().size(), 1) << "no polling, no refetch";
}

TEST_F(Commodities, CurveDrawsItsTermStructureToTheExactPoints)
{
    server.answer({ 200, curveJson("contango", { 70, 72, 75.5 }, "7.86") });
    auto panel = open("CL=F", 800);
    ASSERT_TRUE(
        test::waitFor([&] { return panel->frame()->state() == ui::PanelFrame::State::Content; }));
    // The equals sign of the symbol is percent-encoded in the path.
    EXPECT_EQ(lastRequest().target, "/v1/commodities/curve/CL%3DF");
    EXPECT_EQ(panel->symbolLabel()->text(), "CL=F");
    EXPECT_EQ(panel->symbolLabel()->font().pixelSize(), 15);
    EXPECT_PRED2(test::sameInk, test::inkColor(panel->symbolLabel()), AMBER);
    EXPECT_EQ(panel->nameLabel()->text(), "Crude Oil WTI futures · USD/bbl");
    ASSERT_TRUE(panel->badge()->isVisible());
    EXPECT_EQ(panel->badge()->text(), "CONTANGO");
    // The pixel sits close to the corner, away from the letters, so it shows the fill of the badge
    // and not its text.
    const QImage badge = test::snapshot(panel->badge());
    EXPECT_EQ(QColor(badge.pixel(1, 1)), BLUE);
    EXPECT_EQ(panel->badge()->font().pixelSize(), 9);
    EXPECT_FALSE(ui::TestAccess::unavailableLine(*panel)->isVisible());

    ui::CurveDrawing* drawing = panel->drawing();
    EXPECT_EQ(drawing->height(), 150);
    EXPECT_EQ(drawing->width(), 560) << "stretched up to 560 px";
    // At 560 px the view box is drawn one to one. The middle price gives 18 + (75.5 - 72) / 5.5 ×
    // 114 = 90.545, which is rounded to one decimal: 90.5.
    EXPECT_EQ(drawing->drawnPoints(), (QList<QPointF> { { 28, 132 }, { 280, 90.5 }, { 532, 18 } }));
    EXPECT_EQ(pixelAt(drawing, { 28, 132 }), AMBER) << "a dot";
    EXPECT_EQ(pixelAt(drawing, { 532, 18 }), AMBER);
    // At x 280 the line passes at y 90.5, so y 30 is well clear of it and must show the bare
    // background.
    EXPECT_EQ(pixelAt(drawing, { 280, 30 }), QColor("#101010")) << "no fill, no axes";
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, hence
    // the extra 1 in the gap.
    EXPECT_EQ(drawing->y() - panel->strip()->geometry().bottom() - 1, 8) << "8 px above";

    // In a narrower panel the view box is stretched, not scaled: x shrinks, y stays.
    panel->resize(300, 700);
    // The resize reaches the layout through the event loop; without this the drawing would still
    // be measured at its old width.
    QCoreApplication::processEvents();
    // The factor is taken from the width the layout really gave. At 280 px, for example, it would
    // be 0.5 and the last point would move from x 532 to 266, still at y 18.
    const double sx = drawing->width() / 560.0;
    EXPECT_LT(drawing->width(), 300);
    EXPECT_EQ(drawing->height(), 150);
    EXPECT_NEAR(drawing->drawnPoints()[2].x(), 532 * sx, 1e-9);
    EXPECT_EQ(drawing->drawnPoints()[2].y(), 18);

    QSignalSpy asked(panel.get(), &ui::CommoditiesPanel::commandRequested);
    // The contracts have no caption rows, so row 1 is simply the second contract.
    click(panel->table(), 1);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), "CL2 GP");
}

TEST_F(Commodities, CurveStatesShortAndFlatCurves)
{
    // The answer depends on the symbol at the end of the path, so one handler serves four panels:
    // a single contract, equal prices, a refusal without a body, and, for anything else, a refusal
    // with a detail.
    server.setHandler([](const test::RecordedRequest& r) -> CannedResponse {
        if (r.target.endsWith("/ONE"))
            return { 200, curveJson("contango", { 70 }, "null") };
        if (r.target.endsWith("/FLAT"))
            return { 200, curveJson("flat", { 70, 70, 70 }, "0") };
        if (r.target.endsWith("/BARE"))
            return { 404, "" };
        return { 404, R"({"detail":"no futures curve for AAPL"})" };
    });
    auto one = open("ONE");
    // Read before the event loop runs again, so the answer cannot have been handled yet and the
    // server need not hold it.
    EXPECT_EQ(ui::TestAccess::statusLine(*one->frame())->text(), "loading futures curve…");
    ASSERT_TRUE(
        test::waitFor([&] { return one->frame()->state() == ui::PanelFrame::State::Content; }));
    EXPECT_TRUE(one->symbolLabel()->isVisible());
    EXPECT_FALSE(one->badge()->isVisible());
    // One contract is a valid answer, not an error: the frame is in its content state with the
    // symbol shown, and this line takes the place of the strip, the drawing and the table.
    EXPECT_TRUE(ui::TestAccess::unavailableLine(*one)->isVisible());
    EXPECT_EQ(ui::TestAccess::unavailableLine(*one)->text(),
        "term structure unavailable for this contract");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::unavailableLine(*one)), MUTED);
    EXPECT_FALSE(one->strip()->isVisible());
    EXPECT_FALSE(one->drawing()->isVisible());
    EXPECT_FALSE(one->table()->isVisible());

    auto flat = open("FLAT");
    ASSERT_TRUE(
        test::waitFor([&] { return flat->frame()->state() == ui::PanelFrame::State::Content; }));
    EXPECT_FALSE(flat->badge()->isVisible());
    for (const QPointF& p : flat->drawing()->points())
        EXPECT_EQ(p.y(), 132) << "a flat curve lies at the bottom of the plot";
    // Cell 2 is the change from front to back, which is zero here and so painted in the plain text
    // colour.
    EXPECT_PRED2(test::sameInk, test::inkIn(flat->strip(), flat->strip()->valueRect(2)), TEXT);

    auto refused = open("AAPL");
    ASSERT_TRUE(
        test::waitFor([&] { return refused->frame()->state() == ui::PanelFrame::State::Error; }));
    // Unlike the board, a curve shows the detail the server sent. The empty body further down has
    // none, so the text falls back to the noun and the status.
    EXPECT_EQ(ui::TestAccess::statusLine(*refused->frame())->text(), "✗ no futures curve for AAPL");
    EXPECT_FALSE(refused->symbolLabel()->isVisible());
    auto bare = open("BARE");
    ASSERT_TRUE(
        test::waitFor([&] { return bare->frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*bare->frame())->text(), "✗ curve 404");
}

TEST_F(Commodities, ALongNameIsCutShortAndTheFiguresStayInView)
{
    // Far longer than the name column can hold, so the table has to choose between cutting the
    // name and pushing the figures out of view.
    const QString name = "Crude Oil West Texas Intermediate Light Sweet, Cushing Front Month";
    server.answer({ 200,
        QStringLiteral(R"({"asof":1,"source":"s","rows":[{"symbol":"CL=F","name":"%1",)"
                       R"("sector":"ENERGY","unit":"USD/bbl","currency":"USD","price":57.29,)"
                       R"("prev_close":57.72,"change":-0.43,"change_pct":-0.74}]})")
            .arg(name)
            .toUtf8() });
    // Wide, with room to spare beside the table; and a quarter of a 1280 px window.
    for (const int width : { 1200, 300 }) {
        SCOPED_TRACE(width);
        // The scroll area makes the panel as wide as its viewport and takes ownership of it in
        // setWidget(), which is why the panel is created with a bare new.
        QScrollArea host;
        host.setWidgetResizable(true);
        host.setFrameShape(QFrame::NoFrame);
        auto* panel = new ui::CommoditiesPanel({});
        host.setWidget(panel);
        host.resize(width, 600);
        host.show();
        ASSERT_TRUE(contentLaidOut(panel->frame()));
        ui::DataTable* table = panel->table();
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "nothing behind a scroll bar";
        const QStringList faults = test::CutFinder(&host).faults();
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        // Row 0 is the ENERGY caption, so row 1 is the commodity, and column 3 is the percent, the
        // last figure on the right. Finding ink in the falling colour there shows that the figure
        // is really painted.
        const QRect percent = table->visualRect(table->model()->index(1, 3));
        EXPECT_LE(percent.right(), table->viewport()->width());
        EXPECT_PRED2(test::sameInk, test::inkIn(test::snapshot(table->viewport()), percent), DOWN);
        // Measures the full name in the font of the cells. A column narrower than that proves that
        // the name was shortened, even in the wide host.
        EXPECT_LT(table->columnWidth(0),
            QFontMetrics(ui::cellFont(table->tableStyle(), {}, false)).horizontalAdvance(name))
            << "the name gives way";
    }
}
