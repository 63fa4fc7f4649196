/*
 * Turns an instrument, or the market as a whole, into one line of simulated news. An instrument's
 * asset class selects a table of wordings, the caller's number selects an entry in it, and the
 * instrument's display name replaces the %1 marker. Market-wide lines come from a table without
 * markers and skip that last step. Nothing here keeps state or draws random numbers, so the same
 * instrument and number give the same text, and variety is up to the caller.
 */
#include "Headlines.h"

#include <iterator>

namespace sandbox {

namespace {

// Each class mixes favourable, unfavourable and neutral wordings, so the news tone of a subject
// varies with the draw.
const char* const COMPANY[] = {
    "%1 shares climb after upbeat guidance",
    "%1 beats earnings estimates as demand surges",
    "Analysts upgrade %1 on strong growth outlook",
    "%1 rallies to a record high",
    "%1 to present at industry conference next week",
    "%1 announces leadership changes",
    "%1 schedules quarterly results date",
    "%1 falls after regulator opens probe",
    "%1 misses revenue forecast, shares slide",
    "%1 cuts outlook amid weak demand",
    "Downgrade weighs on %1 as concerns mount",
    "%1 not expected to cut guidance, sources say",
};

const char* const FUND[] = {
    "%1 draws record inflows as investors add exposure",
    "%1 climbs as its index rallies",
    "%1 sees heavy outflows as investors cut risk",
    "%1 slips as its index falls",
    "%1 rebalances its holdings at the index review",
    "%1 trading volume jumps ahead of options expiry",
    "%1 holds steady as investors await the policy meeting",
    "%1 tumbles in a broad sell-off",
};

const char* const COIN[] = {
    "%1 climbs as exchange inflows surge",
    "%1 rallies to a record high",
    "%1 developers set a date for the next network upgrade",
    "%1 holds steady as traders watch on-chain activity",
    "%1 falls as large holders move coins to exchanges",
    "%1 slides after a major exchange outage",
    "%1 slips as regulators open a probe into token listings",
    "%1 tumbles in a leveraged sell-off",
    "Funds add %1 as spot demand rebounds",
};

const char* const CURRENCY[] = {
    "%1 climbs after the central bank signals higher rates",
    "%1 falls as weak data weighs on the currency",
    "%1 holds steady ahead of the rate decision",
    "%1 rises as yield spreads widen",
    "%1 slips as traders trim positions before the jobs report",
    "%1 little changed as officials talk down volatility",
    "%1 jumps after a surprise inflation print",
    "%1 drops as risk appetite fades",
};

// The wordings add "futures" themselves where they need it, so the name goes in bare: "Natural
// Gas" gives "Natural Gas futures climb as supply tightens".
const char* const COMMODITY[] = {
    "%1 futures climb as supply tightens",
    "%1 futures rally on a strong demand outlook",
    "%1 futures fall as inventories build",
    "%1 futures slide on weak demand concerns",
    "%1 futures steady ahead of the inventory report",
    "%1 futures jump as weather threatens supply",
    "Traders roll %1 positions ahead of contract expiry",
    "%1 futures slip as the dollar firms",
};

// Here %1 is a maturity, not a full name: "10-Year" gives "Treasury 10-Year yield climbs ahead of
// the auction".
const char* const RATE[] = {
    "Treasury %1 yield climbs ahead of the auction",
    "Treasury %1 yield falls as investors seek safety",
    "Treasury %1 yield steady before the policy meeting",
    "Treasury %1 yield jumps after strong jobs data",
};

// These carry no %1, because marketHeadline() returns the entry as it stands.
const char* const MARKET[] = {
    "Stocks rise as inflation cools",
    "Treasury yields climb ahead of central bank decision",
    "Oil slips on rising inventories",
    "Dollar weakens after soft jobs data",
    "Global markets steady as investors await policy meeting",
    "Crypto markets rally as fund inflows surge",
    "Tech sell-off deepens on rate fears",
    "Gold gains as investors seek safety",
};

// N is deduced from the array, so a table can grow or shrink without a count to update. The
// remainder keeps any pick in range: 14 gives entry 2 of the 12 in COMPANY and also entry 2 of the
// 4 in RATE.
template <std::size_t N> QString pickFrom(const char* const (&set)[N], std::uint64_t pick)
{
    return QString::fromUtf8(set[pick % N]);
}

} // namespace

QString headlineName(const Instrument& inst)
{
    switch (inst.assetClass) {
    case AssetClass::Etf:
        return inst.symbol;
    case AssetClass::Fx:
        // Expects a six-letter symbol without a separator: "EURUSD" splits into "EUR" and "USD".
        return inst.symbol.left(3) + QLatin1Char('/') + inst.symbol.mid(3);
    case AssetClass::Treasury:
        // Fields count from 0, so this takes the third word, "10-Year"; a name with fewer words
        // gives an empty string.
        return inst.name.section(QLatin1Char(' '), 2, 2); // "US Treasury 10-Year Par Yield"
    case AssetClass::Future:
    case AssetClass::FutureContract:
        return inst.name;
    case AssetClass::Crypto:
    case AssetClass::Equity:
        break;
    }
    // Coins and companies end up here. The comma is dropped because it clings to the first word:
    // "Amazon, Inc." would otherwise give "Amazon,".
    return inst.name.section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(','));
}

QString headlineAbout(const Instrument& inst, std::uint64_t pick)
{
    QString wording;
    // There is no default case: an asset class without a branch would leave the wording empty, and
    // so the headline too. A new class needs a branch here and a look at headlineName().
    switch (inst.assetClass) {
    case AssetClass::Equity:
        wording = pickFrom(COMPANY, pick);
        break;
    case AssetClass::Etf:
        wording = pickFrom(FUND, pick);
        break;
    case AssetClass::Crypto:
        wording = pickFrom(COIN, pick);
        break;
    case AssetClass::Fx:
        wording = pickFrom(CURRENCY, pick);
        break;
    case AssetClass::Future:
    case AssetClass::FutureContract:
        wording = pickFrom(COMMODITY, pick);
        break;
    case AssetClass::Treasury:
        wording = pickFrom(RATE, pick);
        break;
    }
    return wording.arg(headlineName(inst));
}

QString marketHeadline(std::uint64_t pick) { return pickFrom(MARKET, pick); }

} // namespace sandbox
