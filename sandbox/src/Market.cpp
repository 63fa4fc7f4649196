/*
 * Simulates prices, bars and quotes without a stored price feed. A price is a function of the
 * seed, the instrument and the instant, so calls in any order agree. Path models one instrument's
 * log price: daily anchors are chained forward, and grid() fills in finer levels between them down
 * to one second. path() creates Paths on demand, computeBars(), partialBar() and priceAt() read
 * them, and spotBars() caches finished bars. Futures reuse the Path of their continuous symbol and
 * are scaled by carryFactor() on top.
 */
#include "Market.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sandbox {

namespace {

// Grid spacing of each refinement level, seconds. Every level divides the one above it.
constexpr std::int64_t LEVEL_SECS[6] = { 86400, 21600, 3600, 900, 60, 1 };
// High and low of a bar come from the level whose points fall about 15 to 60 times per bar.
constexpr int WICK_LEVEL[5] = { 2, 3, 4, 4, 5 };
constexpr std::int64_t DAY0 = 17897; // 2019-01-01, first daily anchor
constexpr double SECS_PER_YEAR = 365.0 * 86400.0;
// Daily mean reversion of log price toward the base level: keeps five years of simulated
// history in a plausible band without visibly pinning the price.
constexpr double THETA = 0.004;

std::uint64_t splitmix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Box-Muller on two hashed uniforms, with no generator state: the same key gives the same standard
// normal draw. The 0.5 keeps u1 above zero, where log() would be infinite; the shift leaves the 53
// bits a double holds exactly.
double gauss(std::uint64_t key)
{
    const double u1 = (double(splitmix(key) >> 11) + 0.5) * 0x1.0p-53;
    const double u2 = double(splitmix(key ^ 0xD1B54A32D192ED03ull) >> 11) * 0x1.0p-53;
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
}

// Integer division in C++ truncates toward zero; this rounds down, so floorDiv(-1, 86400) is -1
// and a time before the epoch falls in the day before it.
std::int64_t floorDiv(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return -floorDiv(-a, b); }

bool isWeekend(std::int64_t day)
{
    // Epoch day 0 was a Thursday.
    const std::int64_t dow = ((day + 3) % 7 + 7) % 7; // 0 = Monday
    return dow >= 5;
}

// Returns -1 for anything but the five bar sizes, one second included. computeBars() and
// partialBar() index WICK_LEVEL with the result unchecked, so bars() rejects other sizes first.
int levelOf(std::int64_t granularity)
{
    for (int l = 0; l < 5; ++l)
        if (LEVEL_SECS[l] == granularity)
            return l;
    return -1;
}

} // namespace

struct Market::Path
{
    const Instrument* inst = nullptr;
    std::uint64_t key = 0;
    std::uint64_t groupKey = 0;
    double mu = 0; ///< log of the base price
    // Weights of the group draw and the own draw in a shock. Their squares sum to 1, so a loading
    // of 0.6 pairs with 0.8 and the shock keeps unit variance.
    double rho = 0, rhoOwn = 1;
    double varPerSec = 0; ///< Brownian variance of log price per second
    double sdDay = 0;
    std::vector<double> anchors; ///< log price at the start of day DAY0 + i

    // Levels run from 0 to 5, so index * 8 + level is distinct for each pair. Members of a group
    // combine the same k with the same groupKey and so share that part of the draw.
    double shock(int level, std::int64_t index) const
    {
        const std::uint64_t k = splitmix(std::uint64_t(index) * 8 + std::uint64_t(level));
        return rho * gauss(groupKey ^ k) + rhoOwn * gauss(key ^ k);
    }
    bool still(std::int64_t day) const { return inst->weekdaysOnly && isWeekend(day); }

    // Extends the chain up to the requested day and keeps it, so the result does not depend on
    // which day was asked for first. Days before DAY0 get the first anchor.
    double anchor(std::int64_t day)
    {
        if (day < DAY0)
            day = DAY0;
        // The first level is drawn from the long-run spread of the mean-reverting walk, sdDay /
        // sqrt(2 * THETA) or about 11 daily moves, so history does not start pinned at the base
        // price. No day's step uses index -1.
        if (anchors.empty())
            anchors.push_back(mu + sdDay / std::sqrt(2 * THETA) * shock(0, -1));
        while (std::int64_t(anchors.size()) <= day - DAY0) {
            const std::int64_t d = DAY0 + std::int64_t(anchors.size()) - 1;
            const double x = anchors.back();
            // A weekend step copies the value, so Monday opens where Friday closed.
            anchors.push_back(still(d) ? x : x + THETA * (mu - x) + sdDay * shock(0, d));
        }
        return anchors[std::size_t(day - DAY0)];
    }

    /// Log price at every multiple of LEVEL_SECS[level] from @p from to @p to, inclusive.
    std::vector<double> grid(int level, std::int64_t from, std::int64_t to)
    {
        // Recurses up to the daily anchors, then refines one level at a time. from and to must be
        // multiples of this level's spacing; the result then has (to - from) / s + 1 points, which
        // computeBars() relies on for its indexing.
        std::vector<double> out;
        const std::int64_t s = LEVEL_SECS[level];
        if (to < from)
            return out;
        out.reserve(std::size_t((to - from) / s + 1));
        if (level == 0) {
            for (std::int64_t d = from / s; d <= to / s; ++d)
                out.push_back(anchor(d));
            return out;
        }
        const std::int64_t P = LEVEL_SECS[level - 1];
        const std::int64_t pf = floorDiv(from, P) * P;
        // If from and to are the same parent multiple, the rounded range is a single point; the
        // extra interval gives the loop an end to bridge to.
        const std::int64_t pt = std::max(ceilDiv(to, P) * P, pf + P);
        const std::vector<double> parent = grid(level - 1, pf, pt);
        const std::int64_t n = P / s;
        for (std::size_t i = 0; i + 1 < parent.size(); ++i) {
            const std::int64_t T = pf + std::int64_t(i) * P;
            if (T + P < from || T > to)
                continue;
            const double b = parent[i + 1];
            const double rate = still(floorDiv(T, 86400)) ? 0.0 : varPerSec * double(s);
            double x = parent[i];
            if (T >= from)
                out.push_back(x);
            // Sequential Brownian bridge from the parent's start to its end: each point is
            // drawn conditional on the previous one and the fixed end point.
            for (std::int64_t j = 1; j < n; ++j) {
                // m counts the steps left to the parent's end. With n = 4 the first step covers
                // 1/4 of the gap with 3/4 of the step variance, the third 1/2 with 1/2, so the
                // path closes in on b.
                const double m = double(n - j + 1);
                const double mean = x + (b - x) / m;
                const double var = rate * (m - 1) / m;
                // The index is absolute time in units of s, so overlapping windows draw the same
                // value for an instant. Points before from are still drawn, because the later ones
                // depend on them.
                x = mean + std::sqrt(var) * shock(level, (T + j * s) / s);
                const std::int64_t t = T + j * s;
                if (t > to)
                    break;
                if (t >= from)
                    out.push_back(x);
            }
        }
        if (pt == to)
            out.push_back(parent.back());
        return out;
    }
};

Market::Market(const Instruments& instruments, std::uint64_t seed, Clock clock)
    : m_instruments(instruments)
    , m_seed(seed)
    , m_clock(std::move(clock))
{ }

// Defined here because destroying the owned Paths needs their complete type.
Market::~Market() = default;

bool Market::isSupportedGranularity(std::int64_t secs)
{
    return secs == 60 || secs == 900 || secs == 3600 || secs == 21600 || secs == 86400;
}

std::int64_t Market::historyDepthSecs(std::int64_t g)
{
    switch (g) {
    case 60:
        return 2 * 86400;
    case 900:
        return 30 * 86400;
    case 3600:
        return 90 * 86400;
    case 21600:
        return 366 * 86400;
    default:
        return (5 * 365 + 2) * 86400;
    }
}

// Paths are made on first use and held by pointer, so the returned reference survives later
// insertions. A Path keeps the address of inst, which must outlive it. basePrice must be positive
// for the log, and the loading within -1 to 1 for the square root.
Market::Path& Market::path(const Instrument& inst)
{
    auto it = m_paths.find(inst.symbol);
    if (it != m_paths.end())
        return *it->second;
    auto p = std::make_unique<Path>();
    p->inst = &inst;
    p->key = splitmix(m_seed ^ stableHash(inst.symbol));
    p->groupKey = splitmix(m_seed ^ stableHash(QStringLiteral("group:") + inst.group));
    p->mu = std::log(inst.basePrice);
    p->rho = inst.group.isEmpty() ? 0.0 : inst.groupLoading;
    p->rhoOwn = std::sqrt(1 - p->rho * p->rho);
    p->varPerSec = inst.volAnnual * inst.volAnnual / SECS_PER_YEAR;
    p->sdDay = inst.volAnnual * std::sqrt(86400.0 / SECS_PER_YEAR);
    return *m_paths.emplace(inst.symbol, std::move(p)).first->second;
}

double Market::round(const Instrument& inst, double v) const
{
    const double f = std::pow(10.0, inst.decimals);
    return std::round(v * f) / f;
}

bool Market::isFuture(const Instrument& inst)
{
    return inst.assetClass == AssetClass::Future || inst.assetClass == AssetClass::FutureContract;
}

// A dated contract resolves to its continuous symbol, anything else to itself. Null if that symbol
// is not in the catalog, which callers check.
const Instrument* Market::spotOf(const Instrument& inst) const
{
    return inst.front.isEmpty() ? &inst : m_instruments.find(inst.front);
}

double Market::carryFactor(const Instrument& inst, std::int64_t ms) const
{
    // Piecewise constant per trading day, so a daily bar and the live price use one factor, and
    // a weekend, when nothing trades, keeps Friday's.
    std::int64_t day = floorDiv(ms, 86400000);
    while (inst.weekdaysOnly && isWeekend(day))
        --day;
    const std::int64_t dayStartMs = day * 86400000;
    // The continuous symbol is whichever contract is the front that day.
    const std::int64_t expiryMs
        = inst.front.isEmpty() ? Instruments::frontExpiryMs(dayStartMs) : inst.expiryMs;
    const double years
        = double(std::max<std::int64_t>(0, expiryMs - dayStartMs)) / 1000.0 / SECS_PER_YEAR;
    // With carryAnnual -0.06 and 30 days left this is exp(-0.0049), about 0.995. Past expiry the
    // time is held at zero and the factor is 1.
    return std::exp(inst.carryAnnual * years);
}

// fromSec and toSec are the starts of the first and last bar, both multiples of g. The grids reach
// one bar further so that bar i spans edges[i] to edges[i + 1], which makes one bar's close the
// next one's open.
std::vector<Bar> Market::computeBars(
    const Instrument& inst, std::int64_t g, std::int64_t fromSec, std::int64_t toSec)
{
    std::vector<Bar> out;
    if (toSec < fromSec)
        return out;
    Path& p = path(inst);
    const int level = levelOf(g);
    const int wick = WICK_LEVEL[level];
    const std::int64_t fs = LEVEL_SECS[wick];
    const std::int64_t k = g / fs;
    const std::vector<double> edges = p.grid(level, fromSec, toSec + g);
    const std::vector<double> fine = p.grid(wick, fromSec, toSec + g);
    const std::size_t nb = std::size_t((toSec - fromSec) / g + 1);
    out.reserve(nb);
    for (std::size_t i = 0; i < nb; ++i) {
        const std::int64_t start = fromSec + std::int64_t(i) * g;
        // Skips the bar but not its grid points, so i still lines up with edges and fine.
        if (inst.weekdaysOnly && isWeekend(floorDiv(start, 86400)))
            continue;
        double hi = std::max(edges[i], edges[i + 1]);
        double lo = std::min(edges[i], edges[i + 1]);
        for (std::size_t j = i * std::size_t(k); j <= (i + 1) * std::size_t(k); ++j) {
            hi = std::max(hi, fine[j]);
            lo = std::min(lo, fine[j]);
        }
        Bar b;
        b.ts = start * 1000;
        b.open = round(inst, std::exp(edges[i]));
        b.close = round(inst, std::exp(edges[i + 1]));
        b.high = round(inst, std::exp(hi));
        b.low = round(inst, std::exp(lo));
        // The noise is keyed by the bar's start, and partialBar() uses the same key, so a forming
        // bar's volume grows toward this figure.
        b.volume = std::round(inst.volumeBase * double(g) / 86400.0
            * std::exp(0.4 * gauss(p.key ^ splitmix(std::uint64_t(start) + 77))));
        out.push_back(b);
    }
    return out;
}

Bar Market::partialBar(
    const Instrument& inst, std::int64_t g, std::int64_t startSec, std::int64_t nowSec)
{
    Path& p = path(inst);
    const int wick = WICK_LEVEL[levelOf(g)];
    const std::int64_t fs = LEVEL_SECS[wick];
    const std::vector<double> fine = p.grid(wick, startSec, floorDiv(nowSec, fs) * fs);
    // The close is read at one-second spacing, as in priceAt(), so it matches the live price; the
    // wick grid can end up to one spacing earlier.
    const double last = p.grid(5, nowSec, nowSec).front();
    double hi = last, lo = last;
    for (double v : fine) {
        hi = std::max(hi, v);
        lo = std::min(lo, v);
    }
    Bar b;
    b.ts = startSec * 1000;
    b.open = round(inst, std::exp(fine.empty() ? last : fine.front()));
    b.close = round(inst, std::exp(last));
    b.high = round(inst, std::exp(hi));
    b.low = round(inst, std::exp(lo));
    const double elapsed = double(nowSec - startSec) / double(g);
    b.volume = std::round(inst.volumeBase * double(g) / 86400.0 * elapsed
        * std::exp(0.4 * gauss(p.key ^ splitmix(std::uint64_t(startSec) + 77))));
    return b;
}

std::vector<Bar> Market::bars(const Instrument& inst, std::int64_t granularity)
{
    return bars(inst, granularity, m_clock());
}

std::vector<Bar> Market::bars(const Instrument& inst, std::int64_t g, std::int64_t nowMs)
{
    if (!isSupportedGranularity(g))
        return {};
    if (inst.dailyOnly)
        g = 86400;
    if (!isFuture(inst))
        return spotBars(inst, g, nowMs);
    // A listed contract is the commodity's path carried along the curve to its expiry, and the
    // continuous symbol each day's front contract: both scale the same spot bars.
    const Instrument* spot = spotOf(inst);
    if (!spot)
        return {};
    // spotBars() returns a copy, so scaling it leaves the cache alone, and a continuous symbol
    // shares one set of cached bars with its contracts.
    std::vector<Bar> out = spotBars(*spot, g, nowMs);
    std::int64_t factorDay = std::numeric_limits<std::int64_t>::min();
    double f = 1;
    for (Bar& b : out) {
        if (floorDiv(b.ts, 86400000) != factorDay) {
            factorDay = floorDiv(b.ts, 86400000);
            f = carryFactor(inst, b.ts);
        }
        b.open = round(inst, b.open * f);
        b.high = round(inst, b.high * f);
        b.low = round(inst, b.low * f);
        b.close = round(inst, b.close * f);
        b.volume = std::round(b.volume * inst.volumeBase / spot->volumeBase);
    }
    return out;
}

// Bars before curStart are finished and cached; the one starting there still changes, so it is
// rebuilt on each call. At 10:20 with hourly bars the cache ends with the 09:00 bar and the 10:00
// bar is partial.
std::vector<Bar> Market::spotBars(const Instrument& inst, std::int64_t g, std::int64_t nowMs)
{
    const std::int64_t nowSec = floorDiv(nowMs, 1000);
    const std::int64_t curStart = floorDiv(nowSec, g) * g;
    const std::int64_t windowStart = floorDiv(nowSec - historyDepthSecs(g), g) * g;

    CacheEntry& entry = m_cache[{ inst.symbol, g }];
    // A clock that moved backwards (tests, benchmarks) invalidates the cache; forwards only
    // appends the bars completed since and trims the ones that left the window.
    const bool stale
        = entry.nextStartSec == 0 || entry.nextStartSec > curStart || windowStart < entry.fromSec;
    if (stale) {
        entry.completed = computeBars(inst, g, windowStart, curStart - g);
        entry.nextStartSec = curStart;
    } else if (entry.nextStartSec < curStart) {
        std::vector<Bar> more = computeBars(inst, g, entry.nextStartSec, curStart - g);
        entry.completed.insert(entry.completed.end(), more.begin(), more.end());
        entry.nextStartSec = curStart;
    }
    // The binary search needs ascending ts, which holds because computeBars() emits in time order
    // and new bars go on the end.
    const auto firstKept = std::lower_bound(entry.completed.begin(), entry.completed.end(),
        windowStart * 1000, [](const Bar& b, std::int64_t ts) { return b.ts < ts; });
    entry.completed.erase(entry.completed.begin(), firstKept);
    entry.fromSec = windowStart;

    std::vector<Bar> out;
    out.reserve(entry.completed.size() + 1);
    out = entry.completed;
    if (!(inst.weekdaysOnly && isWeekend(floorDiv(curStart, 86400))))
        out.push_back(partialBar(inst, g, curStart, nowSec));
    return out;
}

// Spot is rounded before the carry is applied, as bars() does, so a future's live price equals the
// close of its forming bar. NaN if the continuous symbol is missing.
double Market::priceAt(const Instrument& inst, std::int64_t ms)
{
    const Instrument* spot = spotOf(inst);
    if (!spot)
        return std::numeric_limits<double>::quiet_NaN();
    const std::int64_t sec = floorDiv(ms, 1000);
    const double px = round(*spot, std::exp(path(*spot).grid(5, sec, sec).front()));
    return isFuture(inst) ? round(inst, px * carryFactor(inst, ms)) : px;
}

double Market::lastPrice(const QString& symbol)
{
    const Instrument* inst = m_instruments.find(symbol);
    if (!inst)
        return std::numeric_limits<double>::quiet_NaN();
    return priceAt(*inst, m_clock());
}

Quote Market::quote(const Instrument& inst, std::int64_t nowMs)
{
    Quote q;
    q.symbol = inst.symbol;
    q.ts = nowMs;
    q.price = priceAt(inst, nowMs);
    // The previous close is the path at the start of the latest trading day: for a day that is
    // still trading that is yesterday's close, over a weekend it is Thursday's close.
    std::int64_t day = floorDiv(nowMs, 86400000);
    while (inst.weekdaysOnly && isWeekend(day))
        --day;
    q.prevClose = priceAt(inst, day * 86400000);
    double spreadFrac = 0.0002;
    switch (inst.assetClass) {
    case AssetClass::Crypto:
        spreadFrac = 0.0001;
        break;
    case AssetClass::Fx:
        spreadFrac = 0.00005;
        break;
    case AssetClass::Treasury:
        spreadFrac = 0.0005;
        break;
    default:
        break;
    }
    const double tickSize = std::pow(10.0, -inst.decimals);
    // Each side sits at least one tick away. XRP-USD at 0.55 has a half spread of 0.0000275, which
    // rounds to 0 at 4 decimals, so the 0.0001 tick applies and the quote is 0.5499 / 0.5501.
    const double half = std::max(tickSize, round(inst, q.price * spreadFrac / 2));
    q.bid = round(inst, q.price - half);
    q.ask = round(inst, q.price + half);
    return q;
}

// Tells how to turn a price into dollars: scale to major units, then convert by a listed pair.
// VOD.L gets scale 0.01 and GBPUSD; INR has no INRUSD, so USDINR is returned with inverse set.
// Without a pair in either direction the result is empty.
std::optional<DollarLeg> Market::dollarLeg(const Instrument& inst) const
{
    DollarLeg leg;
    leg.scale = inst.majorUnitsPerQuoteUnit();
    const QString ccy = inst.majorCurrency();
    if (ccy == QLatin1String("USD"))
        return leg;
    const QString usd = QStringLiteral("USD");
    if ((leg.pair = m_instruments.find(ccy + usd)))
        return leg;
    if ((leg.pair = m_instruments.find(usd + ccy))) {
        leg.inverse = true;
        return leg;
    }
    return std::nullopt;
}

// One nowMs for the whole catalog makes the quotes a snapshot of a single instant, in catalog
// order and with dated contracts included.
std::vector<Quote> Market::tick(std::int64_t nowMs)
{
    std::vector<Quote> out;
    out.reserve(std::size_t(m_instruments.all().size()));
    for (const Instrument* inst : m_instruments.all())
        out.push_back(quote(*inst, nowMs));
    return out;
}

} // namespace sandbox
