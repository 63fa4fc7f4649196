/*
 * Tests how DrawingStore reads, edits and saves a symbol's drawings, with both the service and the
 * time moved by hand. The store calls two functions made by FakeService, which merely record the
 * call and its callback; the test answers by running that callback when it chooses. Advancing
 * FakeClock lets the save delay run out. A set has to be watched and its read answered before
 * edits count; from then on setItems signals a change at once, and the save follows
 * SAVE_DEBOUNCE_MS after the last edit, or later if another save is still unanswered.
 */
#include "testing.h"

#include "lib/DrawingStore.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verdanix;
using core::Drawing;
using core::DrawingKind;
using core::DrawingStore;

namespace {

// Everything but id and price is fixed, so two lines differ in nothing else.
Drawing hline(const QString& id, double price)
{
    return { id, DrawingKind::HLine, { { 1000, price } }, "#ff8800", {} };
}

/// A data service whose answers the test gives by hand.
struct FakeService
{
    // Reads in the order they were asked for. Answering one through takeLast removes it, answering
    // it in place does not, which matters where a test checks the size.
    QList<std::pair<QString, core::Callback<QList<Drawing>>>> loads;
    struct SaveCall
    {
        QString symbol;
        QList<Drawing> items;
        core::Callback<void> done;
    };
    QList<SaveCall> saves;

    // The returned function captures this, so the FakeService must outlive the store that holds
    // it.
    DrawingStore::Load load()
    {
        return [this](QObject*, const QString& s, core::Callback<QList<Drawing>> done) {
            loads.append({ s, std::move(done) });
        };
    }
    DrawingStore::Save save()
    {
        return [this](QObject*, const QString& s, const QList<Drawing>& items,
                   core::Callback<void> done) {
            saves.append({ s, items, std::move(done) });
        };
    }
};

class DrawingStoreTest : public ::testing::Test
{
protected:
    // Puts the timers under the fake clock before an edit can start one.
    void SetUp() override { clock.driveTimers(); }
    /// Watches `symbol` and answers its read with `items`.
    void loaded(const QString& symbol, const QList<Drawing>& items = {})
    {
        store.watch(symbol);
        ASSERT_FALSE(service.loads.isEmpty());
        service.loads.takeLast().second(items);
    }

    test::FakeClock clock;
    FakeService service;
    // Declared last and so destroyed first, while the service its functions point to still exists.
    DrawingStore store { service.load(), service.save() };
};

} // namespace

TEST_F(DrawingStoreTest, OneSaveOfTheNewestSetFollowsTheLastEditOfABurst)
{
    loaded("BTC-USD", { hline("a", 1) });
    // Set up after the read was answered, because that answer signals a change too and would be
    // counted.
    QSignalSpy changed(store.signal("BTC-USD"), &core::DrawingSignal::changed);
    store.setItems("BTC-USD", { hline("a", 2) });
    clock.advance(300);
    store.setItems("BTC-USD", { hline("a", 3) });
    clock.advance(300);
    store.setItems("BTC-USD", { hline("a", 4) });
    EXPECT_EQ(changed.count(), 3); // every chart follows each edit at once
    // The delay runs from the last edit: one millisecond short of it nothing is sent, and the next
    // one sends. Counted from the first edit, 600 ms would already be used up.
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS - 1);
    EXPECT_TRUE(service.saves.isEmpty());
    // An edit still waiting for its delay counts as saving, before any request is out.
    EXPECT_TRUE(store.saving("BTC-USD"));
    clock.advance(1);
    ASSERT_EQ(service.saves.size(), 1);
    EXPECT_EQ(service.saves[0].symbol, "BTC-USD");
    EXPECT_EQ(service.saves[0].items, QList<Drawing> { hline("a", 4) });
    service.saves[0].done({});
    EXPECT_FALSE(store.saving("BTC-USD"));
    // The same set again is no edit: nothing to tell, nothing to save.
    store.setItems("BTC-USD", { hline("a", 4) });
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS);
    EXPECT_EQ(service.saves.size(), 1);
    EXPECT_EQ(changed.count(), 3);
}

TEST_F(DrawingStoreTest, ANewerSetWaitsForTheSaveOnItsWay)
{
    loaded("ETH-USD");
    store.setItems("ETH-USD", { hline("a", 1) });
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS);
    ASSERT_EQ(service.saves.size(), 1);
    store.setItems("ETH-USD", { hline("a", 1), hline("b", 2) });
    // Four full delays pass with the first save unanswered, and the newer set is still held back.
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS * 4);
    EXPECT_EQ(service.saves.size(), 1) << "a second save overtook the first";
    // The answer alone sends the waiting set; the clock does not have to move again.
    service.saves[0].done({});
    ASSERT_EQ(service.saves.size(), 2);
    EXPECT_EQ(service.saves[1].items.size(), 2);
}

TEST_F(DrawingStoreTest, AFailedSaveIsReportedAndTheSetStaysAsEdited)
{
    loaded("BTC-USD");
    QSignalSpy failed(&store, &DrawingStore::saveFailed);
    store.setItems("BTC-USD", { hline("a", 1) });
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS);
    ASSERT_EQ(service.saves.size(), 1);
    service.saves[0].done(core::fail("data service unreachable"));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), "BTC-USD");
    EXPECT_EQ(failed.at(0).at(1).toString(), "data service unreachable");
    // The failure does not roll the set back to what the service last had.
    EXPECT_EQ(store.items("BTC-USD"), QList<Drawing> { hline("a", 1) });
    // The next edit sends the whole set again.
    store.setItems("BTC-USD", { hline("a", 1), hline("b", 5) });
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS);
    ASSERT_EQ(service.saves.size(), 2);
    EXPECT_EQ(service.saves[1].items.size(), 2);
    // Without one, the set goes again when the session is back after an outage, and only then.
    service.saves[1].done(core::fail("data service unreachable"));
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS * 10);
    EXPECT_EQ(service.saves.size(), 2);
    store.resume();
    ASSERT_EQ(service.saves.size(), 3);
    EXPECT_EQ(service.saves[2].items.size(), 2);
    service.saves[2].done({});
    // The set has been saved by now, so a second resume has nothing to send.
    store.resume();
    EXPECT_EQ(service.saves.size(), 3);
}

TEST_F(DrawingStoreTest, ASetNotYetReadTakesNoEditsAndIsReadOnce)
{
    QSignalSpy changed(store.signal("SPY"), &core::DrawingSignal::changed);
    QSignalSpy otherChanged(store.signal("QQQ"), &core::DrawingSignal::changed);
    store.watch("SPY");
    store.watch("SPY"); // a second chart of the symbol
    ASSERT_EQ(service.loads.size(), 1);
    // Dropped, since a save sends the whole set and would replace the stored drawings, still
    // unknown here, with this one line.
    store.setItems("SPY", { hline("x", 1) });
    EXPECT_TRUE(store.items("SPY").isEmpty());
    EXPECT_FALSE(store.loaded("SPY"));
    service.loads[0].second(QList<Drawing> { hline("a", 9) });
    EXPECT_TRUE(store.loaded("SPY"));
    EXPECT_EQ(store.items("SPY"), QList<Drawing> { hline("a", 9) });
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(otherChanged.count(), 0);
    // The dropped edit must not have started a delay either.
    clock.advance(DrawingStore::SAVE_DEBOUNCE_MS);
    EXPECT_TRUE(service.saves.isEmpty());

    // An empty set read tells the charts too: they take edits from then on.
    QSignalSpy emptyRead(store.signal("DIA"), &core::DrawingSignal::changed);
    loaded("DIA", {});
    EXPECT_EQ(emptyRead.count(), 1);

    // A failed read is read again when a chart asks once more.
    QSignalSpy loadFailed(&store, &DrawingStore::loadFailed);
    store.watch("QQQ");
    service.loads.takeLast().second(core::fail("drawings 500"));
    EXPECT_EQ(loadFailed.count(), 1);
    store.watch("QQQ");
    // The SPY read was answered in place and is still listed, so one new read for QQQ makes two.
    EXPECT_EQ(service.loads.size(), 2);
    // And after an outage.
    service.loads.takeLast().second(core::fail("drawings 500"));
    store.resume();
    ASSERT_EQ(service.loads.size(), 2);
    EXPECT_EQ(service.loads.last().first, "QQQ");
}
