/*
 * Builds the catalog of simulated instruments and answers lookups on it. Factory functions fill in
 * the defaults of each asset class, the constructor feeds their results to add(), and each future
 * also gets eight dated contracts whose months follow from the start time. add() owns the objects
 * and indexes them by insertion order and by symbol: find() uses the symbol index, while
 * ofClass(), contractsOf() and search() walk the ordered list. The expiry functions depend on
 * their arguments alone, so the listing here and the carry calculation in Market agree on which
 * contract is the front.
 */
#include "Instruments.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace sandbox {

namespace {

// Leaves weekdaysOnly and dailyOnly at false, so these trade through weekends and serve intraday
// bars.
Instrument crypto(const char* sym, const char* name, double px, double vol, int dec, double volu)
{
    Instrument i;
    i.symbol = sym;
    i.name = name;
    i.exchange = "CRYPTO";
    i.type = "Crypto";
    i.assetClass = AssetClass::Crypto;
    i.currency = "USD";
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = "crypto";
    i.groupLoading = 0.7;
    i.decimals = dec;
    i.volumeBase = volu;
    return i;
}

Instrument usEquity(const char* sym, const char* name, const char* exch, double px, double vol,
    std::int64_t cik, double revenue, int fyMonth)
{
    Instrument i;
    i.symbol = sym;
    i.name = name;
    i.exchange = exch;
    i.type = "Equity";
    i.assetClass = AssetClass::Equity;
    i.currency = "USD";
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = "us-eq";
    i.groupLoading = 0.6;
    i.weekdaysOnly = true;
    i.volumeBase = 3e7;
    i.cik = cik;
    i.revenueBase = revenue;
    i.fiscalYearEndMonth = fyMonth;
    return i;
}

// Funds share the "us-eq" factor with the US stocks. Two members' shocks correlate by the product
// of their loadings: SPY at 0.95 against a stock at 0.6 gives 0.57, while TLT at 0.1 gives 0.06.
Instrument etf(const char* sym, const char* name, double px, double vol, double loading)
{
    Instrument i;
    i.symbol = sym;
    i.name = name;
    i.exchange = "NYSE Arca";
    i.type = "ETF";
    i.assetClass = AssetClass::Etf;
    i.currency = "USD";
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = "us-eq";
    i.groupLoading = loading;
    i.weekdaysOnly = true;
    i.volumeBase = 5e6;
    return i;
}

// Each market passes its own group, so Tokyo listings move together but independently of London
// ones. px is in the quote unit of ccy: VOD.L at 72 with "GBp" means 72 pence.
Instrument globalEquity(const char* sym, const char* name, const char* exch, const char* ccy,
    double px, double vol, const char* group)
{
    Instrument i;
    i.symbol = sym;
    i.name = name;
    i.exchange = exch;
    i.type = "Equity";
    i.assetClass = AssetClass::Equity;
    i.currency = ccy;
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = group;
    i.groupLoading = 0.5;
    i.weekdaysOnly = true;
    i.volumeBase = 8e6;
    return i;
}

Instrument fx(const char* sym, const char* name, double px, double vol, int dec)
{
    Instrument i;
    i.symbol = sym;
    i.name = name;
    i.exchange = "FX";
    i.type = "FX";
    i.assetClass = AssetClass::Fx;
    // A pair is priced in its second currency: USDJPY yields JPY. The symbol must therefore end in
    // that code, with no suffix, which is also the form Market::dollarLeg() looks up.
    i.currency = QString::fromLatin1(sym).right(3);
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = "usd";
    i.groupLoading = 0.5;
    i.decimals = dec;
    i.dailyOnly = true;
    i.weekdaysOnly = true;
    i.volumeBase = 0;
    return i;
}

// basePrice holds a yield in percent, and the price model moves its logarithm, so the volatility
// is relative: a daily step is about 0.18 / sqrt(365) = 0.94% of the level, or some 4 basis points
// on a 4.2% yield.
Instrument tenor(const char* sym, const char* label, double yieldPct)
{
    Instrument i;
    i.symbol = sym;
    i.name = QStringLiteral("US Treasury %1 Par Yield").arg(QLatin1String(label));
    i.exchange = "UST";
    i.type = "Treasury";
    i.assetClass = AssetClass::Treasury;
    i.currency = "USD";
    i.basePrice = yieldPct;
    i.volAnnual = 0.18;
    i.group = "ust";
    // Tenors move almost as one curve: a looser loading scatters neighbouring tenors by more
    // than the curve's own shape, and the 2s10s inversion would come and go with the seed.
    i.groupLoading = 0.995;
    i.decimals = 3;
    i.dailyOnly = true;
    i.weekdaysOnly = true;
    i.volumeBase = 0;
    return i;
}

// sector doubles as the factor group, so energy futures share shocks with each other but not with
// metals. A negative carry, such as -0.06 for CL, prices later contracts below nearer ones.
Instrument future(const char* sym, const char* root, const char* name, const char* sector,
    const char* unit, const char* exch, double px, double vol, double carry, int dec)
{
    Instrument i;
    i.symbol = sym;
    i.root = root;
    i.name = name;
    i.exchange = exch;
    i.type = "Future";
    i.assetClass = AssetClass::Future;
    i.currency = "USD";
    i.basePrice = px;
    i.volAnnual = vol;
    i.group = sector;
    i.groupLoading = 0.4;
    i.decimals = dec;
    // Futures trade through the day: GP charts them from minute bars up, as it does equities.
    i.weekdaysOnly = true;
    i.sector = sector;
    i.unit = unit;
    i.carryAnnual = carry;
    i.volumeBase = 2e5;
    return i;
}

// Exchange month letters in calendar order, indexed by month - 1: F is January, N is July, Z is
// December.
const char MONTH_CODES[] = "FGHJKMNQUVXZ";

QDate utcDate(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).date();
}

} // namespace

// Xors in each UTF-16 code unit, then multiplies, letting the 64-bit value wrap. The constants and
// the order of the two steps feed the keys of the price paths, so altering them changes the
// simulated histories.
std::uint64_t stableHash(const QString& text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

QString Instrument::assetClassLabel() const
{
    switch (assetClass) {
    case AssetClass::Crypto:
        return QStringLiteral("crypto");
    case AssetClass::Equity:
    case AssetClass::Etf:
        return QStringLiteral("equity");
    case AssetClass::Fx:
        return QStringLiteral("fx");
    case AssetClass::Treasury:
        return QStringLiteral("rates");
    case AssetClass::Future:
    case AssetClass::FutureContract:
        return QStringLiteral("commodity");
    }
    return QStringLiteral("equity");
}

QString Instrument::majorCurrency() const
{
    return currency == QLatin1String("GBp") ? QStringLiteral("GBP") : currency;
}

// Cents show up in the unit of a future, whose currency stays "USD", so both fields are checked.
// ZC at 440 USc/bu is 4.40 dollars, and VOD.L at 72 GBp is 0.72 pounds.
double Instrument::majorUnitsPerQuoteUnit() const
{
    return currency == QLatin1String("GBp") || unit.startsWith(QLatin1String("USc/")) ? 0.01 : 1.0;
}

// The order of these calls is the catalog order, which all() exposes and search() uses to break
// ties. nowMs affects nothing but the listed contract months.
Instruments::Instruments(std::int64_t nowMs)
{
    add(crypto("BTC-USD", "Bitcoin", 68000, 0.55, 2, 3e4));
    add(crypto("ETH-USD", "Ethereum", 3400, 0.65, 2, 4e5));
    add(crypto("SOL-USD", "Solana", 150, 0.85, 2, 3e6));
    add(crypto("XRP-USD", "XRP", 0.55, 0.8, 4, 1e9));
    add(crypto("ADA-USD", "Cardano", 0.45, 0.85, 4, 6e8));
    add(crypto("DOGE-USD", "Dogecoin", 0.13, 0.95, 5, 2e9));

    add(usEquity("AAPL", "Apple Inc.", "NASDAQ", 195, 0.26, 320193, 391e9, 9));
    add(usEquity("MSFT", "Microsoft Corporation", "NASDAQ", 425, 0.24, 789019, 245e9, 6));
    add(usEquity("NVDA", "NVIDIA Corporation", "NASDAQ", 125, 0.5, 1045810, 130e9, 1));
    add(usEquity("TSLA", "Tesla, Inc.", "NASDAQ", 240, 0.55, 1318605, 97e9, 12));
    add(usEquity("AMZN", "Amazon.com, Inc.", "NASDAQ", 185, 0.3, 1018724, 638e9, 12));
    add(usEquity("GOOGL", "Alphabet Inc. Class A", "NASDAQ", 170, 0.28, 1652044, 350e9, 12));
    add(usEquity("META", "Meta Platforms, Inc.", "NASDAQ", 520, 0.35, 1326801, 165e9, 12));
    add(usEquity("JPM", "JPMorgan Chase & Co.", "NYSE", 205, 0.22, 19617, 177e9, 12));
    add(usEquity("XOM", "Exxon Mobil Corporation", "NYSE", 115, 0.24, 34088, 340e9, 12));
    add(usEquity("JNJ", "Johnson & Johnson", "NYSE", 155, 0.16, 200406, 88e9, 12));
    add(usEquity("V", "Visa Inc.", "NYSE", 280, 0.2, 1403161, 36e9, 9));
    add(usEquity("WMT", "Walmart Inc.", "NYSE", 70, 0.18, 104169, 681e9, 1));

    add(etf("SPY", "SPDR S&P 500 ETF Trust", 560, 0.16, 0.95));
    add(etf("QQQ", "Invesco QQQ Trust", 480, 0.21, 0.9));
    add(etf("IWM", "iShares Russell 2000 ETF", 215, 0.22, 0.8));
    add(etf("MTUM", "iShares MSCI USA Momentum Factor ETF", 200, 0.19, 0.85));
    add(etf("QUAL", "iShares MSCI USA Quality Factor ETF", 175, 0.16, 0.9));
    add(etf("VLUE", "iShares MSCI USA Value Factor ETF", 110, 0.17, 0.85));
    add(etf("USMV", "iShares MSCI USA Min Vol Factor ETF", 88, 0.11, 0.8));
    add(etf("TLT", "iShares 20+ Year Treasury Bond ETF", 92, 0.15, 0.1));
    add(etf("GLD", "SPDR Gold Shares", 220, 0.14, 0.1));

    add(globalEquity("7203.T", "Toyota Motor Corporation", "Tokyo", "JPY", 2900, 0.27, "jp-eq"));
    add(globalEquity("6758.T", "Sony Group Corporation", "Tokyo", "JPY", 3300, 0.3, "jp-eq"));
    add(globalEquity("VOD.L", "Vodafone Group Plc", "London", "GBp", 72, 0.25, "uk-eq"));
    add(globalEquity("SHEL.L", "Shell plc", "London", "GBp", 2700, 0.22, "uk-eq"));
    add(globalEquity(
        "RELIANCE.NS", "Reliance Industries Limited", "NSE", "INR", 2900, 0.24, "in-eq"));
    add(globalEquity("INFY.NS", "Infosys Limited", "NSE", "INR", 1800, 0.26, "in-eq"));
    add(globalEquity("SAP.DE", "SAP SE", "XETRA", "EUR", 200, 0.25, "eu-eq"));
    add(globalEquity("ASML.AS", "ASML Holding N.V.", "Amsterdam", "EUR", 850, 0.35, "eu-eq"));
    add(globalEquity(
        "0700.HK", "Tencent Holdings Limited", "Hong Kong", "HKD", 380, 0.32, "hk-eq"));

    add(fx("EURUSD", "Euro / US Dollar", 1.08, 0.07, 5));
    add(fx("USDJPY", "US Dollar / Japanese Yen", 150, 0.09, 3));
    add(fx("GBPUSD", "British Pound / US Dollar", 1.27, 0.08, 5));
    add(fx("USDCHF", "US Dollar / Swiss Franc", 0.88, 0.07, 5));
    add(fx("AUDUSD", "Australian Dollar / US Dollar", 0.66, 0.1, 5));
    add(fx("USDCAD", "US Dollar / Canadian Dollar", 1.36, 0.06, 5));
    // The rupee and the Hong Kong dollar price the NSE and Hong Kong listings in dollars.
    add(fx("USDINR", "US Dollar / Indian Rupee", 83.5, 0.05, 4));
    add(fx("USDHKD", "US Dollar / Hong Kong Dollar", 7.81, 0.006, 5));

    // An inverted curve: bills above the belly, the 2-year above the 10-year, the 20-year above
    // the 30-year.
    add(tenor("UST1M", "1-Month", 4.45));
    add(tenor("UST3M", "3-Month", 4.48));
    add(tenor("UST6M", "6-Month", 4.4));
    add(tenor("UST1Y", "1-Year", 4.28));
    add(tenor("UST2Y", "2-Year", 4.2));
    add(tenor("UST3Y", "3-Year", 4.08));
    add(tenor("UST5Y", "5-Year", 3.98));
    add(tenor("UST7Y", "7-Year", 3.96));
    add(tenor("UST10Y", "10-Year", 3.95));
    add(tenor("UST20Y", "20-Year", 4.18));
    add(tenor("UST30Y", "30-Year", 4.1));

    const Instrument futures[] = {
        future("CL=F", "CL", "Crude Oil WTI", "ENERGY", "USD/bbl", "NYMEX", 76, 0.35, -0.06, 2),
        future("BZ=F", "BZ", "Brent Crude Oil", "ENERGY", "USD/bbl", "ICE", 80, 0.32, -0.05, 2),
        future("NG=F", "NG", "Natural Gas", "ENERGY", "USD/MMBtu", "NYMEX", 2.9, 0.6, 0.12, 3),
        future("HO=F", "HO", "Heating Oil", "ENERGY", "USD/gal", "NYMEX", 2.5, 0.33, -0.03, 4),
        future("GC=F", "GC", "Gold", "METALS", "USD/oz", "COMEX", 2350, 0.15, 0.045, 1),
        future("SI=F", "SI", "Silver", "METALS", "USD/oz", "COMEX", 28, 0.28, 0.05, 3),
        future("HG=F", "HG", "Copper", "METALS", "USD/lb", "COMEX", 4.3, 0.24, 0.02, 4),
        future("PL=F", "PL", "Platinum", "METALS", "USD/oz", "NYMEX", 980, 0.26, 0.03, 1),
        future("ZC=F", "ZC", "Corn", "AGRICULTURE", "USc/bu", "CBOT", 440, 0.25, 0.07, 2),
        future("ZW=F", "ZW", "Wheat", "AGRICULTURE", "USc/bu", "CBOT", 560, 0.3, 0.08, 2),
        future("ZS=F", "ZS", "Soybeans", "AGRICULTURE", "USc/bu", "CBOT", 1150, 0.2, 0.0, 2),
        future("KC=F", "KC", "Coffee", "AGRICULTURE", "USc/lb", "ICE", 220, 0.35, -0.04, 2),
    };
    for (const Instrument& f : futures) {
        add(f);
        addContracts(f, nowMs);
    }
}

void Instruments::add(Instrument inst)
{
    // Each instrument gets its own heap allocation so that its address survives growth of m_store;
    // both indexes and the pointers handed to callers rely on that. Symbols must be unique: on a
    // duplicate, m_bySymbol keeps the first entry while m_ordered lists both.
    auto owned = std::make_unique<Instrument>(std::move(inst));
    const Instrument* p = owned.get();
    m_store.push_back(std::move(owned));
    m_ordered.push_back(p);
    m_bySymbol.emplace(p->symbol, p);
}

// Lists eight consecutive delivery months, starting with the current front. On 10 June the June
// delivery has already expired, around 20 May, so the loop moves on to July, which expires around
// 20 June, and the first symbol of CL carries month letter N.
void Instruments::addContracts(const Instrument& front, std::int64_t nowMs)
{
    // The front and the seven contracts after it.
    const std::int64_t firstExpiry = frontExpiryMs(nowMs);
    QDate month = utcDate(nowMs);
    month = QDate(month.year(), month.month(), 1);
    while (contractExpiryMs(month.year(), month.month()) < firstExpiry)
        month = month.addMonths(1);
    for (int n = 0; n < 8; ++n, month = month.addMonths(1)) {
        Instrument c = front;
        c.assetClass = AssetClass::FutureContract;
        c.type = "Future contract";
        // A non-empty front marks a listed contract: contractsOf() filters on it, and Market
        // resolves it to the instrument whose path the contract follows.
        c.front = front.symbol;
        c.contractYear = month.year();
        c.contractMonth = month.month();
        c.symbol = QStringLiteral("%1%2%3")
                       .arg(front.root)
                       .arg(QChar::fromLatin1(MONTH_CODES[month.month() - 1]))
                       .arg(month.year() % 100, 2, 10, QChar('0'));
        c.name = QStringLiteral("%1 %2").arg(front.name, month.toString("MMM yyyy"));
        c.expiryMs = contractExpiryMs(month.year(), month.month());
        // Volume thins out along the curve: the nearest contract gets 1/2 of the front's 2e5
        // units, the second 1/3, the eighth 1/9.
        c.volumeBase = front.volumeBase / (2 + n);
        add(c);
    }
}

// Works from the first of the month, where stepping back a month cannot clamp the day, and adds 19
// days to reach the 20th. A January delivery lands in December of the year before; a 20th on a
// Sunday moves back two days.
std::int64_t Instruments::contractExpiryMs(int year, int month)
{
    // Close enough to the exchanges' rules for a curve, and always a weekday, so the front
    // never changes over a weekend when nothing trades.
    QDate day = QDate(year, month, 1).addMonths(-1).addDays(19);
    while (day.dayOfWeek() > 5)
        day = day.addDays(-1);
    return QDateTime(day, QTime(19, 30), QTimeZone::utc()).toMSecsSinceEpoch();
}

// Compares dates, not instants: on the expiry day itself the test fails from midnight on, hours
// before 19:30, and the next month is chosen. The loop needs no end condition because expiry moves
// forward with each month.
std::int64_t Instruments::frontExpiryMs(std::int64_t ms)
{
    const QDate today = utcDate(ms);
    for (QDate month = QDate(today.year(), today.month(), 1);; month = month.addMonths(1)) {
        const std::int64_t expiry = contractExpiryMs(month.year(), month.month());
        if (utcDate(expiry) > today)
            return expiry;
    }
}

// Returns null for an unknown symbol, so callers must test the result. The match is
// case-sensitive, unlike search().
const Instrument* Instruments::find(const QString& symbol) const
{
    const auto it = m_bySymbol.find(symbol);
    return it == m_bySymbol.end() ? nullptr : it->second;
}

QVector<const Instrument*> Instruments::ofClass(AssetClass c) const
{
    QVector<const Instrument*> out;
    for (const Instrument* i : m_ordered)
        if (i->assetClass == c)
            out.push_back(i);
    return out;
}

// The continuous symbol has an empty front field, so it is not part of its own contract list.
QVector<const Instrument*> Instruments::contractsOf(const QString& frontSymbol) const
{
    QVector<const Instrument*> out;
    for (const Instrument* i : m_ordered)
        if (i->front == frontSymbol)
            out.push_back(i);
    std::sort(out.begin(), out.end(),
        [](const Instrument* a, const Instrument* b) { return a->expiryMs < b->expiryMs; });
    return out;
}

// Scores each instrument against the upper-cased query, sorts, then cuts to limit. For "gold",
// GC=F scores 30 by name prefix, GLD 40 because a later word of its name matches, and the dated
// gold contracts 130. A blank query returns nothing rather than the whole catalog.
QVector<const Instrument*> Instruments::search(const QString& query, int limit) const
{
    const QString q = query.trimmed().toUpper();
    if (q.isEmpty())
        return {};
    // Lower score = better: exact ticker, ticker prefix, name word prefix, substring anywhere.
    struct Hit
    {
        int score;
        int order;
        const Instrument* inst;
    };
    std::vector<Hit> hits;
    // Separators are stripped from both sides, so "btc/usd" and "btcusd" both find BTC-USD with
    // score 0.
    const QString qCompact = QString(q).remove(' ').remove('-').remove('/');
    for (int idx = 0; idx < m_ordered.size(); ++idx) {
        const Instrument* i = m_ordered[idx];
        const QString sym = i->symbol.toUpper();
        const QString symCompact = QString(sym).remove('-').remove('=');
        const QString name = i->name.toUpper();
        // Stays at -1 when nothing matches. The ticker prefix branch adds the length difference,
        // so for "S" SPY scores 12 and SOL-USD 16, both still ahead of the 30 of a name prefix.
        int score = -1;
        if (sym == q || symCompact == qCompact)
            score = 0;
        else if (sym.startsWith(q) || symCompact.startsWith(qCompact))
            score = 10 + int(sym.size() - q.size());
        else if (name.startsWith(q))
            score = 30;
        else {
            const QStringList words
                = name.split(QRegularExpression("[^A-Z0-9]+"), Qt::SkipEmptyParts);
            for (const QString& w : words)
                if (w.startsWith(q)) {
                    score = 40;
                    break;
                }
            // Reached with a negative score when no word starts with the query: "coin" sits inside
            // Bitcoin and scores 60.
            if (score < 0 && (name.contains(q) || sym.contains(q)))
                score = 60;
        }
        if (score < 0)
            continue;
        // Listed contracts rank after everything else so a commodity search leads with its front.
        if (i->assetClass == AssetClass::FutureContract)
            score += 100;
        hits.push_back({ score, idx, i });
    }
    // Catalog position settles equal scores, so results keep the same order on each call.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.score != b.score ? a.score < b.score : a.order < b.order;
    });
    QVector<const Instrument*> out;
    for (const Hit& h : hits) {
        if (out.size() >= limit)
            break;
        out.push_back(h.inst);
    }
    return out;
}

// Built on first use and kept until the program ends, so the returned reference stays valid. Each
// symbol here must also be added by the constructor, or find() returns null for it.
const QVector<std::pair<QString, QString>>& Instruments::factorProxies()
{
    static const QVector<std::pair<QString, QString>> proxies {
        { "Market", "SPY" },
        { "Momentum", "MTUM" },
        { "Quality", "QUAL" },
        { "Value", "VLUE" },
        { "Min Volatility", "USMV" },
        { "Size", "IWM" },
    };
    return proxies;
}

} // namespace sandbox
