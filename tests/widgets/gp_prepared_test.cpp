// A bars answer made ready for the price chart on the worker that decodes it: what it draws, and
// the answers it must not draw.
#include "TestAccess.h"
#include "gp_chart_fixture.h"

#include "chart/ChartWidget.h"
#include "components/functions/GpPanel.h"
#include "lib/MemoryTrim.h"
#include "lib/studies.h"
#include "theme.h"

#include <QPointer>
#include <QTest>
#include <QThreadPool>

#include <cmath>

using namespace verdanix;
using test::GpChart;
using test::granularityOf;

namespace {

/// Everything the chart holds for its bars: the price series, volume, the time scale and the
/// points of each library study's series.
struct Drawn
{
    QList<chart::Candle> candles;
    QList<chart::LinePoint> line;
    QList<chart::HistogramPoint> volume;
    QVector<chart::Time> times;
    QList<QList<chart::LinePoint>> studyLines;
    QList<QList<chart::HistogramPoint>> studyHists;
    bool operator==(const Drawn&) const = default;
};

Drawn drawnOf(const ui::Chart& c)
{
    const chart::ChartWidget* w = c.chartWidget();
    Drawn d;
    d.candles = w->candles(c.candleSeries());
    if (c.priceSeries() != c.candleSeries())
        d.line = w->line(c.priceSeries());
    d.volume = w->histogram(ui::TestAccess::volumeSeries(c));
    d.times = w->times();
    for (int i = 0; i < c.library().specs().size(); ++i)
        for (chart::SeriesId id : c.library().series(i)) {
            d.studyLines.append(w->line(id));
            d.studyHists.append(w->histogram(id));
        }
    return d;
}

/// Runs the loop until every answer on its way was made and handed over, and drawn.
bool landed(const ui::Chart& c, const test::AnswersSeen& answers)
{
    if (!test::waitFor([&] { return answers.count() >= 2; }, 10'000))
        return false;
    // An answer goes to its worker once the loop hands it over, and comes back through the loop.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QThreadPool::globalInstance()->waitForDone();
    }
    QCoreApplication::processEvents();
    return test::waitFor([&] { return !c.chartWidget()->replotQueued(); });
}

core::ChartType otherThan(core::ChartType t)
{
    return t == core::ChartType::Bars ? core::ChartType::Candles : core::ChartType::Bars;
}

} // namespace

TEST_F(GpChart, APreparedAnswerDrawsWhatTheChartDrawsFromItsBars)
{
    const QList<core::StudySpec> specs { { core::StudyKind::Bollinger, 20, 2 },
        { core::StudyKind::Macd, 12, 26, 9 }, { core::StudyKind::Rsi, 14 } };
    auto& gw = gateway();
    for (const int count : { 0, 1, 2, 40, 300 })
        for (const core::ChartType type : { core::ChartType::Candles, core::ChartType::HeikinAshi,
                 core::ChartType::Line, core::ChartType::Area }) {
            SCOPED_TRACE(testing::Message() << count << " bars, type " << int(type));
            barCount = count;
            core::ChartPrefs prefs;
            prefs.type = type;
            prefs.studies = specs;
            const test::AnswersSeen answers;
            ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
            panel.resize(900, 600);
            panel.show();
            ui::Chart* chart = panel.chart();
            ASSERT_TRUE(settle([&] { return chart->bars().size() == count; }));
            ASSERT_TRUE(landed(*chart, answers));
            ASSERT_EQ(chart->bars().size(), count);
            const Drawn prepared = drawnOf(*chart);

            // The library's values over the bars, bar by bar, as the chart computes them.
            const QList<core::Candle>& bars = chart->bars();
            int column = 0;
            for (const ui::StudyColumn& col : chart->library().columns()) {
                const core::StudySeries want = core::computeStudy(specs[col.study], bars);
                for (int i = 0; i < bars.size(); ++i) {
                    const double v = want.lines[col.line][i];
                    EXPECT_EQ(chart->library().value(col, i),
                        std::isfinite(v) ? std::optional(v) : std::nullopt)
                        << col.name.toStdString() << " bar " << i;
                }
                ++column;
            }
            EXPECT_EQ(column, 3 + 3 + 1);

            // The same bars drawn again on the GUI thread, from the bars as the chart keeps them.
            chart->setChartType(otherThan(type));
            chart->setChartType(type);
            Drawn again = drawnOf(*chart);
            // The library's studies drawn by the same computation over the kept bars.
            again.studyLines.clear();
            again.studyHists.clear();
            for (int i = 0; i < specs.size(); ++i) {
                const core::StudySeries s = core::computeStudy(specs[i], bars);
                const int lines = specs[i].kind == core::StudyKind::Macd ? 2 : specs[i].lineCount();
                for (int j = 0; j < lines; ++j) {
                    QList<chart::LinePoint> points;
                    for (int b = 0; b < bars.size(); ++b)
                        if (std::isfinite(s.lines[j][b]))
                            points.append({ bars[b].time, s.lines[j][b] });
                    again.studyLines.append(points);
                    again.studyHists.append(QList<chart::HistogramPoint>());
                }
                if (specs[i].kind == core::StudyKind::Macd) {
                    QList<chart::HistogramPoint> hist;
                    for (int b = 0; b < bars.size(); ++b)
                        if (std::isfinite(s.lines[2][b]))
                            hist.append({ bars[b].time, s.lines[2][b],
                                s.lines[2][b] >= 0 ? ui::theme::HIST_UP : ui::theme::HIST_DOWN });
                    again.studyLines.append(QList<chart::LinePoint>());
                    again.studyHists.append(hist);
                }
            }
            EXPECT_EQ(prepared.candles, again.candles);
            EXPECT_EQ(prepared.line, again.line);
            EXPECT_EQ(prepared.volume, again.volume);
            EXPECT_EQ(prepared.times, again.times);
            EXPECT_EQ(prepared.studyLines, again.studyLines);
            EXPECT_EQ(prepared.studyHists, again.studyHists);
            EXPECT_EQ(prepared.volume.size(), count);
        }
}

TEST_F(GpChart, AnAnswerThatLandsAfterTheWindowMovedOnKeepsNoBarFromBeforeIt)
{
    // More minute bars than the day's window holds: the oldest kept one sits at its start.
    barCount = 1500;
    auto& gw = gateway();
    server.setHolding(true);
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Sma, 5 } };
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
    panel.resize(900, 600);
    panel.show();
    ui::Chart* chart = panel.chart();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    // The answer is on its way while two minutes pass.
    clock.set(clock.now() + 120'000);
    const test::AnswersSeen answers;
    server.release(0);
    server.release(1);
    ASSERT_TRUE(landed(*chart, answers));
    ASSERT_FALSE(chart->bars().isEmpty());
    const qint64 cutoff = clock.now() / 1000 - 86'400;
    EXPECT_GE(chart->bars().first().time, cutoff);
    EXPECT_LT(chart->bars().first().time, cutoff + 60);
    // The studies start where the bars start.
    const ui::StudyColumn sma = chart->library().columns().first();
    const core::StudySeries want = core::computeStudy(prefs.studies[0], chart->bars());
    for (int i = 0; i < chart->bars().size(); ++i) {
        const double v = want.lines[0][i];
        ASSERT_EQ(
            chart->library().value(sma, i), std::isfinite(v) ? std::optional(v) : std::nullopt)
            << i;
    }
    EXPECT_EQ(chart->chartWidget()->candles(chart->candleSeries()).first().time,
        chart->bars().first().time);
}

TEST_F(GpChart, AnAnswerForTheRangeBeforeIsDroppedWhileTheNewOneIsMade)
{
    barCount = 50;
    auto& gw = gateway();
    server.setHolding(true);
    ui::GpPanel panel(gw.state(), "BTC-USD", "1D");
    panel.resize(900, 600);
    panel.show();
    ui::Chart* chart = panel.chart();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    panel.setRange("1Y");
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 4; }));
    const auto barsAt = [&](int from) {
        for (int i = from; i < from + 2; ++i)
            if (server.requests()[i].target.startsWith("/v1/bars/"))
                return i;
        return -1;
    };
    const int old = barsAt(0);
    const int fresh = barsAt(2);
    ASSERT_GE(old, 0);
    ASSERT_GE(fresh, 0);
    const qint64 freshG = granularityOf(server.requests()[fresh]);
    ASSERT_NE(granularityOf(server.requests()[old]), freshG);

    // The new range's answer lands, then the old one after it.
    const test::AnswersSeen answers;
    server.release(fresh);
    ASSERT_TRUE(settle([&] { return chart->bars().size() == 50; }));
    server.release(old);
    ASSERT_TRUE(landed(*chart, answers));
    const QList<core::Candle>& bars = chart->bars();
    ASSERT_EQ(bars.size(), 50);
    EXPECT_EQ(bars[1].time - bars[0].time, freshG);
    // The close tells which bar size answered.
    EXPECT_EQ(bars[0].close, double(freshG));
}

TEST_F(GpChart, APanelClosedWhileItsAnswerIsMadeGetsNothing)
{
    // Enough bars that the worker is still at them when the panel goes; the studies' answer
    // fails at once, so that nothing else holds the GUI thread meanwhile.
    barCount = 100'000;
    failTech = true;
    auto& gw = gateway();
    server.setHolding(true);
    core::ChartPrefs prefs;
    prefs.studies = { { core::StudyKind::Bollinger, 20, 2 }, { core::StudyKind::Macd, 12, 26, 9 } };
    auto panel = std::make_unique<ui::GpPanel>(gw.state(), "BTC-USD", "1D", prefs);
    panel->show();
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    const test::AnswersSeen answers;
    const int bars = server.requests()[0].target.startsWith("/v1/bars/") ? 0 : 1;
    server.release(bars);
    // The bars are being decoded and made ready as the panel goes.
    ASSERT_TRUE(test::waitFor(
        [] { return QThreadPool::globalInstance()->activeThreadCount() > 0; }, 10'000));
    const QPointer<chart::ChartWidget> chart = panel->chart()->chartWidget();
    panel.reset();
    EXPECT_TRUE(chart.isNull());
    // Whatever the worker made lands on nobody (the sanitizer build reads what it touches).
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    // The answer's size asks for the heap's trim once things are quiet: let it go by here, not in
    // the next test.
    for (int i = 0; i < 3 && core::memoryTrimPending(); ++i)
        clock.advance(core::TRIM_QUIET_MS);
    EXPECT_TRUE(test::waitFor([] { return !core::memoryTrimPending(); }, 5000));
}

TEST_F(GpChart, AnAnswerWhoseStudiesOrTypeChangedWhileItWasMadeDrawsTheChartAsItIsNow)
{
    struct Case
    {
        const char* name;
        std::function<void(ui::Chart&)> change;
    };
    const Case cases[] = {
        { "a study removed", [](ui::Chart& c) { c.removeLibraryStudy(0); } },
        { "a study added",
            [](ui::Chart& c) {
                c.addLibraryStudy({ core::StudyKind::Ema, 9 });
            } },
        { "a study edited",
            [](ui::Chart& c) {
                c.editLibraryStudy(1, { core::StudyKind::Macd, 5, 13, 4 });
            } },
        { "the chart type changed", [](ui::Chart& c) { c.setChartType(core::ChartType::Line); } },
    };
    barCount = 300;
    auto& gw = gateway();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setHolding(true);
        core::ChartPrefs prefs;
        prefs.studies
            = { { core::StudyKind::Bollinger, 20, 2 }, { core::StudyKind::Macd, 12, 26, 9 } };
        ui::GpPanel panel(gw.state(), "BTC-USD", "1D", prefs);
        panel.resize(900, 600);
        panel.show();
        ui::Chart* chart = panel.chart();
        const int held = server.heldCount();
        ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == held + 2; }));
        c.change(*chart);
        const test::AnswersSeen answers;
        server.setHolding(false);
        server.release(held);
        server.release(held + 1);
        ASSERT_TRUE(landed(*chart, answers));
        const QList<core::Candle>& bars = chart->bars();
        ASSERT_EQ(bars.size(), 300);
        const chart::ChartWidget* w = chart->chartWidget();
        const int shown = chart->priceSeries() == chart->candleSeries()
            ? int(w->candles(chart->candleSeries()).size())
            : int(w->line(chart->priceSeries()).size());
        EXPECT_EQ(shown, 300);
        EXPECT_EQ(w->times().size(), 300);
        // Every study as the chart has it now, each series with its points over these bars.
        const QList<core::StudySpec>& specs = chart->library().specs();
        for (int i = 0; i < specs.size(); ++i) {
            const core::StudySeries want = core::computeStudy(specs[i], bars);
            const QList<chart::SeriesId> ids = chart->library().series(i);
            for (int j = 0; j < ids.size(); ++j) {
                const bool hist = specs[i].kind == core::StudyKind::Macd && j == ids.size() - 1;
                const int line = hist ? 2 : j;
                int finite = 0;
                for (int b = 0; b < bars.size(); ++b)
                    finite += std::isfinite(want.lines[line][b]) ? 1 : 0;
                const int drawn
                    = hist ? int(w->histogram(ids[j]).size()) : int(w->line(ids[j]).size());
                EXPECT_EQ(drawn, finite) << specs[i].label().toStdString() << " series " << j;
                EXPECT_GT(drawn, 0);
            }
        }
    }
}
