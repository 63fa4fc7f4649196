#pragma once

#include "Instruments.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sandbox {

/// One historical candle; ts is the start of the bar, epoch milliseconds.
struct Bar
{
    std::int64_t ts = 0;
    double open = 0, high = 0, low = 0, close = 0, volume = 0;
};

/// One live quote as the gateway will stream it.
struct Quote
{
    QString symbol;
    double price = 0, bid = 0, ask = 0;
    std::int64_t ts = 0; ///< epoch milliseconds
    double prevClose = 0; ///< close of the previous daily bar
};

/// How prices of one instrument turn into dollars: through an FX pair's price, XXXUSD as it is,
/// USDXXX inverted, then from minor units (pence, cents) to major ones. No pair for the dollar.
struct DollarLeg
{
    const Instrument* pair = nullptr;
    bool inverse = false;
    double scale = 1;

    /// Dollars per unit of the instrument's price when the pair trades at @p pairPrice.
    double rate(double pairPrice) const
    {
        return pair ? (inverse ? 1 / pairPrice : pairPrice) * scale : scale;
    }
};

/// Epoch-millisecond clock; injected so tests and benchmarks control time.
using Clock = std::function<std::int64_t()>;

/// The seeded market simulation.
///
/// Every instrument follows one continuous price path that is a pure function of (seed, symbol,
/// time): daily anchors from a mean-reverting random walk, refined by Brownian bridges down to
/// 6-hour, hourly, 15-minute, minute and second points. Bars of every size are cut from that one
/// path, so closes agree wherever bar boundaries coincide, and the live price is the same path
/// read at the current second — history always ends exactly at the live price and live ticks
/// continue it. Instruments that trade on weekdays only stand still over the weekend.
/// A commodity's path is its spot level: each listed contract is that path carried to its
/// expiry, and the continuous symbol (CL=F) is the day's front contract, so it jumps by the
/// carry between two contracts on the day the front rolls.
/// Completed bars are cached per symbol and bar size; nothing is generated until asked for.
/// Not thread-safe: use from the thread that owns the services.
class Market
{
public:
    Market(const Instruments& instruments, std::uint64_t seed, Clock clock);
    ~Market();

    /// Bar sizes served, seconds: 60, 900, 3600, 21600, 86400.
    static bool isSupportedGranularity(std::int64_t secs);
    /// How far back history reaches at a bar size, seconds.
    static std::int64_t historyDepthSecs(std::int64_t granularity);

    const Instruments& instruments() const { return m_instruments; }
    std::int64_t nowMs() const { return m_clock(); }

    /// Bars at @p granularity, ascending, ending with the bar that holds now (partial, its close
    /// the live price). Daily-only instruments answer every bar size with their daily bars.
    std::vector<Bar> bars(const Instrument& inst, std::int64_t granularity);
    std::vector<Bar> bars(const Instrument& inst, std::int64_t granularity, std::int64_t nowMs);
    /// Daily bars at the current clock (5 years).
    std::vector<Bar> dailyBars(const Instrument& inst) { return bars(inst, 86400); }

    /// Price at @p ms (second resolution), rounded to the instrument's decimals.
    double priceAt(const Instrument& inst, std::int64_t ms);
    /// Live price at the clock; NaN for an unknown symbol.
    double lastPrice(const QString& symbol);
    Quote quote(const Instrument& inst, std::int64_t nowMs);
    /// The conversion of @p inst's prices into dollars; nullopt when its currency has no pair.
    std::optional<DollarLeg> dollarLeg(const Instrument& inst) const;
    /// Quotes of every instrument at @p nowMs, in catalog order.
    std::vector<Quote> tick(std::int64_t nowMs);

private:
    struct Path;
    Path& path(const Instrument& inst);
    std::vector<Bar> computeBars(
        const Instrument& inst, std::int64_t g, std::int64_t fromSec, std::int64_t toSec);
    Bar partialBar(
        const Instrument& inst, std::int64_t g, std::int64_t startSec, std::int64_t nowSec);
    /// Bars of the simulated path itself, cached; for futures the commodity's spot level.
    std::vector<Bar> spotBars(const Instrument& inst, std::int64_t g, std::int64_t nowMs);
    double round(const Instrument& inst, double v) const;
    static bool isFuture(const Instrument& inst);
    /// The instrument whose path @p inst follows: itself, or a listed contract's commodity.
    const Instrument* spotOf(const Instrument& inst) const;
    /// Price of a future relative to its commodity's spot path: the carry to the contract's
    /// expiry, for the continuous symbol to the expiry of that day's front contract.
    double carryFactor(const Instrument& inst, std::int64_t ms) const;

    const Instruments& m_instruments;
    std::uint64_t m_seed;
    Clock m_clock;
    std::map<QString, std::unique_ptr<Path>> m_paths;
    struct CacheEntry
    {
        std::vector<Bar> completed;
        std::int64_t fromSec = 0; ///< first bar start the cache covers (weekend gaps included)
        std::int64_t nextStartSec = 0; ///< first bar start not yet in the cache
    };
    std::map<std::pair<QString, std::int64_t>, CacheEntry> m_cache;
};

} // namespace sandbox
