/*
 * Checks the price chart from its study layout and time labels up to a whole panel fed with
 * history and live ticks. The first tests work on free functions or a bare chart. The GpChart ones
 * build a panel on the fixture's gateway, wait with settle or waitFor until its two requests, bars
 * and studies, have been answered, then read the series back from the chart widget. Live prices
 * enter as quote frames through the gateway, with the fake clock moved first, since the time
 * decides which candle a tick belongs to. Fixture switches such as barCount, failTech and failBars
 * have to be set before the panel or the setRange call whose load they should affect.
 */
#include "AppStyle.h"
#include "TestAccess.h"
#include "frames.h"
#include "gp_chart_fixture.h"

#include "chart/ChartWidget.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"
#include "ink.h"
#include "lib/format.h"
#include "lib/gateway.h"
#include "lib/rangeplan.h"
#include "theme.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <qcustomplot.h>

#include <cmath>

using namespace verdanix;
using test::CannedResponse;
using test::GpChart;
using test::granularityOf;
namespace frames = test::frames;

TEST(GpStudies, LayoutMarginsByEnabledOscillators)
{
    using M = ui::ScaleMargins;
    const struct
    {
        bool rsi, macd;
        ui::StudyLayout expected;
    } rows[] = {
        { false, false, { M { 0.06, 0.08 }, std::nullopt, std::nullopt } },
        { true, false, { M { 0.03, 0.34 }, M { 0.7, 0.02 }, std::nullopt } },
        { false, true, { M { 0.03, 0.34 }, std::nullopt, M { 0.7, 0.02 } } },
        { true, true, { M { 0.02, 0.52 }, M { 0.54, 0.26 }, M { 0.78, 0.02 } } },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "rsi " << r.rsi << " macd " << r.macd);
        EXPECT_EQ(ui::studyLayout(r.rsi, r.macd), r.expected);
    }
}

// Works without history: the series exist and can be shown or hidden before they hold data, so
// pane layout is tested apart from loading.
TEST(GpStudies, TogglingStudiesShowsTheirSeriesInPanesOfTheirOwn)
{
    test::FakeClock clock;
    ui::Chart chart("", "1D", {});
    chart.resize(800, 600);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    chart::ChartWidget* w = chart.chartWidget();
    // Pane rectangles are a result of layout, so a replot is forced at once before they are read.
    // The names come back in the order of paneRects, and the price pane's name is the empty
    // string.
    const auto laidOut = [&] {
        w->plot()->replot(QCustomPlot::rpImmediateRefresh);
        QStringList names;
        for (const auto& [name, rect] : w->paneRects())
            names << name;
        return names;
    };
    // only SMA and EMA are on when a chart opens
    EXPECT_TRUE(w->isSeriesVisible(chart.studySeries("SMA")));
    EXPECT_TRUE(w->isSeriesVisible(chart.studySeries("EMA")));
    // MACD is one study with three series, so its single switch has to show and hide all three
    // together.
    for (const char* key : { "RSI", "MACD", "MACD_SIGNAL", "MACD_HIST" })
        EXPECT_FALSE(w->isSeriesVisible(chart.studySeries(key))) << key;
    EXPECT_EQ(laidOut(), QStringList { "" });
    EXPECT_EQ(w->scaleMargins(""), std::pair(0.06, 0.08));

    chart.setStudy("RSI", true);
    chart.setStudy("MACD", true);
    EXPECT_EQ(laidOut(), (QStringList { "", "rsi", "macd" }));
    for (const char* key : { "RSI", "MACD", "MACD_SIGNAL", "MACD_HIST" })
        EXPECT_TRUE(w->isSeriesVisible(chart.studySeries(key))) << key;
    // The price keeps its margins and its axis; the bands keep the proportions of the layout
    // table (price 0.46, each oscillator 0.20 of the height).
    EXPECT_EQ(w->scaleMargins(""), std::pair(0.06, 0.08));
    // The indices rely on the order just asserted: 0 is the price, 1 RSI, 2 MACD.
    const auto rects = w->paneRects();
    // 0.20 / 0.46 is about 0.435. The tolerance of 0.05 leaves room for whole-pixel heights and
    // the space between panes.
    EXPECT_NEAR(double(rects[1].second.height()) / rects[0].second.height(), 0.20 / 0.46, 0.05);
    EXPECT_NEAR(double(rects[2].second.height()) / rects[0].second.height(), 0.20 / 0.46, 0.05);
    // Price labels stop above the panes: the price axis is the price plot's alone.
    EXPECT_EQ(w->plot()->yAxis2->axisRect(), w->plot()->axisRect());
    // Screen coordinates grow downwards, so a pane's bottom at or above the next one's top means
    // that they are stacked without overlap.
    EXPECT_LE(rects[0].second.bottom(), rects[1].second.top());
    EXPECT_LE(rects[1].second.bottom(), rects[2].second.top());

    // Switching off the upper oscillator removes its pane altogether instead of leaving an empty
    // band, and MACD stays.
    chart.setStudy("RSI", false);
    EXPECT_EQ(laidOut(), (QStringList { "", "macd" }));
    // the RSI scale stays fixed to 0..100 within its pane's margins
    chart.setStudy("RSI", true);
    const auto [lo, hi] = w->scaleRange("rsi");
    // The margins are 0.1 above and 0.08 below, so 0..100 fills the remaining 0.82 of the pane.
    // The full scale then spans 100 / 0.82, about 121.95, running from about -9.76 to 112.20.
    const double k = 1 - 0.1 - 0.08;
    EXPECT_NEAR(lo, 0 - 100 * 0.08 / k, 1e-9);
    EXPECT_NEAR(hi, 100 + 100 * 0.1 / k, 1e-9);
}

// With neither symbol nor range there is nothing to plot, so the chart offers a hint in place of
// its controls. The hint lets mouse events through, so it does not block the chart beneath it.
TEST(GpStudies, NoSymbolShowsTheHintAndNoStudiesStrip)
{
    test::FakeClock clock;
    ui::Chart chart("", "", {});
    ASSERT_NE(chart.hint(), nullptr);
    EXPECT_TRUE(chart.hint()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The no-break spaces keep the words of the example command together when the hint wraps.
    EXPECT_EQ(chart.hint()->text().contains("BTC&nbsp;USD&nbsp;GP"), true);
    EXPECT_EQ(chart.studyChip("SMA"), nullptr);
    // Study chips are push buttons, so finding none at all also rules out a chip that studyChip
    // would not report.
    EXPECT_TRUE(chart.findChildren<QPushButton*>().isEmpty());
}

// Formats one instant at every tick weight in the table: the coarser the weight, the fewer parts
// of the time are shown.
TEST(GpTicks, Formats)
{
    // 2025-12-15 12:34:56 local time, whatever the zone of the machine
    const QDateTime local(QDate(2025, 12, 15), QTime(12, 34, 56));
    const chart::Time t = local.toSecsSinceEpoch();
    // The month name is taken from the default locale, as the labels are expected to do, so the
    // test does not depend on the machine's language.
    const QString dec = QLocale().monthName(12, QLocale::ShortFormat);
    const struct
    {
        chart::TickWeight weight;
        QString gp;
    } rows[] = {
        { chart::TickWeight::Year, "2025" },
        { chart::TickWeight::Month, dec },
        { chart::TickWeight::Day, "15 " + dec },
        { chart::TickWeight::Hour, "12:34" },
        { chart::TickWeight::Minute, "12:34" },
        { chart::TickWeight::Second, "12:34:56" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(int(r.weight));
        EXPECT_EQ(ui::gpTickLabel(t, r.weight), r.gp);
    }
    // The crosshair label carries the whole date with a two-digit year, for example "15 Dec 25
    // 12:34" in an English locale, and leaves the seconds out.
    EXPECT_EQ(ui::gpCrosshairLabel(t), "15 " + dec + " 25 12:34");
}

TEST_F(GpChart, HistoryDrawsCandlesWithinTheWindowAndStudies)
{
    // Set before the panel is built, because the constructor already starts the load.
    barCount = 1500; // more one-minute bars than one day holds
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(800, 500);
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    // Bars and studies arrive as separate answers, so both are waited for; stopping at the candles
    // could leave the SMA checks looking at an empty line.
    ASSERT_TRUE(settle([&] {
        return !w->candles(chart->candleSeries()).isEmpty()
            && !w->line(chart->studySeries("SMA")).isEmpty();
    }));

    EXPECT_EQ(server.requests()[0].target, "/v1/bars/BTC-USD?granularity=60");
    const QList<chart::Candle> candles = w->candles(chart->candleSeries());
    // the window is one day: bars stamped before now − 86400 s are trimmed
    EXPECT_EQ(candles.size(), 1441);
    EXPECT_GE(candles.first().time, clock.now() / 1000 - 86400);
    // The last loaded bar becomes the forming candle, so the first live tick continues it instead
    // of starting a new one.
    EXPECT_EQ(chart->forming(),
        (core::Candle { candles.last().time, candles.last().open, candles.last().high,
            candles.last().low, candles.last().close, candles.last().volume }));
    // Candles sit at whole indices, 0 to 1440 here, and the view adds half a bar at each end so
    // that the outer candles are not cut.
    EXPECT_EQ(w->visibleRange(), std::pair(-0.5, 1440.5));
    EXPECT_EQ(w->line(chart->studySeries("SMA")).size(), 1441);
    // MACD points without signal or histogram give no point on those series
    EXPECT_EQ(w->line(chart->studySeries("MACD")).size(), 1441);
    EXPECT_EQ(w->histogram(chart->studySeries("MACD_HIST")).size(), 1441);

    EXPECT_EQ(panel.head()->label()->text(), "1-MIN");
    EXPECT_TRUE(panel.head()->chips()->chip("1D")->isChecked());
    // the price scale frames the visible candles within its margins
    const auto [lo, hi] = w->scaleRange("");
    EXPECT_LT(lo, candles.first().low);
    EXPECT_GT(hi, candles.last().high);
}

// Follows one forming candle through ticks above its high, inside its range, below its open and
// finally past its minute. Each step builds on the state the one before left, so the order
// matters.
TEST_F(GpChart, TicksMoveTheFormingCandleAndOpenTheNextOne)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(800, 500);
    panel.show();
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    const chart::SeriesId id = chart->candleSeries();
    ASSERT_TRUE(settle([&] { return w->candles(id).size() == 30; }));
    // Waits for a first full replot, so that the ticks below meet a chart that has already been
    // drawn.
    test::waitFor([&] { return w->fullReplots() > 0; });
    const chart::Candle last = w->candles(id).last();

    // One second on, the tick still falls into the last bar's minute, so the number of candles
    // stays at 30.
    clock.advance(1000);
    gw.handleFrame(frames::quote("BTC-USD", last.high + 50, clock.now()));
    EXPECT_EQ(w->candles(id).size(), 30);
    // The new price becomes both high and close; the open, the low and the loaded volume stay as
    // they were.
    EXPECT_EQ(w->candles(id).last(),
        (chart::Candle {
            last.time, last.open, last.high + 50, last.low, last.high + 50, last.volume }));
    // Compares the candle held by the widget with the one handed to the plot, since a live tick
    // must update both.
    EXPECT_EQ(w->plottedLastCandle(id), w->candles(id).last());
    // the last price in the colour of the candle's direction, on the price axis too
    EXPECT_EQ(w->lastPriceMark(id),
        (chart::LastPriceMark {
            last.high + 50, QColor("#39d353"), QString::number(last.high + 50, 'f', 2), true }));
    for (const char* key : { "SMA", "EMA" })
        EXPECT_EQ(w->lastPriceMark(chart->studySeries(key)), std::nullopt) << "studies are quiet";

    // another symbol's tick leaves the chart alone
    gw.handleFrame(frames::quote("ETH-USD", 1, clock.now()));
    EXPECT_EQ(w->candles(id).last().close, last.high + 50);

    // a tick within the price range repaints the live layer only
    ASSERT_TRUE(test::waitFor([&] { return !w->replotQueued(); }));
    const int full = w->fullReplots();
    const int layers = w->layerRepaints();
    clock.advance(600);
    // The old high lies inside the candle's range, now that the earlier tick has raised the high
    // by 50. The price scale can stay, and one repaint of the layer is enough.
    gw.handleFrame(frames::quote("BTC-USD", last.high, clock.now()));
    EXPECT_EQ(w->candles(id).last().close, last.high);
    EXPECT_EQ(w->layerRepaints(), layers + 1);
    EXPECT_FALSE(w->replotQueued());
    EXPECT_EQ(w->fullReplots(), full);
    // below the candle's open: the last price turns to the down colour
    clock.advance(600);
    gw.handleFrame(frames::quote("BTC-USD", last.open - 0.25, clock.now()));
    ASSERT_TRUE(test::waitFor([&] { return !w->replotQueued(); }));
    EXPECT_EQ(w->lastPriceMark(id),
        (chart::LastPriceMark { last.open - 0.25, QColor("#ff5563"),
            QString::number(last.open - 0.25, 'f', core::fmt::priceDecimals(last.open)), true }));

    // A full minute later the tick belongs to the next bucket. It opens a candle 60 seconds after
    // the last, with open, high, low and close all at 42 and none of the old candle's values
    // carried over.
    clock.advance(60'000);
    gw.handleFrame(frames::quote("BTC-USD", 42, clock.now()));
    ASSERT_EQ(w->candles(id).size(), 31);
    EXPECT_EQ(w->candles(id).last(), (chart::Candle { last.time + 60, 42, 42, 42, 42 }));
    // the last bar was in view, so the view follows it
    EXPECT_EQ(w->visibleRange(), std::pair(0.5, 30.5));
}

// An empty range and an unusable 1D both resolve to 1M for these symbols, while a range that daily
// bars can fill, such as 3M, is kept. The 1D chip is disabled in each case.
TEST_F(GpChart, DailyOnlySymbolOpensAtItsPlanWithOneDayDisabled)
{
    const struct
    {
        QString symbol, range, resolved, label;
    } rows[] = {
        { "EURUSD", "", "1M", "1-DAY" },
        { "EURUSD", "1D", "1M", "1-DAY" },
        { "UST10Y", "3M", "3M", "1-DAY" },
    };
    auto& gw = gateway();
    for (const auto& r : rows) {
        SCOPED_TRACE((r.symbol + " " + r.range).toStdString());
        // Forgets the requests of the previous row; EURUSD comes twice, and its earlier request
        // would otherwise satisfy the search below.
        server.clear();
        ui::GpPanel panel(gw.state(), r.symbol, r.range);
        EXPECT_EQ(panel.range(), r.resolved);
        EXPECT_EQ(panel.head()->label()->text(), r.label);
        QPushButton* oneDay = panel.head()->chips()->chip("1D");
        EXPECT_FALSE(oneDay->isEnabled());
        EXPECT_EQ(
            test::shownToolTip(oneDay->toolTip()), "daily series — 1D has no bars; showing 1M");
        EXPECT_TRUE(panel.head()->chips()->chip(r.resolved)->isChecked());
        const QByteArray bars = "/v1/bars/" + r.symbol.toUtf8();
        // Searches by target, because bars and studies may reach the server in either order. It
        // returns null until the bars request has arrived. The pointer goes into the server's
        // list, so it is fetched anew for each use and not kept.
        const auto barsRequest = [&]() -> const test::RecordedRequest* {
            for (const test::RecordedRequest& req : server.requests())
                if (req.target.startsWith(bars))
                    return &req;
            return nullptr;
        };
        ASSERT_TRUE(test::waitFor([&] { return barsRequest() != nullptr; }));
        EXPECT_EQ(barsRequest()->target, bars + "?granularity=86400");
    }
    // The counterpart: a symbol with intraday bars keeps its 1D chip enabled and without an
    // explanation.
    ui::GpPanel equity(gw.state(), "AAPL", "");
    EXPECT_TRUE(equity.head()->chips()->chip("1D")->isEnabled());
    EXPECT_TRUE(equity.head()->chips()->chip("1D")->toolTip().isEmpty());
}

// Two quick clicks leave two loads under way, and the answers of the one given up arrive last.
// Only the range clicked last may end up in the chart.
TEST_F(GpChart, ChipClicksReportTheRangeAndTheNewestLoadWins)
{
    auto& gw = gateway();
    QStringList reported;
    auto panel = std::make_unique<ui::GpPanel>(gw.state(), "AAPL", "5D");
    // The panel only reports a click; the range changes when setRange is called in reply. Without
    // this connection the chips would start no load.
    QObject::connect(panel.get(), &ui::GpPanel::rangeRequested, panel.get(), [&](QString r) {
        reported << r;
        panel->setRange(r); // what the workspace does after updating the panel's parameters
    });
    ui::Chart* chart = panel->chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] { return !w->candles(chart->candleSeries()).isEmpty(); }));
    // The log is emptied just before holding starts, so a request's index in it is also the index
    // that release expects.
    server.clear();
    server.setHolding(true);

    QTest::mouseClick(panel->head()->chips()->chip("1D"), Qt::LeftButton);
    QTest::mouseClick(panel->head()->chips()->chip("1Y"), Qt::LeftButton);
    EXPECT_EQ(reported, (QStringList { "1D", "1Y" }));
    EXPECT_TRUE(panel->head()->chips()->chip("1Y")->isChecked());
    EXPECT_FALSE(panel->head()->chips()->chip("1D")->isChecked());
    EXPECT_EQ(panel->head()->label()->text(), "1-DAY");
    // Two ranges with a bars and a studies request each make four held answers.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 4; }));

    // answer 1Y first, then the stale 1D bars and studies
    QList<qsizetype> oneDay, oneYear;
    // The granularity tells the loads apart: 60 seconds is the 1D load, and the other one is the
    // daily 1Y load.
    for (qsizetype i = 0; i < server.requests().size(); ++i)
        (granularityOf(server.requests()[i]) == 60 ? oneDay : oneYear).append(i);
    ASSERT_EQ(oneDay.size(), 2);
    ASSERT_EQ(oneYear.size(), 2);
    // Counted from before the first release: the four held requests are the only ones in flight,
    // so two answers are both 1Y ones (bars and studies) and four are all of them.
    const test::AnswersSeen answers;
    for (qsizetype i : oneYear)
        server.release(i);
    ASSERT_TRUE(test::waitFor([&] { return answers.count() >= 2; }));
    // The expected close contains the daily granularity of 86400, so it tells a bar of the 1Y
    // answer from one of the 1D answer.
    ASSERT_TRUE(
        settle([&] { return w->candles(chart->candleSeries()).last().close == 86400 + 29; }));
    for (qsizetype i : oneDay)
        server.release(i);
    // The stale answers must have arrived before the checks. Otherwise these would pass simply
    // because nothing had come that could overwrite the chart.
    ASSERT_TRUE(test::waitFor([&] { return answers.count() >= 4; }));
    const QList<chart::Candle> candles = w->candles(chart->candleSeries());
    EXPECT_EQ(candles.last().close, 86400 + 29) << "the 1D answer must be dropped";
    EXPECT_EQ(candles[1].time - candles[0].time, 86400);
    EXPECT_EQ(
        w->line(chart->studySeries("SMA"))[1].time - w->line(chart->studySeries("SMA"))[0].time,
        86400);
    EXPECT_EQ(chart->range(), "1Y");
}

// Fails the studies first and then the bars as well, showing that each part empties only its own
// series and adds its own message to the status line.
TEST_F(GpChart, FailuresEmptyTheirSeriesAndShowTheirErrors)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    ui::Chart* chart = panel.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle([&] {
        return !w->line(chart->studySeries("EMA")).isEmpty()
            && !w->candles(chart->candleSeries()).isEmpty();
    }));

    failTech = true;
    panel.setRange("5D");
    // The studies leave with the old range's load; their failure is shown once it answers.
    ui::PanelFrame* frame = panel.frame();
    ASSERT_TRUE(
        settle([&] { return ui::TestAccess::statusLine(*frame)->text() == "✗ studies: no"; }));
    EXPECT_TRUE(w->line(chart->studySeries("EMA")).isEmpty());
    for (const char* key : { "SMA", "RSI", "MACD", "MACD_SIGNAL" })
        EXPECT_TRUE(w->line(chart->studySeries(key)).isEmpty()) << key;
    EXPECT_TRUE(w->histogram(chart->studySeries("MACD_HIST")).isEmpty());
    // The bars request succeeded, so a failure of the studies must not take the candles with it.
    EXPECT_FALSE(w->candles(chart->candleSeries()).isEmpty());
    EXPECT_TRUE(frame->contentShown()) << "the candles stay on screen";

    failBars = true;
    panel.setRange("1M");
    // Once the candles are gone there is no forming candle either; a leftover one would let the
    // next tick continue a bar of the old range.
    ASSERT_TRUE(settle([&] { return w->candles(chart->candleSeries()).isEmpty(); }));
    EXPECT_FALSE(chart->forming().has_value());
    // failTech is still set, so both errors appear in one line, the bars' first.
    ASSERT_TRUE(settle(
        [&] { return ui::TestAccess::statusLine(*frame)->text() == "✗ bars 502 · studies: no"; }));
    EXPECT_TRUE(ui::TestAccess::statusLine(*frame)->isVisibleTo(&panel));
    EXPECT_TRUE(frame->contentShown()) << "live ticks still draw into the chart";

    // the next tick starts a new forming candle (6-hour buckets at 1M for crypto)
    gw.handleFrame(frames::quote("BTC-USD", 7, clock.now()));
    ASSERT_EQ(w->candles(chart->candleSeries()).size(), 1);
    EXPECT_EQ(w->candles(chart->candleSeries()).last().time,
        core::LiveCandles::bucketOf(double(clock.now()), 21600));
}

// Setting the range already shown, or an empty one, must start no load.
TEST_F(GpChart, SameRangeDoesNotReload)
{
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "AAPL", "1D");
    ASSERT_TRUE(test::waitFor([&] { return server.requests().size() == 2; }));
    // The first load has to be over, or its own requests would still be counted as in flight
    // below.
    ASSERT_TRUE(test::waitFor([&] { return test::requestsInFlight() == 0; }));
    panel.setRange("1D");
    panel.setRange("");
    EXPECT_EQ(test::requestsInFlight(), 0); // a request would be on its way at once
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(GpChart, ChipsKeepTheirLookUnderTheStyleSheet)
{
    // Declared outside the inner block, so the panel is destroyed while the style is still in
    // force.
    test::AppStyle style;
    {
        auto& gw = gateway();
        ui::GpPanel panel(gw.state(), "AAPL", "1M");
        panel.resize(900, 400);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        QList<QWidget*> small { panel.head()->chips()->chip("1D"),
            panel.head()->chips()->chip("1Y"), panel.chart()->studyChip("SMA"),
            panel.chart()->studyChip("RSI") };
        for (QWidget* w : small) {
            SCOPED_TRACE(qobject_cast<QPushButton*>(w)->text().toStdString());
            // The sizes are read from the widgets' resolved fonts, after the style sheet has been
            // applied to the shown panel.
            EXPECT_EQ(w->font().pixelSize(), 9);
            EXPECT_EQ(w->font().letterSpacing(), 1);
        }
        EXPECT_EQ(panel.head()->label()->font().pixelSize(), 10);
        // an enabled study's chip is drawn in its colour, a disabled one plainly
        ui::Chip* sma = panel.chart()->studyChip("SMA");
        ui::Chip* rsi = panel.chart()->studyChip("RSI");
        // SMA is on when the chart opens and RSI is off, so the two show both looks without a
        // click. Text colours are compared through sameInk, frame colours exactly.
        EXPECT_PRED2(test::sameInk, test::inkColor(sma), QColor("#5aa9e6"));
        EXPECT_EQ(test::frameColor(sma), QColor("#5aa9e6"));
        EXPECT_PRED2(test::sameInk, test::inkColor(rsi), QColor("#6a6a6a"));
        EXPECT_EQ(test::frameColor(rsi), QColor("#1f1f1f"));
        // Switching a study on recolours its chip, which must not cost it the small font; hence
        // the size is checked again afterwards.
        QTest::mouseClick(rsi, Qt::LeftButton);
        EXPECT_PRED2(test::sameInk, test::inkColor(rsi), QColor("#ffd75e"));
        EXPECT_EQ(panel.chart()->studyChip("RSI")->font().pixelSize(), 9);
        EXPECT_TRUE(panel.chart()->studyEnabled("RSI"));
    }
}

TEST_F(GpChart, HeadAndStudiesStayOneRowInNarrowPanels)
{
    test::AppStyle style;
    auto& gw = gateway();
    for (const int width : { 900, 480, 360 }) {
        SCOPED_TRACE(width);
        ui::GpPanel panel(gw.state(), "AAPL", "1M");
        panel.resize(width, 500);
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        // Returns the top edge of each item in window coordinates, so that widgets with different
        // parents can be compared.
        const auto rowOf = [](const QList<QWidget*>& items) {
            QList<int> tops;
            for (QWidget* w : items)
                tops.append(w->mapTo(w->window(), QPoint(0, 0)).y());
            return tops;
        };
        QList<QWidget*> ranges;
        for (const QString& r : core::GP_RANGES)
            ranges.append(panel.head()->chips()->chip(r));
        QList<QWidget*> studies;
        for (const char* key : { "SMA", "EMA", "RSI", "MACD" })
            studies.append(panel.chart()->studyChip(key));
        // One row each: the label left, the chips side by side at the right edge.
        for (const auto& row : { ranges, studies }) {
            const QList<int> tops = rowOf(row);
            // The chips form one row if every top equals the first; a single wrapped chip lowers
            // the count.
            EXPECT_EQ(std::count(tops.begin(), tops.end(), tops.first()), tops.size());
            // The right edge of each chip must lie left of the next one's left edge, which proves
            // both their order and a gap between them.
            for (int i = 1; i < row.size(); ++i)
                EXPECT_LT(row[i - 1]->mapTo(&panel, QPoint(row[i - 1]->width(), 0)).x(),
                    row[i]->mapTo(&panel, QPoint(0, 0)).x());
        }
        EXPECT_LT(panel.head()->label()->mapTo(&panel, QPoint(0, 0)).x(),
            ranges.first()->mapTo(&panel, QPoint(0, 0)).x());
        // The last chip ends at most 12 pixels from the right edge: at a width of 360, at 348 or
        // beyond.
        EXPECT_GE(ranges.last()->mapTo(&panel, QPoint(ranges.last()->width(), 0)).x(), width - 12);
        EXPECT_LE(panel.head()->height(), 30);
    }
}

TEST_F(GpChart, TimeLabelsNeverOverlapInANarrowPanel)
{
    // A five-day chart of a crypto pair in half of the workspace and narrower, with the panel's
    // own labels and font under the style sheet.
    test::AppStyle style;
    // 480 bars are more than the 121 hourly ones that a five-day window holds, so the axis is full
    // and labels compete for space.
    barCount = 5 * 24 * 4;
    auto& gw = gateway();
    ui::GpPanel panel(gw.state(), "BTC-USD", "5D");
    panel.resize(1000, 500);
    panel.show();
    chart::ChartWidget* w = panel.chart()->chartWidget();
    ASSERT_TRUE(settle([&] { return w->candles(panel.chart()->candleSeries()).size() > 100; }));

    for (int width : { 480, 360, 260 }) {
        SCOPED_TRACE(testing::Message() << width << " px");
        // Read before resizing, so that the wait below ends only after a replot made since then.
        // Earlier ticks and labels would belong to the old width.
        const int before = w->fullReplots();
        panel.resize(width, 500);
        ASSERT_TRUE(test::waitFor([&] {
            return w->plot()->width() <= width && w->fullReplots() > before && !w->replotQueued();
        }));
        // The lowest pane (here the volume) carries the time labels.
        QCPAxis* x = w->timeAxis();
        EXPECT_NE(x, w->plot()->xAxis);
        const QFontMetricsF metrics(x->tickLabelFont());
        const QVector<double> ticks = x->tickVector();
        const QVector<QString> labels = x->tickVectorLabels();
        // With fewer than two labels the loop would compare nothing and the test would pass
        // without proof.
        ASSERT_GE(ticks.size(), 2);
        ASSERT_EQ(ticks.size(), labels.size());
        for (qsizetype i = 1; i < ticks.size(); ++i) {
            // Labels are centred on their ticks, so each reaches half its text width to either
            // side. Ticks 60 pixels apart with labels 40 wide leave a gap of 60 - 20 - 20 = 20; at
            // least 4 is required.
            const double leftEnd
                = x->coordToPixel(ticks[i - 1]) + metrics.horizontalAdvance(labels[i - 1]) / 2;
            const double rightStart
                = x->coordToPixel(ticks[i]) - metrics.horizontalAdvance(labels[i]) / 2;
            EXPECT_GE(rightStart - leftEnd, 4.0)
                << labels[i - 1].toStdString() << " | " << labels[i].toStdString();
        }
    }
}
