#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "components/frame/MonitorLayout.h"
#include "components/frame/Terminal.h"
#include "components/frame/Watchlist.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <numeric>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
using ui::MonitorNeeds;

constexpr int FIGURES[] = { ui::MonitorLast, ui::MonitorBid, ui::MonitorAsk };

/// Needs at every step of a table whose texts are `text` wide at 13 px (the least of the
/// symbol and the source last), scaled with the type and padded as the step pads.
QList<MonitorNeeds> neededAtEachStep(std::array<int, 7> text)
{
    QList<MonitorNeeds> out;
    for (const ui::MonitorStep& step : ui::MONITOR_STEPS) {
        const auto at = [&](int px) { return px * step.fontPx / 13 + 2 * step.padPx; };
        MonitorNeeds n;
        for (int c = 0; c < 5; ++c)
            n.whole[c] = at(text[c]);
        n.symbolLeast = at(text[5]);
        n.sourceLeast = at(text[6]);
        out << n;
    }
    return out;
}
} // namespace

TEST(MonitorFit, FiguresStayWholeTheSymbolGivesWayFirstAndTheTableSpansThePanel)
{
    // A symbol and a source of 55 px (39 and 23 least) and figures of 70 px, at 13 px.
    const QList<MonitorNeeds> needs = neededAtEachStep({ 55, 70, 70, 70, 55, 39, 23 });
    const struct
    {
        const char* name;
        int available;
        int step;
        std::array<int, 5> widths;
        bool scrolls;
    } cases[] = {
        { "room to spare goes to the symbol", 500, 0, { 155, 90, 90, 90, 75 }, false },
        { "every text whole at the full padding", 420, 0, { 75, 90, 90, 90, 75 }, false },
        { "a tighter padding before any text gives way", 419, 1, { 106, 82, 82, 82, 67 }, false },
        { "the tightest padding of the type with every text whole", 350, 3, { 61, 76, 76, 76, 61 },
            false },
        { "then the symbol gives way, the source whole", 349, 2, { 52, 78, 78, 78, 63 }, false },
        { "then the source, the symbol taking back first", 330, 2, { 63, 78, 78, 78, 33 }, false },
        { "smaller type only when 13 px cannot hold the figures", 300, 4, { 56, 70, 70, 70, 34 },
            false },
        { "the smallest type and padding", 250, 6, { 38, 63, 63, 63, 23 }, false },
        { "nothing fits: the least, scrolling sideways", 200, 6, { 37, 63, 63, 63, 23 }, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::MonitorFit fit = ui::fitMonitor(needs, c.available);
        EXPECT_EQ(fit.step, c.step);
        EXPECT_EQ(fit.widths, c.widths);
        EXPECT_EQ(fit.scrolls, c.scrolls);
    }
}

TEST(MonitorFit, EveryWidthKeepsTheFiguresAndTheOrderInWhichTextGivesWay)
{
    const QList<MonitorNeeds> needs = neededAtEachStep({ 55, 70, 70, 70, 55, 39, 23 });
    for (int available = 150; available <= 520; ++available) {
        SCOPED_TRACE(available);
        const ui::MonitorFit fit = ui::fitMonitor(needs, available);
        ASSERT_GE(fit.step, 0);
        ASSERT_LT(fit.step, ui::MONITOR_STEP_COUNT);
        const MonitorNeeds& n = needs[fit.step];
        for (const int c : FIGURES)
            EXPECT_EQ(fit.widths[c], n.whole[c]) << "a figure is never cut";
        EXPECT_GE(fit.widths[ui::MonitorSymbol], n.symbolLeast);
        EXPECT_GE(fit.widths[ui::MonitorSource], n.sourceLeast);
        EXPECT_LE(fit.widths[ui::MonitorSource], n.whole[ui::MonitorSource]);
        // The source gives way only once the symbol has given all it may.
        if (fit.widths[ui::MonitorSource] < n.whole[ui::MonitorSource]
            && fit.widths[ui::MonitorSymbol] < n.whole[ui::MonitorSymbol]) {
            EXPECT_EQ(fit.widths[ui::MonitorSource], n.sourceLeast);
        }
        const int total = std::accumulate(fit.widths.begin(), fit.widths.end(), 0);
        if (fit.scrolls) {
            EXPECT_GT(total, available);
            EXPECT_EQ(fit.step, ui::MONITOR_STEP_COUNT - 1);
        } else {
            EXPECT_EQ(total, available) << "the table spans the panel";
        }
        // A wider panel never shows smaller type.
        const ui::MonitorFit wider = ui::fitMonitor(needs, available + 1);
        EXPECT_GE(ui::MONITOR_STEPS[wider.step].fontPx, ui::MONITOR_STEPS[fit.step].fontPx);
    }
}

namespace {
/// The figures the administrator watches: coins, equities and an FX pair, with bids and asks.
struct Tick
{
    const char* symbol;
    double price, bid, ask;
};
constexpr Tick ADMIN_TICKS[] = {
    { "BTC-USD", 45875.73, 45873.44, 45878.02 },
    { "ETH-USD", 2763.33, 2763.19, 2763.47 },
    { "AAPL", 133.18, 133.17, 133.19 },
    { "SPY", 530.53, 530.48, 530.58 },
    { "EURUSD", 1.03782, 1.0378, 1.0379 },
    { "DOGE-USD", 0.06123, 0.0612, 0.0613 },
};

/// What a user reads in the monitor: all five columns inside the panel, side by side; every
/// figure and every figure's title whole in its cell; symbols and sources whole or cut with "…",
/// the symbol first; the vertical scroll bar beside the rows only.
void expectMonitorReadable(const ui::Watchlist& monitor)
{
    const QTableView* table = monitor.table();
    const QHeaderView* header = table->horizontalHeader();
    const QAbstractItemModel* model = table->model();
    const ui::MonitorStep step = ui::MONITOR_STEPS[monitor.step()];
    const int viewport = table->viewport()->width();
    int total = 0;
    for (int c = 0; c < 5; ++c)
        total += header->sectionSize(c);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "nothing hides sideways";
    EXPECT_EQ(total, viewport) << "the columns span the panel";
    const QFontMetrics titles(header->font());
    const auto inner = [&](int c) { return header->sectionSize(c) - 2 * step.padPx; };
    for (const int c : FIGURES) {
        const QString title = model->headerData(c, Qt::Horizontal).toString();
        EXPECT_LE(titles.horizontalAdvance(title), inner(c)) << title.toStdString();
    }
    bool symbolCut = false;
    bool sourceCut = false;
    for (int r = 0; r < model->rowCount(); ++r) {
        for (int c = 0; c < 5; ++c) {
            const QModelIndex index = model->index(r, c);
            const QString text = index.data().toString();
            SCOPED_TRACE(text.toStdString());
            const QVariant font = index.data(Qt::FontRole);
            const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : table->font());
            EXPECT_EQ(metrics.height(), QFontMetrics(ui::theme::font(step.fontPx)).height());
            const bool whole = metrics.horizontalAdvance(text) <= inner(c);
            if (c != ui::MonitorSymbol && c != ui::MonitorSource) {
                EXPECT_TRUE(whole) << "a figure is never cut";
                continue;
            }
            const QString shown = metrics.elidedText(text, Qt::ElideRight, inner(c));
            EXPECT_TRUE(shown == text || shown.endsWith("…")) << shown.toStdString();
            (c == ui::MonitorSymbol ? symbolCut : sourceCut) |= !whole;
        }
    }
    // The symbol gives way first: the source is cut only as far as it may be while the symbol
    // is cut too.
    if (sourceCut && symbolCut) {
        const QFontMetrics cells(ui::theme::font(step.fontPx));
        EXPECT_EQ(header->sectionSize(ui::MonitorSource),
            cells.horizontalAdvance(QString(ui::MONITOR_SOURCE_LEAST_CHARS, 'M') + "…")
                + 2 * step.padPx);
    }
    const QScrollBar* bar = table->verticalScrollBar();
    if (bar->isVisible()) {
        const QRect barRect(bar->mapTo(table, QPoint(0, 0)), bar->size());
        const QRect headerRect(header->mapTo(table, QPoint(0, 0)), header->size());
        EXPECT_GE(barRect.top(), headerRect.bottom() + 1) << "the bar starts below the header";
        EXPECT_GE(barRect.left(), headerRect.right() + 1) << "and covers none of it";
    }
}

class MonitorColumns : public test::ServiceFixture

{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        style = std::make_unique<test::AppStyle>();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target.startsWith("/v1/watchlist"))
                return { 200, watchlist };
            if (r.target == "/v1/channels" || r.target == "/v1/users"
                || r.target.startsWith("/v1/chat/") || r.target.startsWith("/v1/news"))
                return { 200, "[]" };
            return { 404, "{}" };
        });
        signIn("tok");
        socket = new test::FakeSocket;
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        monitor = std::make_unique<ui::Watchlist>(gateway->state());
        monitor->resize(520, 600); // tall enough that every row is on screen
        monitor->show();
        socket->accept();
        socket->deliver(frames::authOk("Alice", { "md.BTC-USD" }));
    }

    void deliverAdminTicks()
    {
        for (const Tick& t : ADMIN_TICKS)
            socket->deliver(frames::quote(t.symbol, t.price, 1, t.bid, t.ask, "sandbox"));
        test::endTurn();
    }

    void TearDown() override
    {
        monitor.reset();
        gateway.reset();
        style.reset();
        ServiceFixture::TearDown();
    }

    static QList<int> widths(const ui::Watchlist& view)
    {
        QList<int> out;
        for (int c = 0; c < 5; ++c)
            out.append(view.table()->columnWidth(c));
        return out;
    }

    /// What a monitor built now over the same quotes measures: the widths that a fresh
    /// measurement of every row gives.
    QList<int> freshWidths()
    {
        ui::Watchlist fresh(gateway->state());
        fresh.resize(monitor->size());
        fresh.show();
        return widths(fresh);
    }

    QByteArray watchlist = "[]";
    test::FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> gateway;
    std::unique_ptr<ui::Watchlist> monitor;
    std::unique_ptr<test::AppStyle> style;
};
} // namespace

TEST_F(MonitorColumns, EveryColumnFitsTheRightColumnAtEveryWidthItTakes)
{
    deliverAdminTicks();
    const struct
    {
        int width, height;
    } sizes[] = {
        { 300, 100 }, // the narrowest right column, rows scrolling under the header
        { 300, 400 },
        { 320, 100 },
        { 360, 400 },
        { 400, 100 },
        { 520, 400 },
        { 900, 400 },
    };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        monitor->resize(size.width, size.height);
        QCoreApplication::processEvents();
        expectMonitorReadable(*monitor);
        EXPECT_EQ(monitor->table()->verticalScrollBar()->isVisible(), size.height < 200);
    }
    // Wide, the cells are the terminal's own: 13 px type padded 10 px, every text whole.
    EXPECT_EQ(monitor->step(), 0);
    // The narrowest shows the figures, not the elided text, at their largest.
    monitor->resize(300, 100);
    QCoreApplication::processEvents();
    EXPECT_GT(monitor->step(), 0);
}

TEST_F(MonitorColumns, InsertedRowsWidenTheColumnsAsAFreshMeasureDoes)
{
    struct Arrival
    {
        const char* symbol;
        double price, bid, ask;
    };
    // Each lands in a different place of the sorted table; the third is wider in every column,
    // the ones after it are narrower and must not narrow the figures.
    const Arrival arrivals[] = {
        { "ETH-USD", 3000, 2999.5, 3000.5 },
        { "BTC-USD", 64250, 64249, 64251 },
        { "DOGE-PERPETUAL-USD", 1234567.5, 1234567.25, 1234567.75 },
        { "AAPL", 190.1, 0, 0 },
        { "SOL-USD", 150, 149.5, 150.5 },
    };
    QList<int> before = widths(*monitor);
    for (const Arrival& a : arrivals) {
        SCOPED_TRACE(a.symbol);
        socket->deliver(frames::quote(a.symbol, a.price, 1, a.bid, a.ask));
        test::endTurn();
        const QList<int> now = widths(*monitor);
        for (const int c : FIGURES)
            EXPECT_GE(now[c], before[c]) << "column " << c << " narrowed on an insert";
        expectMonitorReadable(*monitor);
        EXPECT_EQ(now, freshWidths());
        before = now;
    }
    ASSERT_EQ(monitor->model()->rowCount(), 5);
    EXPECT_EQ(monitor->model()->rows()[2].symbol, "DOGE-PERPETUAL-USD");
    // A tick with more digits widens its column at once.
    socket->deliver(frames::quote("AAPL", 12345678.5, 2, 12345678.25, 12345678.75));
    test::endTurn();
    expectMonitorReadable(*monitor);
    EXPECT_EQ(widths(*monitor), freshWidths());
}

TEST_F(MonitorColumns, ColumnsNarrowWhenTheWidestRowGoes)
{
    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999.5, 3000.5));
    socket->deliver(frames::quote("BTC-USD", 64250, 1, 64249, 64251));
    test::endTurn();
    const QList<int> narrow = widths(*monitor);
    socket->deliver(frames::quote("DOGE-PERPETUAL-USD", 1234567.5, 1, 1234567.25, 1234567.75));
    test::endTurn();
    const QList<int> wide = widths(*monitor);
    for (const int c : FIGURES)
        EXPECT_GT(wide[c], narrow[c]) << "column " << c;

    // Watching only the two first symbols takes the wide row away.
    watchlist = R"(["ETH-USD","BTC-USD"])";
    gateway->toggleWatch("ETH-USD");
    ASSERT_TRUE(test::waitFor([&] { return monitor->model()->rowCount() == 2; }));
    test::endTurn();
    EXPECT_EQ(widths(*monitor), narrow);
    expectMonitorReadable(*monitor);
}

TEST_F(MonitorColumns, TheTerminalsMonitorShowsEveryFigureAtEveryWindowSize)
{
    auto terminal = std::make_unique<ui::Terminal>(*gateway);
    monitor.reset();
    const struct
    {
        int width, height;
    } windows[] = { { 900, 600 }, { 1024, 700 }, { 1280, 800 }, { 1600, 1000 }, { 2560, 1440 } };
    deliverAdminTicks();
    terminal->show();
    for (const auto& w : windows) {
        SCOPED_TRACE(std::to_string(w.width) + "x" + std::to_string(w.height));
        terminal->resize(w.width, w.height);
        QCoreApplication::processEvents();
        ASSERT_EQ(terminal->monitor()->model()->rowCount(), int(std::size(ADMIN_TICKS)));
        EXPECT_GE(terminal->monitor()->width(), 300);
        expectMonitorReadable(*terminal->monitor());
    }
    // The prices of an FX pair and of a coin under a dollar read their fourth decimal.
    const QAbstractItemModel* model = terminal->monitor()->table()->model();
    QStringList last;
    for (int r = 0; r < model->rowCount(); ++r)
        last << model->index(r, ui::MonitorLast).data().toString();
    EXPECT_TRUE(last.contains("1.0378"));
    EXPECT_TRUE(last.contains("0.0612"));
}

TEST_F(MonitorColumns, AFeedTakenAwayTakesItsPriceOffTheMonitor)
{
    socket->deliver(frames::authOk("Alice", { "md.BTC-USD", "md.ETH-USD", "md.SOL-USD" }));
    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999.5, 3000.5));
    socket->deliver(frames::quote("BTC-USD", 64250, 1, 64249, 64251));
    socket->deliver(frames::quote("SOL-USD", 150, 1, 149.5, 150.5));
    test::endTurn();
    const QAbstractItemModel* model = monitor->table()->model();
    const auto column = [&](int c) {
        QStringList out;
        for (int r = 0; r < model->rowCount(); ++r)
            out << model->index(r, c).data().toString();
        return out;
    };
    ASSERT_EQ(column(0), QStringList({ "BTC-USD", "ETH-USD", "SOL-USD" }));

    // Showing every quote: the row of a revoked feed goes.
    socket->deliver(frames::entitlements("alice", { "md.BTC-USD", "md.SOL-USD" }));
    test::endTurn();
    EXPECT_EQ(column(0), QStringList({ "BTC-USD", "SOL-USD" }));
    expectMonitorReadable(*monitor);

    // Watched, it stays as the placeholder of a symbol without a quote, not its last price.
    watchlist = R"(["SOL-USD","BTC-USD"])";
    gateway->toggleWatch("SOL-USD");
    ASSERT_TRUE(test::waitFor([&] { return column(0).first() == "SOL-USD"; }));
    socket->deliver(frames::entitlements("alice", { "md.BTC-USD" }));
    test::endTurn();
    EXPECT_EQ(column(0), QStringList({ "SOL-USD", "BTC-USD" }));
    EXPECT_EQ(column(1), QStringList({ "—", "64,250.00" }));
    EXPECT_EQ(column(4), QStringList({ "—", "sim" }));
}
