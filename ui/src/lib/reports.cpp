/*
 * Builds the analytics reports (security description, statistics, portfolio, risk, options,
 * screening, correlation, technicals) from JSON. A public reader fills the report's own fields and
 * passes nested arrays to row readers through list(). The choice of field reader sets what absence
 * means: num gives 0, optNum gives none, and integer gives 0 but throws BadRecord for a number
 * outside 64 bits. Such a throw abandons the whole report, not just the field. Designated
 * initializers must keep the declaration order of the struct's members.
 */
#include "reports.h"

#include "json.h"

namespace verdanix::core {

using namespace json;

namespace {
using L = QLatin1String;

// Plain num throughout, so a missing figure reads as 0 and cannot be told from a real 0; the
// report's total `unrealized_pct` is optional instead.
PortfolioPosition readPortfolioPosition(const QJsonObject& o)
{
    return PortfolioPosition { .symbol = str(o, L("symbol")),
        .qty = num(o, L("qty")),
        .avgCost = num(o, L("avg_cost")),
        .last = num(o, L("last")),
        .marketValue = num(o, L("market_value")),
        .costBasis = num(o, L("cost_basis")),
        .unrealized = num(o, L("unrealized")),
        .unrealizedPct = num(o, L("unrealized_pct")),
        .weightPct = num(o, L("weight_pct")) };
}

// Only the weight falls back to 0. The risk figures stay none when absent or null, so a beta that
// could not be given is not taken for a beta of 0.
RiskPosition readRiskPosition(const QJsonObject& o)
{
    return RiskPosition { .symbol = str(o, L("symbol")),
        .weightPct = num(o, L("weight_pct")),
        .volPct = optNum(o, L("vol_pct")),
        .beta = optNum(o, L("beta")),
        .riskContribPct = optNum(o, L("risk_contrib_pct")),
        .returnContribPct = optNum(o, L("return_contrib_pct")),
        .windowReturnPct = optNum(o, L("window_return_pct")) };
}

FactorExposure readFactorExposure(const QJsonObject& o)
{
    return FactorExposure {
        .factor = str(o, L("factor")), .symbol = str(o, L("symbol")), .beta = optNum(o, L("beta"))
    };
}

// Tells a side that is absent from one that is present but blank: null or a missing key gives
// none, while {} gives a side whose ten fields are all none.
std::optional<OmonSide> readOmonSide(const QJsonValue& v)
{
    // toObject() turns a non-object into an empty object, so without this test an absent side
    // would look like a blank one.
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    return OmonSide { .last = optNum(o, L("last")),
        .bid = optNum(o, L("bid")),
        .ask = optNum(o, L("ask")),
        .volume = optNum(o, L("volume")),
        .openInterest = optNum(o, L("open_interest")),
        .ivPct = optNum(o, L("iv_pct")),
        .delta = optNum(o, L("delta")),
        .gamma = optNum(o, L("gamma")),
        .theta = optNum(o, L("theta")),
        .vega = optNum(o, L("vega")) };
}

// Call and put are read separately, so a strike listed on one side only still gives a row, with
// the other side none.
OmonRow readOmonRow(const QJsonObject& o)
{
    return OmonRow { .strike = num(o, L("strike")),
        .call = readOmonSide(o.value(L("call"))),
        .put = readOmonSide(o.value(L("put"))) };
}

// `bars` is the one field here that can throw. Since list() does not catch, a single row with bars
// of 1e300 fails the whole readEqsReport, and the rows already read are lost.
EqsRow readEqsRow(const QJsonObject& o)
{
    return EqsRow { .symbol = str(o, L("symbol")),
        .assetClass = str(o, L("asset_class")),
        .last = num(o, L("last")),
        .ret1wPct = optNum(o, L("ret_1w_pct")),
        .ret1mPct = optNum(o, L("ret_1m_pct")),
        .ret3mPct = optNum(o, L("ret_3m_pct")),
        .ret1yPct = optNum(o, L("ret_1y_pct")),
        .vol1yPct = optNum(o, L("vol_1y_pct")),
        .maxDd1yPct = optNum(o, L("max_dd_1y_pct")),
        .fy = optStr(o, L("fy")),
        .netMarginPct = optNum(o, L("net_margin_pct")),
        .roePct = optNum(o, L("roe_pct")),
        .revGrowthPct = optNum(o, L("rev_growth_pct")),
        .pe = optNum(o, L("pe")),
        .bars = integer(o, L("bars")),
        .source = str(o, L("source")) };
}

IndicatorPoint readIndicatorPoint(const QJsonObject& o)
{
    return IndicatorPoint { .ts = num(o, L("ts")), .value = num(o, L("value")) };
}

// `signal` and `hist` may be none while `macd` has a value, so a point without them is kept in the
// series and its line values are not drawn down to 0.
MacdPoint readMacdPoint(const QJsonObject& o)
{
    return MacdPoint { .ts = num(o, L("ts")),
        .macd = num(o, L("macd")),
        .signal = optNum(o, L("signal")),
        .hist = optNum(o, L("hist")) };
}
} // namespace

// The news counts read as 0 when missing, but the score stays none, which keeps "no score" apart
// from a neutral score of 0.
Description readDescription(const QJsonObject& o)
{
    return Description { .symbol = str(o, L("symbol")),
        .assetClass = str(o, L("asset_class")),
        .name = str(o, L("name")),
        .exchange = optStr(o, L("exchange")),
        .currency = optStr(o, L("currency")),
        .price = optNum(o, L("price")),
        .dayLow = optNum(o, L("day_low")),
        .dayHigh = optNum(o, L("day_high")),
        .week52Low = optNum(o, L("week52_low")),
        .week52High = optNum(o, L("week52_high")),
        .volume = optNum(o, L("volume")),
        .source = str(o, L("source")),
        .newsN = integer(o, L("news_n")),
        .newsScore = optNum(o, L("news_score")),
        .newsPos = integer(o, L("news_pos")),
        .newsNeg = integer(o, L("news_neg")) };
}

// The returns, volatility, drawdown and best and worst days are optional, so a figure the service
// leaves null stays unknown. `last` and `asof` have no such state and read as 0.
StatReport readStatReport(const QJsonObject& o)
{
    return StatReport { .symbol = str(o, L("symbol")),
        .asof = num(o, L("asof")),
        .last = num(o, L("last")),
        .return1dPct = optNum(o, L("return_1d_pct")),
        .return1wPct = optNum(o, L("return_1w_pct")),
        .return1mPct = optNum(o, L("return_1m_pct")),
        .return3mPct = optNum(o, L("return_3m_pct")),
        .vol30dPct = optNum(o, L("vol_30d_pct")),
        .maxDrawdown1yPct = optNum(o, L("max_drawdown_1y_pct")),
        .bestDayPct = optNum(o, L("best_day_pct")),
        .worstDayPct = optNum(o, L("worst_day_pct")),
        .barsUsed = integer(o, L("bars_used")),
        .basisDays = integer(o, L("basis_days")) };
}

// An empty or missing `positions` still gives a valid report with an empty list; the totals are
// taken from their own keys and not summed from the rows.
PortfolioReport readPortfolioReport(const QJsonObject& o)
{
    return PortfolioReport { .user = str(o, L("user")),
        .asof = num(o, L("asof")),
        .positions = list(o.value(L("positions")), readPortfolioPosition),
        .marketValue = num(o, L("market_value")),
        .costBasis = num(o, L("cost_basis")),
        .unrealized = num(o, L("unrealized")),
        .unrealizedPct = optNum(o, L("unrealized_pct")),
        .volPct = optNum(o, L("vol_pct")),
        .volWindow = integer(o, L("vol_window")),
        .basisDays = integer(o, L("basis_days")) };
}

// A missing `bench_ok` reads as false. The flag is not applied here: beta, r2 and the other
// benchmark figures are passed on as sent whatever it says, so a caller that cares must look at
// both.
RiskReport readRiskReport(const QJsonObject& o)
{
    return RiskReport { .user = str(o, L("user")),
        .asof = num(o, L("asof")),
        .window = integer(o, L("window")),
        .basisDays = integer(o, L("basis_days")),
        .benchmark = str(o, L("benchmark")),
        .benchOk = boolean(o, L("bench_ok")),
        .marketValue = num(o, L("market_value")),
        .volPct = optNum(o, L("vol_pct")),
        .beta = optNum(o, L("beta")),
        .r2 = optNum(o, L("r2")),
        .systematicVolPct = optNum(o, L("systematic_vol_pct")),
        .specificVolPct = optNum(o, L("specific_vol_pct")),
        .varHist95Pct = optNum(o, L("var_hist_95_pct")),
        .varHist99Pct = optNum(o, L("var_hist_99_pct")),
        .cvar95Pct = optNum(o, L("cvar_95_pct")),
        .varParam95Pct = optNum(o, L("var_param_95_pct")),
        .varParam99Pct = optNum(o, L("var_param_99_pct")),
        .var95Usd = optNum(o, L("var_95_usd")),
        .positions = list(o.value(L("positions")), readRiskPosition),
        .factors = list(o.value(L("factors")), readFactorExposure),
        .dropped = strList(o, L("dropped")),
        .source = str(o, L("source")) };
}

OmonReport readOmonReport(const QJsonObject& o)
{
    QList<double> expiries;
    for (const QJsonValue& v : o.value(L("expiries")).toArray())
        expiries.append(v.toDouble());
    return OmonReport { .symbol = str(o, L("symbol")),
        .spot = optNum(o, L("spot")),
        .expiry = num(o, L("expiry")),
        .dte = num(o, L("dte")),
        .expiries = expiries,
        .riskFreePct = num(o, L("risk_free_pct")),
        .rateSource = str(o, L("rate_source")),
        .atmIvPct = optNum(o, L("atm_iv_pct")),
        .expectedMovePct = optNum(o, L("expected_move_pct")),
        .rows = list(o.value(L("rows")), readOmonRow),
        .source = str(o, L("source")) };
}

// The counts go through integer(), which drops any fraction (2.9 becomes 2). `universe` is read on
// its own and need not equal the number of rows.
EqsReport readEqsReport(const QJsonObject& o)
{
    return EqsReport { .asof = num(o, L("asof")),
        .universe = integer(o, L("universe")),
        .fundaSymbols = integer(o, L("funda_symbols")),
        .rows = list(o.value(L("rows")), readEqsRow),
        .windowDays = integer(o, L("window_days")),
        .source = str(o, L("source")) };
}

CorrReport readCorrReport(const QJsonObject& o)
{
    QList<QList<std::optional<double>>> matrix;
    // Each row is added even when it is not an array, so row positions hold: [[1, 0.5], null]
    // gives a row of two values and then an empty row. A null inside a row becomes none.
    for (const QJsonValue& row : o.value(L("matrix")).toArray())
        matrix.append(optNumList(row));
    // The lengths of `symbols`, `matrix`, `betas` and `vols` are not compared, so code that uses
    // one index across them has to check each list's own size.
    return CorrReport { .asof = num(o, L("asof")),
        .benchmark = str(o, L("benchmark")),
        .benchOk = boolean(o, L("bench_ok")),
        .window = integer(o, L("window")),
        .basisDays = integer(o, L("basis_days")),
        .symbols = strList(o, L("symbols")),
        .matrix = matrix,
        .betas = optNumList(o.value(L("betas"))),
        .vols = optNumList(o.value(L("vols"))),
        .dropped = strList(o, L("dropped")),
        .source = str(o, L("source")) };
}

// The four series are read independently and may differ in length, so points are to be matched by
// `ts` rather than by position. A missing series is an empty list, and a missing period reads as
// 0.
TechnicalsReport readTechnicalsReport(const QJsonObject& o)
{
    return TechnicalsReport { .symbol = str(o, L("symbol")),
        .granularity = integer(o, L("granularity")),
        .asof = num(o, L("asof")),
        .barsUsed = integer(o, L("bars_used")),
        .smaPeriod = integer(o, L("sma_period")),
        .emaPeriod = integer(o, L("ema_period")),
        .rsiPeriod = integer(o, L("rsi_period")),
        .macdFast = integer(o, L("macd_fast")),
        .macdSlow = integer(o, L("macd_slow")),
        .macdSignal = integer(o, L("macd_signal")),
        .sma = list(o.value(L("sma")), readIndicatorPoint),
        .ema = list(o.value(L("ema")), readIndicatorPoint),
        .rsi = list(o.value(L("rsi")), readIndicatorPoint),
        .macd = list(o.value(L("macd")), readMacdPoint) };
}

} // namespace verdanix::core
