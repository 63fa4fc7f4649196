#pragma once

#include <QString>
#include <QStringList>

namespace verdanix::core {

/// The function mnemonics that have a panel.
inline const QStringList FUNCTIONS { "ADMN", "ALRT", "GP", "DES", "STAT", "N", "W", "PORT", "YC",
    "OMON", "FA", "EQS", "CORR", "SECF", "ECO", "EVTS", "CMDTY", "COMP", "RISK" };

/// The functions whose panel is not about one symbol: "AAPL PORT" opens the same panel as "PORT".
inline const QStringList SYMBOLLESS { "ADMN", "W", "PORT", "YC", "EQS", "CORR", "SECF", "ECO",
    "RISK" };

/// The last acknowledged function. A new record replaces the old one on every acknowledgement,
/// so a repeated command still re-routes (its `seq` differs).
struct ActiveFunction
{
    QString fn;
    QString symbol; ///< "" for SYMBOLLESS functions
    QString range; ///< "" means the function's default
    int seq = 0; ///< 1 for the first acknowledged function of a gateway client
    bool newPanel = false;
    bool operator==(const ActiveFunction&) const = default;
};

} // namespace verdanix::core
