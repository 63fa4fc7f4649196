/*
 * Drives real chart panels against a sandboxed service and checks the data they end up holding.
 * The fixture signs in over the network and opens a gateway, and each panel is then built on that
 * gateway's state. Answers arrive through the event loop, so every check on loaded data comes
 * after a wait on a condition. One test compares bar spacing and range rules across instruments,
 * the other clicks through the ranges and measures how the view fits its candles.
 */
#include "SandboxProcess.h"
#include "testing.h"

#include "chart/ChartWidget.h"
#include "components/functions/ComparePanel.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "lib/SecretStore.h"
#include "lib/auth.h"
#include "lib/gateway.h"
#include "lib/rangeplan.h"

#include <QPushButton>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
class ChartsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        core::installSecretStore(std::make_shared<core::MemorySecretStore>());
        // Two layers: the optional is empty until the callback has run, the Result inside says
        // whether the sign-in worked. That is why the wait and the success check are separate, and
        // why the session is reached with two dereferences below.
        std::optional<core::Result<core::AuthState>> result;
        core::login(&context, "alice", "verdanix",
            [&](core::Result<core::AuthState> r) { result = std::move(r); });
        ASSERT_TRUE(test::waitFor([&] { return result.has_value(); }, 20000));
        ASSERT_TRUE(result->has_value());
        gateway = std::make_unique<core::Gateway>(**result, [] {});
        ASSERT_TRUE(test::waitFor([&] { return gateway->state().authed(); }, 10000));
    }

    static QList<chart::Candle> candles(const ui::GpPanel& panel)
    {
        // Reads the series back from the plotting widget, so a wait on it covers both the request
        // and the hand-over to the chart.
        return panel.chart()->chartWidget()->candles(panel.chart()->candleSeries());
    }

    // Declared first, so it is destroyed last: the gateway and the callback context are gone
    // before the sandbox goes down.
    test::SandboxProcess sandbox;
    QObject context;
    std::unique_ptr<core::Gateway> gateway;
};
} // namespace

TEST_F(ChartsEndToEnd, LiveCandlesDailyBarsDailyOnlyPlansAndComparison)
{
    // BTC USD GP: one-minute candles of the day, the forming one moving with the ticks.
    ui::GpPanel btc(gateway->state(), "BTC-USD", "");
    btc.resize(900, 600);
    btc.show();
    ASSERT_TRUE(test::waitFor([&] { return candles(btc).size() > 100; }, 15000));
    const QList<chart::Candle> history = candles(btc);
    EXPECT_EQ(history[1].time - history[0].time, 60);
    // The forming candle is optional and is dereferenced in the next two lines, so its presence
    // has to be established first.
    ASSERT_TRUE(test::waitFor([&] { return btc.chart()->forming().has_value(); }, 10000));
    const core::Candle first = *btc.chart()->forming();
    ASSERT_TRUE(test::waitFor([&] { return !(*btc.chart()->forming() == first); }, 10000));

    // AAPL GP 1Y: daily bars over a year.
    ui::GpPanel aapl(gateway->state(), "AAPL", "1Y");
    aapl.resize(900, 600);
    aapl.show();
    ASSERT_TRUE(test::waitFor([&] { return candles(aapl).size() > 200; }, 15000));
    const QList<chart::Candle> daily = candles(aapl);
    EXPECT_LE(daily.size(), 262);
    // At least a day, not exactly one: a step from Friday to Monday is 3 * 86400 = 259200 seconds.
    for (qsizetype i = 1; i < daily.size(); ++i)
        ASSERT_GE(daily[i].time - daily[i - 1].time, 86400);

    // EURUSD GP: a daily series opens at 1M with 1D disabled.
    ui::GpPanel eur(gateway->state(), "EURUSD", "");
    // Checked straight after construction, before any event has run: the range and the chips are
    // settled without waiting for data.
    EXPECT_EQ(eur.range(), "1M");
    ASSERT_NE(eur.head()->chips()->chip("1D"), nullptr);
    EXPECT_FALSE(eur.head()->chips()->chip("1D")->isEnabled());
    EXPECT_EQ(eur.head()->chips()->active(), "1M");
    ASSERT_TRUE(test::waitFor([&] { return candles(eur).size() > 15; }, 15000));

    // AAPL COMP: two lines rebased to their window start.
    ui::ComparePanel comp(gateway->state(), "AAPL", "");
    comp.resize(900, 600);
    comp.show();
    ASSERT_TRUE(test::waitFor(
        [&] { return comp.lines().size() == 2 && !comp.lines()[1].points.isEmpty(); }, 15000));
    EXPECT_EQ(comp.lines()[0].sym, "AAPL");
    for (const ui::CompLine& line : comp.lines()) {
        SCOPED_TRACE(line.sym.toStdString());
        ASSERT_FALSE(line.points.isEmpty());
        EXPECT_DOUBLE_EQ(line.points.first().value, 0);
        ASSERT_TRUE(line.ret.has_value());
        EXPECT_DOUBLE_EQ(*line.ret, line.points.last().value);
    }
}

TEST_F(ChartsEndToEnd, EveryRangeOpensFittedToItsCandles)
{
    ui::GpPanel btc(gateway->state(), "BTC-USD", "");
    // What the workspace does with a chip's range, without a panel's parameters in between.
    QObject::connect(&btc, &ui::GpPanel::rangeRequested, &btc, &ui::GpPanel::setRange);
    btc.resize(900, 600);
    btc.show();
    ui::Chart* chart = btc.chart();
    chart::ChartWidget* w = chart->chartWidget();
    // 1D comes twice, so a range that was already loaded once is also returned to from a different
    // bar size.
    for (const QString range : { "1D", "5D", "1M", "1Y", "1D", "3M" }) {
        SCOPED_TRACE(range.toStdString());
        // A panel that already stands at the range is not clicked, which lets the first pass check
        // the view as the panel opened it.
        if (range != chart->range())
            QTest::mouseClick(btc.head()->chips()->chip(range), Qt::LeftButton);
        const qint64 g = core::gpPlan("BTC-USD", range).granularity;
        // Both answers of the range are in: candles and studies at its bar size.
        ASSERT_TRUE(test::waitFor(
            [&] {
                // The bar size rejects candles and studies left from the previous range, and the
                // size check comes first so that index 1 exists. No request may be in flight, or a
                // late answer could still change the view.
                const QList<chart::Candle> c = candles(btc);
                const QList<chart::LinePoint> sma = w->line(chart->studySeries("SMA"));
                return c.size() > 10 && c[1].time - c[0].time == g && sma.size() > 10
                    && sma[1].time - sma[0].time == g && test::requestsInFlight() == 0;
            },
            15000));
        ASSERT_TRUE(test::waitFor([&] { return !w->replotQueued(); }));
        const QList<chart::Candle> c = candles(btc);
        const double first = double(w->times().indexOf(c.first().time));
        const double last = double(w->times().indexOf(c.last().time));
        // Fitted to the candles; a candle that opened since then has moved the view on by one.
        const auto [lo, hi] = w->visibleRange();
        // Candles sit on whole indexes with half a slot either side. A hundred candles at 0 to 99
        // give a view of -0.5 to 99.5; if one more has opened, it is 0.5 to 100.5, which is why
        // the lower edge has a tolerance of one slot and the upper edge none.
        EXPECT_EQ(hi, last + 0.5);
        EXPECT_GE(lo, first - 0.5);
        EXPECT_LE(lo, first + 0.5);
        const QCPAxis* x = w->plot()->xAxis;
        // Rounding lo up gives the first candle whose centre is in view. From centre to centre,
        // 100 candles cover 99 of 100 slots, or 0.99 of the width; the bound needs at least 34
        // candles, as 33/34 is about 0.971.
        EXPECT_GT((x->coordToPixel(last) - x->coordToPixel(std::ceil(lo))) / x->axisRect()->width(),
            0.97);
    }
}
