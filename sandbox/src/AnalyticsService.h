#pragma once

#include "HttpTypes.h"

#include <cstdint>
#include <map>
#include <vector>

namespace sandbox {

class Accounts;
class UserStore;
class Market;
class NewsStore;
struct DollarLeg;
struct Instrument;
struct User;

/// Daily returns of several instruments over the days they all have a bar, newest last.
struct AlignedReturns
{
    std::vector<std::int64_t> days; ///< epoch day of each return's closing bar
    std::map<QString, std::vector<double>> returns; ///< per symbol, one per day
    int basisDays = 252; ///< 365 when every series trades every day
};

/// The analytics service: DES, STAT, chart studies, portfolio, risk, option chains, the
/// equity screen and the correlation matrix, all computed from the simulated bars and the
/// user's own records. Market data beyond the public history (the benchmark, factor proxies,
/// screen rows) is read under the user's feed grants.
class AnalyticsService
{
public:
    AnalyticsService(
        Accounts& accounts, UserStore& store, Market& market, NewsStore& news, std::uint64_t seed);

    Response handle(const Request& request);

    QJsonObject describe(const Instrument& inst);
    QJsonObject stats(const Instrument& inst);
    QJsonObject technicals(const Instrument& inst, std::int64_t granularity);
    QJsonObject portfolio(const User& user);
    QJsonObject risk(const User& user);
    QJsonObject omon(const Instrument& inst, std::int64_t expirySecs);
    QJsonObject eqs(const User& user);
    QJsonObject corr(const User& user);

    /// Aligns the daily closes of @p symbols and keeps the last @p window returns. With
    /// @p inDollars each close is first converted at that day's FX close, so a foreign holding
    /// returns what it returns to a dollar investor, currency included.
    AlignedReturns align(const QStringList& symbols, int window, bool inDollars = false);

private:
    /// How @p inst's prices turn into dollars; a currency without a simulated pair fails the
    /// request rather than adding unconverted amounts up.
    DollarLeg dollarLeg(const Instrument& inst) const;
    /// Dollars per unit of @p inst's price at the live FX rate.
    double dollarsPerUnit(const Instrument& inst, std::int64_t nowMs);

    Accounts& m_accounts;
    UserStore& m_store;
    Market& m_market;
    NewsStore& m_news;
    std::uint64_t m_seed;
};

} // namespace sandbox
