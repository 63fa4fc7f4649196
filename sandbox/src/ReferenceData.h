#pragma once

#include "Market.h"

#include <QJsonObject>

namespace sandbox {

/// The data service's market-wide reference reports, built from the simulation at the clock.
/// Each returns the JSON record the terminal reads; an unknown or unsuitable symbol throws
/// HttpError 404.
class ReferenceData
{
public:
    ReferenceData(Market& market, std::uint64_t seed)
        : m_market(market)
        , m_seed(seed)
    { }

    QJsonObject yieldCurve();
    QJsonObject commodities();
    QJsonObject commodityCurve(const QString& symbol);
    QJsonObject economics();
    QJsonObject events(const QString& symbol);
    QJsonObject fundamentals(const QString& symbol);

private:
    Market& m_market;
    std::uint64_t m_seed;
};

} // namespace sandbox
