/*
 * Builds the option chain of one underlying as JSON, with prices computed from a model. omon()
 * picks an expiry from the generated calendar, derives an at-the-money volatility from recent
 * daily closes, bends it per strike, and prices a call and usually a put at strikes around spot.
 * Volume and open interest come from a hash-seeded sequence, so they need no stored state. The
 * strike nearest spot also supplies the summary volatility and expected move.
 */
#include "AnalyticsService.h"

#include "Market.h"
#include "Quant.h"

#include <ql/option.hpp>
#include <ql/pricingengines/blackcalculator.hpp>

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <QSet>

#include <cmath>
#include <set>

namespace sandbox {

namespace {

constexpr std::int64_t DAY_MS = 86400000;
// Time to expiry is in calendar years: 30 days is 30 / 365 = 0.082.
constexpr double YEAR_MS = 365.0 * DAY_MS;

/// Underlyings with the deepest option markets: weeklies two months out, monthlies, quarterlies
/// and the next two January LEAPS. Every other underlying lists the next four monthlies only.
bool deepChain(const Instrument& inst)
{
    static const QSet<QString> deep { "SPY", "QQQ", "IWM", "AAPL", "MSFT", "NVDA", "TSLA", "AMZN",
        "META", "GOOGL", "BTC-USD", "ETH-USD" };
    return deep.contains(inst.symbol);
}

/// Listed expiries after @p nowMs, at 20:00 UTC (the US close), nearest first: third Fridays of
/// the month, plus for a deep chain the next eight weekly Fridays, the quarterly third Fridays
/// of the next year and the third Fridays of the next two Januaries.
std::vector<std::int64_t> listedExpiries(const Instrument& inst, std::int64_t nowMs)
{
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()).date();
    auto at = [](const QDate& d) {
        return QDateTime(d, QTime(20, 0), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    // Expects the first day of a month. Qt numbers Monday 1 to Sunday 7, so a month starting on
    // Saturday gives (5 - 6 + 7) % 7 = 6 days to the first Friday, the 7th, and 14 more reach the
    // 21st.
    auto thirdFriday
        = [](const QDate& month) { return month.addDays((5 - month.dayOfWeek() + 7) % 7 + 14); };
    const bool deep = deepChain(inst);
    // The set sorts the dates and merges duplicates, since a weekly Friday can also be a monthly
    // expiry.
    std::set<std::int64_t> out;
    QDate month(today.year(), today.month(), 1);
    std::size_t monthlies = 0;
    // This month's expiry counts until its close has passed; after that the loop moves on a month
    // and still collects the full number.
    for (int k = 0; monthlies < (deep ? 6u : 4u) && k < 12; ++k, month = month.addMonths(1))
        if (const std::int64_t t = at(thirdFriday(month)); t > nowMs) {
            out.insert(t);
            ++monthlies;
        }
    if (deep) {
        // Today itself when today is a Friday. If its close has passed, the spare rounds of the
        // loop below still allow eight weeklies.
        QDate friday = today.addDays((5 - today.dayOfWeek() + 7) % 7);
        for (int added = 0, k = 0; added < 8 && k < 10; ++k, friday = friday.addDays(7))
            if (at(friday) > nowMs) {
                out.insert(at(friday));
                ++added;
            }
        for (int k = 7; k <= 12; ++k) {
            const QDate m = QDate(today.year(), today.month(), 1).addMonths(k);
            if (m.month() % 3 == 0)
                out.insert(at(thirdFriday(m)));
        }
        for (int y = 1; y <= 2; ++y)
            out.insert(at(thirdFriday(QDate(today.year() + y, 1, 1))));
    }
    return { out.begin(), out.end() };
}

/// A round strike spacing near 1.25 % of spot: 1, 2, 2.5 or 5 times a power of ten.
double strikeStep(double spot)
{
    const double raw = spot * 0.0125;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : { 1.0, 2.0, 2.5, 5.0, 10.0 })
        if (raw <= m * p * 1.2)
            return m * p;
    return 10 * p;
}

double round2(double v) { return std::round(v * 100) / 100; }

} // namespace

QJsonObject AnalyticsService::omon(const Instrument& inst, std::int64_t expirySecs)
{
    if (inst.assetClass != AssetClass::Equity && inst.assetClass != AssetClass::Etf
        && inst.assetClass != AssetClass::Crypto)
        throw HttpError(404, QStringLiteral("no options listed for %1").arg(inst.symbol));
    const std::int64_t now = m_market.nowMs();
    const std::vector<std::int64_t> expiries = listedExpiries(inst, now);
    // The list holds at least the coming monthlies, so front() exists and is the nearest expiry,
    // used when expirySecs is 0.
    std::int64_t expiry = expiries.front();
    if (expirySecs != 0) {
        // The request is in seconds and must match a listed expiry exactly; the calendar and the
        // reported expiries are in milliseconds.
        const auto it = std::find(expiries.begin(), expiries.end(), expirySecs * 1000);
        if (it == expiries.end())
            throw HttpError(
                404, QStringLiteral("no %1 options expire at %2").arg(inst.symbol).arg(expirySecs));
        expiry = *it;
    }
    const double spot = m_market.priceAt(inst, now);
    const Instrument* shortRate = m_market.instruments().find(QStringLiteral("UST3M"));
    const double ratePct = shortRate ? m_market.priceAt(*shortRate, now) : 4.0;
    const double r = ratePct / 100;
    // At least one hour is assumed, which keeps the time and the standard deviation away from zero
    // just before expiry.
    const double T = std::max(double(expiry - now), 3600000.0) / YEAR_MS;

    // Implied volatility: realised 30-day volatility plus a small premium, a gentle term slope
    // and a put skew with some curvature.
    std::vector<double> closes;
    for (const Bar& b : m_market.dailyBars(inst))
        closes.push_back(b.close);
    const std::vector<double> rets = quant::simpleReturns(closes);
    // Takes fewer returns when the history is short, so the start iterator stays inside the
    // vector.
    std::vector<double> last30(
        rets.end() - std::min<std::ptrdiff_t>(30, std::ptrdiff_t(rets.size())), rets.end());
    const double realised
        = quant::annualisedVol(last30, inst.tradesEveryDay() ? 365 : 252).value_or(inst.volAnnual);
    // Realised 0.20 at three months gives 0.20 * 1.05 * 1 + 0.01 = 0.22; at a year or more the
    // term factor is 0.9625 and the result about 0.212.
    const double atm
        = std::clamp(realised, 0.08, 1.5) * 1.05 * (1 + 0.05 * (0.25 - std::min(T, 1.0))) + 0.01;
    const double forward = spot * std::exp(r * T);
    const double discount = std::exp(-r * T);
    // A strike 10 % below the forward has m = -0.105 and gets about 1.07 times the at-the-money
    // volatility; one 10 % above gets about 0.97 times.
    auto ivAt = [&](double K) {
        const double m = std::log(K / forward);
        return std::max(0.05, atm * (1 - 0.5 * m + 1.5 * m * m));
    };

    const double step = strikeStep(spot);
    const double centre = std::round(spot / step) * step;
    QJsonArray rows;
    double atmDist = 1e300;
    std::optional<double> atmIv, straddle;
    // The same symbol, seed and expiry restart the same sequence, so repeated requests see the
    // same jitter.
    std::uint64_t h = stableHash(inst.symbol) ^ m_seed ^ std::uint64_t(expiry);
    auto jitter = [&h]() {
        h = h * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits scaled by 2^-53 give a value in [0, 1).
        return double(h >> 11) * 0x1.0p-53;
    };
    for (int k = -10; k <= 10; ++k) {
        const double K = centre + k * step;
        if (K <= 0)
            continue;
        const double iv = ivAt(K);
        // The calculator takes the deviation over the whole life, not per year: 0.22 at T = 0.25
        // becomes 0.11.
        const double stdDev = iv * std::sqrt(T);
        QJsonObject row;
        row["strike"] = K;
        double mids[2] = { 0, 0 };
        for (int side = 0; side < 2; ++side) {
            // Far above the money only calls are listed: no one writes puts that deep in it.
            if (side == 1 && k >= 8) {
                // An explicit null keeps the key in the row.
                row["put"] = QJsonValue();
                continue;
            }
            const auto type = side == 0 ? QuantLib::Option::Call : QuantLib::Option::Put;
            QuantLib::BlackCalculator bc(type, K, forward, stdDev, discount);
            const double mid = bc.value();
            mids[side] = mid;
            // The half spread is 2 % of the mid but at least one cent: a mid of 5.00 quotes 4.90
            // to 5.10. For tiny mids the bid stops at zero.
            const double half = std::max(0.01, round2(mid * 0.02));
            const double moneyness = std::log(K / spot);
            // Activity fades with distance from spot, to about 70 % at a strike 10 % above it,
            // times a random 0.5 to 1.5.
            const double interest = std::exp(-moneyness * moneyness * 40) * (0.5 + jitter());
            QJsonObject o;
            o["last"] = round2(mid);
            o["bid"] = std::max(0.0, round2(mid - half));
            o["ask"] = round2(mid + half);
            o["volume"] = std::round(2000 * interest);
            o["open_interest"] = std::round(15000 * interest * (0.7 + 0.6 * jitter()));
            o["iv_pct"] = std::round(iv * 10000) / 100;
            o["delta"] = std::round(bc.delta(spot) * 10000) / 10000;
            o["gamma"] = std::round(bc.gamma(spot) * 1e6) / 1e6;
            o["theta"] = std::round(bc.thetaPerDay(spot, T) * 10000) / 10000;
            // Divided by 100 to give the price change per volatility point.
            o["vega"] = std::round(bc.vega(T) / 100 * 10000) / 10000;
            row[side == 0 ? "call" : "put"] = o;
        }
        // Strikes ascend and the test is strict, so on a tie the lower strike wins.
        if (std::abs(K - spot) < atmDist) {
            atmDist = std::abs(K - spot);
            atmIv = iv;
            straddle = mids[0] + mids[1];
        }
        rows.append(row);
    }
    QJsonArray exp;
    for (std::int64_t e : expiries)
        exp.append(double(e));
    QJsonObject out;
    out["symbol"] = inst.symbol;
    out["spot"] = spot;
    out["expiry"] = double(expiry);
    // Uses the real time left, not the floored T; 36 hours gives 1.5.
    out["dte"] = std::round(double(expiry - now) / DAY_MS * 100) / 100;
    out["expiries"] = exp;
    out["risk_free_pct"] = ratePct;
    out["rate_source"] = QStringLiteral("UST3M par yield");
    out["atm_iv_pct"] = atmIv ? QJsonValue(std::round(*atmIv * 10000) / 100) : QJsonValue();
    // A straddle worth 9 on a spot of 200 gives 4.5.
    out["expected_move_pct"]
        = straddle && spot > 0 ? QJsonValue(round2(*straddle / spot * 100)) : QJsonValue();
    out["rows"] = rows;
    out["source"] = QStringLiteral("Black-Scholes-Merton (QuantLib) on simulated volatility");
    return out;
}

} // namespace sandbox
