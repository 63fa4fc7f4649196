/*
 * Builds the JSON answers for the yield curve, commodities, economic series, company events and
 * fundamentals. Prices and yields are read from the shared market simulation at its clock, while
 * the other figures come from generators seeded by the market seed and a hash of the series id or
 * symbol, so a repeated request at the same clock time gives the same answer. Nothing is stored
 * between calls. The methods that take a symbol throw a 404 error for one that is unknown or of
 * the wrong kind, and figures that cannot be computed are sent as null under their usual key.
 */
#include "ReferenceData.h"

#include "Fundamentals.h"
#include "HttpTypes.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <random>

namespace sandbox {

namespace {

constexpr std::int64_t DAY_MS = 86400000;
const QString SOURCE = QStringLiteral("sandbox simulation");

// Keeps an absent figure in the answer as an explicit null, so the key or array position does not
// disappear.
QJsonValue optNum(std::optional<double> v)
{
    return v ? numberOrNull(*v) : QJsonValue(QJsonValue::Null);
}

double round2(double v) { return std::round(v * 100) / 100; }

// Dates are taken in UTC, so the host's time zone cannot shift a bar to a neighbouring day.
QDate utcDate(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).date();
}

// Midnight UTC at the start of the day, matching the day boundaries of utcDate.
std::int64_t msOf(const QDate& d)
{
    return QDateTime(d, QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();
}

} // namespace

QJsonObject ReferenceData::yieldCurve()
{
    const Instruments& ins = m_market.instruments();
    const char* tenors[][2] = { { "UST1M", "1M" }, { "UST3M", "3M" }, { "UST6M", "6M" },
        { "UST1Y", "1Y" }, { "UST2Y", "2Y" }, { "UST3Y", "3Y" }, { "UST5Y", "5Y" },
        { "UST7Y", "7Y" }, { "UST10Y", "10Y" }, { "UST20Y", "20Y" }, { "UST30Y", "30Y" } };
    QJsonArray points;
    // Collects the latest yields by tenor label, because the spreads after the loop need several
    // tenors at once.
    std::map<QString, double> level;
    QString date;
    for (const auto& t : tenors) {
        const Instrument* inst = ins.find(QString::fromLatin1(t[0]));
        const std::vector<Bar> bars = m_market.dailyBars(*inst);
        const Bar& last = bars.back();
        const double y = last.close;
        level[QString::fromLatin1(t[1])] = y;
        // Overwritten on each pass, so the answer carries the date of the last tenor's latest bar.
        date = utcDate(last.ts).toString(Qt::ISODate);
        // One day back is the previous daily print; one month back the last print at least
        // 30 calendar days before the latest one.
        std::optional<double> prev1d, prev1m;
        if (bars.size() >= 2)
            prev1d = bars[bars.size() - 2].close;
        // Searching from the newest bar backwards makes the first hit the closest one that is old
        // enough; with too short a history the change stays null.
        for (auto it = bars.rbegin(); it != bars.rend(); ++it)
            if (it->ts <= last.ts - 30 * DAY_MS) {
                prev1m = it->close;
                break;
            }
        QJsonObject p;
        p["tenor"] = QString::fromLatin1(t[1]);
        p["yield_pct"] = y;
        // Yields are in percent, so a difference times 100 is basis points. Multiplying by 1000,
        // rounding and dividing by 10 keeps one decimal: 4.25 against 4.20 gives 50, then 5.0.
        p["chg_1d_bps"]
            = prev1d ? numberOrNull(std::round((y - *prev1d) * 1000) / 10) : QJsonValue();
        p["chg_1m_bps"]
            = prev1m ? numberOrNull(std::round((y - *prev1m) * 1000) / 10) : QJsonValue();
        points.append(p);
    }
    QJsonObject out;
    out["date"] = date;
    out["points"] = points;
    // The short yield is subtracted from the long one, so an inverted curve gives a negative
    // spread: 4.30 against 4.55 is -25.
    out["spread_2s10s_bps"] = std::round((level["10Y"] - level["2Y"]) * 1000) / 10;
    out["spread_3m10y_bps"] = std::round((level["10Y"] - level["3M"]) * 1000) / 10;
    out["source"] = QStringLiteral("US Treasury par yield curve (sandbox simulation)");
    return out;
}

QJsonObject ReferenceData::commodities()
{
    // The clock is read once, so all rows are quoted at the same moment, the one reported as asof.
    const std::int64_t now = m_market.nowMs();
    QJsonArray rows;
    for (const Instrument* inst : m_market.instruments().ofClass(AssetClass::Future)) {
        const Quote q = m_market.quote(*inst, now);
        QJsonObject r;
        r["symbol"] = inst->symbol;
        r["name"] = inst->name;
        r["sector"] = inst->sector;
        r["unit"] = inst->unit;
        r["currency"] = inst->currency;
        r["price"] = numberOrNull(q.price);
        r["prev_close"] = numberOrNull(q.prevClose);
        // Four decimals keep small moves of low-priced contracts visible, while the percentage
        // below is cut to two.
        r["change"] = numberOrNull(std::round((q.price - q.prevClose) * 10000) / 10000);
        r["change_pct"] = q.prevClose > 0 ? numberOrNull(round2((q.price / q.prevClose - 1) * 100))
                                          : QJsonValue(QJsonValue::Null);
        rows.append(r);
    }
    // JSON numbers are doubles, which hold epoch milliseconds exactly.
    return QJsonObject { { "asof", double(now) }, { "rows", rows }, { "source", SOURCE } };
}

QJsonObject ReferenceData::commodityCurve(const QString& symbol)
{
    const Instrument* inst = m_market.instruments().find(symbol);
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(symbol));
    if (inst->assetClass != AssetClass::Future)
        throw HttpError(404, QStringLiteral("no futures curve for %1").arg(symbol));
    const std::int64_t now = m_market.nowMs();
    QJsonArray points;
    // Both stay empty when no contract is left on the curve; the prices and the spread are then
    // null and the shape remains "flat".
    std::optional<double> front, back;
    // A contract whose last day has come has handed the front on: the curve starts at the
    // contract the board and the continuous symbol quote.
    const std::int64_t frontExpiry = Instruments::frontExpiryMs(now);
    for (const Instrument* c : m_market.instruments().contractsOf(inst->symbol)) {
        // A contract expiring exactly at the front expiry is kept, since it is the front itself.
        if (c->expiryMs < frontExpiry)
            continue;
        const double px = m_market.priceAt(*c, now);
        // The first contract kept sets the front and each later one replaces the back, so the
        // spread depends on contractsOf listing contracts by ascending expiry. With a single
        // contract both are equal and the spread is 0.
        if (!front)
            front = px;
        back = px;
        QJsonObject p;
        p["symbol"] = c->symbol;
        // The day is only needed to form a valid date for formatting; month 12 reads as "DEC"
        // followed by the two-digit year.
        p["label"] = QDate(c->contractYear, c->contractMonth, 1).toString("MMM yy").toUpper();
        p["year"] = c->contractYear;
        p["month"] = c->contractMonth;
        p["price"] = px;
        points.append(p);
    }
    std::optional<double> spreadPct;
    QString shape = QStringLiteral("flat");
    if (front && back && *front > 0) {
        // The spread is rounded before it is compared, so the shape agrees with the number sent:
        // 80 to 81 is 1.25 and contango, 80 to 79 is -1.25 and backwardation, and exactly 0.25 is
        // still flat.
        spreadPct = round2((*back / *front - 1) * 100);
        // Within a quarter of a percent from front to back reads as flat.
        if (*spreadPct > 0.25)
            shape = QStringLiteral("contango");
        else if (*spreadPct < -0.25)
            shape = QStringLiteral("backwardation");
    }
    QJsonObject out;
    out["symbol"] = inst->symbol;
    out["name"] = inst->name;
    out["sector"] = inst->sector;
    out["unit"] = inst->unit;
    out["currency"] = inst->currency;
    out["asof"] = double(now);
    out["points"] = points;
    out["front_price"] = optNum(front);
    out["back_price"] = optNum(back);
    out["shape"] = shape;
    out["spread_pct"] = optNum(spreadPct);
    out["source"] = SOURCE;
    return out;
}

QJsonObject ReferenceData::economics()
{
    struct Series
    {
        const char *id, *label, *category, *unit, *kind, *freq;
        double level, drift, noise; ///< latest level, change per period, noise per period
    };
    // Levels in the units the series are published in: payrolls and starts in thousands, retail
    // sales in millions of dollars. An empty freq marks the one daily series, read from the
    // simulated 10-year Treasury so that it agrees with the curve and the chart.
    const Series series[] = {
        { "GDPC1", "Real GDP (QoQ SAAR)", "GROWTH", "%", "growth", "Quarterly", 2.4, 0.0, 0.9 },
        { "INDPRO", "Industrial Production Index", "GROWTH", "", "index", "Monthly", 103.2, 0.05,
            0.4 },
        { "CPIAUCSL", "CPI All Items", "INFLATION", "", "index", "Monthly", 318.5, 0.75, 0.25 },
        { "CPILFESL", "Core CPI", "INFLATION", "", "index", "Monthly", 324.1, 0.8, 0.2 },
        { "PCEPI", "PCE Price Index", "INFLATION", "", "index", "Monthly", 125.4, 0.25, 0.08 },
        { "PAYEMS", "Nonfarm Payrolls", "LABOR", "K", "count", "Monthly", 159400, 150, 60 },
        { "UNRATE", "Unemployment Rate", "LABOR", "%", "rate", "Monthly", 4.2, 0.01, 0.1 },
        { "ICSA", "Initial Jobless Claims", "LABOR", "K", "count", "Weekly", 225, 0, 12 },
        { "FEDFUNDS", "Effective Fed Funds Rate", "RATES", "%", "rate", "Monthly", 4.33, -0.04,
            0.05 },
        { "DGS10", "10-Year Treasury Yield", "RATES", "%", "rate", "", 0, 0, 0 },
        { "MORTGAGE30US", "30-Year Mortgage Rate", "RATES", "%", "rate", "Weekly", 6.7, -0.02,
            0.08 },
        { "RSAFS", "Retail Sales", "CONSUMER & HOUSING", "$M", "index", "Monthly", 718000, 1800,
            3500 },
        { "HOUST", "Housing Starts", "CONSUMER & HOUSING", "K", "index", "Monthly", 1350, 0, 60 },
        { "UMCSENT", "Consumer Sentiment", "CONSUMER & HOUSING", "", "index", "Monthly", 71.5, 0,
            2.5 },
    };
    const std::int64_t now = m_market.nowMs();
    const QDate today = utcDate(now);
    QJsonArray rows;
    for (const Series& s : series) {
        const QString kind = QString::fromLatin1(s.kind);
        QString freq = QString::fromLatin1(s.freq);
        double v = 0, prior = 0;
        std::optional<double> yearAgo;
        QDate asof;
        // The empty marker is replaced by a readable name here, before it reaches the answer.
        if (freq.isEmpty()) {
            freq = QStringLiteral("Daily");
            const std::vector<Bar> bars
                = m_market.dailyBars(*m_market.instruments().find(QStringLiteral("UST10Y")));
            const Bar& last = bars.back();
            // Values are rounded before the changes are taken, so the changes match the values a
            // reader sees.
            v = round2(last.close);
            prior = round2(bars[bars.size() - 2].close);
            // Takes the newest bar at least 365 days older than the latest, which copes with days
            // that have no bar.
            for (auto it = bars.rbegin(); it != bars.rend(); ++it)
                if (it->ts <= last.ts - 365 * DAY_MS) {
                    yearAgo = round2(it->close);
                    break;
                }
            asof = utcDate(last.ts);
        } else {
            // The generator depends on the seed and the series id but not on the time, so as the
            // clock moves on only the dates of these series change, not their values.
            std::mt19937_64 rng(m_seed ^ stableHash(QString::fromLatin1(s.id)));
            std::normal_distribution<double> n01(0, 1);
            const int periodsPerYear = freq == "Quarterly" ? 4 : freq == "Weekly" ? 52 : 12;
            // Walk backwards from the latest print: values[0] is the latest.
            std::vector<double> values { s.level * (1 + 0.002 * n01(rng)) };
            // Going back in time subtracts the drift. Payrolls without noise would run 159400,
            // 159250 and so on down to 157600 twelve months earlier. The loop adds one value per
            // period to the latest, so the index periodsPerYear exists and is the print of a year
            // ago.
            for (int k = 1; k <= periodsPerYear; ++k)
                values.push_back(values.back() - s.drift - s.noise * n01(rng));
            // Rates to the basis point, counts in whole units, index levels to one decimal.
            const double scale = kind == "rate" || kind == "growth" ? 100
                : kind == "count"                                   ? 1
                                                                    : 10;
            for (double& x : values)
                x = std::round(x * scale) / scale;
            v = values[0];
            prior = values[1];
            yearAgo = values[std::size_t(periodsPerYear)];
            if (freq == "Quarterly") {
                // The latest print is the quarter before the current one.
                const int q = (today.month() - 1) / 3;
                // Goes to the first day of the current quarter and then back three months: any day
                // in May gives 1 April, then 1 January. In the first quarter the result falls in
                // October of the previous year.
                asof = QDate(today.year(), q * 3 + 1, 1).addMonths(-3);
            } else if (freq == "Weekly") {
                // The minus sign binds before the remainder, so the first part steps back to the
                // latest Saturday and the second a further week. On a Wednesday, day 3, that is -4
                // - 7 = -11. The result is a Saturday 7 to 13 days ago.
                asof = today.addDays(-(today.dayOfWeek() + 1) % 7 - 7);
            } else {
                // Monthly series carry the first day of the previous month.
                asof = QDate(today.year(), today.month(), 1).addMonths(-1);
            }
        }
        QJsonObject r;
        r["id"] = QString::fromLatin1(s.id);
        r["label"] = QString::fromLatin1(s.label);
        r["category"] = QString::fromLatin1(s.category);
        r["unit"] = QString::fromLatin1(s.unit);
        r["kind"] = kind;
        r["freq"] = freq;
        r["asof"] = asof.toString(Qt::ISODate);
        r["value"] = v;
        r["prior"] = prior;
        r["chg"] = std::round((v - prior) * 100) / 100;
        // Percentage changes are given only for levels and counts. Series already in percent leave
        // them null, and those of kind "rate" report the yearly change in points instead.
        const bool ratio = kind == "index" || kind == "count";
        r["chg_pct"]
            = ratio && prior != 0 ? QJsonValue(round2((v / prior - 1) * 100)) : QJsonValue();
        r["yoy_pct"] = ratio && yearAgo && *yearAgo != 0
            ? QJsonValue(round2((v / *yearAgo - 1) * 100))
            : QJsonValue();
        r["yoy_chg"] = kind == "rate" && yearAgo ? QJsonValue(round2(v - *yearAgo)) : QJsonValue();
        rows.append(r);
    }
    return QJsonObject { { "asof", double(now) }, { "rows", rows },
        { "source", QStringLiteral("economic releases (sandbox simulation)") } };
}

QJsonObject ReferenceData::events(const QString& symbol)
{
    const Instrument* inst = m_market.instruments().find(symbol);
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(symbol));
    if (inst->assetClass != AssetClass::Equity && inst->assetClass != AssetClass::Etf)
        throw HttpError(404, QStringLiteral("no company events for %1").arg(symbol));
    const std::int64_t now = m_market.nowMs();
    const double price = m_market.priceAt(*inst, now);
    // Fundamentals can be absent; earnings per share are then derived from the price at 22 times
    // earnings.
    const auto fa = fundamentalsOf(*inst, m_seed, now);
    // All random figures below come from this one stream in code order, so adding, removing or
    // moving a draw changes every figure after it for the same symbol.
    std::mt19937_64 rng(m_seed ^ stableHash(symbol) ^ 0xe7e7ull);
    std::uniform_real_distribution<double> u(0, 1);
    const bool etf = inst->assetClass == AssetClass::Etf;
    const double eps = fa ? fa->eps : price / 22;
    const QDate today = utcDate(now);

    QJsonObject out;
    out["symbol"] = inst->symbol;
    out["name"] = inst->name;
    out["currency"] = inst->currency;
    out["price"] = price;
    // Quarterly reports land about four weeks after each fiscal quarter end.
    QDate nextEarnings;
    QJsonArray earnings;
    if (!etf) {
        const int fyMonth = inst->fiscalYearEndMonth;
        // Starts in the fiscal year-end month two years back. Sixteen quarters from there reach
        // past today, so the list holds both reported quarters and the next one due. Staying on
        // the first of the month keeps addMonths from shortening the day.
        QDate q(today.year() - 2, fyMonth, 1);
        std::vector<QDate> quarterEnds;
        for (int k = 0; k < 16; ++k, q = q.addMonths(3))
            quarterEnds.push_back(q.addDays(q.daysInMonth() - 1));
        std::vector<QDate> reported;
        for (const QDate& qe : quarterEnds) {
            const QDate report = qe.addDays(28);
            // A report due today already counts as published. With a December year end and today
            // 15 May, the March quarter was reported on 28 April and the June quarter, due 28
            // July, is the next.
            if (report <= today)
                reported.push_back(qe);
            else if (!nextEarnings.isValid())
                nextEarnings = report;
        }
        // The size is tested first because subtracting from a smaller unsigned number would wrap
        // around.
        const std::size_t first = reported.size() >= 4 ? reported.size() - 4 : 0;
        for (std::size_t i = first; i < reported.size(); ++i) {
            // The estimate lies within 5 % of a quarter of the annual earnings, and the actual
            // between 94 % and 108 % of the estimate: 8.00 a year gives an estimate of 1.90 to
            // 2.10.
            const double est = std::round(eps / 4 * (0.95 + 0.1 * u(rng)) * 100) / 100;
            const double act = std::round(est * (0.94 + 0.14 * u(rng)) * 100) / 100;
            QJsonObject e;
            // This is the end of the fiscal quarter, not the day of the report.
            e["quarter"] = double(msOf(reported[i]));
            e["eps_estimate"] = est;
            e["eps_actual"] = act;
            e["surprise_pct"] = est != 0 ? QJsonValue(round2((act / est - 1) * 100))
                                         : QJsonValue(QJsonValue::Null);
            earnings.append(e);
        }
    }
    out["next_earnings"] = nextEarnings.isValid() ? QJsonValue(double(msOf(nextEarnings)))
                                                  : QJsonValue(QJsonValue::Null);
    // Growth companies that keep their cash pay no dividend; their dividend dates are null.
    static const QSet<QString> noDividend { "TSLA", "AMZN" };
    // The short-circuit means that funds and the listed non-payers use no random draw here; other
    // companies pay with a probability of 85 %.
    const bool pays = etf || (!noDividend.contains(inst->symbol) && u(rng) < 0.85);
    if (pays) {
        // A fund distributes 1 to 2 % of its price, a company 20 to 50 % of its earnings. A loss
        // is floored at zero, so the dividend cannot turn negative.
        const double annual
            = etf ? price * (0.01 + 0.01 * u(rng)) : std::max(0.0, eps) * (0.2 + 0.3 * u(rng));
        // The offset is 0 to 19 days, so the date falls on day 1 to 20 of next month and is always
        // ahead of today.
        QDate exDiv = QDate(today.year(), today.month(), 1).addMonths(1).addDays(int(u(rng) * 20));
        out["ex_dividend"] = double(msOf(exDiv));
        out["dividend_date"] = double(msOf(exDiv.addDays(14)));
        out["dividend_rate"] = round2(annual);
        out["dividend_yield"]
            = price > 0 ? QJsonValue(round2(annual / price * 100)) : QJsonValue(QJsonValue::Null);
    } else {
        for (const char* k : { "ex_dividend", "dividend_date", "dividend_rate", "dividend_yield" })
            out[k] = QJsonValue::Null;
    }
    if (etf) {
        // Funds have no analyst coverage, but the keys stay present so that both kinds of answer
        // have the same fields.
        for (const char* k :
            { "target_mean", "target_high", "target_low", "rec_key", "rec_mean", "num_analysts" })
            out[k] = QJsonValue::Null;
        out["ratings"] = QJsonArray();
    } else {
        // The high is 1.2 to 1.35 times the mean and the low 0.7 to 0.8 times, so low, mean and
        // high stay in order. At a price of 100 the mean lies between 104 and 116.
        const double mean = price * (1.04 + 0.12 * u(rng));
        out["target_mean"] = round2(mean);
        out["target_high"] = round2(mean * (1.2 + 0.15 * u(rng)));
        out["target_low"] = round2(mean * (0.7 + 0.1 * u(rng)));
        // Gives 18 to 52 analysts, a number that stays the same for all four periods below.
        const int analysts = 18 + int(u(rng) * 35);
        // Rating counts per period drift a little month to month around one consensus.
        QJsonArray ratings;
        double recMean = 0;
        for (int p = 0; p < 4; ++p) {
            double w[5] = { 0.25 + 0.15 * u(rng), 0.35 + 0.1 * u(rng), 0.25 + 0.1 * u(rng),
                0.05 * u(rng), 0.02 * u(rng) };
            const double sum = w[0] + w[1] + w[2] + w[3] + w[4];
            int counts[5];
            int assigned = 0;
            // Four groups are rounded on their own and strong buy takes the remainder, so the
            // counts add up to the number of analysts. Shares of 30, 40, 25, 3 and 2 % of 40
            // analysts give 16, 10, 1 and 1, leaving 12.
            for (int k = 1; k < 5; ++k) {
                counts[k] = int(std::round(w[k] / sum * analysts));
                assigned += counts[k];
            }
            counts[0] = std::max(0, analysts - assigned);
            // Only the current period sets the consensus, a mean on a scale from 1 for strong buy
            // to 5 for strong sell. Counts of 12, 16, 10, 1 and 1 give 83 / 40, a little above 2.
            if (p == 0) {
                const int total = counts[0] + counts[1] + counts[2] + counts[3] + counts[4];
                recMean = total ? double(counts[0] * 1 + counts[1] * 2 + counts[2] * 3
                                      + counts[3] * 4 + counts[4] * 5)
                        / total
                                : 3;
            }
            QJsonObject r;
            r["period"] = p == 0 ? QStringLiteral("0m") : QStringLiteral("-%1m").arg(p);
            r["strong_buy"] = counts[0];
            r["buy"] = counts[1];
            r["hold"] = counts[2];
            r["sell"] = counts[3];
            r["strong_sell"] = counts[4];
            ratings.append(r);
        }
        out["ratings"] = ratings;
        out["rec_mean"] = round2(recMean);
        // Each limit belongs to the weaker rating: a mean of exactly 2.5 is a hold.
        out["rec_key"] = recMean < 1.5 ? "strong_buy"
            : recMean < 2.5            ? "buy"
            : recMean < 3.5            ? "hold"
            : recMean < 4.5            ? "underperform"
                                       : "sell";
        out["num_analysts"] = analysts;
    }
    out["earnings"] = earnings;
    out["source"] = SOURCE;
    return out;
}

QJsonObject ReferenceData::fundamentals(const QString& symbol)
{
    const Instrument* inst = m_market.instruments().find(symbol);
    if (!inst)
        throw HttpError(404, QStringLiteral("unknown symbol %1").arg(symbol));
    // A known symbol can still lack fundamentals, which is answered with a 404 of its own rather
    // than with empty statements.
    const auto fa = fundamentalsOf(*inst, m_seed, m_market.nowMs());
    if (!fa)
        throw HttpError(404, QStringLiteral("no 10-K fundamentals for %1").arg(symbol));
    auto lines = [](const std::vector<FaLine>& ls) {
        QJsonArray arr;
        for (const FaLine& l : ls) {
            QJsonArray values;
            // A missing value is appended as null instead of being skipped, so the values after it
            // keep their positions in the row.
            for (const auto& v : l.values)
                values.append(optNum(v));
            arr.append(
                QJsonObject { { "label", l.label }, { "values", values }, { "unit", l.unit } });
        }
        return arr;
    };
    QJsonObject out;
    out["symbol"] = inst->symbol;
    out["name"] = inst->name;
    out["cik"] = double(inst->cik);
    out["years"] = QJsonArray::fromStringList(fa->years);
    out["income"] = lines(fa->income);
    out["balance"] = lines(fa->balance);
    out["ratios"] = lines(fa->ratios);
    out["source"] = QStringLiteral("SEC 10-K filings (sandbox simulation)");
    return out;
}

} // namespace sandbox
