/*
 * Answers the signed-in GET reports under v1: holdings, risk, a screen and a correlation matrix
 * for the user, and description, statistics, technicals and options for one symbol. handle checks
 * path, user and method, then passes on to one method that gathers bars, positions or news and
 * builds a JSON object. Reports that compare instruments go through align, which puts their daily
 * closes on common days so that the return series can be combined index by index. The statistics
 * come from quant as optional values, and a missing one is sent as null.
 */
#include "AnalyticsService.h"

#include "Accounts.h"
#include "DataService.h"
#include "Fundamentals.h"
#include "Market.h"
#include "News.h"
#include "Quant.h"
#include "UserStore.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <set>

namespace sandbox {

namespace {

constexpr std::int64_t DAY_MS = 86400000;
const QString SOURCE = QStringLiteral("sandbox analytics");

// An absent, NaN or infinite value becomes null, since JSON has no number for it. The value is not
// rounded.
QJsonValue opt(std::optional<double> v, double scale = 1)
{
    if (!v || !std::isfinite(*v))
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(*v * scale);
}

// Rounds to two decimals, for dollar amounts and also for values that are already percentages:
// 12.346 gives 12.35.
double cents(double v) { return std::round(v * 100) / 100; }

// Takes a fraction and gives a percentage with four decimals: 0.0123456 gives 1.2346. A value that
// is already in percent must not come through here.
QJsonValue pct(std::optional<double> fraction)
{
    if (!fraction || !std::isfinite(*fraction))
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(std::round(*fraction * 100 * 10000) / 10000);
}

std::vector<double> closesOf(const std::vector<Bar>& bars)
{
    std::vector<double> c;
    c.reserve(bars.size());
    for (const Bar& b : bars)
        c.push_back(b.close);
    return c;
}

/// Return from the last close at or before @p ms to the latest close.
std::optional<double> returnSince(const std::vector<Bar>& bars, std::int64_t ms)
{
    if (bars.empty())
        return std::nullopt;
    // Searches from the newest bar back, so the bars must be in ascending time order. With 100 as
    // the close found and 110 as the latest, the result is 0.10. If no bar is old enough there is
    // no figure, rather than a return over a shorter span.
    for (auto it = bars.rbegin(); it != bars.rend(); ++it)
        if (it->ts <= ms)
            return it->close > 0 ? std::optional<double>(bars.back().close / it->close - 1)
                                 : std::nullopt;
    return std::nullopt;
}

// Counts calendar days, so an instrument that does not trade daily yields well under 365 bars.
std::vector<Bar> lastYear(const std::vector<Bar>& bars, std::int64_t nowMs)
{
    std::vector<Bar> out;
    for (const Bar& b : bars)
        if (b.ts >= nowMs - 365 * DAY_MS)
            out.push_back(b);
    return out;
}

// The number of daily returns in a year, used to annualise volatility. It has to match how often
// the instrument's bars come.
int basisOf(const Instrument& inst) { return inst.tradesEveryDay() ? 365 : 252; }

} // namespace

AnalyticsService::AnalyticsService(
    Accounts& accounts, UserStore& store, Market& market, NewsStore& news, std::uint64_t seed)
    : m_accounts(accounts)
    , m_store(store)
    , m_market(market)
    , m_news(news)
    , m_seed(seed)
{ }

Response AnalyticsService::handle(const Request& r)
{
    const QStringList& s = r.segments;
    // The lines that follow rely on notFound not returning: s[1] is read next.
    if (s.size() < 2 || s[0] != QLatin1String("v1"))
        http::notFound();
    // Comes before the report name is examined, so a caller without a valid token cannot tell
    // known names from unknown ones.
    const User user = http::requireUser(m_accounts, r);
    const QString& head = s[1];
    // The two sets split the reports by path shape: these take two segments, the symbol reports
    // three.
    static const QSet<QString> bookReports { "portfolio", "risk", "eqs", "corr" };
    static const QSet<QString> symbolReports { "describe", "stats", "technicals", "omon" };
    if (bookReports.contains(head)) {
        if (s.size() != 2)
            http::notFound();
        if (r.method != "GET")
            http::methodNotAllowed(r);
        if (head == QLatin1String("portfolio"))
            return Response::json(portfolio(user));
        if (head == QLatin1String("risk"))
            return Response::json(risk(user));
        if (head == QLatin1String("eqs"))
            return Response::json(eqs(user));
        // What is left is corr. A name added to the set without its own branch above would be
        // answered with this report.
        return Response::json(corr(user));
    }
    if (!symbolReports.contains(head) || s.size() != 3)
        http::notFound();
    if (r.method != "GET")
        http::methodNotAllowed(r);
    const Instrument* inst = m_market.instruments().find(s[2]);
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(s[2]));
    if (head == QLatin1String("describe"))
        return Response::json(describe(*inst));
    if (head == QLatin1String("stats"))
        return Response::json(stats(*inst));
    if (head == QLatin1String("technicals")) {
        // The query bounds are wide; the check below narrows the value to the bar sizes the market
        // supports.
        const qint64 g = http::intQuery(r, "granularity", 3600, 1, 10LL * 365 * 86400);
        if (!Market::isSupportedGranularity(g))
            throw HttpError(422,
                QStringLiteral("unsupported granularity %1: use 60, 900, 3600, 21600 or 86400")
                    .arg(g));
        return Response::json(technicals(*inst, g));
    }
    const qint64 expiry = http::intQuery(r, "expiry", 0, 0, 32503680000LL);
    // The remaining symbol report, reached in the same way as corr above. An expiry of 0 is the
    // default for a request that names none.
    return Response::json(omon(*inst, expiry));
}

QJsonObject AnalyticsService::describe(const Instrument& inst)
{
    const std::int64_t now = m_market.nowMs();
    const std::vector<Bar> daily = m_market.dailyBars(inst);
    const std::vector<Bar> year = lastYear(daily, now);
    QJsonObject out;
    out["symbol"] = inst.symbol;
    out["asset_class"] = inst.assetClassLabel();
    out["name"] = inst.name;
    // A crypto pair trades on many venues, none of them its exchange; a par yield is a rate,
    // quoted in no currency.
    out["exchange"]
        = inst.assetClass == AssetClass::Crypto ? QJsonValue() : QJsonValue(inst.exchange);
    out["currency"]
        = inst.assetClass == AssetClass::Treasury ? QJsonValue() : QJsonValue(inst.currency);
    // The live price, while the day's range comes from the latest daily bar and the 52-week range
    // from the bars of the last 365 days.
    out["price"] = m_market.priceAt(inst, now);
    // Over a weekend the latest daily bar is Friday's: its range is the last session's range.
    const Bar* today = daily.empty() ? nullptr : &daily.back();
    out["day_low"] = today ? QJsonValue(today->low) : QJsonValue();
    out["day_high"] = today ? QJsonValue(today->high) : QJsonValue();
    if (year.empty()) {
        out["week52_low"] = QJsonValue();
        out["week52_high"] = QJsonValue();
    } else {
        // Seeded from the first bar, which the branch guarantees to exist.
        double lo = year.front().low, hi = year.front().high;
        for (const Bar& b : year) {
            lo = std::min(lo, b.low);
            hi = std::max(hi, b.high);
        }
        out["week52_low"] = lo;
        out["week52_high"] = hi;
    }
    // Null, not zero, for an instrument without a positive base volume.
    out["volume"] = today && inst.volumeBase > 0 ? QJsonValue(today->volume) : QJsonValue();
    out["source"] = SOURCE;
    const QVector<NewsItem> items = m_news.about(inst.symbol);
    int pos = 0, neg = 0;
    double sum = 0;
    for (const NewsItem& n : items) {
        sum += n.score;
        // Adds 1 for a match and 0 otherwise. Items of another tone count in news_n and in the
        // average but in neither tally.
        pos += n.tone == QLatin1String("pos");
        neg += n.tone == QLatin1String("neg");
    }
    out["news_n"] = int(items.size());
    // The mean at three decimals: scores of 0.5, 0.25 and 0.1 give 0.283. With no items it is
    // null, which also avoids a division by zero.
    out["news_score"]
        = items.isEmpty() ? QJsonValue() : QJsonValue(std::round(sum / items.size() * 1000) / 1000);
    out["news_pos"] = pos;
    out["news_neg"] = neg;
    return out;
}

QJsonObject AnalyticsService::stats(const Instrument& inst)
{
    const std::int64_t now = m_market.nowMs();
    const std::vector<Bar> daily = m_market.dailyBars(inst);
    const std::vector<Bar> year = lastYear(daily, now);
    const std::vector<double> yearReturns = quant::simpleReturns(closesOf(year));
    const int basis = basisOf(inst);
    // The newest 30 returns, or as many as there are. With 12, the range starts at end - 12, the
    // beginning; without the min it would start before the vector.
    std::vector<double> last30(
        yearReturns.end() - std::min<std::ptrdiff_t>(30, std::ptrdiff_t(yearReturns.size())),
        yearReturns.end());
    QJsonObject out;
    out["symbol"] = inst.symbol;
    out["asof"] = double(now);
    // The latest daily close, so that it agrees with the returns below, which end at the same bar.
    // The live price stands in only when there are no bars.
    out["last"] = daily.empty() ? m_market.priceAt(inst, now) : daily.back().close;
    // Compares the last two bars, whatever the gap between them, while the longer returns look
    // back by calendar days.
    out["return_1d_pct"] = pct(daily.size() >= 2
            ? std::optional<double>(daily.back().close / daily[daily.size() - 2].close - 1)
            : std::nullopt);
    out["return_1w_pct"] = pct(returnSince(daily, now - 7 * DAY_MS));
    out["return_1m_pct"] = pct(returnSince(daily, now - 30 * DAY_MS));
    out["return_3m_pct"] = pct(returnSince(daily, now - 91 * DAY_MS));
    out["vol_30d_pct"] = pct(quant::annualisedVol(last30, basis));
    out["max_drawdown_1y_pct"] = pct(quant::maxDrawdown(closesOf(year)));
    if (yearReturns.empty()) {
        out["best_day_pct"] = QJsonValue();
        out["worst_day_pct"] = QJsonValue();
    } else {
        // The largest return, which is negative if the instrument fell on each day of the year.
        // The branch matters because max_element on an empty range gives an iterator that must not
        // be dereferenced.
        out["best_day_pct"] = pct(*std::max_element(yearReturns.begin(), yearReturns.end()));
        out["worst_day_pct"] = pct(*std::min_element(yearReturns.begin(), yearReturns.end()));
    }
    // Counts the bars of the last year, on which volatility, drawdown and the best and worst day
    // rest. The returns above may start from older bars.
    out["bars_used"] = int(year.size());
    out["basis_days"] = basis;
    return out;
}

QJsonObject AnalyticsService::technicals(const Instrument& inst, std::int64_t g)
{
    const std::vector<Bar> bars = m_market.bars(inst, g);
    const std::vector<double> c = closesOf(bars);
    // These periods are also sent in the answer, so the labels a client shows follow the values
    // used here.
    const int smaP = 20, emaP = 50, rsiP = 14, fast = 12, slow = 26, signal = 9;
    // Pairs entry i of an indicator with bar i, so the indicator must have one entry per close.
    // Empty entries are skipped rather than sent as null, which can make the list shorter than the
    // bars.
    auto points = [&](const std::vector<std::optional<double>>& v) {
        QJsonArray arr;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i])
                arr.append(QJsonObject { { "ts", double(bars[i].ts) }, { "value", *v[i] } });
        return arr;
    };
    QJsonArray macdArr;
    const auto m = quant::macd(c, fast, slow, signal);
    // A point is sent as soon as its MACD value exists; signal and histogram may still be null
    // there.
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m[i].macd)
            macdArr.append(QJsonObject { { "ts", double(bars[i].ts) }, { "macd", *m[i].macd },
                { "signal", opt(m[i].signal) }, { "hist", opt(m[i].hist) } });
    QJsonObject out;
    out["symbol"] = inst.symbol;
    out["granularity"] = double(g);
    out["asof"] = double(m_market.nowMs());
    out["bars_used"] = int(bars.size());
    out["sma_period"] = smaP;
    out["ema_period"] = emaP;
    out["rsi_period"] = rsiP;
    out["macd_fast"] = fast;
    out["macd_slow"] = slow;
    out["macd_signal"] = signal;
    out["sma"] = points(quant::sma(c, smaP));
    out["ema"] = points(quant::ema(c, emaP));
    out["rsi"] = points(quant::rsi(c, rsiP));
    out["macd"] = macdArr;
    return out;
}

// An instrument without a route to dollars is a gap in the server's own data and not in the
// request, hence 500.
DollarLeg AnalyticsService::dollarLeg(const Instrument& inst) const
{
    const std::optional<DollarLeg> leg = m_market.dollarLeg(inst);
    if (!leg)
        throw HttpError(
            500, QStringLiteral("no dollar rate for %1 (%2)").arg(inst.symbol, inst.currency));
    return *leg;
}

double AnalyticsService::dollarsPerUnit(const Instrument& inst, std::int64_t nowMs)
{
    const DollarLeg leg = dollarLeg(inst);
    // Without a pair no market price is needed, and 1.0 goes in instead.
    return leg.rate(leg.pair ? m_market.priceAt(*leg.pair, nowMs) : 1.0);
}

// Builds return series of equal length for several symbols: closes are keyed by day, the days
// common to all the series are kept, and returns are taken between neighbouring common days. The
// symbol with the fewest days therefore limits the window for the others.
AlignedReturns AnalyticsService::align(const QStringList& symbols, int window, bool inDollars)
{
    AlignedReturns out;
    std::map<QString, std::map<std::int64_t, double>> closes;
    // Caches the closes of a currency pair, so instruments that share it load them once. The
    // pointer kept in fx stays valid as more pairs are added, because std::map does not move its
    // elements.
    std::map<const Instrument*, std::map<std::int64_t, double>> fxCloses;
    std::set<std::int64_t> common;
    bool first = true;
    bool everyDay = true;
    for (const QString& sym : symbols) {
        const Instrument* inst = m_market.instruments().find(sym);
        // Unknown and repeated symbols are skipped. An unknown one gets no entry in returns, where
        // at() would throw, so callers filter their symbols first.
        if (!inst || closes.count(sym))
            continue;
        // A single instrument that does not trade daily puts the whole set on the 252-day basis,
        // because its missing days drop out for the others too.
        everyDay = everyDay && inst->tradesEveryDay();
        const DollarLeg leg = inDollars ? dollarLeg(*inst) : DollarLeg {};
        const std::map<std::int64_t, double>* fx = nullptr;
        if (leg.pair) {
            auto& pairCloses = fxCloses[leg.pair];
            if (pairCloses.empty())
                for (const Bar& b : m_market.dailyBars(*leg.pair))
                    pairCloses[b.ts / DAY_MS] = b.close;
            fx = &pairCloses;
        }
        // The entry exists even if the instrument has no bars; its empty day set then empties the
        // common days.
        auto& series = closes[sym];
        for (const Bar& b : m_market.dailyBars(*inst)) {
            if (!fx) {
                // Dividing the timestamp by a day's length gives a day number, so bars stamped at
                // different hours of one day meet under the same key.
                series[b.ts / DAY_MS] = b.close * leg.rate(1);
                continue;
            }
            // A day without a fixing has no dollar value: it leaves the aligned window.
            const auto rate = fx->find(b.ts / DAY_MS);
            if (rate != fx->end())
                series[b.ts / DAY_MS] = b.close * leg.rate(rate->second);
        }
        std::set<std::int64_t> days;
        for (const auto& [d, c] : series)
            days.insert(d);
        // The flag tells "no symbol seen yet" from "nothing in common so far". Testing common for
        // emptiness would mix them up and let a later symbol refill it.
        if (first) {
            common = days;
            first = false;
        } else {
            std::set<std::int64_t> both;
            std::set_intersection(common.begin(), common.end(), days.begin(), days.end(),
                std::inserter(both, both.end()));
            common.swap(both);
        }
    }
    out.basisDays = everyDay ? 365 : 252;
    std::vector<std::int64_t> days(common.begin(), common.end());
    // One day gives no return. Both days and returns stay empty here, which is why callers look at
    // the number of days before they index returns.
    if (days.size() < 2)
        return out;
    // A window of n returns needs n + 1 closes: 90 returns take 91 days. With 40 common days all
    // 40 are kept and give 39 returns.
    const std::size_t keep = std::min<std::size_t>(days.size(), std::size_t(window) + 1);
    days.erase(days.begin(), days.end() - std::ptrdiff_t(keep));
    // A return is dated by its later day, so the first day drops out and days has the same length
    // as each return series.
    out.days.assign(days.begin() + 1, days.end());
    for (const auto& [sym, series] : closes) {
        std::vector<double> r;
        r.reserve(days.size() - 1);
        // Closes of 100 and 102 give 0.02. Neighbouring common days can lie further apart than one
        // day: next to a stock, a crypto pair's return from Friday to Monday spans the weekend.
        // The lookups cannot miss, since the days come from the intersection.
        for (std::size_t i = 1; i < days.size(); ++i)
            r.push_back(series.at(days[i]) / series.at(days[i - 1]) - 1);
        out.returns[sym] = std::move(r);
    }
    return out;
}

QJsonObject AnalyticsService::portfolio(const User& user)
{
    const std::int64_t now = m_market.nowMs();
    const QVector<Position> book = m_store.positions(user.username);
    // last stays in the instrument's own quote; mv and cb are in dollars.
    struct Marked
    {
        Position p;
        double last, mv, cb;
    };
    std::vector<Marked> marked;
    double mv = 0, cb = 0;
    // Prices stay in each instrument's own quote, as the user entered the cost and as every
    // other view quotes it; amounts are dollars at the live rate, so the rows add up to the
    // book and the weights compare like with like.
    for (const Position& p : book) {
        const Instrument* inst = m_market.instruments().find(p.symbol);
        if (!inst)
            continue;
        const double last = m_market.priceAt(*inst, now);
        const double usd = dollarsPerUnit(*inst, now);
        // Ten units at 50, bought at 40, with 1.1 dollars per unit of quote give a value of 550
        // and a cost of 440. Both use the same live rate, so the gain of 110 shows the price move
        // converted at that rate and no separate currency gain.
        marked.push_back({ p, last, p.qty * last * usd, p.qty * p.avgCost * usd });
        mv += marked.back().mv;
        cb += marked.back().cb;
    }
    QJsonArray positions;
    QStringList symbols;
    for (const Marked& m : marked) {
        symbols << m.p.symbol;
        // Dividing by the absolute cost keeps the sign right for a short position: -10 units
        // bought at 50, now at 40, have value -400 and cost -500, a gain of 100, or 20 percent.
        // Weights are shares of the net value, so in a book with shorts they can exceed 100.
        positions.append(QJsonObject {
            { "symbol", m.p.symbol },
            { "qty", m.p.qty },
            { "avg_cost", m.p.avgCost },
            { "last", m.last },
            { "market_value", cents(m.mv) },
            { "cost_basis", cents(m.cb) },
            { "unrealized", cents(m.mv - m.cb) },
            { "unrealized_pct", m.cb != 0 ? cents((m.mv - m.cb) / std::abs(m.cb) * 100) : 0.0 },
            { "weight_pct", mv != 0 ? cents(m.mv / mv * 100) : 0.0 },
        });
    }
    const int window = 90;
    const AlignedReturns a = align(symbols, window, true);
    std::optional<double> vol;
    // Any aligned day implies a return series for each marked symbol, so the at() below cannot
    // throw. The value must be nonzero because the weights divide by it.
    if (!a.days.empty() && mv != 0) {
        std::vector<double> book(a.days.size(), 0.0);
        for (const Marked& m : marked)
            for (std::size_t i = 0; i < book.size(); ++i)
                book[i] += m.mv / mv * a.returns.at(m.p.symbol)[i];
        vol = quant::annualisedVol(book, a.basisDays);
    }
    QJsonObject out;
    out["user"] = user.username;
    out["asof"] = double(now);
    out["positions"] = positions;
    out["market_value"] = cents(mv);
    out["cost_basis"] = cents(cb);
    out["unrealized"] = cents(mv - cb);
    out["unrealized_pct"]
        = cb != 0 ? QJsonValue(cents((mv - cb) / std::abs(cb) * 100)) : QJsonValue();
    out["vol_pct"] = pct(vol);
    // The number of returns actually used, which falls below 90 when the common history is short.
    out["vol_window"] = int(a.days.size());
    out["basis_days"] = a.basisDays;
    return out;
}

QJsonObject AnalyticsService::risk(const User& user)
{
    const std::int64_t now = m_market.nowMs();
    const QString bench = Instruments::benchmark();
    const Instrument* benchInst = m_market.instruments().find(bench);
    // Without the grant the benchmark stays out of the window, and beta, r2 and the volatility
    // split come out null.
    const bool benchOk = benchInst && user.holds(benchInst->feed());

    struct Holding
    {
        QString symbol;
        double mv;
    };
    std::vector<Holding> holdings;
    QStringList dropped;
    double mv = 0;
    for (const Position& p : m_store.positions(user.username)) {
        const Instrument* inst = m_market.instruments().find(p.symbol);
        // Fewer than three closes give fewer than two returns, too few for the figures below, and
        // would shrink the common window for the rest of the book. Such holdings are listed in
        // dropped and left out of the market value.
        if (!inst || m_market.dailyBars(*inst).size() < 3) {
            dropped << p.symbol;
            continue;
        }
        const double v = p.qty * m_market.priceAt(*inst, now) * dollarsPerUnit(*inst, now);
        holdings.push_back({ p.symbol, v });
        mv += v;
    }
    // Benchmark and factor proxies are market data: only the ones the user may read join the
    // aligned window, so a missing grant shows up as a null figure, not a leak.
    QStringList symbols;
    for (const Holding& h : holdings)
        symbols << h.symbol;
    // The benchmark may also be a holding or a factor proxy; align skips the repeat.
    if (benchOk)
        symbols << bench;
    QStringList readableFactors;
    for (const auto& [factor, proxy] : Instruments::factorProxies()) {
        const Instrument* inst = m_market.instruments().find(proxy);
        if (inst && user.holds(inst->feed()))
            readableFactors << proxy;
    }
    const int window = 252;
    // Holdings, benchmark and readable proxies share one set of days, so their series can be
    // paired by index. A short history in any of them shortens the window for all.
    const AlignedReturns a = align(symbols + readableFactors, window, true);
    const std::size_t n = a.days.size();

    std::vector<double> book(n, 0.0);
    if (mv != 0 && n > 0)
        for (const Holding& h : holdings)
            for (std::size_t i = 0; i < n; ++i)
                book[i] += h.mv / mv * a.returns.at(h.symbol)[i];
    // Two returns are the least a variance can be taken from. The figures below hang on this flag
    // and stay null without it.
    const bool haveBook = n >= 2 && !holdings.empty() && mv != 0;
    const std::vector<double> empty;
    // Binds to one of two existing vectors without copying. empty is a named local so that the
    // reference outlives this statement.
    const std::vector<double>& benchR = benchOk && n > 0 ? a.returns.at(bench) : empty;

    const auto vol = haveBook ? quant::annualisedVol(book, a.basisDays) : std::nullopt;
    const auto beta = haveBook && benchOk ? quant::beta(book, benchR) : std::nullopt;
    const auto corr = haveBook && benchOk ? quant::correlation(book, benchR) : std::nullopt;
    std::optional<double> r2, sys, specific;
    // Splits volatility by its correlation with the benchmark. A volatility of 0.20 and a
    // correlation of 0.6 give r2 0.36, a systematic part of 0.12 and a specific part of 0.16.
    // Their squares, not the parts themselves, add up: 0.0144 + 0.0256 = 0.04. The max guards the
    // root against an r2 that rounding has pushed just above 1.
    if (corr && vol) {
        r2 = *corr * *corr;
        sys = *vol * std::sqrt(*r2);
        specific = *vol * std::sqrt(std::max(0.0, 1 - *r2));
    }
    const auto varH95 = haveBook ? quant::historicalVaR(book, 0.95) : std::nullopt;
    const auto varH99 = haveBook ? quant::historicalVaR(book, 0.99) : std::nullopt;
    const auto cvar95 = haveBook ? quant::conditionalVaR(book, 0.95) : std::nullopt;
    const auto varP95 = haveBook ? quant::parametricVaR(book, 0.95) : std::nullopt;
    const auto varP99 = haveBook ? quant::parametricVaR(book, 0.99) : std::nullopt;
    // The covariance of the book with itself is its variance. Taking it from the same function as
    // the covariances below is what makes the risk shares sum to 1. A missing value becomes 0,
    // which switches the shares off.
    const double bookVar = haveBook ? quant::covariance(book, book).value_or(0.0) : 0.0;

    QJsonArray positions;
    for (const Holding& h : holdings) {
        const double w = mv != 0 ? h.mv / mv : 0;
        const std::vector<double>& r = n > 0 ? a.returns.at(h.symbol) : empty;
        std::optional<double> riskContrib, retContrib, own;
        if (haveBook) {
            // Euler allocation: w_i * cov(r_i, r_book) / var(r_book); the shares sum to 1.
            const auto c = quant::covariance(r, book);
            // A weight of 0.5, a covariance of 0.0003 and a variance of 0.0002 give 0.75, sent as
            // 75 percent. A holding that moves against the book gets a negative share.
            if (c && bookVar > 0)
                riskContrib = w * *c / bookVar;
            // The holding's return over the whole window, compounded; its contribution is that
            // figure times today's weight.
            own = quant::compound(r);
            retContrib = w * *own;
        }
        positions.append(QJsonObject {
            { "symbol", h.symbol },
            { "weight_pct", cents(w * 100) },
            { "vol_pct", pct(haveBook ? quant::annualisedVol(r, a.basisDays) : std::nullopt) },
            { "beta", opt(haveBook && benchOk ? quant::beta(r, benchR) : std::nullopt) },
            { "risk_contrib_pct", pct(riskContrib) },
            { "return_contrib_pct", pct(retContrib) },
            { "window_return_pct", pct(own) },
        });
    }
    QJsonArray factors;
    for (const auto& [factor, proxy] : Instruments::factorProxies()) {
        std::optional<double> b;
        // An unreadable proxy still gets its row, with a null beta, so the list of factors is the
        // same for every user. Each beta is measured against one proxy alone, so they are not
        // parts of a sum.
        if (haveBook && readableFactors.contains(proxy))
            b = quant::beta(book, a.returns.at(proxy));
        factors.append(
            QJsonObject { { "factor", factor }, { "symbol", proxy }, { "beta", opt(b) } });
    }
    QJsonObject out;
    out["user"] = user.username;
    out["asof"] = double(now);
    // The number of returns used, at most the 252 asked for.
    out["window"] = int(n);
    out["basis_days"] = a.basisDays;
    out["benchmark"] = bench;
    out["bench_ok"] = benchOk;
    out["market_value"] = cents(mv);
    out["vol_pct"] = pct(vol);
    out["beta"] = opt(beta);
    out["r2"] = opt(r2);
    out["systematic_vol_pct"] = pct(sys);
    out["specific_vol_pct"] = pct(specific);
    out["var_hist_95_pct"] = pct(varH95);
    out["var_hist_99_pct"] = pct(varH99);
    out["cvar_95_pct"] = pct(cvar95);
    out["var_param_95_pct"] = pct(varP95);
    out["var_param_99_pct"] = pct(varP99);
    // Turns the fraction into dollars: 0.021 on a book of -10000 gives 210. The absolute value
    // keeps a net short book from flipping the sign.
    out["var_95_usd"]
        = varH95 ? QJsonValue(std::round(*varH95 * std::abs(mv) * 100) / 100) : QJsonValue();
    out["positions"] = positions;
    out["factors"] = factors;
    out["dropped"] = QJsonArray::fromStringList(dropped);
    out["source"] = SOURCE;
    return out;
}

QJsonObject AnalyticsService::eqs(const User& user)
{
    const std::int64_t now = m_market.nowMs();
    QVector<const Instrument*> universe;
    for (const Instrument* i : m_market.instruments().all())
        if (i->assetClass == AssetClass::Equity || i->assetClass == AssetClass::Etf
            || i->assetClass == AssetClass::Crypto || i->assetClass == AssetClass::Fx)
            universe.push_back(i);
    int funda = 0;
    QJsonArray rows;
    for (const Instrument* inst : universe) {
        const auto fa = fundamentalsOf(*inst, m_seed, now);
        // Counted before the grant check, so universe and funda_symbols describe the whole screen
        // while the rows hold what this user may read.
        funda += fa ? 1 : 0;
        if (!user.holds(inst->feed()))
            continue;
        const std::vector<Bar> daily = m_market.dailyBars(*inst);
        const std::vector<Bar> year = lastYear(daily, now);
        // The latest daily close, as in stats, so that the price matches the end point of the
        // returns.
        const double last = daily.empty() ? m_market.priceAt(*inst, now) : daily.back().close;
        QJsonObject r;
        r["symbol"] = inst->symbol;
        r["asset_class"] = inst->assetClassLabel();
        r["last"] = last;
        r["ret_1w_pct"] = pct(returnSince(daily, now - 7 * DAY_MS));
        r["ret_1m_pct"] = pct(returnSince(daily, now - 30 * DAY_MS));
        r["ret_3m_pct"] = pct(returnSince(daily, now - 91 * DAY_MS));
        // Works on the full history and not on year: it needs a bar at or before the cutoff, while
        // year starts at the cutoff.
        r["ret_1y_pct"] = pct(returnSince(daily, now - 365 * DAY_MS));
        r["vol_1y_pct"]
            = pct(quant::annualisedVol(quant::simpleReturns(closesOf(year)), basisOf(*inst)));
        r["max_dd_1y_pct"] = pct(quant::maxDrawdown(closesOf(year)));
        r["fy"] = fa ? QJsonValue(fa->years.back()) : QJsonValue();
        // Already a percentage, so it is rounded directly; pct would multiply it by 100 again.
        r["net_margin_pct"]
            = fa ? QJsonValue(std::round(fa->netMarginPct * 100) / 100) : QJsonValue();
        r["roe_pct"] = fa ? QJsonValue(std::round(fa->roePct * 100) / 100) : QJsonValue();
        r["rev_growth_pct"] = fa && fa->revGrowthPct
            ? QJsonValue(std::round(*fa->revGrowthPct * 100) / 100)
            : QJsonValue();
        // A price of 150 and earnings of 6 per share give 25. Zero or negative earnings give null,
        // since the ratio would be undefined or misleading.
        r["pe"]
            = fa && fa->eps > 0 ? QJsonValue(std::round(last / fa->eps * 100) / 100) : QJsonValue();
        r["bars"] = int(year.size());
        r["source"] = SOURCE;
        rows.append(r);
    }
    QJsonObject out;
    out["asof"] = double(now);
    out["universe"] = int(universe.size());
    out["funda_symbols"] = funda;
    out["rows"] = rows;
    out["window_days"] = 365;
    out["source"] = QStringLiteral("sandbox screen: simulated daily bars and 10-K figures");
    return out;
}

QJsonObject AnalyticsService::corr(const User& user)
{
    const QString bench = Instruments::benchmark();
    const Instrument* benchInst = m_market.instruments().find(bench);
    const bool benchOk = benchInst && user.holds(benchInst->feed());
    QStringList basket, dropped;
    for (const QString& sym : m_store.watchlist(user.username)) {
        const Instrument* inst = m_market.instruments().find(sym);
        // Unknown, unreadable and short-lived symbols are dropped, as are repeats, so the basket
        // holds distinct symbols that align will accept and at() will find.
        if (!inst || !user.holds(inst->feed()) || m_market.dailyBars(*inst).size() < 3
            || basket.contains(sym))
            dropped << sym;
        else
            basket << sym;
    }
    const int window = 90;
    // The benchmark joins the window but not the basket, so it gets no row of its own unless the
    // user watches it. It can still shorten the window.
    const AlignedReturns a = align(benchOk ? basket + QStringList { bench } : basket, window);
    const bool have = a.days.size() >= 2;
    QJsonArray matrix, betas, vols;
    // Matrix rows and columns, betas and vols follow the order of the basket, which is sent as
    // symbols; a client matches them by position.
    for (const QString& si : basket) {
        QJsonArray row;
        // The diagonal is set to 1 rather than computed, so it shows no rounding error and holds
        // even for a flat series, which has no defined correlation. With fewer than two common
        // returns the whole matrix is null, the diagonal included.
        for (const QString& sj : basket)
            row.append(
                opt(have ? (si == sj ? std::optional<double>(1.0)
                                     : quant::correlation(a.returns.at(si), a.returns.at(sj)))
                         : std::nullopt));
        matrix.append(row);
        betas.append(opt(
            have && benchOk ? quant::beta(a.returns.at(si), a.returns.at(bench)) : std::nullopt));
        vols.append(pct(have ? quant::annualisedVol(a.returns.at(si), a.basisDays) : std::nullopt));
    }
    QJsonObject out;
    out["asof"] = double(m_market.nowMs());
    out["benchmark"] = bench;
    out["bench_ok"] = benchOk;
    out["window"] = int(a.days.size());
    out["basis_days"] = a.basisDays;
    out["symbols"] = QJsonArray::fromStringList(basket);
    out["matrix"] = matrix;
    out["betas"] = betas;
    out["vols"] = vols;
    out["dropped"] = QJsonArray::fromStringList(dropped);
    out["source"] = SOURCE;
    return out;
}

} // namespace sandbox
