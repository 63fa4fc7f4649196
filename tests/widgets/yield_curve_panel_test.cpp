/*
 * Checks the yield curve view at two levels: the functions that turn a parsed curve into strip
 * cells, plot points, labels and table rows, and then the whole panel against a canned server. The
 * panel tests set the server's answer, show the panel, wait for its frame to change and then
 * compare texts and screen pixels. Plot geometry is stated in a 560 by 150 drawing space, which
 * the panel test scales to real pixels itself.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/YieldCurvePanel.h"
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

// The 2s10s spread is negative and 3M10Y positive, so one strip shows both signs, and the changes
// include a plus, a minus, a zero and a null. The yields are evenly spaced, which puts the middle
// point halfway down the plot.
const QByteArray CURVE = R"({"date":"2026-12-15","source":"US Treasury",
 "spread_2s10s_bps":-35.4,"spread_3m10y_bps":12,
 "points":[{"tenor":"3M","yield_pct":5,"chg_1d_bps":1.25,"chg_1m_bps":-3.21},
           {"tenor":"2Y","yield_pct":4.5,"chg_1d_bps":0,"chg_1m_bps":null},
           {"tenor":"10Y","yield_pct":4,"chg_1d_bps":-2,"chg_1m_bps":10}]})";

core::YieldCurve curve(const QByteArray& json)
{
    // Malformed JSON parses to a null document whose object is empty, so a typo in a fixture shows
    // up as missing fields, not as a parse error.
    return core::readYieldCurve(QJsonDocument::fromJson(json).object());
}

/// The colour on screen at `point` of `widget`.
QColor pixelAt(QWidget* widget, QPointF point)
{
    QWidget* window = widget->window();
    return QColor(test::snapshot(window).pixel(widget->mapTo(window, point.toPoint())));
}

class YieldCurve : public test::PanelFixture
{
};

} // namespace

TEST(YieldCurveFormats, BasisPoints)
{
    // The sign is taken after rounding to one decimal: 0.04 and -0.04 both become 0.0 with no plus
    // or minus, while 0.05 reaches +0.1. A missing value is a dash, distinct from zero.
    const struct
    {
        std::optional<double> value;
        const char* text;
    } cases[] = { { -12.34, "-12.3" }, { 5, "+5.0" }, { 0, "0.0" }, { 0.04, "0.0" },
        { -0.04, "0.0" }, { 0.05, "+0.1" }, { 1234.56, "+1234.6" }, { std::nullopt, "—" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ui::bpsText(c.value), c.text);
    }
}

TEST(YieldCurveFormats, StripMarksAnInversion)
{
    const auto cells = [](const char* s2s10s) {
        return ui::ycStrip(curve(QByteArray(R"({"date":"2026-12-15","source":"UST","points":[],)")
            + R"("spread_2s10s_bps":)" + s2s10s + R"(,"spread_3m10y_bps":null})"));
    };
    const QList<ui::StripCell> inverted = cells("-35.4");
    ASSERT_EQ(inverted.size(), 4);
    EXPECT_EQ(inverted[0], ui::stripCell("AS OF", "2026-12-15"));
    EXPECT_EQ(inverted[1], ui::stripCell("2s10s", "-35.4 bps · INVERTED", ui::Tone::Neg));
    EXPECT_EQ(inverted[2], ui::stripCell("3M10Y", "— bps", ui::Tone::White));
    EXPECT_EQ(inverted[3], ui::stripCell("SOURCE", "UST · daily par yields"));
    // The sign of the spread picks the tone, and a negative one adds the INVERTED mark; zero and
    // null are both white and differ in text alone.
    EXPECT_EQ(cells("12")[1], ui::stripCell("2s10s", "+12.0 bps", ui::Tone::Pos));
    EXPECT_EQ(cells("0")[1], ui::stripCell("2s10s", "0.0 bps", ui::Tone::White));
    EXPECT_EQ(cells("null")[1], ui::stripCell("2s10s", "— bps", ui::Tone::White));
}

TEST(YieldCurveFormats, GeometryAndLabels)
{
    // The plot spans x 28 to 532 and y 14 to 128, with points spread evenly by index. For 1, 2, 3,
    // 1.5 the step is 504 / 3 = 168, and 1.5 lies a quarter of the way from 1 to 3, so its y is
    // 128 - 0.25 * 114 = 99.5. Equal yields have no range to scale by and sit on the bottom line.
    const struct
    {
        const char* name;
        QList<double> yields;
        QList<QPointF> points;
    } cases[] = {
        { "highest at the top", { 5, 4.5, 4 }, { { 28, 14 }, { 280, 71 }, { 532, 128 } } },
        { "flat at the bottom", { 4.2, 4.2 }, { { 28, 128 }, { 532, 128 } } },
        { "one point at the left margin", { 4.2 }, { { 28, 128 } } },
        { "one decimal", { 1, 2, 3, 1.5 },
            { { 28, 128 }, { 196, 71 }, { 364, 14 }, { 532, 99.5 } } },
        { "none", {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::ycGeometry(c.yields), c.points);
    }
    // Tenor labels come first, in point order, then the top-left yield and the minimum at the top
    // right: 3 + 2 = 5 here, and 2 + 2 for the flat curve below.
    const QList<ui::DrawingLabel> labels = ui::ycLabels(curve(CURVE));
    ASSERT_EQ(labels.size(), 5);
    EXPECT_EQ(labels[0], (ui::DrawingLabel { "3M", { 28, 144 }, Qt::AlignHCenter }));
    EXPECT_EQ(labels[2], (ui::DrawingLabel { "10Y", { 532, 144 }, Qt::AlignHCenter }));
    EXPECT_EQ(labels[3], (ui::DrawingLabel { "5.00%", { 28, 10 }, Qt::AlignLeft }));
    EXPECT_EQ(labels[4], (ui::DrawingLabel { "4.00% min", { 532, 10 }, Qt::AlignRight }));
    const QList<ui::DrawingLabel> flat = ui::ycLabels(curve(
        R"({"date":"d","source":"s","spread_2s10s_bps":null,"spread_3m10y_bps":null,"points":[{"tenor":"1Y","yield_pct":4.2,"chg_1d_bps":null,"chg_1m_bps":null},{"tenor":"2Y","yield_pct":4.2,"chg_1d_bps":null,"chg_1m_bps":null}]})"));
    EXPECT_EQ(flat[2].text, "4.20%");
    EXPECT_EQ(flat[3].text, "4.20% min") << "the same value top left and top right";
    EXPECT_TRUE(ui::ycLabels(curve(R"({"date":"d","source":"s","points":[]})")).isEmpty());
}

TEST(YieldCurveFormats, TenorRows)
{
    // 1.25 has an exact binary form, so +1.3 tests a real tie, while -3.21 is simply nearer to
    // -3.2. The tone follows the sign; zero and null stay plain.
    const QList<ui::TableRow> rows = ui::ycRows(curve(CURVE));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].cells[0].text, "3M");
    EXPECT_EQ(rows[0].cells[1].text, "5.00%");
    EXPECT_EQ(rows[0].cells[2], ui::Cell("+1.3", ui::Tone::Pos)) << "1.25 rounds half up";
    EXPECT_EQ(rows[0].cells[3], ui::Cell("-3.2", ui::Tone::Neg));
    EXPECT_EQ(rows[1].cells[2], ui::Cell("0.0", ui::Tone::Plain)) << "zero uncoloured";
    EXPECT_EQ(rows[1].cells[3], ui::Cell("—", ui::Tone::Plain));
}

TEST_F(YieldCurve, LoadsOnceAndDrawsTheCurveCentredAndScaled)
{
    // Holding the reply keeps the panel in its loading state until release(0), so the status line
    // can be checked without racing the answer.
    server.setHolding(true);
    server.answer({ 200, CURVE });
    ui::YieldCurvePanel panel;
    test::panelHost(&panel);
    panel.resize(800, 700);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 1; }));
    EXPECT_EQ(lastRequest().target, "/v1/yieldcurve");
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "loading the curve…");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), MUTED);
    server.release(0);
    ASSERT_TRUE(contentLaidOut(panel.frame()));

    EXPECT_EQ(panel.strip()->valueText(1).contains("INVERTED"), true);
    EXPECT_PRED2(test::sameInk, test::inkIn(panel.strip(), panel.strip()->valueRect(1)), RED);
    EXPECT_PRED2(test::sameInk, test::inkIn(panel.strip(), panel.strip()->valueRect(2)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(panel.strip(), panel.strip()->valueRect(0)), WHITE);

    ui::YieldCurveDrawing* drawing = panel.drawing();
    const QRectF view = drawing->viewRect();
    EXPECT_DOUBLE_EQ(view.width(), 620) << "scaled to the width, at most 620 px";
    EXPECT_NEAR(view.height(), 620 * 150 / 560.0, 1e-9) << "aspect ratio kept";
    EXPECT_NEAR(view.center().x(), drawing->width() / 2.0, 1e-9) << "centred";
    // The factor is about 1.107, so the first point (28, 14) lies 31 px right and 15.5 px down
    // from the view's top left corner.
    const double s = 620 / 560.0;
    const QList<QPointF> drawn = drawing->drawnPoints();
    ASSERT_EQ(drawn.size(), 3);
    EXPECT_NEAR(drawn[0].x(), view.left() + 28 * s, 1e-9);
    EXPECT_NEAR(drawn[0].y(), view.top() + 14 * s, 1e-9);
    EXPECT_NEAR(drawn[2].x(), view.left() + 532 * s, 1e-9);
    EXPECT_NEAR(drawn[2].y(), view.top() + 128 * s, 1e-9);
    for (const QPointF& p : drawn)
        EXPECT_EQ(pixelAt(drawing, p), AMBER);
    const QImage img = test::snapshot(&panel);
    // Aims at the label of the middle point, at x 280. The 16 by 8 px box ends just above the
    // labels' y of 144 units and starts below the plot's bottom line at 128.
    const QPointF tenor = drawing->mapTo(&panel, view.topLeft() + QPointF(280, 140) * s);
    EXPECT_PRED2(
        test::sameInk, test::inkIn(img, QRect(tenor.toPoint() - QPoint(8, 6), QSize(16, 8))), MUTED)
        << "the tenor label under its point";

    // A narrow panel scales the whole drawing down, keeping its shape.
    panel.resize(400, 700);
    QCoreApplication::processEvents();
    EXPECT_NEAR(drawing->viewRect().width(), drawing->width(), 1e-9);
    EXPECT_NEAR(drawing->viewRect().height() / drawing->viewRect().width(), 150 / 560.0, 1e-9);

    ui::DataTable* table = panel.table();
    ASSERT_EQ(table->model()->rowCount(), 3);
    const QImage rows = test::snapshot(table->viewport());
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(rows, rect(0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(rows, rect(0, 1)), WHITE);
    EXPECT_PRED2(test::sameInk, test::inkIn(rows, rect(1, 2)), TEXT);
    EXPECT_PRED2(test::sameInk, test::inkIn(rows, rect(2, 2)), RED);
    EXPECT_EQ(ui::plainText(panel.hint()->pieces()),
        "Tenors are chartable symbols too — try UST10Y GP 1Y or UST10Y STAT.");
    EXPECT_EQ(panel.hint()->pieces()[1], ui::hintBold("UST10Y GP 1Y"));
    EXPECT_EQ(server.requests().size(), 1) << "no refresh";
}

TEST_F(YieldCurve, FailureShowsTheServiceTextOrTheNounAndStatus)
{
    // std::pair deduces const char* for both texts despite their different lengths, so the entries
    // share one type and can form a list. An empty body falls back to noun and status; a JSON
    // detail replaces both.
    for (const auto& [response, text] :
        { std::pair { CannedResponse { 502, "" }, "✗ yieldcurve 502" },
            std::pair { CannedResponse { 503, R"({"detail":"treasury feed stale"})" },
                "✗ treasury feed stale" } }) {
        SCOPED_TRACE(text);
        server.answer(response);
        ui::YieldCurvePanel panel;
        test::panelHost(&panel);
        panel.show();
        ASSERT_TRUE(
            test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
        EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), text);
        EXPECT_PRED2(
            test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), RED);
        EXPECT_FALSE(panel.drawing()->isVisible());
    }
}
