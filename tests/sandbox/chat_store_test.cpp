/*
 * Tests the chat part of UserStore directly on an in-memory database, without a server: how many
 * lines a channel keeps, and which user counts as having opened it. In both tests the schema must
 * be created before the first line is stored.
 */
#include "SandboxHarness.h"

#include "Database.h"
#include "UserStore.h"

#include <gtest/gtest.h>

using namespace sandbox;
using namespace sandbox::test;

TEST(ChatStore, EachChannelKeepsItsNewestLines)
{
    Database db(QStringLiteral(":memory:"));
    FakeClock clock;
    UserStore store(db, nullptr, clock.clock());
    store.createSchema();
    // Five lines over the limit: bodies 0 to 4 are dropped, so the oldest one left is "5".
    const int total = UserStore::CHAT_KEEP_LINES + 5;
    for (int i = 0; i < total; ++i) {
        clock.advance(1);
        store.appendChat("general", "alice", "Alice", QString::number(i));
    }
    // Written to a second channel to show that the limit applies to each channel separately.
    store.appendChat("crypto", "bob", "Bob", "still here");
    const QVector<ChatLine> general = store.chatHistory("general", 5000);
    ASSERT_EQ(general.size(), UserStore::CHAT_KEEP_LINES);
    EXPECT_EQ(general.front().body, "5");
    EXPECT_EQ(general.back().body, QString::number(total - 1));
    EXPECT_EQ(store.chatHistory("crypto", 10).size(), 1);
}

TEST(ChatStore, ChannelsRememberWhoOpenedThem)
{
    Database db(QStringLiteral(":memory:"));
    FakeClock clock;
    UserStore store(db, nullptr, clock.clock());
    store.createSchema();
    // Lines stored before openers were recorded, as an older build left them.
    db.execScript(
        "INSERT INTO chat (channel, username, sender, body, ts) VALUES "
        "('old-room', 'bob', 'Bob', 'first', 1), ('old-room', 'alice', 'Alice', 'x', 2), "
        "('general', 'alice', 'Alice', 'hi', 3), ('dm:alice:bob', 'alice', 'Alice', 'p', 4)");
    store.noteChannels({ "general", "crypto" });
    // Bob wrote the earliest line of old-room, so he becomes its opener; alice's earlier line in
    // general does not count, because that channel is a listed one.
    EXPECT_EQ(store.channelsOpenedBy("bob"), 1);
    EXPECT_EQ(store.channelsOpenedBy("alice"), 0);
    store.appendChat("new-room", "alice", "Alice", "opening");
    store.appendChat("crypto", "alice", "Alice", "listed, not opened");
    store.appendChat("dm:alice:bob", "alice", "Alice", "private, not a channel");
    // Of the three channels alice has just written to, only new-room counts.
    EXPECT_EQ(store.channelsOpenedBy("alice"), 1);
    EXPECT_TRUE(store.channelExists("old-room"));
    EXPECT_TRUE(store.channelExists("crypto"));
    EXPECT_FALSE(store.channelExists("dm:alice:bob"));
    EXPECT_FALSE(store.channelExists("nowhere"));
}
