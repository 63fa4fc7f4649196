#pragma once

#include "Instruments.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace sandbox {

/// One line of a statement: a label, one value per fiscal year, a unit.
struct FaLine
{
    QString label;
    std::vector<std::optional<double>> values;
    QString unit; ///< "USD", "USD/sh", "%" or "x"
};

/// Simulated annual 10-K figures of a company, oldest fiscal year first.
struct Fundamentals
{
    QStringList years; ///< fiscal-year end dates, ISO
    std::vector<FaLine> income, balance, ratios;
    // Latest-year figures the screener and company events read.
    double eps = 0;
    double netMarginPct = 0;
    double roePct = 0;
    std::optional<double> revGrowthPct;
};

/// The company's figures for the four fiscal years completed before @p nowMs, or none for an
/// instrument without filings. Deterministic for a seed; derived from the instrument's revenue
/// scale and base price so that P/E and margins land in plausible ranges.
std::optional<Fundamentals> fundamentalsOf(
    const Instrument& inst, std::uint64_t seed, std::int64_t nowMs);

} // namespace sandbox
