/*
 * Builds reference-data reports (yield curve, commodities, economic figures, events, fundamentals)
 * from JSON. The public readers take a whole report object and hand its nested arrays to list(),
 * which calls a row reader once per element; a missing or non-array value gives an empty list.
 * Values are passed on as sent, with no check of one field against another. Initializers are
 * positional, so their order must match the structs.
 */
#include "refdata.h"

#include "json.h"

namespace verdanix::core {

using namespace json;

namespace {
using L = QLatin1String;

// The yield falls back to 0, while the two changes stay none when missing or null, so an unknown
// change differs from a change of 0.
YieldPoint readYieldPoint(const QJsonObject& o)
{
    return YieldPoint { str(o, L("tenor")), num(o, L("yield_pct")), optNum(o, L("chg_1d_bps")),
        optNum(o, L("chg_1m_bps")) };
}

// A row without a price is kept: its price fields stay none instead of reading as 0.
CommodityRow readCommodityRow(const QJsonObject& o)
{
    return CommodityRow { str(o, L("symbol")), str(o, L("name")), str(o, L("sector")),
        str(o, L("unit")), optStr(o, L("currency")), optNum(o, L("price")),
        optNum(o, L("prev_close")), optNum(o, L("change")), optNum(o, L("change_pct")) };
}

CurvePoint readCurvePoint(const QJsonObject& o)
{
    return CurvePoint { str(o, L("symbol")), str(o, L("label")), num(o, L("year")),
        num(o, L("month")), num(o, L("price")) };
}

EcoRow readEcoRow(const QJsonObject& o)
{
    return EcoRow { str(o, L("id")), str(o, L("label")), str(o, L("category")), str(o, L("unit")),
        str(o, L("kind")), str(o, L("freq")), str(o, L("asof")), num(o, L("value")),
        optNum(o, L("prior")), optNum(o, L("chg")), optNum(o, L("chg_pct")),
        optNum(o, L("yoy_pct")), optNum(o, L("yoy_chg")) };
}

RatingPeriod readRatingPeriod(const QJsonObject& o)
{
    return RatingPeriod { str(o, L("period")), num(o, L("strong_buy")), num(o, L("buy")),
        num(o, L("hold")), num(o, L("sell")), num(o, L("strong_sell")) };
}

EarningsQuarter readEarningsQuarter(const QJsonObject& o)
{
    return EarningsQuarter { optNum(o, L("quarter")), optNum(o, L("eps_estimate")),
        optNum(o, L("eps_actual")), optNum(o, L("surprise_pct")) };
}

// A null in `values` becomes none in its own place: [1.5, null, 2] gives three entries, so later
// ones do not shift forward.
FaRow readFaRow(const QJsonObject& o)
{
    return FaRow { str(o, L("label")), optNumList(o.value(L("values"))), str(o, L("unit")) };
}
} // namespace

// An element of `points` that is not an object is read as an empty one, so it still adds a point,
// with an empty tenor and yield 0.
YieldCurve readYieldCurve(const QJsonObject& o)
{
    return YieldCurve { str(o, L("date")), list(o.value(L("points")), readYieldPoint),
        optNum(o, L("spread_2s10s_bps")), optNum(o, L("spread_3m10y_bps")), str(o, L("source")) };
}

CommodityBoard readCommodityBoard(const QJsonObject& o)
{
    return CommodityBoard { num(o, L("asof")), list(o.value(L("rows")), readCommodityRow),
        str(o, L("source")) };
}

CommodityCurve readCommodityCurve(const QJsonObject& o)
{
    return CommodityCurve { str(o, L("symbol")), str(o, L("name")), str(o, L("sector")),
        str(o, L("unit")), optStr(o, L("currency")), num(o, L("asof")),
        list(o.value(L("points")), readCurvePoint), optNum(o, L("front_price")),
        optNum(o, L("back_price")), str(o, L("shape")), optNum(o, L("spread_pct")),
        str(o, L("source")) };
}

EcoReport readEcoReport(const QJsonObject& o)
{
    return EcoReport { num(o, L("asof")), list(o.value(L("rows")), readEcoRow),
        str(o, L("source")) };
}

// Nine optional numbers follow the currency, so two of them swapped would still compile and mix up
// dates, dividends and targets.
EventsReport readEventsReport(const QJsonObject& o)
{
    return EventsReport { str(o, L("symbol")), str(o, L("name")), optStr(o, L("currency")),
        optNum(o, L("price")), optNum(o, L("next_earnings")), optNum(o, L("ex_dividend")),
        optNum(o, L("dividend_date")), optNum(o, L("dividend_rate")),
        optNum(o, L("dividend_yield")), optNum(o, L("target_mean")), optNum(o, L("target_high")),
        optNum(o, L("target_low")), optStr(o, L("rec_key")), optNum(o, L("rec_mean")),
        optNum(o, L("num_analysts")), list(o.value(L("ratings")), readRatingPeriod),
        list(o.value(L("earnings")), readEarningsQuarter), str(o, L("source")) };
}

// The three tables share one row reader but are read independently: a missing one is an empty list
// and leaves the others intact.
FaReport readFaReport(const QJsonObject& o)
{
    return FaReport { str(o, L("symbol")), str(o, L("name")), num(o, L("cik")),
        strList(o, L("years")), list(o.value(L("income")), readFaRow),
        list(o.value(L("balance")), readFaRow), list(o.value(L("ratios")), readFaRow),
        str(o, L("source")) };
}

} // namespace verdanix::core
