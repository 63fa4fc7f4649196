#include "RuntimeFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace verdanix::host {

bool ownedByUser(const QString& path)
{
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

tl::expected<QString, QString> privateRuntimeFolder()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (base.isEmpty())
        return tl::unexpected(QStringLiteral("no runtime folder"));
    const QString folder = QDir(base).filePath(QStringLiteral("verdanix"));
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
        return tl::unexpected(QStringLiteral("cannot create %1").arg(folder));
    struct stat info
    {
    };
    // lstat: a link planted in place of the folder is not followed.
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return tl::unexpected(QStringLiteral("%1 is not a folder").arg(folder));
    if (info.st_uid != ::geteuid())
        return tl::unexpected(QStringLiteral("%1 belongs to another user").arg(folder));
    if ((info.st_mode & 0077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
        return tl::unexpected(QStringLiteral("%1 cannot be made private").arg(folder));
    return folder;
}

} // namespace verdanix::host
