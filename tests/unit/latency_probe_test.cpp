#include "testing.h"

#include "lib/LatencyProbe.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
constexpr qint64 PERIOD_US = 5'000;
}

// The timer keeps to its schedule while it can: a fire a little late is followed by one due a
// period after the late one was due, and a stall longer than a period restarts the schedule.
TEST(LatencyLog, LatenessIsCountedFromTheFireDueNotFromTheLastFire)
{
    const struct
    {
        const char* name;
        std::vector<qint64> firesUs;
        std::vector<qint64> latenessUs;
    } cases[] = {
        { "on time", { 0, 5'000, 10'000, 15'000 }, { 0, 0, 0, 0 } },
        { "early fires count as on time", { 0, 4'000, 10'000 }, { 0, 0, 0 } },
        // 2 ms late, then back on the old schedule: the next gap of 3 ms is not early.
        { "jitter", { 0, 7'000, 10'000, 15'000 }, { 0, 2'000, 0, 0 } },
        // Held back by 2 ms and not catching up: each fire is late, not only the first.
        { "behind its schedule", { 0, 7'000, 12'000, 17'000 }, { 0, 2'000, 2'000, 2'000 } },
        // A 40 ms stall: one late fire, then the schedule restarts from it.
        { "stall", { 0, 45'000, 50'000, 55'000 }, { 0, 40'000, 0, 0 } },
        { "stall then jitter", { 0, 45'000, 51'000, 55'000 }, { 0, 40'000, 1'000, 0 } },
        // Late by less than a period: the next is still due on the old schedule.
        { "late within a period", { 0, 9'000, 10'000 }, { 0, 4'000, 0 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        core::LatencyLog log(PERIOD_US);
        std::vector<qint64> seen;
        for (const qint64 t : c.firesUs)
            seen.push_back(log.noteFire(t));
        EXPECT_EQ(seen, c.latenessUs);
    }
}

TEST(LatencyLog, SummaryCountsFiresPercentilesMaximumAndFramesMissed)
{
    core::LatencyLog empty(PERIOD_US);
    EXPECT_EQ(empty.summary().fires, 0);
    EXPECT_EQ(empty.summary().p99Us, 0);

    core::LatencyLog log(PERIOD_US);
    qint64 t = 0;
    // 200 fires: 196 on time, then late by 6, 16.667 (exactly a frame: not over it), 17 and
    // 2,500 ms (beyond the histogram's last bin). Each is late by more than a period, so the
    // next is due a period after it.
    for (int i = 0; i < 196; ++i, t += PERIOD_US)
        log.noteFire(t);
    for (const qint64 late : { 6'000, 16'667, 17'000, 2'500'000 }) {
        t += late;
        EXPECT_EQ(log.noteFire(t), late);
        t += PERIOD_US;
    }
    const core::LatencyLog::Summary s = log.summary();
    EXPECT_EQ(s.fires, 200);
    EXPECT_EQ(s.p50Us, 0);
    EXPECT_EQ(s.p99Us, 16'600); // the 198th of 200, to its 0.1 ms bin
    EXPECT_EQ(s.maxUs, 2'500'000);
    EXPECT_EQ(s.overFrameCount, 2);
}

// Driven by the injectable clock: the probe reads the time when it fires.
TEST(LatencyProbe, WritesEachFireLateBeyondTheThresholdAndOneSummaryAtTheEnd)
{
    test::FakeClock clock(1'800'000'000'000);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe.log"));
    {
        core::LatencyProbe probe(path, 5'000);
        ASSERT_TRUE(probe.isOpen());
        probe.start();
        probe.onFire();
        for (const qint64 gapMs : { 5, 5, 11, 5, 30, 5, 10 }) {
            clock.advance(gapMs);
            probe.onFire();
        }
        EXPECT_EQ(probe.summary().fires, 8);
        probe.finish();
        probe.finish(); // ends once, also when destroyed later
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Late by 6, 25 and 5 ms (not beyond the threshold).
    const QList<QByteArray> expected { "start 1800000000000", "late 1800000000021 6.0",
        "late 1800000000056 25.0", "summary fires 8 p50 0.0 p99 25.0 max 25.0 over16.7 1", "" };
    EXPECT_EQ(lines, expected);
}

TEST(LatencyProbe, StartsOnlyWhenTheEnvironmentNamesAWritableFile)
{
    QTemporaryDir dir;
    const struct
    {
        const char* name;
        QString value;
        bool starts;
    } cases[] = {
        { "unset", QString(), false },
        { "a file", dir.filePath(QStringLiteral("p.log")), true },
        { "a folder that does not exist", dir.filePath(QStringLiteral("no/p.log")), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value.isNull())
            qunsetenv("VERDANIX_LATENCY_PROBE");
        else
            qputenv("VERDANIX_LATENCY_PROBE", c.value.toUtf8());
        QObject owner;
        EXPECT_EQ(core::LatencyProbe::fromEnvironment(&owner) != nullptr, c.starts);
    }
    qunsetenv("VERDANIX_LATENCY_PROBE");
}
