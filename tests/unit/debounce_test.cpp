/*
 * Checks that a burst of pushed values settles once, with the last value, after the wait has run
 * out, using a hand-fired timer, the system timer and a fake clock in turn.
 */
#include "ManualTimer.h"
#include "testing.h"

#include "lib/Debounce.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace verdanix;

TEST(Debounce, OnlyTheLastValueOfABurstSettlesAfterTheWait)
{
    // Handed to the Debounce and not deleted here; the pointer is kept to count starts and to fire
    // by hand.
    auto* timer = new test::ManualTimer;
    core::Debounce debounce(220, timer);
    QSignalSpy settled(&debounce, &core::Debounce::settled);

    for (const char* typed : { "t", "to", "toy", "toyota" })
        debounce.push(QString::fromLatin1(typed));
    EXPECT_EQ(timer->starts, 4); // every push restarts the wait
    EXPECT_EQ(timer->lastDelayMs, 220);
    EXPECT_TRUE(debounce.pending());
    EXPECT_EQ(settled.count(), 0);

    timer->fire();
    ASSERT_EQ(settled.count(), 1);
    EXPECT_EQ(settled.at(0).at(0).toString(), "toyota");
    EXPECT_FALSE(debounce.pending());

    // Even if the timer still fires after cancel(), the dropped value must not come out.
    debounce.push("x");
    debounce.cancel();
    timer->fire();
    EXPECT_EQ(settled.count(), 1);
}

TEST(Debounce, TheSystemTimerSettlesOnItsOwn)
{
    core::Debounce debounce(1);
    QSignalSpy settled(&debounce, &core::Debounce::settled);
    debounce.push("a");
    debounce.push("b");
    ASSERT_TRUE(settled.wait(5000));
    EXPECT_EQ(settled.count(), 1);
    EXPECT_EQ(settled.at(0).at(0).toString(), "b");
}

TEST(Debounce, OnTheFakeClockTheWaitEndsExactlyAfterTheLastPush)
{
    test::FakeClock clock;
    clock.driveTimers();
    core::Debounce debounce(220);
    QSignalSpy settled(&debounce, &core::Debounce::settled);
    debounce.push("a");
    clock.advance(100);
    // The second push moves the end from 220 ms to 320 ms: 319 is still silent, 320 settles.
    debounce.push("b");
    clock.advance(219);
    EXPECT_EQ(settled.count(), 0);
    clock.advance(1);
    ASSERT_EQ(settled.count(), 1);
    EXPECT_EQ(settled.at(0).at(0).toString(), "b");
    EXPECT_EQ(clock.pendingTimers(), 0);
}
