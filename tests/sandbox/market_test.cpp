/*
 * Checks that a simulated market gives one consistent price history however it is read: as bars of
 * any size, live quotes, daily series, futures curves or dollar conversions. The fixture builds a
 * catalog and a seeded Market whose clock is the fixture's own time field, so a test moves time by
 * assigning that field and then reading again. Prices are mostly compared with exact equality,
 * because two readings of the same moment must agree to the last bit. Later tests rely on the same
 * clock to carry WTI across a contract roll. Search and expiry are tested on catalogs built
 * separately.
 */
#include "Market.h"
#include "ReferenceData.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

using namespace sandbox;

namespace {

// Timestamps are UTC milliseconds, so dividing by this gives a day number and the remainder is the
// time since midnight.
constexpr std::int64_t DAY_MS = 86400000;
// 2026-12-15 14:30:17 UTC, a Tuesday, deliberately off every bar boundary.
constexpr std::int64_t NOW = 1797345017000;
// Bar sizes are in seconds while timestamps are in milliseconds, hence the factors of 1000 further
// down. Each size divides the next (15, 4, 6 and 4 times), which the aggregation test needs to
// pair coarse bars with fine ones.
constexpr std::int64_t GRANULARITIES[] = { 60, 900, 3600, 21600, 86400 };

// Judges by the UTC day alone and expects a time at or after 1970.
bool isWeekend(std::int64_t ms)
{
    // Day 0 of the epoch was a Thursday, which the + 3 maps to 3. NOW falls on day 20802: 20805 %
    // 7 = 1, a Tuesday.
    const std::int64_t dow = ((ms / DAY_MS + 3) % 7); // 0 = Monday
    return dow >= 5;
}

// Members are initialised in declaration order, so the time and the catalog exist before the
// Market that is given them. The catalog is built for NOW and does not follow later changes of the
// time field: a contract that expires while a test moves the clock can still be looked up.
struct MarketFixture : testing::Test
{
    std::int64_t now = NOW;
    Instruments instruments { NOW };
    // The lambda reads the field through this at every call, so assigning now is enough to move
    // the market's time.
    Market market { instruments, 42, [this] { return now; } };
    // The symbol must be in the catalog: find gives null for an unknown one, and the result is
    // dereferenced here.
    const Instrument& inst(const char* s) { return *instruments.find(QString::fromLatin1(s)); }
};

} // namespace

TEST_F(MarketFixture, BarsAreOrderedConsistentAndEndAtTheLivePrice)
{
    // Only symbols with intraday bars belong in this list. A series that answers 60 s with daily
    // bars would fail the check that the last bar reaches past now.
    for (const char* sym : { "BTC-USD", "AAPL", "SPY", "7203.T" }) {
        for (std::int64_t g : GRANULARITIES) {
            SCOPED_TRACE(std::string(sym) + " @" + std::to_string(g));
            const std::vector<Bar> bars = market.bars(inst(sym), g);
            ASSERT_FALSE(bars.empty());
            for (std::size_t i = 0; i < bars.size(); ++i) {
                const Bar& b = bars[i];
                // Bars start on whole multiples of their size since the epoch, so 6-hour bars open
                // at 00, 06, 12 and 18 UTC and daily bars at midnight.
                ASSERT_EQ(b.ts % (g * 1000), 0) << "bar not aligned to its size";
                ASSERT_LE(b.low, std::min(b.open, b.close));
                ASSERT_GE(b.high, std::max(b.open, b.close));
                ASSERT_GT(b.low, 0);
                if (i > 0) {
                    ASSERT_GT(b.ts, bars[i - 1].ts);
                }
            }
            // The last bar is still forming, so its close must be the current price itself. Both
            // routes to that price, by time and by symbol, have to match it exactly.
            EXPECT_EQ(bars.back().close, market.priceAt(inst(sym), now));
            EXPECT_EQ(bars.back().close, market.lastPrice(QString::fromLatin1(sym)));
            // Together with the next check this puts now inside the last bar: at 14:30:17 the
            // hourly bar must be the one that opened at 14:00.
            EXPECT_LE(bars.back().ts, now);
            EXPECT_GT(bars.back().ts + g * 1000, now);
            // History reaches back over the whole depth promised for the size.
            EXPECT_LE(bars.front().ts, now - Market::historyDepthSecs(g) * 1000 + 4 * DAY_MS);
        }
    }
}

TEST_F(MarketFixture, HistoryDepthCoversTheChartWindows)
{
    // 60 s: at least a day; daily: at least five years.
    EXPECT_GE(Market::historyDepthSecs(60), 86400);
    EXPECT_GE(Market::historyDepthSecs(900), 5 * 86400);
    EXPECT_GE(Market::historyDepthSecs(3600), 90 * 86400);
    EXPECT_GE(Market::historyDepthSecs(21600), 30 * 86400);
    EXPECT_GE(Market::historyDepthSecs(86400), 5 * 365 * 86400);
    const auto daily = market.bars(inst("BTC-USD"), 86400);
    // Bitcoin trades on weekends too, so five years must give at least 5 * 365 = 1825 daily bars
    // with no days missing.
    EXPECT_GE(daily.size(), 5u * 365u);
}

TEST_F(MarketFixture, CoarseBarsAggregateTheFinePath)
{
    // A listed contract is its front's path carried along the curve: it aggregates the same way.
    for (const char* sym : { "BTC-USD", "CLF27" }) {
        SCOPED_TRACE(sym);
        // Bars by size in seconds, then by start time, so that bars of different sizes can be
        // matched on a shared timestamp.
        std::map<std::int64_t, std::map<std::int64_t, Bar>> bySize;
        for (std::int64_t g : GRANULARITIES)
            for (const Bar& b : market.bars(inst(sym), g))
                bySize[g][b.ts] = b;
        // Closes agree wherever two sizes share a boundary, and opens equal the previous close.
        const std::pair<std::int64_t, std::int64_t> pairs[]
            = { { 60, 900 }, { 900, 3600 }, { 3600, 21600 }, { 21600, 86400 } };
        for (const auto& [fine, coarse] : pairs) {
            SCOPED_TRACE(std::to_string(fine) + " vs " + std::to_string(coarse));
            int compared = 0;
            for (const auto& [ts, c] : bySize[coarse]) {
                // Start of the last fine bar inside the coarse one. For 60 against 900 it is ts +
                // 840 s, the fifteenth minute, whose close falls on the coarse boundary.
                const std::int64_t lastFine = ts + (coarse - fine) * 1000;
                const auto it = bySize[fine].find(lastFine);
                const auto first = bySize[fine].find(ts);
                // Fine history may not reach back as far as coarse history, and a coarse bar that
                // ends after now is still forming. Neither can be compared.
                if (it == bySize[fine].end() || first == bySize[fine].end()
                    || ts + coarse * 1000 > now)
                    continue;
                ASSERT_EQ(c.close, it->second.close) << ts;
                ASSERT_EQ(c.open, first->second.open) << ts;
                ++compared;
            }
            // Guards against a loop that skipped everything and therefore passed without
            // comparing.
            EXPECT_GT(compared, 3);
        }
        // Hourly and 15-minute wicks come from the same minute points: an hour's range is exactly
        // the range of its four quarters.
        int hours = 0;
        for (const auto& [ts, h] : bySize[3600]) {
            // With the first quarter and the last one (45 minutes, 2700000 ms, later) present, the
            // middle two are expected as well; at() below would throw if one were absent.
            if (!bySize[900].count(ts) || !bySize[900].count(ts + 2700000) || ts + 3600000 > now)
                continue;
            // Starting values that any real bar replaces: prices are positive and far below 1e300.
            double hi = 0, lo = 1e300;
            for (int q = 0; q < 4; ++q) {
                const Bar& b = bySize[900].at(ts + q * 900000);
                hi = std::max(hi, b.high);
                lo = std::min(lo, b.low);
            }
            ASSERT_EQ(h.high, hi) << ts;
            ASSERT_EQ(h.low, lo) << ts;
            ++hours;
        }
        EXPECT_GT(hours, 24);
    }
}

TEST_F(MarketFixture, LiveTicksContinueHistoryAndHistoryStaysPut)
{
    const Instrument& eth = inst("ETH-USD");
    // The clock goes from 14:30:17 to 16:00:21, so the minute bar that was open at the first read
    // has long been completed.
    const std::vector<Bar> before = market.bars(eth, 60);
    // Ninety minutes and a few seconds later: completed bars must not change, new ones follow.
    now += 90 * 60000 + 4000;
    const std::vector<Bar> after = market.bars(eth, 60);
    std::map<std::int64_t, Bar> old;
    for (const Bar& b : before)
        old[b.ts] = b;
    // Counts the completed bars found in both reads. A day of minutes is 1440 bars, and losing the
    // oldest 90 to a sliding window still leaves well over 1000.
    int same = 0;
    for (const Bar& b : after) {
        const auto it = old.find(b.ts);
        // The last bar of the first read was cut off in mid-minute, so its close and range may
        // rightly differ now.
        if (it == old.end() || b.ts == before.back().ts)
            continue;
        ASSERT_EQ(b.close, it->second.close);
        ASSERT_EQ(b.high, it->second.high);
        ++same;
    }
    EXPECT_GT(same, 1000);
    const std::vector<Quote> quotes = market.tick(now);
    const auto q = std::find_if(
        quotes.begin(), quotes.end(), [](const Quote& x) { return x.symbol == "ETH-USD"; });
    ASSERT_NE(q, quotes.end());
    // The quote from tick and the forming minute bar must show the same price, with bid and ask
    // strictly on either side of it.
    EXPECT_EQ(q->price, after.back().close);
    EXPECT_LT(q->bid, q->price);
    EXPECT_GT(q->ask, q->price);
    EXPECT_EQ(q->ts, now);
    // Seconds apart the price moves, but only a little.
    const double p1 = market.priceAt(eth, now), p2 = market.priceAt(eth, now + 5000);
    EXPECT_NE(p1, p2);
    EXPECT_LT(std::abs(p2 / p1 - 1), 0.01);
}

TEST_F(MarketFixture, SameSeedSameMarketOtherSeedOtherMarket)
{
    // Both extra markets share the catalog and the clock with the fixture's, which leaves the seed
    // as the only difference from it.
    Market twin(instruments, 42, [this] { return now; });
    Market other(instruments, 43, [this] { return now; });
    const auto a = market.bars(inst("NVDA"), 3600);
    const auto b = twin.bars(inst("NVDA"), 3600);
    const auto c = other.bars(inst("NVDA"), 3600);
    // Has to come before the loop, which indexes both series with the same i.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i].close, b[i].close);
    EXPECT_NE(a.back().close, c.back().close);
}

TEST_F(MarketFixture, WeekdayInstrumentsSkipAndStandStillOverWeekends)
{
    for (const char* sym : { "AAPL", "EURUSD", "UST10Y", "CL=F" }) {
        SCOPED_TRACE(sym);
        const auto daily = market.bars(inst(sym), 86400);
        // Five years hold about 1300 weekdays, so this shows the full history is there without its
        // weekends.
        ASSERT_GT(daily.size(), 1000u);
        for (const Bar& b : daily)
            ASSERT_FALSE(isWeekend(b.ts)) << b.ts;
    }
    // The counterexample: weekend bars do exist for crypto, so the loop above tests a property of
    // the instruments and not of the calendar helper.
    const auto btc = market.bars(inst("BTC-USD"), 86400);
    EXPECT_TRUE(std::any_of(btc.begin(), btc.end(), [](const Bar& b) { return isWeekend(b.ts); }));
    // Saturday noon and Sunday night read the same equity price: Friday's close.
    const std::int64_t saturdayNoon = NOW - NOW % DAY_MS - 3 * DAY_MS + DAY_MS / 2;
    ASSERT_TRUE(isWeekend(saturdayNoon));
    const Instrument& aapl = inst("AAPL");
    EXPECT_EQ(
        market.priceAt(aapl, saturdayNoon), market.priceAt(aapl, saturdayNoon + DAY_MS + 30000000));
    // bars takes no time argument and follows the clock, so the clock itself must stand on
    // Saturday to show that the last daily bar stays on a weekday.
    now = saturdayNoon;
    const auto weekend = market.bars(aapl, 86400);
    EXPECT_EQ(weekend.back().close, market.priceAt(aapl, now));
    EXPECT_FALSE(isWeekend(weekend.back().ts));
}

TEST_F(MarketFixture, DailyOnlySeriesAnswerEveryBarSizeWithDailyBars)
{
    for (const char* sym : { "EURUSD", "UST2Y" }) {
        SCOPED_TRACE(sym);
        const auto minute = market.bars(inst(sym), 60);
        const auto daily = market.bars(inst(sym), 86400);
        // Asking for minutes must return the daily series itself: as many bars, each stamped at
        // midnight.
        ASSERT_EQ(minute.size(), daily.size());
        EXPECT_EQ(minute.back().ts % DAY_MS, 0);
    }
    // Futures and their listed contracts trade through the day: a 1D chart of them has minute
    // bars, ending at the same live price as the daily series.
    for (const char* sym : { "GC=F", "CLF27" }) {
        SCOPED_TRACE(sym);
        const auto minute = market.bars(inst(sym), 60);
        const auto daily = market.bars(inst(sym), 86400);
        ASSERT_GT(minute.size(), daily.size());
        // Holds because NOW is in mid-afternoon; at midnight the last minute bar would also start
        // on a day boundary.
        EXPECT_NE(minute.back().ts % DAY_MS, 0);
        EXPECT_EQ(minute.back().close, daily.back().close);
    }
    // A size outside the supported five gives no bars at all; it is not rounded to a neighbouring
    // size.
    EXPECT_TRUE(market.bars(inst("BTC-USD"), 120).empty());
}

TEST(Instruments, ListsOnlyContractsThatHaveNotExpired)
{
    // 2026-12-25: the January contract expired on Friday the 18th (the 20th is a Sunday), so
    // the curve starts in February.
    const std::int64_t christmas = 1798156800000;
    const Instruments ins(christmas);
    const auto contracts = ins.contractsOf("CL=F");
    // The curve keeps its length after an expiry: eight contracts are still listed, now counted
    // from February.
    ASSERT_EQ(contracts.size(), 8);
    EXPECT_EQ(contracts.front()->symbol, "CLG27");
    for (const Instrument* c : contracts)
        EXPECT_GT(c->expiryMs, christmas) << c->symbol.toStdString();
    // An expired contract is gone from the catalog as a whole, not just from the curve.
    EXPECT_EQ(ins.find("CLF27"), nullptr);
}

TEST_F(MarketFixture, ContractsFollowTheirFrontAlongTheCurve)
{
    const auto contracts = instruments.contractsOf("CL=F");
    ASSERT_GE(contracts.size(), 6);
    for (int i = 1; i < contracts.size(); ++i)
        EXPECT_LT(contracts[i - 1]->expiryMs, contracts[i]->expiryMs);
    // A listed contract is fed under the symbol of its continuous future, so both share one feed
    // name.
    EXPECT_EQ(contracts.front()->feed(), "md.CL=F");
    // WTI carries a negative slope: each later contract trades below the one before.
    double prev = 1e300;
    for (const Instrument* c : contracts) {
        const double px = market.priceAt(*c, now);
        EXPECT_LT(px, prev) << c->symbol.toStdString();
        prev = px;
        const auto bars = market.bars(*c, 86400);
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.back().close, px);
    }
}

TEST_F(MarketFixture, TheContinuousFrontIsTheFrontContractAtEveryMoment)
{
    // From Tuesday over the week's end into Monday: January WTI's last trading day falls in
    // between (its nominal day, the 20th, is a Sunday), so the front rolls on the way.
    ReferenceData reference(market, 42);
    const struct
    {
        const char* when;
        std::int64_t ms;
    } instants[] = {
        { "Tuesday afternoon", NOW },
        { "Thursday, just before midnight", NOW - NOW % DAY_MS + 3 * DAY_MS - 1000 },
        { "Friday morning", NOW - NOW % DAY_MS + 3 * DAY_MS + DAY_MS / 3 },
        { "Friday night", NOW - NOW % DAY_MS + 3 * DAY_MS + DAY_MS - 60000 },
        { "Saturday noon", NOW - NOW % DAY_MS + 4 * DAY_MS + DAY_MS / 2 },
        { "Sunday night", NOW - NOW % DAY_MS + 5 * DAY_MS + DAY_MS - 60000 },
        { "Monday afternoon", NOW - NOW % DAY_MS + 6 * DAY_MS + DAY_MS * 2 / 3 },
    };
    // Seven instants fall on six days, since Friday appears twice. Its night reading overwrites
    // the morning one, so the map holds the front as it stood at the end of that day.
    std::map<std::int64_t, QString> wtiFrontOfDay;
    for (const auto& at : instants) {
        SCOPED_TRACE(at.when);
        // Must precede the board and curve calls, which take no time of their own.
        now = at.ms;
        const QJsonArray board = reference.commodities()["rows"].toArray();
        ASSERT_EQ(board.size(), instruments.ofClass(AssetClass::Future).size());
        for (const QJsonValue& v : board) {
            const QJsonObject row = v.toObject();
            const QString sym = row["symbol"].toString();
            SCOPED_TRACE(sym.toStdString());
            const QJsonObject curve = reference.commodityCurve(sym);
            const QJsonObject front = curve["points"].toArray().first().toObject();
            // Also works for a contract past its expiry, because the catalog was built on Tuesday
            // and still lists January.
            const Instrument& contract = *instruments.find(front["symbol"].toString());
            const Instrument& continuous = *instruments.find(sym);
            const double px = market.priceAt(contract, now);
            EXPECT_EQ(row["price"].toDouble(), px);
            EXPECT_EQ(curve["front_price"].toDouble(), px);
            EXPECT_EQ(front["price"].toDouble(), px);
            EXPECT_EQ(market.quote(continuous, now).price, px);
            // The previous close has to come from the same contract as the price. Otherwise the
            // day's change after a roll would include the gap between two contracts.
            EXPECT_EQ(
                market.quote(continuous, now).prevClose, market.quote(contract, now).prevClose);
            EXPECT_EQ(market.dailyBars(continuous).back().close, px);
            EXPECT_EQ(market.dailyBars(contract).back().close, px);
            if (sym == "CL=F")
                wtiFrontOfDay[at.ms / DAY_MS] = contract.symbol;
        }
    }
    ASSERT_EQ(wtiFrontOfDay.size(), 6u);
    EXPECT_EQ(wtiFrontOfDay.begin()->second, "CLF27");
    EXPECT_EQ(wtiFrontOfDay.rbegin()->second, "CLG27");

    // The continuous series is stitched from the fronts: each day's bars, daily and intraday,
    // are that day's front contract's bars, roll gap included.
    for (std::int64_t g : { std::int64_t(86400), std::int64_t(3600) }) {
        // The clock still stands at the last instant, Monday afternoon, so this read covers every
        // day recorded above.
        std::map<std::int64_t, Bar> continuous;
        for (const Bar& b : market.bars(inst("CL=F"), g))
            continuous[b.ts] = b;
        int compared = 0;
        for (const auto& [day, symbol] : wtiFrontOfDay)
            for (const Bar& b : market.bars(*instruments.find(symbol), g)) {
                // A contract counts only on the day it was the front. The map's keys are day
                // numbers, so dividing the bar's timestamp compares like with like.
                if (b.ts / DAY_MS != day)
                    continue;
                SCOPED_TRACE(symbol.toStdString() + " " + std::to_string(b.ts));
                ASSERT_TRUE(continuous.count(b.ts));
                const Bar& c = continuous.at(b.ts);
                EXPECT_EQ(c.open, b.open);
                EXPECT_EQ(c.high, b.high);
                EXPECT_EQ(c.low, b.low);
                EXPECT_EQ(c.close, b.close);
                ++compared;
            }
        // Saturday and Sunday have no bars, which leaves Tuesday, Thursday, Friday and Monday:
        // four daily bars, so more than 3 demands every one of them.
        EXPECT_GT(compared, g == 86400 ? 3 : 60);
    }
}

TEST_F(MarketFixture, EveryQuoteCurrencyConvertsIntoDollars)
{
    // A book adds holdings up in dollars: each currency the catalog quotes in needs a simulated
    // pair, and minor units (pence, cents) count a hundredth.
    for (const Instrument* i : instruments.all()) {
        SCOPED_TRACE(i->symbol.toStdString() + " " + i->currency.toStdString());
        const std::optional<DollarLeg> leg = market.dollarLeg(*i);
        ASSERT_TRUE(leg.has_value());
        // Dollar-quoted instruments need no pair, and all others must have one. The major currency
        // is what counts, so a price in cents is still a dollar price.
        EXPECT_EQ(leg->pair == nullptr, i->majorCurrency() == "USD");
        if (leg->pair) {
            EXPECT_EQ(leg->pair->assetClass, AssetClass::Fx);
            EXPECT_TRUE(leg->pair->symbol.contains(i->majorCurrency()));
        }
        // Without a pair there is no exchange rate to read, so 1.0 is passed in its place.
        const double rate = leg->rate(leg->pair ? market.priceAt(*leg->pair, now) : 1.0);
        EXPECT_TRUE(std::isfinite(rate) && rate > 0) << rate;
    }
    const struct
    {
        const char* symbol;
        const char* pair;
        bool inverse;
        double scale;
    } cases[] = {
        { "AAPL", "", false, 1 },
        { "7203.T", "USDJPY", true, 1 },
        { "VOD.L", "GBPUSD", false, 0.01 },
        { "SAP.DE", "EURUSD", false, 1 },
        { "0700.HK", "USDHKD", true, 1 },
        { "ZC=F", "", false, 0.01 },
        { "CL=F", "", false, 1 },
        { "EURUSD", "", false, 1 },
        { "USDJPY", "USDJPY", true, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const std::optional<DollarLeg> leg = market.dollarLeg(inst(c.symbol));
        ASSERT_TRUE(leg.has_value());
        // A null QString equals an empty one, so "" in the table stands for no pair.
        EXPECT_EQ(leg->pair ? leg->pair->symbol : QString(), QString::fromLatin1(c.pair));
        EXPECT_EQ(leg->inverse, c.inverse);
        EXPECT_EQ(leg->scale, c.scale);
    }
}

TEST(Instruments, SearchRanksTickerThenNameAndCoversEveryAssetClass)
{
    const Instruments ins(NOW);
    const struct
    {
        const char* query;
        const char* first;
    } cases[] = {
        { "nvda", "NVDA" },
        { "toyota", "7203.T" },
        { "reliance", "RELIANCE.NS" },
        { "brent", "BZ=F" },
        { "ethereum", "ETH-USD" },
        { "BTC USD", "BTC-USD" },
        { "eurusd", "EURUSD" },
        { "UST10Y", "UST10Y" },
        { "crude", "CL=F" },
        { "vodafone", "VOD.L" },
        { "SPY", "SPY" },
        { "momentum", "MTUM" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        const auto hits = ins.search(QString::fromLatin1(c.query));
        ASSERT_FALSE(hits.isEmpty());
        EXPECT_EQ(hits.front()->symbol, QString::fromLatin1(c.first));
    }
    // A query of blanks finds nothing instead of listing the whole catalog.
    EXPECT_TRUE(ins.search("   ").isEmpty());
    EXPECT_TRUE(ins.search("zzzzqqq").isEmpty());
    EXPECT_LE(ins.search("a", 5).size(), 5);
}
