/*
 * Simulates four fiscal years of company accounts from random draws keyed by seed and symbol. The
 * flow runs one way: pick the latest year already filed, walk revenue back from it, derive
 * margins, profits and balance items from each year's revenue, then lay them out as labelled
 * lines. Each series is indexed oldest year first, so one index means the same year in the labels,
 * the working vectors and the lines.
 */
#include "Fundamentals.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <cmath>
#include <random>

namespace sandbox {

std::optional<Fundamentals> fundamentalsOf(
    const Instrument& inst, std::uint64_t seed, std::int64_t nowMs)
{
    // Zero or negative revenue marks an instrument without accounts; past this point revenue is
    // used as a divisor.
    if (inst.revenueBase <= 0)
        return std::nullopt;
    // The clock takes no part in the generator, so nowMs only moves the year labels. Adding,
    // removing or reordering a draw changes the figures drawn after it.
    std::mt19937_64 rng(seed ^ stableHash(inst.symbol) ^ 0xfa11ull);
    std::normal_distribution<double> n01(0, 1);

    // The latest fiscal year is the last one whose filing (about two months after its end)
    // is out before now.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, QTimeZone::utc()).date();
    QDate end(today.year(), inst.fiscalYearEndMonth, 1);
    end = end.addDays(end.daysInMonth() - 1);
    // A year ending on 30 September is accepted from 30 November on; the day before, the loop
    // steps back to the previous year.
    while (end.addMonths(2) > today)
        end = end.addYears(-1);
    // Stepping back a year from 28 February can land in a leap year, so the month's last day is
    // worked out again.
    end = QDate(end.year(), end.month(), 1).addMonths(1).addDays(-1);

    const int years = 4;
    Fundamentals f;
    // Counts down so that the oldest label comes first.
    for (int y = years - 1; y >= 0; --y) {
        QDate d = QDate(end.year() - y, end.month(), 1);
        f.years << d.addDays(d.daysInMonth() - 1).toString(Qt::ISODate);
    }

    std::vector<double> revenue(years), growth(years);
    revenue[years - 1] = inst.revenueBase * (1 + 0.03 * n01(rng));
    // Runs backwards from the latest revenue: 109 with growth of 0.09 gives 100 for the year
    // before.
    for (int y = years - 1; y > 0; --y) {
        growth[std::size_t(y)] = 0.09 + 0.07 * n01(rng);
        revenue[std::size_t(y - 1)] = revenue[std::size_t(y)] / (1 + growth[std::size_t(y)]);
    }
    const double grossBase = std::clamp(0.42 + 0.15 * n01(rng), 0.2, 0.8);
    // The gross share is at least 0.2, so the upper bound is at least 0.15 and stays above the
    // lower one, as std::clamp requires.
    const double opexShare = std::clamp(0.2 + 0.05 * n01(rng), 0.08, grossBase - 0.05);
    std::vector<double> gross(years), op(years), net(years), assets(years), equity(years),
        cash(years), debt(years);
    for (int y = 0; y < years; ++y) {
        const std::size_t i = std::size_t(y);
        const double gm = grossBase + 0.015 * n01(rng);
        gross[i] = revenue[i] * gm;
        op[i] = revenue[i] * (gm - opexShare + 0.01 * n01(rng));
        net[i] = op[i] * (0.8 + 0.03 * n01(rng));
        assets[i] = revenue[i] * (1.2 + 0.1 * n01(rng));
        equity[i] = assets[i] * std::clamp(0.38 + 0.05 * n01(rng), 0.15, 0.7);
        cash[i] = assets[i] * (0.1 + 0.02 * std::abs(n01(rng)));
        debt[i] = assets[i] * (0.18 + 0.03 * n01(rng));
    }
    // Shares outstanding fixed so that the base price is about 25 times the latest earnings.
    const double shares = std::max(1.0, net[years - 1]) * 25.0 / inst.basePrice;

    auto line = [&](const char* label, const char* unit, auto fn) {
        FaLine l { QString::fromLatin1(label), {}, QString::fromLatin1(unit) };
        for (int y = 0; y < years; ++y)
            l.values.push_back(fn(std::size_t(y)));
        return l;
    };
    using Opt = std::optional<double>;
    f.income = {
        line("REVENUE", "USD", [&](std::size_t i) -> Opt { return std::round(revenue[i]); }),
        line("COST OF REVENUE", "USD",
            [&](std::size_t i) -> Opt { return std::round(revenue[i] - gross[i]); }),
        line("GROSS PROFIT", "USD", [&](std::size_t i) -> Opt { return std::round(gross[i]); }),
        line("OPERATING INCOME", "USD", [&](std::size_t i) -> Opt { return std::round(op[i]); }),
        line("NET INCOME", "USD", [&](std::size_t i) -> Opt { return std::round(net[i]); }),
        line("EPS (DILUTED)", "USD/sh",
            [&](std::size_t i) -> Opt { return std::round(net[i] / shares * 100) / 100; }),
    };
    f.balance = {
        line("TOTAL ASSETS", "USD", [&](std::size_t i) -> Opt { return std::round(assets[i]); }),
        line("TOTAL LIABILITIES", "USD",
            [&](std::size_t i) -> Opt { return std::round(assets[i] - equity[i]); }),
        line("SHAREHOLDERS' EQUITY", "USD",
            [&](std::size_t i) -> Opt { return std::round(equity[i]); }),
        line(
            "CASH & EQUIVALENTS", "USD", [&](std::size_t i) -> Opt { return std::round(cash[i]); }),
        line("LONG-TERM DEBT", "USD", [&](std::size_t i) -> Opt { return std::round(debt[i]); }),
    };
    // Turns a fraction into a percentage with one decimal: 0.4237 becomes 424 after rounding, then
    // 42.4.
    auto pct = [](double v) { return std::round(v * 1000) / 10; };
    f.ratios = {
        line("GROSS MARGIN", "%", [&](std::size_t i) -> Opt { return pct(gross[i] / revenue[i]); }),
        line(
            "OPERATING MARGIN", "%", [&](std::size_t i) -> Opt { return pct(op[i] / revenue[i]); }),
        line("NET MARGIN", "%", [&](std::size_t i) -> Opt { return pct(net[i] / revenue[i]); }),
        line(
            "RETURN ON EQUITY", "%", [&](std::size_t i) -> Opt { return pct(net[i] / equity[i]); }),
        line("REVENUE GROWTH", "%",
            [&](std::size_t i) -> Opt {
                // The oldest year has no predecessor to grow from, so its value is left empty.
                if (i == 0)
                    return std::nullopt;
                return pct(revenue[i] / revenue[i - 1] - 1);
            }),
        line("DEBT / EQUITY", "x",
            [&](std::size_t i) -> Opt { return std::round(debt[i] / equity[i] * 100) / 100; }),
    };
    const std::size_t last = std::size_t(years - 1);
    // Uses the unrounded figures. With net income 1000 and base price 50 there are 500 shares, so
    // EPS is 2, a twenty-fifth of the price.
    f.eps = net[last] / shares;
    f.netMarginPct = net[last] / revenue[last] * 100;
    f.roePct = net[last] / equity[last] * 100;
    f.revGrowthPct = (revenue[last] / revenue[last - 1] - 1) * 100;
    return f;
}

} // namespace sandbox
