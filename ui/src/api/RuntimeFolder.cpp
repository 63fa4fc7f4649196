/*
 * Prepares a private directory step by step: create it, look at what is really at the path,
 * compare its owner, and only then tighten its mode. The first step that fails ends the run with a
 * refusal naming the path.
 */
#include "api/RuntimeFolder.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace verdanix::api {

std::optional<uint> fileOwner(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return uint(info.st_uid);
}

uint processUser() { return uint(::getuid()); }

QString runtimeFolder(const QString& userRuntimeDir)
{
    return QDir(userRuntimeDir).filePath(QStringLiteral("verdanix"));
}

ApiResult<void> prepareFolder(const QString& folder, const OwnerOf& owner, uint user)
{
    const QByteArray path = QFile::encodeName(folder);
    // Made with its final mode at once: no moment in which another user could enter it.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return refuse(code::FAILED,
            QStringLiteral("cannot create %1: %2")
                .arg(folder, QString::fromLocal8Bit(strerror(errno))));
    struct stat info
    {
    };
    // An existing entry gets past mkdir with EEXIST whatever it is, so its type and mode are read
    // here; lstat reports a symbolic link as a link, which then fails the directory test.
    if (::lstat(path.constData(), &info) != 0)
        return refuse(code::FAILED,
            QStringLiteral("cannot read %1: %2")
                .arg(folder, QString::fromLocal8Bit(strerror(errno))));
    if (!S_ISDIR(info.st_mode))
        return refuse(code::FAILED, QStringLiteral("%1 is not a folder").arg(folder));
    const std::optional<uint> holder = owner(folder);
    // An owner that cannot be read counts as a foreign one.
    if (!holder || *holder != user)
        return refuse(code::FAILED, QStringLiteral("%1 is owned by another user").arg(folder));
    // The mask keeps the setuid, setgid and sticky bits in the comparison, so 01700 is reset just
    // as 0755 is.
    if ((info.st_mode & 07777) != 0700 && ::chmod(path.constData(), 0700) != 0)
        return refuse(code::FAILED,
            QStringLiteral("cannot restrict %1 to its owner: %2")
                .arg(folder, QString::fromLocal8Bit(strerror(errno))));
    return {};
}

} // namespace verdanix::api
