/*
 * Replays alert hits against core::AlertBurst with a clock set by hand and a timer fired by hand,
 * so waits of seconds take no real time. Each hit or timer end is a step; whatever the burst posts
 * lands in a list through its callback and is compared with the expected list. The clock has to be
 * moved before a step acts, and its function cleared before the variable it reads goes out of
 * scope.
 */
#include "ManualTimer.h"

#include "lib/AlertBurst.h"
#include "lib/Clock.h"

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
struct Posted
{
    QString title;
    QString body;
    bool operator==(const Posted&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Posted
// for failures to show the texts.
void PrintTo(const Posted& posted, std::ostream* out)
{
    *out << '"' << posted.title.toStdString() << "\" / \"" << posted.body.toStdString() << '"';
}
} // namespace

TEST(AlertBurst, MoreThanThreeHitsWithinTwoSecondsBecomeOneNotification)
{
    // Each step: a hit at a time (ms) on a symbol, or the timer's wait ending (symbol empty);
    // then what has been posted so far.
    struct Step
    {
        // Counted from the row's start. A step that ends the wait lies 2000 ms after the first
        // held hit: 30 gives 2030, 900 gives 2900 and 3000 gives 5000.
        qint64 atMs;
        const char* symbol; // nullptr: the held hits' wait ends
    };
    const struct
    {
        const char* name;
        // The window slides with the hits: when D comes at 2100, A is 2100 ms old and no longer
        // counts, so D is only the third and stays single.
        QList<Step> steps;
        QList<Posted> posted;
    } rows[] = {
        { "three in a burst stay single",
            { { 0, "BTC-USD" }, { 100, "ETH-USD" }, { 200, "SOL-USD" } },
            { { "⚡ BTC-USD alert", "body BTC-USD" }, { "⚡ ETH-USD alert", "body ETH-USD" },
                { "⚡ SOL-USD alert", "body SOL-USD" } } },
        { "the fourth and later within 2 s are grouped, each symbol once",
            { { 0, "BTC-USD" }, { 10, "ETH-USD" }, { 20, "SOL-USD" }, { 30, "AAPL" },
                { 40, "BTC-USD" }, { 50, "MSFT" }, { 2030, nullptr } },
            { { "⚡ BTC-USD alert", "body BTC-USD" }, { "⚡ ETH-USD alert", "body ETH-USD" },
                { "⚡ SOL-USD alert", "body SOL-USD" }, { "⚡ 3 alerts", "AAPL, BTC-USD, MSFT" } } },
        { "hits spread wider than 2 s stay single",
            { { 0, "A" }, { 700, "B" }, { 1400, "C" }, { 2100, "D" }, { 2800, "E" } },
            { { "⚡ A alert", "body A" }, { "⚡ B alert", "body B" }, { "⚡ C alert", "body C" },
                { "⚡ D alert", "body D" }, { "⚡ E alert", "body E" } } },
        { "after a burst has calmed down a hit is single again",
            { { 0, "A" }, { 1, "B" }, { 2, "C" }, { 3, "D" }, { 2003, nullptr }, { 4100, "E" } },
            { { "⚡ A alert", "body A" }, { "⚡ B alert", "body B" }, { "⚡ C alert", "body C" },
                { "⚡ D alert", "body D" }, { "⚡ E alert", "body E" } } },
        { "a steady stream gets one notification per window",
            { { 0, "A" }, { 300, "B" }, { 600, "C" }, { 900, "D" }, { 1200, "E" }, { 1500, "F" },
                { 1800, "G" }, { 2100, "H" }, { 2400, "I" }, { 2700, "J" }, { 2900, nullptr },
                { 3000, "K" }, { 3300, "L" }, { 3600, "M" }, { 3900, "N" }, { 5000, nullptr } },
            { { "⚡ A alert", "body A" }, { "⚡ B alert", "body B" }, { "⚡ C alert", "body C" },
                { "⚡ 7 alerts", "D, E, F, G, H, I, J" }, { "⚡ 4 alerts", "K, L, M, N" } } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        qint64 now = 1'700'000'000'000;
        const qint64 start = now;
        core::setClock([&now] { return now; });
        QList<Posted> posted;
        auto* timer = new test::ManualTimer;
        core::AlertBurst burst(
            [&posted](const QString& t, const QString& b) {
                posted.append({ t, b });
            },
            timer);
        for (const Step& step : row.steps) {
            now = start + step.atMs;
            if (step.symbol) {
                const QString symbol = QString::fromLatin1(step.symbol);
                burst.add(symbol, "⚡ " + symbol + " alert", "body " + symbol);
            } else {
                // The last delay asked for must be the whole window even after further hits were
                // held, so a later hit must not ask for just the time that remains.
                EXPECT_EQ(timer->lastDelayMs, core::AlertBurst::BURST_WINDOW_MS);
                timer->fire();
            }
        }
        EXPECT_EQ(posted, row.posted);
        // The clock function refers to this pass's `now`, which ends with the loop body.
        core::setClock({});
    }
}

TEST(AlertBurst, FiftyThreeHitsAtOnceMakeFourPopUps)
{
    qint64 now = 1'700'000'000'000;
    core::setClock([&now] { return now; });
    QStringList titles;
    auto* timer = new test::ManualTimer;
    core::AlertBurst burst([&titles](const QString& t, const QString&) { titles << t; }, timer);
    // Hits 0 to 2 are posted singly and hits 3 to 52 are held. The title counts these 50 hits, not
    // the five symbols they share.
    for (int i = 0; i < 53; ++i)
        burst.add(QStringLiteral("S%1").arg(i % 5), "single", "body");
    EXPECT_EQ(titles.size(), 3);
    timer->fire();
    EXPECT_EQ(titles, QStringList({ "single", "single", "single", "⚡ 50 alerts" }));
    core::setClock({});
}
