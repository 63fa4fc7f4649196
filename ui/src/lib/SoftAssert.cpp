/*
 * Logs a failed soft assertion as one warning in its own category, then returns to the caller.
 */
#include "SoftAssert.h"

namespace verdanix::core {

Q_LOGGING_CATEGORY(lcSoftAssert, "verdanix.assert")

void softAssertFailed(const QString& what, const char* file, int line)
{
    qCWarning(lcSoftAssert).noquote()
        << QStringLiteral("SOFT ASSERT: %1 (%2:%3)").arg(what, QString::fromUtf8(file)).arg(line);
}

} // namespace verdanix::core
