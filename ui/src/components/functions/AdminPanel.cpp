#include "components/functions/AdminPanel.h"

#include <QSet>

#include <algorithm>

namespace verdanix::ui {

namespace {
const QLatin1String FEED_PREFIX("md.");
}

std::optional<QString> grantCode(const QString& typed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty())
        return std::nullopt;
    if (code.startsWith(FEED_PREFIX, Qt::CaseInsensitive))
        return code;
    return FEED_PREFIX + code;
}

QString feedLabel(const QString& code)
{
    return code.startsWith(FEED_PREFIX) ? code.mid(FEED_PREFIX.size()) : code;
}

QStringList knownCodes(const QList<core::AdminUser>& roster)
{
    QSet<QString> seen;
    for (const core::AdminUser& user : roster)
        for (const QString& code : user.entitlements)
            seen.insert(code);
    QStringList known(seen.begin(), seen.end());
    // Plain character order: by UTF-16 code units, not by locale.
    std::sort(known.begin(), known.end());
    return known;
}

QStringList missingCodes(const core::AdminUser& user, const QStringList& known)
{
    QStringList missing;
    for (const QString& code : known)
        if (!user.entitlements.contains(code))
            missing.append(code);
    return missing;
}

QString feedCount(const core::AdminUser& user)
{
    return QString::number(user.entitlements.size()) + QStringLiteral(" feeds");
}

} // namespace verdanix::ui
