#pragma once

#include "Instruments.h"

#include <QString>

#include <cstdint>

namespace sandbox {

/// What the simulated wire calls @p inst: a company by the first word of its name ("Apple"),
/// a coin by its name ("Bitcoin"), a fund by its ticker ("SPY"), a currency pair as "EUR/USD",
/// a commodity by its name ("Natural Gas").
QString headlineName(const Instrument& inst);

/// A headline about @p inst in the words of what it is: a company's shares and results, a
/// fund's flows, a coin's network, a currency's central bank, a commodity's supply. @p pick
/// chooses the wording; every value is valid and consecutive values give different wordings.
QString headlineAbout(const Instrument& inst, std::uint64_t pick);

/// A market-wide headline; @p pick as for headlineAbout().
QString marketHeadline(std::uint64_t pick);

} // namespace sandbox
