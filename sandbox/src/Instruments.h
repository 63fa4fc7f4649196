#pragma once

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sandbox {

/// FNV-1a of the text: stable across runs (unlike qHash, which is seeded per process), so
/// everything derived from it is reproducible for a seed.
std::uint64_t stableHash(const QString& text);

enum class AssetClass { Crypto, Equity, Etf, Fx, Treasury, Future, FutureContract };

/// Static description of one simulated instrument: what search, DES and the price model need.
struct Instrument
{
    QString symbol;
    QString name;
    QString exchange;
    QString type; ///< label shown by the finder ("Equity", "ETF", "Crypto", ...)
    AssetClass assetClass = AssetClass::Equity;
    QString currency;
    double basePrice = 100; ///< level the price mean-reverts to (yield in percent for tenors)
    double volAnnual = 0.3; ///< annualised volatility of log price
    QString group; ///< common factor shared with other members ("us-eq", "crypto", ...)
    double groupLoading = 0; ///< correlation of each shock with the group factor
    int decimals = 2; ///< price rounding
    double volumeBase = 1e6; ///< typical traded units per day
    bool dailyOnly = false; ///< serves daily bars only (FX fixings, par yields)
    bool weekdaysOnly = false; ///< daily bars exist Monday to Friday only
    // Commodities
    QString sector; ///< ENERGY, METALS, AGRICULTURE
    QString unit;
    QString root; ///< futures root ("CL"), also on listed contracts
    double carryAnnual = 0; ///< log-price slope of the curve per year to expiry
    // Listed futures contracts
    QString front; ///< the continuous front symbol a contract derives from
    std::int64_t expiryMs = 0;
    int contractYear = 0;
    int contractMonth = 0;
    // Companies
    std::int64_t cik = 0;
    double revenueBase = 0; ///< latest annual revenue in dollars; 0 = no fundamentals
    int fiscalYearEndMonth = 12;

    bool isDailyOnly() const { return dailyOnly; }
    bool tradesEveryDay() const { return !weekdaysOnly; }
    /// The entitlement code that gates this instrument's live data.
    QString feed() const { return QStringLiteral("md.") + (front.isEmpty() ? symbol : front); }
    /// Asset class label of the analytics reports.
    QString assetClassLabel() const;
    /// The currency a price is counted in, in major units: London stocks quote in pence
    /// ("GBp") and grain and coffee futures in US cents, so one unit of their price is 0.01
    /// of a pound or a dollar.
    QString majorCurrency() const;
    double majorUnitsPerQuoteUnit() const;
};

/// The simulated universe. Listed futures contracts depend on the date, so the catalog is built
/// once for a start instant; lookups are by exact symbol.
class Instruments
{
public:
    explicit Instruments(std::int64_t nowMs);

    const Instrument* find(const QString& symbol) const;
    const QVector<const Instrument*>& all() const { return m_ordered; }
    QVector<const Instrument*> ofClass(AssetClass c) const;
    /// Contracts of a futures root symbol ("CL=F"), nearest expiry first.
    QVector<const Instrument*> contractsOf(const QString& frontSymbol) const;
    /// Last trading instant of the contract for delivery in @p month of @p year: 19:30 UTC on
    /// the 20th of the month before, or on the Friday before when the 20th is a weekend day.
    static std::int64_t contractExpiryMs(int year, int month);
    /// Expiry of the front contract on the UTC day holding @p ms: the nearest contract whose last
    /// trading day is still to come. The front rolls to the next contract on the morning of the
    /// expiring one's last day, so a day has one front from its start to its end.
    static std::int64_t frontExpiryMs(std::int64_t ms);
    /// Finder: matches on ticker and name, best match first, at most @p limit hits.
    QVector<const Instrument*> search(const QString& query, int limit = 25) const;

    /// The factor proxies of the risk model, as {factor name, ETF symbol}.
    static const QVector<std::pair<QString, QString>>& factorProxies();
    static QString benchmark() { return QStringLiteral("SPY"); }

private:
    void add(Instrument inst);
    void addContracts(const Instrument& front, std::int64_t nowMs);

    std::vector<std::unique_ptr<Instrument>> m_store;
    QVector<const Instrument*> m_ordered;
    std::unordered_map<QString, const Instrument*> m_bySymbol;
};

} // namespace sandbox
