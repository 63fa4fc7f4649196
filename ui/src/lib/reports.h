/*
 * Plain value types for the answers of the analytics service, with one reader function for each
 * top-level report that builds it from a JSON object. Nested records such as positions, option
 * rows and indicator points are held by value in lists, so a report owns all its data and can be
 * copied or moved freely. Plain numbers start at zero, while an empty optional stands for null and
 * has to be tested before it is read.
 */
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::core {

// Records of the analytics service. Percent values are in percent units; "or null" values are
// optionals.

struct Description
{
    QString symbol;
    QString assetClass;
    QString name;
    // An unset text and an empty text are different states here, so test for presence before
    // looking at the content.
    std::optional<QString> exchange;
    std::optional<QString> currency;
    // Testing the optional itself asks whether there is a price; a present 0 still passes that
    // test.
    std::optional<double> price;
    std::optional<double> dayLow;
    std::optional<double> dayHigh;
    std::optional<double> week52Low;
    std::optional<double> week52High;
    std::optional<double> volume;
    QString source;
    qint64 newsN = 0;
    std::optional<double> newsScore;
    qint64 newsPos = 0;
    qint64 newsNeg = 0;
};

// Each return is optional on its own, so a short period can be present while a longer one is
// empty.
struct StatReport
{
    QString symbol;
    double asof = 0;
    double last = 0;
    std::optional<double> return1dPct;
    std::optional<double> return1wPct;
    std::optional<double> return1mPct;
    std::optional<double> return3mPct;
    std::optional<double> vol30dPct;
    std::optional<double> maxDrawdown1yPct;
    std::optional<double> bestDayPct;
    std::optional<double> worstDayPct;
    qint64 barsUsed = 0;
    qint64 basisDays = 0;
};

struct PortfolioPosition
{
    QString symbol;
    double qty = 0;
    double avgCost = 0;
    double last = 0;
    double marketValue = 0;
    double costBasis = 0;
    double unrealized = 0;
    double unrealizedPct = 0;
    double weightPct = 0;
};

struct PortfolioReport
{
    QString user;
    double asof = 0;
    QList<PortfolioPosition> positions;
    double marketValue = 0;
    double costBasis = 0;
    double unrealized = 0;
    // Optional here, though the field of the same name in a position is a plain number: only the
    // total needs an empty case.
    std::optional<double> unrealizedPct;
    std::optional<double> volPct;
    qint64 volWindow = 0;
    qint64 basisDays = 0;
};

// The figures after the weight can be missing one by one, so a sum over positions has to decide
// what an empty one counts as.
struct RiskPosition
{
    QString symbol;
    double weightPct = 0;
    std::optional<double> volPct;
    std::optional<double> beta;
    std::optional<double> riskContribPct;
    std::optional<double> returnContribPct;
    std::optional<double> windowReturnPct;
};

struct FactorExposure
{
    QString factor;
    QString symbol;
    std::optional<double> beta;
};

struct RiskReport
{
    QString user;
    double asof = 0;
    qint64 window = 0;
    qint64 basisDays = 0;
    QString benchmark;
    // Starts false, so a report that was never filled does not pass for one with a usable
    // benchmark.
    bool benchOk = false;
    double marketValue = 0;
    std::optional<double> volPct;
    std::optional<double> beta;
    std::optional<double> r2;
    std::optional<double> systematicVolPct;
    std::optional<double> specificVolPct;
    std::optional<double> varHist95Pct;
    std::optional<double> varHist99Pct;
    std::optional<double> cvar95Pct;
    std::optional<double> varParam95Pct;
    std::optional<double> varParam99Pct;
    std::optional<double> var95Usd;
    QList<RiskPosition> positions;
    QList<FactorExposure> factors;
    QStringList dropped;
    QString source;
};

// Even a side that is present can have every figure empty.
struct OmonSide
{
    std::optional<double> last;
    std::optional<double> bid;
    std::optional<double> ask;
    std::optional<double> volume;
    std::optional<double> openInterest;
    std::optional<double> ivPct;
    std::optional<double> delta;
    std::optional<double> gamma;
    std::optional<double> theta;
    std::optional<double> vega;
};

struct OmonRow
{
    double strike = 0;
    // A strike may have one side only. Test the side first and then the figure inside it, because
    // dereferencing an empty optional is undefined.
    std::optional<OmonSide> call;
    std::optional<OmonSide> put;
};

struct OmonReport
{
    QString symbol;
    std::optional<double> spot;
    double expiry = 0;
    double dte = 0;
    QList<double> expiries;
    double riskFreePct = 0;
    QString rateSource;
    std::optional<double> atmIvPct;
    std::optional<double> expectedMovePct;
    QList<OmonRow> rows;
    QString source;
};

// An empty optional compares less than any number it holds, so sorting directly on these fields in
// ascending order puts rows without a value first.
struct EqsRow
{
    QString symbol;
    QString assetClass;
    double last = 0;
    std::optional<double> ret1wPct;
    std::optional<double> ret1mPct;
    std::optional<double> ret3mPct;
    std::optional<double> ret1yPct;
    std::optional<double> vol1yPct;
    std::optional<double> maxDd1yPct;
    std::optional<QString> fy;
    std::optional<double> netMarginPct;
    std::optional<double> roePct;
    std::optional<double> revGrowthPct;
    std::optional<double> pe;
    qint64 bars = 0;
    QString source;
};

struct EqsReport
{
    double asof = 0;
    qint64 universe = 0;
    qint64 fundaSymbols = 0;
    QList<EqsRow> rows;
    qint64 windowDays = 0;
    QString source;
};

struct CorrReport
{
    double asof = 0;
    QString benchmark;
    bool benchOk = false;
    qint64 window = 0;
    qint64 basisDays = 0;
    QStringList symbols;
    // Nothing in the type ties the sizes of the symbols, matrix, betas and vols together, and a
    // cell can be empty within a full row: check the index and then the cell.
    QList<QList<std::optional<double>>> matrix;
    QList<std::optional<double>> betas;
    QList<std::optional<double>> vols;
    QStringList dropped;
    QString source;
};

struct IndicatorPoint
{
    double ts = 0;
    double value = 0;
};

// The signal and histogram can be empty while the MACD value is set; a chart has to skip such
// points, not draw them at 0.
struct MacdPoint
{
    double ts = 0;
    double macd = 0;
    std::optional<double> signal;
    std::optional<double> hist;
};

struct TechnicalsReport
{
    QString symbol;
    qint64 granularity = 0;
    double asof = 0;
    qint64 barsUsed = 0;
    qint64 smaPeriod = 0;
    qint64 emaPeriod = 0;
    qint64 rsiPeriod = 0;
    qint64 macdFast = 0;
    qint64 macdSlow = 0;
    qint64 macdSignal = 0;
    // Each line has its own list and each point its own time, so lengths may differ: match points
    // by time, not by index.
    QList<IndicatorPoint> sma;
    QList<IndicatorPoint> ema;
    QList<IndicatorPoint> rsi;
    QList<MacdPoint> macd;
};

// The readers take an object, whereas sendCall passes its reader a QJsonValue, so a small adapter
// has to extract the object. A json::BadRecord thrown inside that adapter becomes a failed call.
Description readDescription(const QJsonObject& o);
StatReport readStatReport(const QJsonObject& o);
PortfolioReport readPortfolioReport(const QJsonObject& o);
RiskReport readRiskReport(const QJsonObject& o);
OmonReport readOmonReport(const QJsonObject& o);
EqsReport readEqsReport(const QJsonObject& o);
CorrReport readCorrReport(const QJsonObject& o);
TechnicalsReport readTechnicalsReport(const QJsonObject& o);

} // namespace verdanix::core
