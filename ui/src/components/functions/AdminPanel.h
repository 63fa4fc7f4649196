#pragma once

#include "lib/records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::ui {

/// The code a grant field sends: the typed text trimmed, with "md." put in front unless it
/// already begins with it in any letter case; otherwise sent as typed. None when blank.
std::optional<QString> grantCode(const QString& typed);
/// A feed code as shown: without its "md." prefix.
QString feedLabel(const QString& code);
/// Every code some user of the roster holds, once each, in plain character order.
QStringList knownCodes(const QList<core::AdminUser>& roster);
/// The known codes `user` does not hold, in the same order: the "+" chips.
QStringList missingCodes(const core::AdminUser& user, const QStringList& known);
/// "3 feeds".
QString feedCount(const core::AdminUser& user);

} // namespace verdanix::ui
