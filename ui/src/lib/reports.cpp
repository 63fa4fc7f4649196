#include "reports.h"

#include "json.h"

namespace verdanix::core {

using namespace json;

namespace {
using L = QLatin1String;

PortfolioPosition readPortfolioPosition(const QJsonObject& o)
{
    return PortfolioPosition { str(o, L("symbol")), num(o, L("qty")), num(o, L("avg_cost")),
        num(o, L("last")), num(o, L("market_value")), num(o, L("cost_basis")),
        num(o, L("unrealized")), num(o, L("unrealized_pct")), num(o, L("weight_pct")) };
}

RiskPosition readRiskPosition(const QJsonObject& o)
{
    return RiskPosition { str(o, L("symbol")), num(o, L("weight_pct")), optNum(o, L("vol_pct")),
        optNum(o, L("beta")), optNum(o, L("risk_contrib_pct")), optNum(o, L("return_contrib_pct")),
        optNum(o, L("window_return_pct")) };
}

FactorExposure readFactorExposure(const QJsonObject& o)
{
    return FactorExposure { str(o, L("factor")), str(o, L("symbol")), optNum(o, L("beta")) };
}

std::optional<OmonSide> readOmonSide(const QJsonValue& v)
{
    if (!v.isObject())
        return std::nullopt;
    const QJsonObject o = v.toObject();
    return OmonSide { optNum(o, L("last")), optNum(o, L("bid")), optNum(o, L("ask")),
        optNum(o, L("volume")), optNum(o, L("open_interest")), optNum(o, L("iv_pct")),
        optNum(o, L("delta")), optNum(o, L("gamma")), optNum(o, L("theta")), optNum(o, L("vega")) };
}

OmonRow readOmonRow(const QJsonObject& o)
{
    return OmonRow { num(o, L("strike")), readOmonSide(o.value(L("call"))),
        readOmonSide(o.value(L("put"))) };
}

EqsRow readEqsRow(const QJsonObject& o)
{
    return EqsRow { str(o, L("symbol")), str(o, L("asset_class")), num(o, L("last")),
        optNum(o, L("ret_1w_pct")), optNum(o, L("ret_1m_pct")), optNum(o, L("ret_3m_pct")),
        optNum(o, L("ret_1y_pct")), optNum(o, L("vol_1y_pct")), optNum(o, L("max_dd_1y_pct")),
        optStr(o, L("fy")), optNum(o, L("net_margin_pct")), optNum(o, L("roe_pct")),
        optNum(o, L("rev_growth_pct")), optNum(o, L("pe")), integer(o, L("bars")),
        str(o, L("source")) };
}

IndicatorPoint readIndicatorPoint(const QJsonObject& o)
{
    return IndicatorPoint { num(o, L("ts")), num(o, L("value")) };
}

MacdPoint readMacdPoint(const QJsonObject& o)
{
    return MacdPoint { num(o, L("ts")), num(o, L("macd")), optNum(o, L("signal")),
        optNum(o, L("hist")) };
}
} // namespace

Description readDescription(const QJsonObject& o)
{
    return Description { str(o, L("symbol")), str(o, L("asset_class")), str(o, L("name")),
        optStr(o, L("exchange")), optStr(o, L("currency")), optNum(o, L("price")),
        optNum(o, L("day_low")), optNum(o, L("day_high")), optNum(o, L("week52_low")),
        optNum(o, L("week52_high")), optNum(o, L("volume")), str(o, L("source")),
        integer(o, L("news_n")), optNum(o, L("news_score")), integer(o, L("news_pos")),
        integer(o, L("news_neg")) };
}

StatReport readStatReport(const QJsonObject& o)
{
    return StatReport { str(o, L("symbol")), num(o, L("asof")), num(o, L("last")),
        optNum(o, L("return_1d_pct")), optNum(o, L("return_1w_pct")), optNum(o, L("return_1m_pct")),
        optNum(o, L("return_3m_pct")), optNum(o, L("vol_30d_pct")),
        optNum(o, L("max_drawdown_1y_pct")), optNum(o, L("best_day_pct")),
        optNum(o, L("worst_day_pct")), integer(o, L("bars_used")), integer(o, L("basis_days")) };
}

PortfolioReport readPortfolioReport(const QJsonObject& o)
{
    return PortfolioReport { str(o, L("user")), num(o, L("asof")),
        list(o.value(L("positions")), readPortfolioPosition), num(o, L("market_value")),
        num(o, L("cost_basis")), num(o, L("unrealized")), optNum(o, L("unrealized_pct")),
        optNum(o, L("vol_pct")), integer(o, L("vol_window")), integer(o, L("basis_days")) };
}

RiskReport readRiskReport(const QJsonObject& o)
{
    return RiskReport { str(o, L("user")), num(o, L("asof")), integer(o, L("window")),
        integer(o, L("basis_days")), str(o, L("benchmark")), boolean(o, L("bench_ok")),
        num(o, L("market_value")), optNum(o, L("vol_pct")), optNum(o, L("beta")),
        optNum(o, L("r2")), optNum(o, L("systematic_vol_pct")), optNum(o, L("specific_vol_pct")),
        optNum(o, L("var_hist_95_pct")), optNum(o, L("var_hist_99_pct")),
        optNum(o, L("cvar_95_pct")), optNum(o, L("var_param_95_pct")),
        optNum(o, L("var_param_99_pct")), optNum(o, L("var_95_usd")),
        list(o.value(L("positions")), readRiskPosition),
        list(o.value(L("factors")), readFactorExposure), strList(o, L("dropped")),
        str(o, L("source")) };
}

OmonReport readOmonReport(const QJsonObject& o)
{
    QList<double> expiries;
    for (const QJsonValue& v : o.value(L("expiries")).toArray())
        expiries.append(v.toDouble());
    return OmonReport { str(o, L("symbol")), optNum(o, L("spot")), num(o, L("expiry")),
        num(o, L("dte")), expiries, num(o, L("risk_free_pct")), str(o, L("rate_source")),
        optNum(o, L("atm_iv_pct")), optNum(o, L("expected_move_pct")),
        list(o.value(L("rows")), readOmonRow), str(o, L("source")) };
}

EqsReport readEqsReport(const QJsonObject& o)
{
    return EqsReport { num(o, L("asof")), integer(o, L("universe")), integer(o, L("funda_symbols")),
        list(o.value(L("rows")), readEqsRow), integer(o, L("window_days")), str(o, L("source")) };
}

CorrReport readCorrReport(const QJsonObject& o)
{
    QList<QList<std::optional<double>>> matrix;
    for (const QJsonValue& row : o.value(L("matrix")).toArray())
        matrix.append(optNumList(row));
    return CorrReport { num(o, L("asof")), str(o, L("benchmark")), boolean(o, L("bench_ok")),
        integer(o, L("window")), integer(o, L("basis_days")), strList(o, L("symbols")), matrix,
        optNumList(o.value(L("betas"))), optNumList(o.value(L("vols"))), strList(o, L("dropped")),
        str(o, L("source")) };
}

TechnicalsReport readTechnicalsReport(const QJsonObject& o)
{
    return TechnicalsReport { str(o, L("symbol")), integer(o, L("granularity")), num(o, L("asof")),
        integer(o, L("bars_used")), integer(o, L("sma_period")), integer(o, L("ema_period")),
        integer(o, L("rsi_period")), integer(o, L("macd_fast")), integer(o, L("macd_slow")),
        integer(o, L("macd_signal")), list(o.value(L("sma")), readIndicatorPoint),
        list(o.value(L("ema")), readIndicatorPoint), list(o.value(L("rsi")), readIndicatorPoint),
        list(o.value(L("macd")), readMacdPoint) };
}

} // namespace verdanix::core
