#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "components/Watchlist.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

using namespace verdanix;
using test::CannedResponse;
namespace frames = test::frames;

namespace {
constexpr int TEXT_COLUMNS = 4; // SYMBOL, LAST, BID, ASK; SRC takes the rest of the width
// The style sheet's horizontal padding of a table cell, on each side.
constexpr int ITEM_PADDING = 10;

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
        for (int c = 0; c < TEXT_COLUMNS; ++c)
            out.append(view.table()->columnWidth(c));
        return out;
    }

    /// Every value and title of the text columns is drawn whole: the column holds the text in the
    /// cell's own font plus the style's padding, and is no narrower than the width the view's
    /// delegate asks for under the style sheet (below it, the view elides the text).
    void expectEveryValueFits(const ui::Watchlist& view)
    {
        QTableView* table = view.table();
        const QAbstractItemModel* model = table->model();
        for (int c = 0; c < TEXT_COLUMNS; ++c) {
            SCOPED_TRACE(c);
            const int width = table->columnWidth(c);
            EXPECT_GE(width, static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c));
            EXPECT_GE(width, table->horizontalHeader()->sectionSizeHint(c));
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex index = model->index(r, c);
                const QString text = index.data(Qt::DisplayRole).toString();
                SCOPED_TRACE(text.toStdString());
                const QVariant font = index.data(Qt::FontRole);
                const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : table->font());
                EXPECT_GE(width, metrics.horizontalAdvance(text) + 2 * ITEM_PADDING);
            }
        }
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

TEST_F(MonitorColumns, InsertedRowsWidenTheColumnsAndTheyFitEveryValueAsAFreshMeasureDoes)
{
    struct Arrival
    {
        const char* symbol;
        double price, bid, ask;
    };
    // Each lands in a different place of the sorted table; the third is wider in every column,
    // the ones after it are narrower and must not shrink the columns.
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
        const QList<int> now = widths(*monitor);
        for (int c = 0; c < TEXT_COLUMNS; ++c)
            EXPECT_GE(now[c], before[c]) << "column " << c << " shrank on an insert";
        expectEveryValueFits(*monitor);
        EXPECT_EQ(now, freshWidths());
        before = now;
    }
    ASSERT_EQ(monitor->model()->rowCount(), 5);
    EXPECT_EQ(monitor->model()->rows()[2].symbol, "DOGE-PERPETUAL-USD");
}

TEST_F(MonitorColumns, ColumnsNarrowWhenTheWidestRowGoesAndFollowTheFont)
{
    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999.5, 3000.5));
    socket->deliver(frames::quote("BTC-USD", 64250, 1, 64249, 64251));
    const QList<int> narrow = widths(*monitor);
    socket->deliver(frames::quote("DOGE-PERPETUAL-USD", 1234567.5, 1, 1234567.25, 1234567.75));
    const QList<int> wide = widths(*monitor);
    for (int c = 0; c < TEXT_COLUMNS; ++c)
        EXPECT_GT(wide[c], narrow[c]) << "column " << c;

    // Watching only the two first symbols takes the wide row away.
    watchlist = R"(["ETH-USD","BTC-USD"])";
    gateway->toggleWatch("ETH-USD");
    ASSERT_TRUE(test::waitFor([&] { return monitor->model()->rowCount() == 2; }));
    EXPECT_EQ(widths(*monitor), narrow);
    expectEveryValueFits(*monitor);

    // A larger font widens the symbol and the figures in the table's font; back, they narrow.
    const QFont font = monitor->table()->font();
    QFont larger = font;
    larger.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 2 : 26);
    monitor->table()->setFont(larger);
    EXPECT_GT(widths(*monitor)[0], narrow[0]);
    EXPECT_GT(widths(*monitor)[2], narrow[2]);
    expectEveryValueFits(*monitor);
    monitor->table()->setFont(font);
    EXPECT_EQ(widths(*monitor), narrow);
    expectEveryValueFits(*monitor);
}

TEST_F(MonitorColumns, AFeedTakenAwayTakesItsPriceOffTheMonitor)
{
    socket->deliver(frames::authOk("Alice", { "md.BTC-USD", "md.ETH-USD", "md.SOL-USD" }));
    socket->deliver(frames::quote("ETH-USD", 3000, 1, 2999.5, 3000.5));
    socket->deliver(frames::quote("BTC-USD", 64250, 1, 64249, 64251));
    socket->deliver(frames::quote("SOL-USD", 150, 1, 149.5, 150.5));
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
    EXPECT_EQ(column(0), QStringList({ "BTC-USD", "SOL-USD" }));
    expectEveryValueFits(*monitor);

    // Watched, it stays as the placeholder of a symbol without a quote, not its last price.
    watchlist = R"(["SOL-USD","BTC-USD"])";
    gateway->toggleWatch("SOL-USD");
    ASSERT_TRUE(test::waitFor([&] { return column(0).first() == "SOL-USD"; }));
    socket->deliver(frames::entitlements("alice", { "md.BTC-USD" }));
    EXPECT_EQ(column(0), QStringList({ "SOL-USD", "BTC-USD" }));
    EXPECT_EQ(column(1), QStringList({ "—", "64,250.00" }));
    EXPECT_EQ(column(4), QStringList({ "—", "sim" }));
}
