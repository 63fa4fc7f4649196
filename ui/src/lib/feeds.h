#pragma once

#include <QLatin1String>
#include <QString>

namespace verdanix::core {

/// The prefix of a market-data entitlement: "md.BTC-USD" carries the quotes of BTC-USD.
inline constexpr QLatin1String FEED_PREFIX("md.");

/// A feed code as the user reads it: without its "md." prefix; any other code as it is.
inline QString feedName(const QString& code)
{
    return code.startsWith(FEED_PREFIX) ? code.mid(FEED_PREFIX.size()) : code;
}

} // namespace verdanix::core
