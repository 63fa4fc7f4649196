#include "components/functions/WatchManager.h"

#include <gtest/gtest.h>

using namespace verdanix;

TEST(WatchRows, QuickAddOffersUnwatchedFeedsOnly)
{
    const struct
    {
        const char* name;
        QStringList entitlements;
        QStringList watchlist;
        QStringList chips;
    } cases[] = {
        { "admin is not a feed", { "md.BTC-USD", "md.AAPL", "admin" }, { "AAPL" }, { "BTC-USD" } },
        { "every feed watched", { "md.BTC-USD", "md.ETH-USD" }, { "ETH-USD", "BTC-USD" }, {} },
        { "entitlement order", { "md.SOL-USD", "md.AAPL", "md.BTC-USD" }, {},
            { "SOL-USD", "AAPL", "BTC-USD" } },
        { "prefix is exact", { "MD.SPY", "xmd.QQQ", "md." }, {}, { "" } },
        { "no feeds", {}, { "AAPL" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::quickAdd(c.entitlements, c.watchlist), c.chips);
    }
    EXPECT_EQ(
        ui::watchFeeds({ "md.BTC-USD", "admin", "md.AAPL" }), (QStringList { "BTC-USD", "AAPL" }));
}

TEST(WatchRows, AddEntriesAreTrimmedAndUpperCased)
{
    const struct
    {
        const char* typed;
        std::optional<QString> symbol;
    } cases[] = {
        { "eth-usd", QStringLiteral("ETH-USD") },
        { "  aapl \t", QStringLiteral("AAPL") },
        { "7203.t", QStringLiteral("7203.T") },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::watchEntry(QString::fromLatin1(c.typed)), c.symbol);
    }
}
