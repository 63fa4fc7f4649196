/*
 * Drives GP and comparison panels through mouse clicks, pointer moves and quote frames, then
 * compares what the chart holds with values computed from its own bars. The fixture tests share
 * one path: `gateway()` supplies the state, a panel is built on it, `settle` waits until data has
 * arrived, and then come the actions and checks. Live prices enter through `handleFrame`, stamped
 * with the fixture's `clock`, so a test decides whether a tick falls into the forming bar or opens
 * a new one. Pane rectangles are read after an immediate replot, because layout happens there. The
 * plain `TEST` cases need no gateway: they feed a bare chart widget or the CSV writer with
 * hand-made data.
 */
#include "TestAccess.h"
#include "frames.h"
#include "gp_chart_fixture.h"

#include "chart/ChartWidget.h"
#include "chart/LegendLine.h"
#include "chart/Panes.h"
#include "components/functions/ComparePanel.h"
#include "components/functions/GpExport.h"
#include "components/functions/GpLegend.h"
#include "components/functions/GpPanel.h"
#include "components/functions/StudyEditor.h"
#include "components/panel/Chips.h"
#include "lib/gateway.h"
#include "lib/studies.h"
#include "theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcustomplot.h>

using namespace verdanix;
using test::GpChart;
namespace frames = test::frames;

namespace {

/// Opens the menu of a head chip with a click and picks the entry `text` with another.
void pick(ui::Chip* chip, const QString& text)
{
    // The menu is searched for after the click, as a child of the chip. A failing ASSERT in this
    // helper returns from the helper alone, so the calling test carries on with its own checks.
    QTest::mouseClick(chip, Qt::LeftButton);
    auto* menu = chip->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            action = a;
    ASSERT_NE(action, nullptr) << text.toStdString();
    // `actionGeometry` answers in the menu's own coordinates, which is what `mouseClick` expects,
    // and it needs the menu laid out; hence the wait for exposure above.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    // Waiting until the menu has closed keeps a following `pick` from clicking on a chip while the
    // previous popup still holds the mouse.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }));
}

// Copies core candles field by field into the chart's own candle type, so that both sides of a
// comparison have the same type. Order and length are kept, and an empty list stays empty.
QList<chart::Candle> asChart(const QList<core::Candle>& bars)
{
    QList<chart::Candle> out;
    for (const core::Candle& c : bars)
        out.append({ c.time, c.open, c.high, c.low, c.close, c.volume });
    return out;
}

} // namespace

// Walks through the chart types in one panel, so each row starts from the state the previous row
// left. CANDLES is the starting type and comes last in the table, which makes each pick a real
// change and also tests the way back.
TEST_F(GpChart, HeadMenusSwitchTheChartTypeAndReportIt)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    QSignalSpy stored(&panel, &ui::GpPanel::prefsChanged);
    EXPECT_EQ(ui::TestAccess::typeChip(*panel.head())->text(), "CANDLES ▾");

    // `candles` says whether the type is drawn by the candle series itself. Line and area have a
    // separate price series; OHLC and Heikin-Ashi reuse the candle series with another shape or
    // other data.
    const struct
    {
        const char* entry;
        core::ChartType type;
        bool candles;
    } rows[] = {
        { "LINE", core::ChartType::Line, false },
        { "AREA", core::ChartType::Area, false },
        { "OHLC", core::ChartType::Bars, true },
        { "HEIKIN-ASHI", core::ChartType::HeikinAshi, true },
        { "CANDLES", core::ChartType::Candles, true },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.entry);
        pick(ui::TestAccess::typeChip(*panel.head()), r.entry);
        // `stored` collects signals across all rows and is not cleared, so the checks read the
        // last entry. The type comparison is what proves that this row's pick was reported.
        ASSERT_FALSE(stored.isEmpty());
        EXPECT_EQ(stored.last().at(0).value<core::ChartPrefs>().type, r.type);
        EXPECT_EQ(ui::TestAccess::typeChip(*panel.head())->text(), QString(r.entry) + " ▾");
        const chart::SeriesId shown = chart->priceSeries();
        EXPECT_EQ(shown == chart->candleSeries(), r.candles);
        // Exactly one series draws the bars.
        int visible = 0;
        // Counts just the price series and the candle series, so volume and studies don't disturb
        // the sum. For LINE these are two ids, of which the candle one must be hidden; for OHLC
        // both names stand for one id, which the loop meets once.
        for (chart::SeriesId id : w->seriesIds())
            visible += w->isSeriesVisible(id) && (id == shown || id == chart->candleSeries());
        EXPECT_EQ(visible, 1);
        if (!r.candles) {
            // A line or area has one point per bar, and its value is the close.
            const QList<chart::LinePoint> line = w->line(shown);
            ASSERT_EQ(line.size(), chart->bars().size());
            EXPECT_EQ(line.last().value, chart->bars().last().close);
        } else if (r.type == core::ChartType::HeikinAshi) {
            // Heikin-Ashi is checked against a computation over all bars, since each of its
            // candles builds on the one before.
            EXPECT_EQ(w->candles(shown), asChart(core::heikinAshi(chart->bars())));
        } else {
            EXPECT_EQ(w->candles(shown), asChart(chart->bars()));
        }
        // Checked on each row, not just for OHLC: the HEIKIN-ASHI row that follows it fails if the
        // bar shape is left behind on the shared series.
        EXPECT_EQ(w->candleShape(chart->candleSeries()) == chart::CandleShape::Bars,
            r.type == core::ChartType::Bars);
    }
}

TEST_F(GpChart, HeikinAshiFormingBarFollowsTheLiveCandle)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    prefs.type = core::ChartType::HeikinAshi;
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(800, 500);
    panel.show();
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    // Waits for the series instead of `bars()`, because the next lines read what the chart widget
    // was given.
    ASSERT_TRUE(settle([&] { return w->candles(chart->candleSeries()).size() == 30; }));
    EXPECT_EQ(ui::TestAccess::typeChip(*panel.head())->text(), "HEIKIN-ASHI ▾");
    // The mark already differs from the drawn candle here: it holds the raw close even though the
    // series holds Heikin-Ashi values.
    EXPECT_EQ(w->lastPriceMark(chart->candleSeries())->price, chart->bars().last().close);
    test::waitFor([&] { return w->fullReplots() > 0; });

    // A copy taken before any tick. Both prices are measured from this original bar, so the first
    // goes 40 above its high and the second 30 below its low, and each tick widens the forming bar
    // as well as moving its close.
    const core::Candle last = chart->bars().last();
    for (double price : { last.high + 40, last.low - 30 }) {
        SCOPED_TRACE(price);
        clock.advance(1000);
        gw.handleFrame(frames::quote("BTC-USD", price, clock.now()));
        const QList<core::Candle> bars = chart->bars();
        // Two passes advance the clock by 3.2 seconds in total, and the count must stay at 30: the
        // ticks belong to the forming bar.
        ASSERT_EQ(bars.size(), 30);
        EXPECT_EQ(bars.last().close, price);
        const QList<core::Candle> ha = core::heikinAshi(bars);
        // Two places must agree: the series data and the candle that is actually plotted. An
        // update that reached the data but not the drawing would pass the first check and fail the
        // second.
        EXPECT_EQ(w->candles(chart->candleSeries()).last(), asChart(ha).last());
        EXPECT_EQ(w->plottedLastCandle(chart->candleSeries()), asChart(ha).last());
        // The last-price line marks the traded price, not the Heikin-Ashi close.
        ASSERT_TRUE(w->lastPriceMark(chart->candleSeries()).has_value());
        EXPECT_EQ(w->lastPriceMark(chart->candleSeries())->price, price);
        clock.advance(600); // past the redraw throttle
    }
    // A new bucket opens a Heikin-Ashi bar from the one before it.
    clock.advance(60'000);
    // The step of 60,000 ms takes this quote into the next bucket, so exactly one bar is added.
    // The whole series is then compared, which also covers the bar that has just been completed.
    gw.handleFrame(frames::quote("BTC-USD", last.close, clock.now()));
    ASSERT_EQ(chart->bars().size(), 31);
    EXPECT_EQ(w->candles(chart->candleSeries()), asChart(core::heikinAshi(chart->bars())));
}

// Goes from linear to log, to percent and back to linear in one panel. The label of the first
// close, taken before any change, is the reference for the two scales that print plain prices.
TEST_F(GpChart, PriceScaleModesFromTheHead)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    const double first = chart->bars().first().close;
    const QString plain = w->priceLabel(first);

    pick(ui::TestAccess::scaleChip(*panel.head()), "LOG");
    EXPECT_EQ(chart->prefs().scale, core::PriceScaleKind::Log);
    // `yAxis2` is the right-hand axis of the plot and carries the price scale; the left axis plays
    // no part in these checks.
    EXPECT_EQ(w->plot()->yAxis2->scaleType(), QCPAxis::stLogarithmic);
    // The candles still lie within the scale, margins taken in log distances.
    auto [lo, hi] = w->scaleRange("");
    // A logarithmic axis cannot reach zero or below, so the margin under the candles must not push
    // the lower end that far. The empty name passed to `scaleRange` stands for the price pane.
    EXPECT_GT(lo, 0);
    EXPECT_LT(lo, chart->bars().first().low);
    EXPECT_GT(hi, chart->bars().last().high);
    EXPECT_EQ(w->priceLabel(first), plain);

    pick(ui::TestAccess::scaleChip(*panel.head()), "%");
    EXPECT_EQ(w->plot()->yAxis2->scaleType(), QCPAxis::stLinear);
    // Relative to the first visible close, as the comparison rebases.
    EXPECT_EQ(w->percentBase(), first);
    // The label is the distance from the base: 1.1 times the base gives (1.1 − 1) × 100 = +10.00%,
    // and 0.95 times gives −5.00%. The base itself prints with a plus sign.
    EXPECT_EQ(w->priceLabel(first), "+0.00%");
    EXPECT_EQ(w->priceLabel(first * 1.1), "+10.00%");
    EXPECT_EQ(w->priceLabel(first * 0.95), "-5.00%");
    // Scrolled so that the view starts ten bars later, the base follows.
    w->plot()->xAxis->setRange(9.5, 29.5);
    // Bars sit at whole numbers on the x axis, counted from 0. A view from 9.5 to 29.5 therefore
    // begins with bar 10, whose close becomes the base without another pick from the menu.
    EXPECT_EQ(w->percentBase(), chart->bars()[10].close);

    pick(ui::TestAccess::scaleChip(*panel.head()), "LIN");
    EXPECT_EQ(w->priceLabel(first), plain);
    // Zero stands for no base, so leaving the percent mode has to clear the value the scrolled
    // view had set.
    EXPECT_EQ(w->percentBase(), 0);
}

// Toggles the comparison's log chip on and off, and checks that the stored values shift while the
// labels stay the same.
TEST_F(GpChart, ComparisonOffersALogScaleLabelledInPercent)
{
    auto& gw = gateway();
    ui::ComparePanel panel(gw.state(), "AAPL", "1M");
    panel.resize(900, 500);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    chart::ChartWidget* w = panel.chartWidget();
    ASSERT_TRUE(settle([&] { return !w->seriesIds().isEmpty(); }));
    // On the linear scale a point is the percentage change itself, so it can be zero or negative,
    // which a logarithmic axis cannot show.
    const QList<chart::LinePoint> linear = w->line(w->seriesIds().first());
    ASSERT_FALSE(linear.isEmpty());
    const QString labelAtLast = w->priceLabel(linear.last().value);

    QTest::mouseClick(ui::TestAccess::logChip(panel), Qt::LeftButton);
    EXPECT_TRUE(ui::TestAccess::isLog(panel));
    EXPECT_TRUE(ui::TestAccess::logChip(panel)->isChecked());
    EXPECT_EQ(w->scaleMode(), chart::ScaleMode::Log);
    EXPECT_EQ(w->plot()->yAxis2->scaleType(), QCPAxis::stLogarithmic);
    // In log mode each point is the percentage plus 100: a change of −3 is stored as 97 and one of
    // +5 as 105. Labels must take the 100 off again, which is why a value of 100 reads "+0.0%"
    // below.
    const QList<chart::LinePoint> log = w->line(w->seriesIds().first());
    ASSERT_EQ(log.size(), linear.size());
    for (int i = 0; i < log.size(); ++i)
        EXPECT_DOUBLE_EQ(log[i].value, linear[i].value + 100);
    // The same point reads the same percentage on either scale.
    EXPECT_EQ(w->priceLabel(log.last().value), labelAtLast);
    EXPECT_EQ(w->priceLabel(100), "+0.0%");

    QTest::mouseClick(ui::TestAccess::logChip(panel), Qt::LeftButton);
    EXPECT_FALSE(ui::TestAccess::isLog(panel));
    // Compared exactly, not within a tolerance: the linear points must come back as they were,
    // without a rounding remainder from adding and subtracting 100.
    EXPECT_EQ(w->line(w->seriesIds().first()), linear);
}

// Covers the default by symbol, the colours and values of the bars, live ticks, and the stored
// preference. The steps build on each other: the tick part needs the 30 bars checked before it,
// and the toggle at the end starts from volume being shown.
TEST_F(GpChart, VolumePaneByAssetClassFollowsTheBarsAndIsStoredWhenToggled)
{
    auto& gw = gateway();
    {
        // Read straight after construction, without showing the panel or waiting for bars, so the
        // default must come from the symbol and not from the volumes that arrive.
        ui::GpPanel fx(gw.state(), "EURUSD", "1M");
        EXPECT_FALSE(fx.chart()->volumeShown());
        EXPECT_FALSE(
            fx.chart()->chartWidget()->isSeriesVisible(ui::TestAccess::volumeSeries(*fx.chart())));
        EXPECT_FALSE(fx.chart()->volumeChip()->isChecked());
    }
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    EXPECT_TRUE(chart->volumeShown());
    EXPECT_TRUE(chart->volumeChip()->isChecked());
    const QList<chart::HistogramPoint> volume = w->histogram(ui::TestAccess::volumeSeries(*chart));
    ASSERT_EQ(volume.size(), 30);
    for (int i = 0; i < volume.size(); ++i) {
        const core::Candle& bar = chart->bars()[i];
        EXPECT_EQ(volume[i].time, bar.time);
        EXPECT_EQ(volume[i].value, bar.volume);
        // A bar whose close equals its open counts as up, as `>=` says.
        EXPECT_EQ(
            volume[i].color, bar.close >= bar.open ? ui::theme::VOLUME_UP : ui::theme::VOLUME_DOWN);
    }
    // An immediate replot lays the panes out synchronously, so the rectangles read next belong to
    // the current set of panes. Index 0 is the price pane.
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    ASSERT_EQ(w->paneRects().size(), 2);
    EXPECT_EQ(w->paneRects()[1].first, "volume");

    // Ticks carry no size: the forming bar keeps its volume; a new bar opens at none.
    test::waitFor([&] { return w->fullReplots() > 0; });
    clock.advance(1000);
    // A price one above the last close keeps the volume at its old value; a chart that took the
    // tick as a trade of some size would change it.
    gw.handleFrame(frames::quote("BTC-USD", chart->bars().last().close + 1, clock.now()));
    EXPECT_EQ(w->histogram(ui::TestAccess::volumeSeries(*chart)).last().value, volume.last().value);
    clock.advance(60'000);
    gw.handleFrame(frames::quote("BTC-USD", chart->bars().last().close, clock.now()));
    ASSERT_EQ(w->histogram(ui::TestAccess::volumeSeries(*chart)).size(), 31);
    EXPECT_EQ(w->histogram(ui::TestAccess::volumeSeries(*chart)).last().value, 0);

    QSignalSpy stored(&panel, &ui::GpPanel::prefsChanged);
    QTest::mouseClick(chart->volumeChip(), Qt::LeftButton);
    EXPECT_FALSE(chart->volumeShown());
    EXPECT_FALSE(w->isSeriesVisible(ui::TestAccess::volumeSeries(*chart)));
    // The spy was created after the ticks and right before the click, so a single entry means one
    // click reports once.
    ASSERT_EQ(stored.size(), 1);
    // The preference has three states: true, false, or no value for the symbol's default. Off
    // differs from the default of BTC-USD and is written out as false.
    EXPECT_EQ(stored.last().at(0).value<core::ChartPrefs>().volume, false);
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_EQ(w->paneRects().size(), 1);
    // Back on, which is this symbol's default: nothing is stored for it.
    QTest::mouseClick(chart->volumeChip(), Qt::LeftButton);
    EXPECT_EQ(stored.last().at(0).value<core::ChartPrefs>().volume, std::nullopt);
}

// Drags the line between two panes. The height moves from one neighbour to the other, the price
// pane keeps its own, and the time axis must not pan with the drag.
TEST_F(GpChart, TheSashBetweenPanesMovesWithADragAndLeavesTheTimeAxis)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    // The RSI chip opens a third pane below price and volume, which gives the drag two panes that
    // can trade height.
    QTest::mouseClick(chart->studyChip("RSI"), Qt::LeftButton);
    QApplication::processEvents();
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const auto before = w->paneRects();
    ASSERT_EQ(before.size(), 3); // price, volume, RSI
    const std::pair<double, double> view = w->visibleRange();

    // The line between the volume and the RSI pane, dragged 20 px up.
    const int x = before[2].second.center().x();
    // The top edge of the lower pane serves as the grab line. Hovering there must show the split
    // cursor before the button goes down.
    const int sash = before[2].second.top();
    QTest::mouseMove(w->plot(), QPoint(x, sash));
    EXPECT_EQ(w->plot()->cursor().shape(), Qt::SplitVCursor);
    QTest::mousePress(w->plot(), Qt::LeftButton, {}, QPoint(x, sash));
    QTest::mouseMove(w->plot(), QPoint(x, sash - 20));
    QTest::mouseRelease(w->plot(), Qt::LeftButton, {}, QPoint(x, sash - 20));
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const auto after = w->paneRects();
    ASSERT_EQ(after.size(), 3);
    // Twenty pixels change hands: with 100 px each beforehand, volume would end at 80 and RSI at
    // 120. The tolerance of 2 px allows for rounding in the layout.
    EXPECT_NEAR(after[2].second.top(), sash - 20, 2);
    EXPECT_NEAR(after[1].second.height(), before[1].second.height() - 20, 2);
    EXPECT_NEAR(after[2].second.height(), before[2].second.height() + 20, 2);
    EXPECT_NEAR(after[0].second.height(), before[0].second.height(), 2);
    // The same left-button drag could pan the plot, so an unchanged view shows that the sash took
    // the mouse for itself.
    EXPECT_EQ(w->visibleRange(), view);

    // A pane never shrinks below its floor, however far the sash goes.
    QTest::mousePress(w->plot(), Qt::LeftButton, {}, QPoint(x, after[2].second.top()));
    // The pointer goes to the top of the plot, far beyond the volume pane's upper edge. The pane
    // has to stop at its minimum height; the one pixel taken off allows for rounding.
    QTest::mouseMove(w->plot(), QPoint(x, 0));
    QTest::mouseRelease(w->plot(), Qt::LeftButton, {}, QPoint(x, 0));
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_GE(w->paneRects()[1].second.height(), chart::Panes::MIN_HEIGHT - 1);
}

namespace {

/// Picks `text` with a click in the menu that the last click opened.
void pickInPopup(const QString& text)
{
    // Unlike `pick`, this asks the application for its active popup, so the caller needn't know
    // which widget owns the menu. It does not wait for the menu to close, so callers wait for
    // whatever the entry brings about.
    QMenu* menu = nullptr;
    // The condition assigns as well as tests: once the wait succeeds, `menu` points to the popup
    // that was found.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QAction* action = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            action = a;
    ASSERT_NE(action, nullptr) << text.toStdString();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

/// A study's values as the chart draws them: the defined bars only.
QList<chart::LinePoint> expectedLine(
    const core::StudySpec& spec, const QList<core::Candle>& bars, int line)
{
    // The study yields a value for each bar, with a non-finite number where it is not yet defined.
    // Those bars are left out, so the result can be shorter than `bars`: an SMA 5 over 30 bars
    // starts at index 4 and has 26 points. `line` chooses among the lines of a study that has
    // several.
    const core::StudySeries s = core::computeStudy(spec, bars);
    QList<chart::LinePoint> out;
    for (int i = 0; i < bars.size(); ++i)
        if (std::isfinite(s.lines[line][i]))
            out.append({ bars[i].time, s.lines[line][i] });
    return out;
}

} // namespace

// Takes two library studies through their life: added from the menu, one edited in the dialog,
// both moved by a tick, one removed. An index means the same study in `specs`, `libraryChip`,
// `series` and `paneOf`, in the order of adding.
TEST_F(GpChart, LibraryStudiesAreAddedEditedAndRemovedFromTheirChips)
{
    // Set before the gateway is used, so that the panel receives 60 bars instead of the 30 the
    // other tests wait for.
    barCount = 60;
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(1000, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 60; }));
    QSignalSpy stored(&panel, &ui::GpPanel::prefsChanged);
    // Reads the labels of the four chips that belong to the service. Taken before and after the
    // additions, they show that a library study neither replaces nor renames them.
    const auto serviceChips = [&] {
        QStringList labels;
        for (const char* key : { "SMA", "EMA", "RSI", "MACD" })
            labels << chart->studyChip(key)->text();
        return labels;
    };
    const QStringList serviceBefore = serviceChips();

    QTest::mouseClick(chart->addStudyChip(), Qt::LeftButton);
    pickInPopup("BB 20·2");
    const core::StudySpec bb { core::StudyKind::Bollinger, 20, 2 };
    ASSERT_EQ(chart->library().specs(), QList { bb });
    ASSERT_NE(chart->libraryChip(0), nullptr);
    EXPECT_EQ(chart->libraryChip(0)->text(), "BB 20·2");
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored.last().at(0).value<core::ChartPrefs>().studies, QList { bb });
    const QList<chart::SeriesId> bands = chart->library().series(0);
    ASSERT_EQ(bands.size(), 3);
    // Order matters: series `j` must hold line `j` of the study, since the later checks pick a
    // band by its position.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(w->line(bands[j]), expectedLine(bb, chart->bars(), j)) << j;
    EXPECT_EQ(chart->library().paneOf(0), ""); // over the price

    QTest::mouseClick(chart->addStudyChip(), Qt::LeftButton);
    pickInPopup("STOCH 14·3·3");
    ASSERT_EQ(chart->library().specs().size(), 2);
    // The name is kept now because `paneOf(1)` has no study to answer for once the oscillator is
    // removed.
    const QString pane = chart->library().paneOf(1);
    EXPECT_FALSE(pane.isEmpty());
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    QStringList shown;
    for (const auto& [name, rect] : w->paneRects())
        shown << name;
    EXPECT_TRUE(shown.contains(pane));
    // The four studies of the analytics service keep their chips.
    EXPECT_EQ(serviceChips(), serviceBefore);
    EXPECT_EQ(serviceBefore, (QStringList { "SMA 20", "EMA 50", "RSI 14", "MACD 12·26·9" }));

    // Edit the bands' period in the dialog from the chip's menu.
    QTest::mouseClick(chart->libraryChip(0), Qt::LeftButton);
    pickInPopup("Edit…");
    ui::StudyEditor* editor = nullptr;
    // The dialog appears some time after the menu click, so the editor is searched for among the
    // chart's children until it exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (editor = chart->findChild<ui::StudyEditor*>()); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    QDoubleSpinBox* period = ui::TestAccess::boxes(*editor).first();
    period->setFocus();
    // Selecting the old text lets the typed 10 replace the 20; without it the digits would be
    // added to what is there.
    period->selectAll();
    QTest::keyClicks(period, "10");
    QTest::keyClick(period, Qt::Key_Return);
    const core::StudySpec bb10 { core::StudyKind::Bollinger, 10, 2 };
    // The edited study keeps its place at index 0, so the chip and series read below are those of
    // the same entry.
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->library().specs().first() == bb10; }));
    EXPECT_EQ(chart->libraryChip(0)->text(), "BB 10·2");
    EXPECT_EQ(w->line(chart->library().series(0)[1]), expectedLine(bb10, chart->bars(), 1));

    // A tick moves each study's forming value as a full computation would.
    test::waitFor([&] { return w->fullReplots() > 0; });
    clock.advance(1000);
    gw.handleFrame(frames::quote("BTC-USD", chart->bars().last().close + 25, clock.now()));
    // The chart's forming value must equal the one a full computation over all bars gives, so an
    // update that handles the last bar alone may not drift from it.
    EXPECT_EQ(
        w->line(chart->library().series(0)[1]).last(), expectedLine(bb10, chart->bars(), 1).last());
    const core::StudySpec stoch = chart->library().specs()[1];
    EXPECT_EQ(w->line(chart->library().series(1)[0]).last(),
        expectedLine(stoch, chart->bars(), 0).last());

    // Remove the oscillator: its series and its pane go.
    const QList<chart::SeriesId> stochSeries = chart->library().series(1);
    QTest::mouseClick(chart->libraryChip(1), Qt::LeftButton);
    pickInPopup("Remove");
    EXPECT_EQ(chart->library().specs(), QList { bb10 });
    // An index past the last study gives a null chip instead of failing.
    EXPECT_EQ(chart->libraryChip(1), nullptr);
    for (chart::SeriesId id : stochSeries)
        EXPECT_FALSE(w->seriesIds().contains(id));
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    for (const auto& [name, rect] : w->paneRects())
        EXPECT_NE(name, pane);
    EXPECT_EQ(stored.last().at(0).value<core::ChartPrefs>().studies, QList { bb10 });
}

// Hands the studies in through the constructor. The panel is never shown: bars, chips and series
// have to be there without a window.
TEST_F(GpChart, StoredLibraryStudiesComeBackWithThePanel)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Rsi, 7 }, { core::StudyKind::Macd, 12, 26, 9 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    ui::Chart* chart = panel.chart();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    EXPECT_EQ(chart->library().specs(), prefs.studies);
    EXPECT_EQ(chart->libraryChip(0)->text(), "RSI 7");
    EXPECT_EQ(chart->libraryChip(1)->text(), "MACD 12·26·9");
    // MACD: its line and signal, then its histogram.
    EXPECT_EQ(chart->library().series(1).size(), 3);
    EXPECT_EQ(chart->chartWidget()->line(chart->library().series(0)[0]),
        expectedLine(prefs.studies[0], chart->bars(), 0));
}

// Checks which bar the legend describes: the newest by default, the one under the crosshair while
// the pointer is in the plot, and the newest again once it leaves.
TEST_F(GpChart, TheLegendFollowsTheCrosshairAndFallsBackToTheNewestBar)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Sma, 5 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    w->plot()->replot(QCustomPlot::rpImmediateRefresh);
    const QList<core::Candle> bars = chart->bars();
    // Rebuilds the expected line for bar `i`, including the close of the bar before it, so `i`
    // must be at least 1. It is compared by segments, not just by text.
    const auto shows = [&](int i) {
        return chart->legend()->segments()
            == ui::legendLine(bars[i], bars[i - 1].close, true, chart->studyValues(i));
    };
    EXPECT_TRUE(shows(29));
    EXPECT_TRUE(chart->legend()->text().contains("SMA 5"));
    EXPECT_TRUE(chart->legend()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // In a narrow panel the legend keeps to its lines and leaves the rest of the plot free.
    panel.resize(260, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->legend()->width() < 200; }));
    const QFontMetrics metrics(chart->legend()->font());
    EXPECT_LE(chart->legend()->height(), chart::LegendLine::MAX_LINES * metrics.height());
    // Some segments are dropped when the width runs out; the legend must not grow past its line
    // limit to fit them all.
    EXPECT_LT(chart->legend()->shownSegments(), chart->legend()->segments().size());
    panel.resize(900, 600);

    const QRect plotRect = w->plot()->axisRect()->rect();
    const int y = plotRect.center().y();
    for (int i : { 10, 3 }) {
        SCOPED_TRACE(i);
        // The bar index is the x coordinate, so `coordToPixel` gives the place to hover in order
        // to hit bar `i`.
        QTest::mouseMove(w->plot(), QPoint(int(w->plot()->xAxis->coordToPixel(i)), y));
        ASSERT_EQ(chart->legendBar(), i);
        EXPECT_TRUE(shows(i));
        // SMA 5 is defined from the fifth bar on.
        const auto sma = chart->studyValues(i).last().value;
        // Index 10 has a value and index 3 has none, as the first average of five closes exists at
        // index 4. `last()` is the SMA 5 because library studies come after those of the service.
        EXPECT_EQ(sma.has_value(), i >= 4);
    }
    // The event is sent by hand, which makes the pointer leave the plot without depending on where
    // the real cursor is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w->plot(), &leave);
    EXPECT_EQ(chart->legendBar(), 29);
    EXPECT_TRUE(shows(29));
}

TEST(GpExportCsv, RawNumbersIsoUtcTimesAndEmptyFieldsForUndefinedStudies)
{
    // 2027-01-03 15:00:00 UTC and a minute later.
    const qint64 t0 = 1'798'988'400;
    // The numbers probe the formatting: many decimals must survive, a tiny value may use an
    // exponent, and a large volume must print without grouping or an exponent.
    const QList<core::Candle> bars { { t0, 45123.456789, 45200, 45000.5, 45100.1, 0.1 },
        { t0 + 60, 1e-7, 2, 0.5, 1.25, 1234567 } };
    const QStringList columns { "SMA 2", "BB 20·2 upper, wide" };
    // Stands in for the studies: it is asked by column and bar, and no value means undefined. The
    // one number is the mean of the two closes, (45100.1 + 1.25) / 2 = 22550.675.
    const auto value = [](int column, int bar) -> std::optional<double> {
        if (column == 0 && bar == 1)
            return 22550.675;
        return std::nullopt;
    };
    // A column name containing a comma is quoted, or it would split into two columns. Undefined
    // values leave their commas in place, so the first row ends in two empty fields and the second
    // in one. Each row, the last included, ends in CRLF.
    EXPECT_EQ(ui::chartDataCsv(bars, columns, value),
        "time,open,high,low,close,volume,SMA 2,\"BB 20·2 upper, wide\"\r\n"
        "2027-01-03T15:00:00Z,45123.456789,45200,45000.5,45100.1,0.1,,\r\n"
        "2027-01-03T15:01:00Z,1e-07,2,0.5,1.25,1234567,22550.675,\r\n");
    // Without bars or studies the header still stands, so an empty export has its column names.
    EXPECT_EQ(ui::chartDataCsv({}, {}, value), "time,open,high,low,close,volume\r\n");
}

TEST_F(GpChart, TheContextMenuExportsAndOthersCanAddToIt)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Sma, 3 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    std::optional<QPointF> askedAt;
    // The signal comes before the menu is shown, so an action added by the listener is part of the
    // menu the user sees, after the chart's own entries.
    QObject::connect(
        w, &chart::ChartWidget::contextMenuAboutToShow, w, [&](QMenu* menu, QPointF at) {
            askedAt = at;
            menu->addAction("Extra item");
        });

    const QPoint at = w->plot()->axisRect()->rect().center();
    // The event carries the point twice, in plot and in global coordinates. The signal must pass
    // on the plot's version, which is compared with `at` below.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, w->plot()->mapToGlobal(at));
    QApplication::sendEvent(w->plot(), &event);
    QMenu* menu = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }));
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    // The ampersands mark keyboard mnemonics and belong to the action's text, so they have to
    // appear in the expected strings.
    EXPECT_EQ(entries,
        (QStringList {
            "&Save Chart Image…", "Cop&y Chart Image", "&Export Chart Data…", "Extra item" }));
    ASSERT_TRUE(askedAt.has_value());
    EXPECT_EQ(*askedAt, QPointF(at));

    // Copy puts the chart's image, legend included, on the clipboard.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions()[1]).center());
    const QImage copied = QApplication::clipboard()->image();
    const QImage shown = chart->renderImage();
    EXPECT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), shown.size());
    // The image is measured in device pixels: at a ratio of 2, a chart 800 wide gives an image
    // 1600 wide.
    EXPECT_EQ(shown.size(), chart->chartWidget()->size() * shown.devicePixelRatio());
}

// Writes both files into a temporary folder and reads them back, so the checks cover what landed
// on disk and not just the return values.
TEST_F(GpChart, SavedImageAndDataFilesHoldTheChart)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Sma, 3 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(900, 600);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    const QString png = dir.filePath("chart.png");
    ASSERT_TRUE(chart->saveImage(png));
    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), chart->renderImage().size());
    // Candles in their up colour are in the picture.
    bool green = false;
    // Looks for one pixel of exactly the up colour and stops at the first hit. Every second row is
    // enough, since a candle body covers neighbouring rows.
    for (int y = 0; y < image.height() && !green; y += 2)
        for (int x = 0; x < image.width() && !green; x += 1)
            green = image.pixelColor(x, y) == ui::theme::GREEN;
    EXPECT_TRUE(green);
    // At twice the pixels, the plot alone, for a screen of that ratio.
    const QImage sharp = chart->chartWidget()->renderImage(2);
    EXPECT_EQ(sharp.devicePixelRatio(), 2);
    EXPECT_EQ(sharp.size(), chart->chartWidget()->plot()->size() * 2);

    const QString csv = dir.filePath("chart.csv");
    ASSERT_TRUE(chart->saveData(csv));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file ends in CRLF, so splitting leaves an empty piece at the end, which is skipped. What
    // remains is the header and 30 bars, 31 lines.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 31);
    // SMA and EMA of the service are on by default, then the terminal's own SMA 3.
    EXPECT_EQ(lines[0], "time,open,high,low,close,volume,SMA 20,EMA 50,SMA 3");
    const core::Candle& last = chart->bars().last();
    const QStringList fields = lines.last().split(',');
    // Nine fields are the time, five bar values and three studies, so index 4 is the close and
    // index 8 the SMA 3. Splitting at commas works because none of these column names contains
    // one.
    ASSERT_EQ(fields.size(), 9);
    EXPECT_EQ(fields[0], QDateTime::fromSecsSinceEpoch(last.time, Qt::UTC).toString(Qt::ISODate));
    EXPECT_EQ(fields[4].toDouble(), last.close);
    const QList<core::Candle> b = chart->bars();
    // The average at bar 29 is taken over bars 27, 28 and 29.
    EXPECT_DOUBLE_EQ(fields[8].toDouble(), (b[27].close + b[28].close + b[29].close) / 3);
    EXPECT_TRUE(lines[1].split(',')[8].isEmpty()); // SMA 3 not defined on the first bar

    QString error;
    // The folder does not exist, so the file cannot be opened: the call must return false and fill
    // in the message.
    EXPECT_FALSE(chart->saveData(dir.filePath("missing/folder/x.csv"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(GpChart, ALiveTickWithStudiesAndVolumeRepaintsOnlyTheLiveLayer)
{
    auto& gw = gateway();
    core::ChartPrefs prefs;
    // All these periods fit within 30 bars. The upper band must already have points, because its
    // last one is read before the tick.
    prefs.studies = { { core::StudyKind::Bollinger, 20, 2 }, { core::StudyKind::Rsi, 14 },
        { core::StudyKind::Macd, 3, 6, 4 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(900, 700);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    // An empty queue matters as much as the first replot: one still pending would run during the
    // test and count as if the tick had caused it.
    ASSERT_TRUE(test::waitFor([&] { return w->fullReplots() > 0 && !w->replotQueued(); }));
    const int replots = w->fullReplots();
    const int repaints = w->layerRepaints();
    const chart::SeriesId upper = chart->library().series(0)[1];
    const double before = w->line(upper).last().value;

    clock.advance(1000);
    // Up a little: within every scale's range, the candle stays up, the volume stays.
    gw.handleFrame(frames::quote("BTC-USD", chart->bars().last().close + 0.2, clock.now()));
    EXPECT_NE(w->line(upper).last().value, before);
    // Asked before events are processed, since handling them would run a queued replot and clear
    // the flag.
    EXPECT_FALSE(w->replotQueued());
    QApplication::processEvents();
    // The full count stands still while the layer count rises, which shows that the tick was
    // painted, but by the cheaper path.
    EXPECT_EQ(w->fullReplots(), replots);
    EXPECT_GT(w->layerRepaints(), repaints);
}

// A pane of nothing but zeros (a closed market's volume) keeps its scale at zero and above.
TEST(ChartHistogram, AllZeroVolumeKeepsItsScaleAtZeroAndAbove)
{
    chart::ChartWidget w(ui::chartOptions());
    w.addPane("volume", "VOL");
    const chart::SeriesId id = w.addHistogram({ "volume" });
    w.setScaleMargins("volume", 0.1, 0); // as GP's volume pane: bars stand on the bottom edge
    QList<chart::HistogramPoint> bars;
    for (int i = 0; i < 50; ++i)
        bars.append({ 1'765'800'000 + i * 60, 0.0, QColor("#39d353") });
    w.setHistogram(id, bars);
    w.resize(600, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fitContent();
    const auto range = w.scaleRange("volume");
    // With nothing but zeros the lowest and highest values coincide, so the scale has to make up
    // some height, and only upwards. A range of −1 to 1 would fail the first check, 0 to 0 the
    // second.
    EXPECT_GE(range.first, 0.0);
    EXPECT_GT(range.second, range.first);
}

// Bars thinner than a pixel draw as impulse lines (a graph thins its points to the pixels);
// zoomed in they are bars again. Either way the same values, colours and scale.
TEST(ChartHistogram, DenseBarsDrawAsLinesAndZoomedInAsBars)
{
    chart::ChartWidget w(ui::chartOptions());
    w.addPane("volume", "VOL");
    const chart::SeriesId id = w.addHistogram({ "volume" });
    QList<chart::HistogramPoint> bars;
    // Colours alternate from bar to bar, and the counts below expect two plottables, one per
    // colour.
    for (int i = 0; i < 3000; ++i)
        bars.append({ 1'765'800'000 + i * 60, double(i % 7),
            i % 2 ? QColor("#39d353") : QColor("#ff5563") });
    w.setHistogram(id, bars);
    w.resize(800, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fitContent();
    w.plot()->replot(QCustomPlot::rpImmediateRefresh);
    // The first fit ran before the plot had its final layout. Bar width in pixels decides between
    // bars and lines, so the fit is repeated after the replot.
    w.fitContent(); // the plot now knows its width
    // Counts visible plottables by kind, bars first and graphs second. The "live" layer is
    // skipped, so what is drawn there does not add to the sums.
    const auto drawn = [&] {
        int barsShown = 0, linesShown = 0;
        for (int i = 0; i < w.plot()->plottableCount(); ++i) {
            QCPAbstractPlottable* p = w.plot()->plottable(i);
            if (!p->visible() || p->layer()->name() == "live")
                continue;
            barsShown += qobject_cast<QCPBars*>(p) != nullptr;
            linesShown += qobject_cast<QCPGraph*>(p) != nullptr;
        }
        return std::pair { barsShown, linesShown };
    };
    // 3000 bars on at most 800 px leave under 0.3 px for each, so both colours are drawn as
    // graphs.
    EXPECT_EQ(drawn(), std::pair(0, 2));
    const auto dense = w.scaleRange("volume");
    // This view holds the last 20 bars, many pixels wide each, so both colours must turn back into
    // bars.
    w.plot()->xAxis->setRange(2979.5, 2999.5);
    EXPECT_EQ(drawn(), std::pair(2, 0));
    // Hiding must reach both forms of the series; a graph or bar set left visible would show up in
    // the count.
    w.setSeriesVisible(id, false);
    EXPECT_EQ(drawn(), std::pair(0, 0));
    w.setSeriesVisible(id, true);
    w.fitContent();
    EXPECT_EQ(drawn(), std::pair(0, 2));
    // The round trip through bars and hiding must give back the very range measured before it.
    EXPECT_EQ(w.scaleRange("volume"), dense);
}

// A type drawn once and left keeps no bars behind: the time scale after a range change holds the
// new range's bars only, whatever types were drawn before.
TEST_F(GpChart, ARangeChangeAfterATypeChangeLeavesNoOldTimesOnTheScale)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 600);
    panel.show();
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 30; }));
    // Together with the initial candles, three types have now been drawn from the minute bars, and
    // each could leave its times on the scale.
    chart->setChartType(core::ChartType::Line);
    chart->setChartType(core::ChartType::HeikinAshi);
    panel.setRange("1Y");
    // Old bars must not satisfy this wait. A last time divisible by 86,400 lies on midnight UTC,
    // as daily bars do, and the equal sizes show that the time scale has caught up with the new
    // bars.
    ASSERT_TRUE(settle([&] {
        return !chart->bars().isEmpty() && chart->bars().last().time % 86400 == 0
            && w->times().size() == chart->bars().size();
    }));
    // A time left from the old range would stand out at one of the ends, since the minute bars and
    // the daily bars cover different spans.
    EXPECT_EQ(w->times().last(), chart->bars().last().time);
    EXPECT_EQ(w->times().first(), chart->bars().first().time);
}

TEST(ChartHistogram, ANarrowerChartDrawsTheSameBarsAsLines)
{
    chart::ChartWidget w(ui::chartOptions());
    const chart::SeriesId id = w.addHistogram({});
    QList<chart::HistogramPoint> bars;
    for (int i = 0; i < 200; ++i)
        bars.append({ 1'765'800'000 + i * 60, double(1 + i % 5), QColor("#39d353") });
    w.setHistogram(id, bars);
    w.resize(900, 400);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.fitContent();
    // Stops at the first visible graph. The test has one series, so any such graph means that the
    // histogram is drawn as lines.
    const auto linesShown = [&] {
        for (int i = 0; i < w.plot()->plottableCount(); ++i)
            if (auto* g = qobject_cast<QCPGraph*>(w.plot()->plottable(i)); g && g->visible())
                return true;
        return false;
    };
    EXPECT_FALSE(linesShown());
    // No `fitContent` follows: the resize alone must trigger the switch. 200 bars on 150 px have
    // at most 0.75 px each, below the one-pixel limit, while 900 px left about 4 px.
    w.resize(150, 400);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.plot()->width() <= 150; }));
    EXPECT_TRUE(linesShown());
    w.resize(900, 400);
    // The plot takes on its new width through layout events, so the check waits for that before it
    // expects bars again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.plot()->width() > 800; }));
    EXPECT_FALSE(linesShown());
}
