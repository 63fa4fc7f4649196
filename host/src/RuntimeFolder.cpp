/*
 * Settles where the program's sockets live: a base folder from the environment or Qt, then the
 * program's own folder in it, returned only once prepared.
 */
#include "RuntimeFolder.h"

#include "api/RuntimeFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace verdanix::host {

bool ownedByUser(const QString& path) { return api::fileOwner(path) == api::processUser(); }

tl::expected<QString, QString> privateRuntimeFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A relative path would depend on the working directory, so two starts could miss each other's
    // folder.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        return tl::unexpected(QStringLiteral("no runtime folder"));
    // One rule for every socket of the program: the automation API's folder check.
    const QString folder = api::runtimeFolder(base);
    if (const auto ready = api::prepareFolder(folder); !ready)
        return tl::unexpected(ready.error().message);
    return folder;
}

} // namespace verdanix::host
