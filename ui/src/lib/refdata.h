/*
 * Declares the reference-data records and the functions that read them from JSON. Small row and
 * point structs are nested by value in lists inside the report structs, so a report owns its whole
 * content and can be copied freely. The structs are aggregates filled by position in refdata.cpp,
 * which makes the order of the fields part of the contract: fields of equal type can be swapped
 * without a compile error.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::core {

// Reference-data records of the data service. "or null" values are optionals.

struct YieldPoint
{
    QString tenor;
    double yieldPct = 0;
    // Changes over one day and one month, in basis points (100 make one percentage point), whereas
    // yieldPct is in percent.
    std::optional<double> chg1dBps;
    std::optional<double> chg1mBps;
};

struct YieldCurve
{
    QString date;
    QList<YieldPoint> points;
    // Basis points, read ready-made from the wire rather than worked out from `points`.
    std::optional<double> spread2s10sBps;
    std::optional<double> spread3m10yBps;
    QString source;
};

struct CommodityRow
{
    QString symbol;
    QString name;
    QString sector;
    QString unit;
    std::optional<QString> currency;
    // Empty when there is no quote; code showing the row has to test it before use, as with the
    // three figures below.
    std::optional<double> price;
    std::optional<double> prevClose;
    std::optional<double> change;
    std::optional<double> changePct;
};

struct CommodityBoard
{
    double asof = 0;
    QList<CommodityRow> rows;
    QString source;
};

struct CurvePoint
{
    QString symbol;
    QString label;
    // Year and month are doubles because they are read as plain JSON numbers; a
    // default-constructed point has month 0, which is no real month.
    double year = 0;
    double month = 0;
    double price = 0;
};

struct CommodityCurve
{
    QString symbol;
    QString name;
    QString sector;
    QString unit;
    std::optional<QString> currency;
    double asof = 0;
    QList<CurvePoint> points;
    std::optional<double> frontPrice;
    std::optional<double> backPrice;
    // Free text as sent; no reader checks it against a fixed set.
    QString shape;
    std::optional<double> spreadPct;
    QString source;
};

struct EcoRow
{
    QString id;
    QString label;
    QString category;
    QString unit;
    QString kind;
    QString freq;
    // Text for this one series, not a number like EcoReport::asof, so the two cannot be compared
    // directly.
    QString asof;
    double value = 0;
    std::optional<double> prior;
    std::optional<double> chg;
    std::optional<double> chgPct;
    std::optional<double> yoyPct;
    std::optional<double> yoyChg;
};

struct EcoReport
{
    double asof = 0;
    QList<EcoRow> rows;
    QString source;
};

struct RatingPeriod
{
    QString period;
    double strongBuy = 0;
    double buy = 0;
    double hold = 0;
    double sell = 0;
    double strongSell = 0;
};

struct EarningsQuarter
{
    // All four are optional, so a quarter can carry an estimate while its actual result and
    // surprise are still empty.
    std::optional<double> quarter;
    std::optional<double> epsEstimate;
    std::optional<double> epsActual;
    std::optional<double> surprisePct;
};

struct EventsReport
{
    QString symbol;
    QString name;
    std::optional<QString> currency;
    std::optional<double> price;
    std::optional<double> nextEarnings;
    std::optional<double> exDividend;
    std::optional<double> dividendDate;
    std::optional<double> dividendRate;
    std::optional<double> dividendYield;
    std::optional<double> targetMean;
    std::optional<double> targetHigh;
    std::optional<double> targetLow;
    std::optional<QString> recKey;
    std::optional<double> recMean;
    // A count, but optional and held as a double like the other figures; empty differs from zero
    // analysts.
    std::optional<double> numAnalysts;
    QList<RatingPeriod> ratings;
    QList<EarningsQuarter> earnings;
    QString source;
};

struct FaRow
{
    QString label;
    // Elements are optional so that a missing figure is not taken for 0.
    QList<std::optional<double>> values;
    QString unit;
};

struct FaReport
{
    QString symbol;
    QString name;
    // An identifier held as a double, which is exact for whole numbers up to 2^53; format it
    // without decimals or an exponent.
    double cik = 0;
    QStringList years;
    QList<FaRow> income;
    QList<FaRow> balance;
    QList<FaRow> ratios;
    QString source;
};

// These readers take the already parsed top-level object and return the record by value, so the
// JSON need not outlive the call.
YieldCurve readYieldCurve(const QJsonObject& o);
CommodityBoard readCommodityBoard(const QJsonObject& o);
CommodityCurve readCommodityCurve(const QJsonObject& o);
EcoReport readEcoReport(const QJsonObject& o);
EventsReport readEventsReport(const QJsonObject& o);
FaReport readFaReport(const QJsonObject& o);

} // namespace verdanix::core
