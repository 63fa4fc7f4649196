/*
 * Drives the chart's drawing tools with mouse, key and context menu events, then checks three
 * places: the drawing layer, the body the server last stored and the gateway's log. A test opens a
 * panel, which builds the gateway on first use and waits until candles, a study and stored
 * drawings are in. It then picks a tool from the menu and clicks at fractions of the price plot.
 * An edit travels from the layer through the drawing store to a PUT after a debounce, so tests of
 * saving put the clock in charge of timers and advance it.
 */
#include "TestAccess.h"
#include "gp_chart_fixture.h"

#include "chart/ChartWidget.h"
#include "chart/DrawingLayer.h"
#include "components/functions/GpDrawings.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "lib/DrawingStore.h"
#include "lib/drawings.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <qcustomplot.h>

#include <cmath>

using namespace verdanix;
using chart::DrawingKind;

namespace {

/// The chart against a service that also keeps drawings: GET answers what the last PUT stored.
class GpDrawings : public test::GpChart
{
protected:
    void SetUp() override
    {
        // The base signs in and sets a handler of its own, so it has to run first; the handler
        // below then takes over.
        GpChart::SetUp();
        server.setHandler([this](const test::RecordedRequest& r) -> test::CannedResponse {
            if (r.target.startsWith("/v1/drawings/")) {
                if (r.method == "PUT") {
                    // A refused PUT returns before the body is kept, so `stored` still holds the
                    // last set that was accepted.
                    if (failSaves)
                        return { 503, R"({"detail":"store unavailable"})" };
                    stored = r.body;
                }
                // GET and an accepted PUT share this answer: a PUT gets back the body it has just
                // sent. The symbol in the target is not looked at, so one body serves every
                // symbol.
                return { 200, stored };
            }
            if (r.target.startsWith("/v1/alerts"))
                return { 200, "[]" };
            // A target without a granularity gives 0 here. The bars and studies answers divide by
            // it, so those requests must carry one; the last answer ignores it.
            const qint64 g = test::granularityOf(r);
            // Closes start at 100 whatever the bar size, so the default 30 bars run from 100 to
            // 129.
            if (r.target.startsWith("/v1/bars/"))
                return { 200, test::barsJson(clock.now(), g, barCount, 100) };
            // Studies end on the same bar as the candles: `studiesAhead` has no effect under this
            // handler.
            if (r.target.startsWith("/v1/technicals/"))
                return { 200, test::techJson(clock.now(), g, barCount) };
            return { 200, "[]" };
        });
    }

    /// A shown GP of `symbol` with its drawings, its candles, its studies (decoded on a worker,
    /// so they may land after the candles) and its stored drawings loaded.
    std::unique_ptr<ui::GpPanel> open(const QString& symbol = QStringLiteral("BTC-USD"))
    {
        auto panel = std::make_unique<ui::GpPanel>(gateway().state(), symbol, "5D");
        ui::attachDrawings(*panel, gateway());
        panel->resize(900, 520);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        chart::ChartWidget* w = panel->chart()->chartWidget();
        // Tests turn pixels into prices and back right after this, so the wait also asks for a
        // finished replot with none queued; a later one could still move the scale under them. The
        // series id is tested before it is used because the study may not have a series yet.
        // EXPECT is used since ASSERT cannot return from a function with a result: after a timeout
        // the panel is still handed out.
        EXPECT_TRUE(settle([&] {
            const chart::SeriesId sma = ui::TestAccess::studySeries(*panel->chart(), "SMA");
            return !w->candles(panel->chart()->candleSeries()).isEmpty() && sma
                && !w->line(sma).isEmpty() && ui::drawingStore(gateway()).loaded(symbol)
                && w->fullReplots() > 0 && !w->replotQueued();
        }));
        return panel;
    }

    static chart::DrawingLayer* layerOf(ui::GpPanel& panel)
    {
        // The layer belongs to the panel's object tree, so the pointer dies with the panel. It is
        // null on a panel that has no drawings attached.
        return panel.findChild<chart::DrawingLayer*>();
    }
    static ui::DrawingTools* toolsOf(ui::GpPanel& panel)
    {
        return panel.findChild<ui::DrawingTools*>();
    }
    static QWidget* plotOf(ui::GpPanel& panel) { return panel.chart()->chartWidget()->plot(); }

    /// Chooses `name` from the head's tool list with the mouse.
    void chooseTool(ui::GpPanel& panel, const QString& name)
    {
        // ASSERT in here leaves just this helper: the failure is recorded, but the calling test
        // runs on.
        ui::DrawingTools* tools = toolsOf(panel);
        QTest::mouseClick(tools->chip(), Qt::LeftButton);
        ASSERT_TRUE(test::waitFor([&] { return tools->menu() && tools->menu()->isVisible(); }));
        QMenu* menu = tools->menu();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == name)
                chosen = a;
        ASSERT_NE(chosen, nullptr) << name.toStdString();
        // The geometry is in the menu's own coordinates, which is what the mouse calls on the menu
        // expect.
        const QPoint item = menu->actionGeometry(chosen).center();
        QTest::mouseMove(menu, item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, item);
        // The next click in a test must count as placing an anchor, so the helper returns once the
        // layer has a tool.
        ASSERT_TRUE(test::waitFor([&] { return layerOf(panel)->tool().has_value(); }));
    }

    /// A point of the plot at fractions of its area.
    static QPoint at(ui::GpPanel& panel, double fx, double fy)
    {
        // This is the price plot's rectangle, without axes or study panes. Pixel y grows
        // downwards, so a small `fy` means a high price: in a plot 400 px high, 0.05 lies 20 px
        // below the top edge.
        const QRect r = panel.chart()->chartWidget()->plot()->axisRect()->rect();
        return QPoint(r.left() + int(fx * r.width()), r.top() + int(fy * r.height()));
    }

    static QPointF pixelOf(chart::DrawingLayer* layer, const chart::Anchor& a)
    {
        // The projection is fetched on each call, so the pixel fits the scale of that moment;
        // compare it with clicks made at the same scale.
        return layer->projection().toPixel(a);
    }

    QList<core::Drawing> storedItems() const
    {
        // Read from the server's bytes, not from the client's memory, so an item here proves that
        // a PUT arrived. These are `core` drawings with `points` and `ts`, where the layer has
        // `anchors` and `timeMs`.
        return core::readDrawings(QJsonDocument::fromJson(stored).object());
    }

    // A valid empty set, so that a load before the first save succeeds and brings no drawings.
    QByteArray stored = R"({"v":1,"items":[]})";
    bool failSaves = false;
};

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

TEST_F(GpDrawings, ATrendLineByTwoClicksThenAHandleDraggedThenDeleted)
{
    // With timers on the test clock, the save debounce passes through `advance()` instead of real
    // waiting.
    clock.driveTimers();
    auto panel = open();
    chart::DrawingLayer* layer = layerOf(*panel);
    QWidget* plot = plotOf(*panel);
    // One bar is this many pixels wide: anchors snap to bars, so positions match within it.
    const double bar = panel->chart()->chartWidget()->plot()->xAxis->axisRect()->width()
        / (layer->chartWidget()->visibleRange().second
            - layer->chartWidget()->visibleRange().first);

    chooseTool(*panel, "Trend line");
    EXPECT_EQ(layer->tool(), DrawingKind::Trend);
    EXPECT_EQ(toolsOf(*panel)->chip()->text(), "DRAW · TREND");
    EXPECT_TRUE(toolsOf(*panel)->chip()->isChecked());
    const QPoint a = at(*panel, 0.2, 0.7);
    const QPoint b = at(*panel, 0.6, 0.3);
    QTest::mouseClick(plot, Qt::LeftButton, {}, a);
    EXPECT_TRUE(layer->drawings().isEmpty()); // one anchor placed, the second follows the pointer
    QTest::mouseMove(plot, b);
    QTest::mouseClick(plot, Qt::LeftButton, {}, b);
    ASSERT_EQ(layer->drawings().size(), 1);
    // A copy, not a reference: the drag further down changes the layer's drawing and is compared
    // with this earlier state.
    const chart::Drawing trend = layer->drawings()[0];
    EXPECT_EQ(trend.kind, DrawingKind::Trend);
    // Snapping to the nearest bar moves an anchor by half a bar at most, and the extra pixel
    // covers rounding. With bars 30 px apart, 16 px is allowed.
    EXPECT_LE(distance(pixelOf(layer, trend.anchors[0]), a), bar / 2 + 1);
    EXPECT_LE(distance(pixelOf(layer, trend.anchors[1]), b), bar / 2 + 1);
    // A tool serves for one drawing and is then put down, and the new drawing is selected. The
    // handle drag and the Delete key below build on both.
    EXPECT_EQ(layer->tool(), std::nullopt);
    EXPECT_EQ(toolsOf(*panel)->chip()->text(), "DRAW");
    EXPECT_EQ(layer->selectedId(), trend.id);

    // The set is saved once the edits stand still.
    clock.advance(core::DrawingStore::SAVE_DEBOUNCE_MS);
    ASSERT_TRUE(test::waitFor([&] { return storedItems().size() == 1; }));
    EXPECT_EQ(storedItems()[0].kind, core::DrawingKind::Trend);

    // The second anchor's handle, dragged down and right; the first stays.
    const QPoint handle = pixelOf(layer, trend.anchors[1]).toPoint();
    const QPoint to = at(*panel, 0.8, 0.5);
    QTest::mousePress(plot, Qt::LeftButton, {}, handle);
    QTest::mouseMove(plot, to);
    QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
    ASSERT_EQ(layer->drawings().size(), 1);
    // Compared exactly, without the pixel tolerance: dragging one handle must not touch the other
    // anchor at all.
    EXPECT_EQ(layer->drawings()[0].anchors[0], trend.anchors[0]);
    EXPECT_LE(distance(pixelOf(layer, layer->drawings()[0].anchors[1]), to), bar / 2 + 1);
    clock.advance(core::DrawingStore::SAVE_DEBOUNCE_MS);
    // The earlier save already left one item on the server, so the count alone would pass at once
    // on the old body. The second point's time shows that the moved line has arrived.
    ASSERT_TRUE(test::waitFor([&] {
        return storedItems().size() == 1
            && storedItems()[0].points[1].ts == layer->drawings()[0].anchors[1].timeMs;
    }));

    // The press took the keys; Delete removes the selected line.
    ASSERT_EQ(QApplication::focusWidget(), plot);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
    EXPECT_TRUE(layer->drawings().isEmpty());
    clock.advance(core::DrawingStore::SAVE_DEBOUNCE_MS);
    // Removing the last drawing is saved too, as an empty set; otherwise the line would come back
    // on the next load.
    ASSERT_TRUE(test::waitFor([&] { return storedItems().isEmpty(); }));
}

TEST_F(GpDrawings, EscDropsTheToolAndTheAnchorPlacedSoFar)
{
    auto panel = open();
    chart::DrawingLayer* layer = layerOf(*panel);
    QWidget* plot = plotOf(*panel);
    chooseTool(*panel, "Fibonacci retracement");
    ASSERT_EQ(layer->tool(), DrawingKind::Fib);
    QTest::mouseClick(plot, Qt::LeftButton, {}, at(*panel, 0.3, 0.3));
    // The key goes to whichever widget has the focus, so this first makes sure that the click gave
    // it to the plot.
    ASSERT_EQ(QApplication::focusWidget(), plot);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(layer->tool(), std::nullopt);
    EXPECT_EQ(toolsOf(*panel)->chip()->text(), "DRAW");
    // The next clicks only select or pan: nothing is drawn.
    QTest::mouseClick(plot, Qt::LeftButton, {}, at(*panel, 0.6, 0.6));
    // Had Esc left the tool and its first anchor in place, this click could have completed the
    // retracement.
    EXPECT_TRUE(layer->drawings().isEmpty());
}

TEST_F(GpDrawings, EveryChartOfTheSymbolShowsTheSameDrawingsAndNoOtherSymbolDoes)
{
    // All three panels load before anything is drawn. The server keeps one body for every symbol,
    // so an ETH-USD panel opened after a save would be answered with the BTC-USD set.
    auto first = open("BTC-USD");
    auto second = open("BTC-USD");
    auto other = open("ETH-USD");
    chooseTool(*first, "Horizontal line");
    QTest::mouseClick(plotOf(*first), Qt::LeftButton, {}, at(*first, 0.5, 0.4));
    ASSERT_EQ(layerOf(*first)->drawings().size(), 1);
    EXPECT_EQ(layerOf(*second)->drawings(), layerOf(*first)->drawings());
    EXPECT_TRUE(layerOf(*other)->drawings().isEmpty());
    // Keeps the price from before the drag, as the edit in the second panel also changes the first
    // panel's drawing.
    const chart::Drawing placed = layerOf(*first)->drawings()[0];
    // An edit in the second panel (the line dragged 40 px down) reaches the first.
    const QPoint line
        = pixelOf(layerOf(*second), layerOf(*second)->drawings()[0].anchors[0]).toPoint();
    // The line is gripped at 0.3 of the width while its anchor sits near 0.5, so the drag takes
    // the line itself and not the anchor's handle.
    QTest::mousePress(
        plotOf(*second), Qt::LeftButton, {}, QPoint(at(*second, 0.3, 0).x(), line.y()));
    QTest::mouseMove(plotOf(*second), QPoint(at(*second, 0.3, 0).x(), line.y() + 40));
    QTest::mouseRelease(
        plotOf(*second), Qt::LeftButton, {}, QPoint(at(*second, 0.3, 0).x(), line.y() + 40));
    // Further down on the screen is a lower price.
    EXPECT_LT(layerOf(*second)->drawings()[0].anchors[0].price, placed.anchors[0].price);
    EXPECT_EQ(layerOf(*first)->drawings(), layerOf(*second)->drawings());
}

TEST_F(GpDrawings, AFailedSaveIsLoggedAndTheDrawingStays)
{
    clock.driveTimers();
    auto panel = open();
    failSaves = true;
    chooseTool(*panel, "Vertical line");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, at(*panel, 0.5, 0.5));
    clock.advance(core::DrawingStore::SAVE_DEBOUNCE_MS);
    ASSERT_TRUE(test::waitFor([&] {
        return !gateway().state().log().isEmpty()
            && gateway().state().log().first().startsWith("✗ BTC-USD drawings not saved");
    }));
    // The reason comes from the `detail` field of the 503 answer.
    EXPECT_TRUE(gateway().state().log().first().contains("store unavailable"));
    ASSERT_EQ(layerOf(*panel)->drawings().size(), 1);
    EXPECT_EQ(layerOf(*panel)->drawings()[0].kind, DrawingKind::VLine);
    // The server never kept the refused set, so the save seen later can only come from a new PUT.
    EXPECT_EQ(storedItems().size(), 0);

    // Signed in again after the outage, the set is saved without another edit.
    failSaves = false;
    // The clock is not advanced again after this, so it is the sign-in and not another debounce
    // that sends the unsaved set.
    goLive();
    ASSERT_TRUE(test::waitFor([&] { return storedItems().size() == 1; }));
    EXPECT_EQ(storedItems()[0].kind, core::DrawingKind::VLine);
}

TEST_F(GpDrawings, AlertAtTheLevelOfAHorizontalLineTakesItsSideFromTheLastPrice)
{
    auto panel = open();
    chart::ChartWidget* w = panel->chart()->chartWidget();
    // The last close decides the side of the alert; with the default 30 bars it is 129.
    const double last = w->candles(panel->chart()->candleSeries()).last().close;
    chart::DrawingLayer* layer = layerOf(*panel);
    for (const double fy : { 0.05, 0.95 }) {
        SCOPED_TRACE(fy);
        chooseTool(*panel, "Horizontal line");
        const QPoint p = at(*panel, 0.5, fy);
        QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, p);
        const double level = layer->drawings().last().anchors[0].price;
        // Checks that the two clicks lie on opposite sides of the last price. At 0.05 `fy > 0.5`
        // is false, so the level must be above; at 0.95 it is true, so the level must not be
        // above.
        ASSERT_NE(level > last, fy > 0.5);
        // Forgets the requests so far, so that the count below covers just what the menu entry
        // sends.
        server.clear();
        // What the window system sends on a right press over the line.
        const QPoint onLine(at(*panel, 0.3, 0).x(), p.y());
        QContextMenuEvent rightPress(
            QContextMenuEvent::Mouse, onLine, plotOf(*panel)->mapToGlobal(onLine));
        QApplication::sendEvent(plotOf(*panel), &rightPress);
        QMenu* menu = nullptr;
        // Looks for a visible menu, since one from the first pass may still be a child of the
        // chart.
        ASSERT_TRUE(test::waitFor([&] {
            for (QMenu* m : w->findChildren<QMenu*>())
                if (m->isVisible())
                    menu = m;
            return menu != nullptr;
        }));
        QAction* alert = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == "Alert at this level")
                alert = a;
        ASSERT_NE(alert, nullptr);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(alert).center());
        const QString side = level > last ? "above" : "below";
        const QString line
            = "✓ alert armed from the chart: BTC-USD " + side + " " + w->priceLabel(level);
        // The whole line is compared, with the price written as the chart itself labels it. On a
        // timeout the newest log entry is printed, or nothing if the log is empty.
        ASSERT_TRUE(test::waitFor([&] {
            return !gateway().state().log().isEmpty() && gateway().state().log().first() == line;
        })) << gateway().state().log().value(0).toStdString();
        ASSERT_EQ(server.requests().size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(lastRequest().body).object();
        EXPECT_EQ(lastRequest().method, "POST");
        EXPECT_EQ(lastRequest().target, "/v1/alerts");
        EXPECT_EQ(body["symbol"].toString(), "BTC-USD");
        EXPECT_EQ(body["op"].toString(), side);
        // The threshold is the line's exact price, not the rounded one shown in the label.
        EXPECT_DOUBLE_EQ(body["threshold"].toDouble(), level);
    }
}

TEST_F(GpDrawings, ANoteTakesItsTextInPlaceAndEscDropsIt)
{
    auto panel = open();
    chart::DrawingLayer* layer = layerOf(*panel);
    chooseTool(*panel, "Text note");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, at(*panel, 0.4, 0.5));
    ASSERT_NE(layer->noteEditor(), nullptr);
    // Without the focus in the editor, the keys typed next would go to some other widget.
    ASSERT_TRUE(test::waitFor([&] { return layer->noteEditor()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "<b>stop</b> 1.2");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(layer->drawings().size(), 1);
    EXPECT_EQ(layer->drawings()[0].kind, DrawingKind::Text);
    // Markup typed into a note is kept as plain characters, neither parsed nor stripped.
    EXPECT_EQ(layer->drawings()[0].text, "<b>stop</b> 1.2");
    EXPECT_EQ(layer->noteEditor(), nullptr);

    // A second note dropped with Esc leaves nothing behind.
    chooseTool(*panel, "Text note");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, at(*panel, 0.6, 0.3));
    // Picking the tool again does not open an editor, the click does, so the pointer is tested
    // before its focus is asked for.
    ASSERT_TRUE(
        test::waitFor([&] { return layer->noteEditor() && layer->noteEditor()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "draft");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(layer->drawings().size(), 1);
    EXPECT_EQ(layer->noteEditor(), nullptr);
}

TEST_F(GpDrawings, HoveringTheChartWithAToolTakesNoFocus)
{
    auto panel = open();
    QLineEdit elsewhere;
    elsewhere.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&elsewhere));
    chooseTool(*panel, "Trend line");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, at(*panel, 0.2, 0.2));
    // In Qt a widget has the focus only while its window is active, so the window comes first. The
    // click before gave the focus to the plot, and this takes it away again.
    QApplication::setActiveWindow(&elsewhere);
    elsewhere.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::waitFor([&] { return elsewhere.hasFocus(); }));
    for (const double f : { 0.3, 0.5, 0.7 })
        QTest::mouseMove(plotOf(*panel), at(*panel, f, f));
    EXPECT_TRUE(elsewhere.hasFocus());
    EXPECT_EQ(layerOf(*panel)->tool(), DrawingKind::Trend); // still placing its second anchor
}

TEST_F(GpDrawings, TheChartImageHoldsTheDrawingsAndTheLegendButNoOpenEditor)
{
    auto panel = open();
    ui::Chart* chart = panel->chart();
    chart::ChartWidget* w = chart->chartWidget();
    chart::DrawingLayer* layer = layerOf(*panel);
    const QList<chart::Candle> bars = w->candles(chart->candleSeries());
    ASSERT_GE(bars.size(), 10);
    // An empty legend would paint nothing, and the comparison of its area below would tell
    // nothing.
    ASSERT_FALSE(chart->legend()->text().isEmpty());
    const QImage bare = chart->renderImage(1);
    EXPECT_EQ(bare.size(), w->size());
    EXPECT_EQ(chart->renderImage(2).size(), w->size() * 2);

    // The legend is painted over the plot where it shows.
    const QRect legend(chart->legend()->mapTo(chart, QPoint()) - w->mapTo(chart, QPoint()),
        chart->legend()->size());
    EXPECT_NE(bare.copy(legend), w->renderImage(1).copy(legend));

    // A drawing is in the picture along its line, and nowhere away from it.
    const chart::Candle& mid = bars[bars.size() / 2];
    // Set directly, without the mouse. Candle times are in seconds and anchors in milliseconds,
    // hence the factor. With all 30 bars the middle one is index 15, with a close of 115.
    layer->setDrawings({ { "h", DrawingKind::HLine, { { mid.time * 1000, mid.close } },
        QColor(0x20, 0x60, 0xff), {} } });
    const QImage drawn = chart->renderImage(1);
    const int y = int(std::lround(pixelOf(layer, layer->drawings()[0].anchors[0]).y()));
    const QRect row(
        w->plot()->axisRect()->rect().left(), y - 1, w->plot()->axisRect()->rect().width(), 3);
    EXPECT_NE(drawn.copy(row), bare.copy(row));
    // A strip from just under the legend to a little above the line, leaving the line's own
    // thickness out. With the legend ending at 40 and the line at 200, it starts at 42, is 152
    // high and ends at 193.
    const QRect above(row.left(), legend.bottom() + 2, row.width(), y - 8 - legend.bottom());
    // An empty strip would compare equal whatever was drawn.
    ASSERT_GT(above.height(), 0);
    EXPECT_EQ(drawn.copy(above), bare.copy(above));

    // Text still being typed is not in it.
    chooseTool(*panel, "Text note");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, at(*panel, 0.3, 0.8));
    ASSERT_TRUE(
        test::waitFor([&] { return layer->noteEditor() && layer->noteEditor()->hasFocus(); }));
    QTest::keyClicks(QApplication::focusWidget(), "draft");
    // The whole picture must equal the earlier one, so neither the editor nor the note's pending
    // anchor may leave a trace.
    EXPECT_EQ(chart->renderImage(1), drawn);
}

TEST_F(GpDrawings, InAStudyPaneNoClickTakesOrMakesADrawing)
{
    auto panel = open();
    ui::Chart* chart = panel->chart();
    chart::ChartWidget* w = chart->chartWidget();
    chart::DrawingLayer* layer = layerOf(*panel);
    QTest::mouseClick(chart->studyChip("RSI"), Qt::LeftButton);
    QApplication::processEvents();
    // Switching the pane on changes the layout; the immediate replot settles it before the
    // rectangles are read.
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const auto panes = w->paneRects();
    ASSERT_EQ(panes.size(), 3); // price, volume, RSI
    const QRect price = w->plot()->axisRect()->rect();
    const QRect rsi = panes[2].second;

    // A ray pointing down out of the price plot: drawn up to the plot's edge, its line runs on
    // under the panes.
    const chart::Projection p = layer->projection();
    const QPointF from(price.center().x(), price.top() + price.height() * 0.3);
    // Steep on purpose, so that the extended line reaches the RSI pane before it leaves at the
    // side. If it falls 200 px over 12 px across, it is only 6 px further right another 100 px
    // down.
    const QPointF to(from.x() + 12, price.bottom() - 4);
    layer->setDrawings({ { "ray", DrawingKind::Ray, { p.fromPixel(from), p.fromPixel(to) },
        QColor(0x20, 0x60, 0xff), {} } });
    // Anchors snap to bars, so the line's real pixels are read back instead of reusing `from` and
    // `to`.
    const QPointF a = pixelOf(layer, layer->drawings()[0].anchors[0]);
    const QPointF b = pixelOf(layer, layer->drawings()[0].anchors[1]);
    const double y = rsi.center().y();
    // Follows the line on to the height of the RSI pane's middle. It divides by the vertical
    // distance, so it also holds if both anchors snap to the same bar.
    const QPoint underRsi(
        int(std::lround(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()))), int(y));
    ASSERT_TRUE(rsi.contains(underRsi));

    QStringList offered;
    // The list is renewed whenever a menu is about to show. Without a menu it would keep the
    // entries of the case before, so the second case also needs one to open.
    QObject::connect(w, &chart::ChartWidget::contextMenuAboutToShow, w, [&](QMenu* menu, QPointF) {
        offered.clear();
        for (QAction* action : menu->actions())
            offered << action->text();
    });
    const auto rightClick = [&](QPoint at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->plot()->mapToGlobal(at));
        QApplication::sendEvent(w->plot(), &event);
        // An open popup would catch the mouse input that follows.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    };
    const struct
    {
        const char* where;
        QPoint at;
        bool takes;
    } clicks[] = {
        { "on the ray in the price plot", ((a + b) / 2).toPoint(), true },
        { "on its line under the RSI pane", underRsi, false },
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        // Emptying the layer first drops the selection, so the id checked below comes from this
        // click and not from the case before.
        layer->setDrawings({});
        layer->setDrawings({ { "ray", DrawingKind::Ray, { p.fromPixel(from), p.fromPixel(to) },
            QColor(0x20, 0x60, 0xff), {} } });
        rightClick(c.at);
        EXPECT_EQ(offered.contains("Delete drawing"), c.takes) << offered.join(", ").toStdString();
        EXPECT_EQ(layer->selectedId(), c.takes ? "ray" : "");
    }

    // With a tool, a click in a pane places nothing and the tool waits for the price plot.
    chooseTool(*panel, "Horizontal line");
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, rsi.center());
    // The one drawing is the ray set in the loop; the click in the pane added nothing.
    EXPECT_EQ(layer->drawings().size(), 1);
    EXPECT_EQ(layer->tool(), DrawingKind::HLine);
    QTest::mouseClick(plotOf(*panel), Qt::LeftButton, {}, price.center());
    EXPECT_EQ(layer->drawings().size(), 2);
    EXPECT_EQ(layer->tool(), std::nullopt);
}
