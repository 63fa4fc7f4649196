/*
 * Pins down how a current answer is told from a stale one: issuing a token outdates those before
 * it, and a drop outdates them all until the next issue.
 */
#include "lib/Latest.h"

#include <gtest/gtest.h>

#include <vector>

using verdanix::core::Latest;

TEST(Latest, OnlyTheNewestRequestsAnswerCounts)
{
    Latest latest;
    std::vector<Latest::Token> issued;
    for (int i = 0; i < 4; ++i) {
        issued.push_back(latest.issue());
        for (std::size_t j = 0; j < issued.size(); ++j) {
            SCOPED_TRACE(testing::Message() << "request " << j << " of " << issued.size());
            // With three issued, tokens 0 and 1 must be stale and token 2 newest, as 2 + 1 == 3.
            EXPECT_EQ(latest.isNewest(issued[j]), j + 1 == issued.size());
        }
    }
    // An answer that arrives twice still counts only while no newer request was made.
    EXPECT_TRUE(latest.isNewest(issued.back()));
    EXPECT_TRUE(latest.isNewest(issued.back()));
}

TEST(Latest, DroppingOrphansEveryAnswerOnItsWayUntilTheNextRequest)
{
    Latest latest;
    const Latest::Token before = latest.issue();
    latest.drop();
    EXPECT_FALSE(latest.isNewest(before));
    const Latest::Token after = latest.issue();
    EXPECT_TRUE(latest.isNewest(after));
    // Issuing again must not revive a token from before the drop.
    EXPECT_FALSE(latest.isNewest(before));
    EXPECT_FALSE(after == before);
    EXPECT_EQ(latest.issued(), 2u) << "a drop is no request";
}
