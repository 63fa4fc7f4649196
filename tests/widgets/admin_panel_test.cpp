#include "components/functions/AdminPanel.h"

#include <gtest/gtest.h>

using namespace verdanix;

TEST(AdminRows, GrantFieldsAddTheFeedPrefixAndOtherwiseSendAsTyped)
{
    const struct
    {
        const char* typed;
        std::optional<QString> code;
    } cases[] = {
        { "spy", QStringLiteral("md.spy") },
        { "MD.SPY", QStringLiteral("MD.SPY") },
        { "Md.Spy", QStringLiteral("Md.Spy") },
        { "  BTC-USD  ", QStringLiteral("md.BTC-USD") },
        { "md.", QStringLiteral("md.") },
        { "mdx", QStringLiteral("md.mdx") },
        { "   ", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::grantCode(QString::fromLatin1(c.typed)), c.code);
    }
}

TEST(AdminRows, KnownAndMissingCodesComeFromTheRosterOnly)
{
    const QList<core::AdminUser> roster {
        { "admin", "Administrator", "admin", { "md.SPY", "md.BTC-USD", "md.AAPL" } },
        { "alice", "Alice", "user", { "md.ETH-USD", "md.BTC-USD" } },
        { "bob", "Bob", "user", {} },
    };
    const QStringList known = ui::knownCodes(roster);
    EXPECT_EQ(known, (QStringList { "md.AAPL", "md.BTC-USD", "md.ETH-USD", "md.SPY" }));
    const struct
    {
        int user;
        QStringList missing;
        const char* count;
    } cases[] = {
        { 0, { "md.ETH-USD" }, "3 feeds" },
        { 1, { "md.AAPL", "md.SPY" }, "2 feeds" },
        { 2, known, "0 feeds" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(roster[c.user].username.toStdString());
        EXPECT_EQ(ui::missingCodes(roster[c.user], known), c.missing);
        EXPECT_EQ(ui::feedCount(roster[c.user]), c.count);
    }
    // Plain character order: capitals before small letters.
    EXPECT_EQ(ui::knownCodes({ { "a", "A", "user", { "md.spy", "md.SPY", "MD.QQQ" } } }),
        (QStringList { "MD.QQQ", "md.SPY", "md.spy" }));
    EXPECT_TRUE(ui::knownCodes({}).isEmpty());
}

TEST(AdminRows, FeedLabelsDropTheirPrefix)
{
    EXPECT_EQ(ui::feedLabel("md.BTC-USD"), "BTC-USD");
    EXPECT_EQ(ui::feedLabel("MD.SPY"), "MD.SPY");
    EXPECT_EQ(ui::feedLabel("admin"), "admin");
}
