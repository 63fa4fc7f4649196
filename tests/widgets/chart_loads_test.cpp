// History loads of the price chart: range changes, answer orders, failures and reconnects.
#include "TestAccess.h"
#include "frames.h"
#include "gp_chart_fixture.h"

#include "chart/ChartWidget.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/PanelFrame.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcustomplot.h>

using namespace verdanix;
using test::GpChart;
using test::granularityOf;

namespace {

enum class Order { BarsFirst, StudiesFirst };

/// The candles as a user sees them: the visible range and the pixels from the first candle to
/// the last, against the plot's width.
struct Span
{
    std::pair<double, double> visible;
    std::pair<double, double> candles; ///< indices of the first and the last candle
    double coveredShare = 0; ///< of the plot's width, from the first candle's centre to the last's
};

Span spanOf(const ui::Chart& chart)
{
    const chart::ChartWidget* w = chart.chartWidget();
    const QList<chart::Candle> candles = w->candles(chart.candleSeries());
    Span s;
    s.visible = w->visibleRange();
    if (candles.isEmpty())
        return s;
    const auto index = [&](chart::Time t) {
        return double(std::find(w->times().begin(), w->times().end(), t) - w->times().begin());
    };
    s.candles = { index(candles.first().time), index(candles.last().time) };
    const QCPAxis* x = w->plot()->xAxis;
    s.coveredShare = (x->coordToPixel(s.candles.second) - x->coordToPixel(s.candles.first))
        / x->axisRect()->width();
    return s;
}

} // namespace

TEST_F(GpChart, EveryRangeChangeFitsTheNewCandlesWhateverOrderTheyAnswerIn)
{
    // More bars than most windows hold, so every range has its own number of candles: 300
    // one-minute, 121 hourly, 121 six-hourly, 300 daily, 91 daily.
    barCount = 300;
    // The studies were computed after a bar more had formed: the candles, not the union of every
    // series, are what the view must fit.
    studiesAhead = 1;
    auto& gw = gateway();
    for (const Order order : { Order::BarsFirst, Order::StudiesFirst }) {
        SCOPED_TRACE(order == Order::BarsFirst ? "bars answer first" : "studies answer first");
        server.setHolding(false);
        ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
        // What the workspace does with a chip's range, without a panel's parameters in between.
        QObject::connect(&panel, &ui::GpPanel::rangeRequested, &panel, &ui::GpPanel::setRange);
        panel.resize(900, 500);
        panel.show();
        ui::Chart* chart = panel.chart();
        chart::ChartWidget* w = chart->chartWidget();
        ASSERT_TRUE(settle([&] {
            return w->candles(chart->candleSeries()).size() == 300
                && !w->line(chart->studySeries("SMA")).isEmpty();
        }));
        server.setHolding(true);

        for (const QString range : { "5D", "1M", "1Y", "1D", "3M" }) {
            SCOPED_TRACE(range.toStdString());
            server.clear();
            const qsizetype held = server.heldCount();
            QTest::mouseClick(panel.head()->chips()->chip(range), Qt::LeftButton);
            ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == held + 2; }));
            const qsizetype bars = server.requests()[0].target.startsWith("/v1/bars/") ? 0 : 1;
            const qsizetype first = held + (order == Order::BarsFirst ? bars : 1 - bars);
            const qsizetype second = held + (order == Order::BarsFirst ? 1 - bars : bars);
            const qint64 g = granularityOf(server.requests()[0]);

            const test::AnswersSeen answers;
            server.release(first);
            ASSERT_TRUE(test::waitFor([&] { return answers.count() == 1; }));
            server.release(second);
            ASSERT_TRUE(test::waitFor([&] { return answers.count() == 2; }));
            ASSERT_TRUE(settle([&] {
                const QList<chart::Candle> c = w->candles(chart->candleSeries());
                const QList<chart::LinePoint> sma = w->line(chart->studySeries("SMA"));
                return c.size() > 1 && c[1].time - c[0].time == g && sma.size() > 1
                    && sma[1].time - sma[0].time == g;
            }));
            ASSERT_TRUE(test::waitFor([&] { return !w->replotQueued(); }));

            const Span s = spanOf(*chart);
            EXPECT_EQ(s.visible, std::pair(s.candles.first - 0.5, s.candles.second + 0.5));
            EXPECT_GT(s.coveredShare, 0.97);
        }
    }
}

TEST_F(GpChart, AChartThatFailedLoadsAgainWhenTheGatewaySignsInAgain)
{
    goLive();
    auto& gw = gateway();
    const auto barsRequests = [&](const QByteArray& symbol) {
        return std::count_if(server.requests().begin(), server.requests().end(),
            [&](const test::RecordedRequest& r) {
                return r.target.startsWith("/v1/bars/" + symbol);
            });
    };
    const auto loaded = [](const ui::Chart& chart) {
        const chart::ChartWidget* w = chart.chartWidget();
        return !w->candles(chart.candleSeries()).isEmpty()
            && !w->line(chart.studySeries("SMA")).isEmpty();
    };

    ui::GpPanel healthy(gw.state(), "AAPL", "1D");
    ASSERT_TRUE(settle([&] { return loaded(*healthy.chart()); }));

    // The data service is down; the analytics service still answers.
    failBars = true;
    ui::GpPanel broken(gw.state(), "BTC-USD", "1D");
    broken.resize(800, 500);
    broken.show();
    ui::Chart* chart = broken.chart();
    chart::ChartWidget* w = chart->chartWidget();
    ASSERT_TRUE(settle(
        [&] { return ui::TestAccess::statusLine(*broken.frame())->text() == "✗ bars 502"; }));
    ASSERT_TRUE(test::waitFor([] { return test::requestsInFlight() == 0; }));
    // Studies without candles would be lines over an empty chart.
    for (const char* key : { "SMA", "EMA", "RSI", "MACD", "MACD_SIGNAL" })
        EXPECT_TRUE(w->line(chart->studySeries(key)).isEmpty()) << key;
    EXPECT_TRUE(w->histogram(chart->studySeries("MACD_HIST")).isEmpty());

    // The services come back and the gateway signs in again: the failed chart loads once more,
    // the healthy one stays as it is.
    failBars = false;
    server.clear();
    reconnect();
    ASSERT_TRUE(settle([&] { return loaded(*chart); }));
    EXPECT_FALSE(ui::TestAccess::statusLine(*broken.frame())->isVisibleTo(&broken));
    EXPECT_TRUE(broken.frame()->contentShown());
    EXPECT_EQ(barsRequests("BTC-USD"), 1);
    EXPECT_EQ(barsRequests("AAPL"), 0);

    // Signed in again with nothing failed, nothing is fetched.
    ASSERT_TRUE(test::waitFor([] { return test::requestsInFlight() == 0; }));
    server.clear();
    reconnect();
    QCoreApplication::processEvents();
    EXPECT_EQ(test::requestsInFlight(), 0);
    EXPECT_EQ(barsRequests("BTC-USD") + barsRequests("AAPL"), 0);
}
