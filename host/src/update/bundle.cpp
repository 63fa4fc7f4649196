/*
 * Replaces the installed program folder with the content of a signed archive. verifyAndInstall
 * checks the signature, works out the bundle folder from the running executable, then has
 * installBundle unpack beside it and swap the two trees by renaming. checkBundleTree is applied at
 * both ends, to the folder about to be replaced and to the freshly unpacked one. A permission
 * error while making a working folder or moving the old bundle aside is reported as
 * NeedsPrivileges, not as a failure.
 */
#include "bundle.h"

#include "extract.h"
#include "minisign.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace verdanix::host {

namespace {

QString locateFailure()
{
    return QStringLiteral("Failed to determine updater package extract path.");
}

QString reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A read-only file system counts as a permission problem too, so installBundle answers
// NeedsPrivileges for it.
bool isPermissionError(int error) { return error == EACCES || error == EPERM || error == EROFS; }

} // namespace

// Accepts a folder only if its marker file accounts for everything found in it. The old tree is
// deleted whole after an update, so an unlisted file, perhaps the user's own, has to stop the
// update here. The check runs one way: a listed path need not exist.
core::Result<void> checkBundleTree(const QString& dir)
{
    const QFileInfo root(dir);
    if (!root.isAbsolute() || !root.isDir() || root.isSymLink() || QDir(dir).isRoot())
        return core::fail(locateFailure());
    const QString markerPath = QDir(dir).filePath(QLatin1String(BUNDLE_MARKER));
    const QFileInfo markerInfo(markerPath);
    QFile marker(markerPath);
    if (markerInfo.isSymLink() || !markerInfo.isFile() || !marker.open(QIODevice::ReadOnly))
        return core::fail(locateFailure());
    const QList<QByteArray> lines = marker.readAll().split('\n');
    if (lines.value(0).trimmed() != BUNDLE_MARKER_HEADER)
        return core::fail(locateFailure());

    // The marker counts as known without listing itself.
    QSet<QString> files { QLatin1String(BUNDLE_MARKER) };
    QSet<QString> folders;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString path = QString::fromUtf8(lines[i].trimmed());
        if (path.isEmpty())
            continue;
        // Either form could name something outside the bundle folder.
        if (path.startsWith(QLatin1Char('/'))
            || path.split(QLatin1Char('/')).contains(QLatin1String("..")))
            return core::fail(locateFailure());
        files.insert(path);
        // Parent folders are implied by the files: lib/qt/a.so has slashes at 3 and 6, which adds
        // lib and lib/qt. The loop ends when indexOf returns -1.
        for (qsizetype slash = path.indexOf(QLatin1Char('/')); slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(path.left(slash));
    }
    // Hidden and System bring in dot files, broken links and special files, which would otherwise
    // escape the check.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(dir).relativeFilePath(it.next());
        const QFileInfo info = it.fileInfo();
        // A link to a folder is looked up among the files, so it must be listed by its own path;
        // the iterator does not descend into it.
        const bool known = info.isDir() && !info.isSymLink() ? folders.contains(relative)
                                                             : files.contains(relative);
        if (!known) {
            qWarning().noquote() << "update: the bundle folder holds a file it does not list:"
                                 << relative;
            return core::fail(locateFailure());
        }
    }
    return {};
}

std::optional<QString> locateBundle(const QString& executable, const QString& relativeProgram)
{
    // Links are resolved first, so a program started through a link still leads to its real
    // folder. The result is empty if the file does not exist.
    const QString program = QFileInfo(executable).canonicalFilePath();
    // The leading slash makes the match begin at a whole path component: bin/app matches
    // /opt/x/bin/app, leaving /opt/x, but not /opt/xbin/app.
    const QString suffix = QLatin1Char('/') + relativeProgram;
    if (program.isEmpty() || !program.endsWith(suffix))
        return std::nullopt;
    const QString dir = program.left(program.size() - suffix.size());
    if (dir.isEmpty() || !checkBundleTree(dir))
        return std::nullopt;
    return dir;
}

FileOps systemFileOps()
{
    FileOps ops;
    ops.makeTempDir
        = [](const QString& parent, const QString& prefix, int* error) -> std::optional<QString> {
        // mkdtemp overwrites the six X characters in place, so the buffer must be writable and
        // holds the real folder name afterwards.
        QByteArray pattern
            = QFile::encodeName(QDir(parent).filePath(prefix + QLatin1String("XXXXXX")));
        if (!::mkdtemp(pattern.data())) {
            *error = errno;
            return std::nullopt;
        }
        return QFile::decodeName(pattern);
    };
    ops.rename = [](const QString& from, const QString& to, int* error) {
        if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData())
            == 0)
            return true;
        *error = errno;
        return false;
    };
    ops.removeTree = [](const QString& path) { return QDir(path).removeRecursively(); };
    return ops;
}

// Until the first rename the installed bundle is untouched, so an earlier exit only has to remove
// the working folders made so far.
core::Result<InstallOutcome> installBundle(
    const QByteArray& archive, const QString& bundle, const FileOps& ops)
{
    // Working folders are made beside the bundle because rename cannot move a tree from one file
    // system to another.
    const QString parent = QFileInfo(bundle).absolutePath();
    int error = 0;

    const std::optional<QString> fresh
        = ops.makeTempDir(parent, QStringLiteral(".verdanix-update-"), &error);
    if (!fresh) {
        if (isPermissionError(error))
            return InstallOutcome::NeedsPrivileges;
        return core::fail(
            QStringLiteral("Failed to create the update folder: %1").arg(reason(error)));
    }
    if (core::Result<void> extracted = extractBundle(archive, *fresh); !extracted) {
        ops.removeTree(*fresh);
        return tl::unexpected(extracted.error());
    }
    // A tree that could not update itself again, or start at all, is not put in place.
    const QFileInfo program(QDir(*fresh).filePath(QLatin1String(BUNDLE_PROGRAM)));
    if (!program.isFile() || !program.isExecutable() || !checkBundleTree(*fresh)) {
        ops.removeTree(*fresh);
        return core::fail(QStringLiteral("the update is not a complete Verdanix bundle"));
    }
    // The new folder was made private; it takes the access rights of the folder it replaces.
    struct stat current
    {
    };
    // The mask drops the file type and keeps the permission bits, so a mode of 040755 is applied
    // as 0755. If the old folder cannot be read, the new one stays private.
    if (::stat(QFile::encodeName(bundle).constData(), &current) == 0)
        ::chmod(QFile::encodeName(*fresh).constData(), current.st_mode & 07777);

    const std::optional<QString> backup
        = ops.makeTempDir(parent, QStringLiteral(".verdanix-backup-"), &error);
    if (!backup) {
        ops.removeTree(*fresh);
        if (isPermissionError(error))
            return InstallOutcome::NeedsPrivileges;
        return core::fail(
            QStringLiteral("Failed to create the backup folder: %1").arg(reason(error)));
    }
    // The old bundle goes under a new name inside the empty backup folder, so the rename meets no
    // existing target.
    const QString aside = QDir(*backup).filePath(QStringLiteral("current_app"));
    if (!ops.rename(bundle, aside, &error)) {
        ops.removeTree(*fresh);
        ops.removeTree(*backup);
        if (isPermissionError(error))
            return InstallOutcome::NeedsPrivileges;
        return core::fail(
            QStringLiteral("Failed to move the new app into place: %1").arg(reason(error)));
    }
    // From the first rename until this one succeeds, nothing exists at the bundle's path; a
    // failure here must therefore put the old tree back.
    if (!ops.rename(*fresh, bundle, &error)) {
        // The rollback writes its own code into error if it fails, while both messages report why
        // the first move failed.
        const int moveError = error;
        if (!ops.rename(aside, bundle, &error)) {
            // Neither bundle is in place; the old one is whole in the backup folder, so say where.
            return core::fail(QStringLiteral(
                "Failed to move the new app into place: %1; the previous version is kept in %2")
                                  .arg(reason(moveError), aside));
        }
        // The old bundle is back in place, so the backup folder is empty and can go.
        ops.removeTree(*fresh);
        ops.removeTree(*backup);
        return core::fail(
            QStringLiteral("Failed to move the new app into place: %1").arg(reason(moveError)));
    }
    // A null time means now; a rename alone leaves the folder with its earlier modification time.
    if (::utimes(QFile::encodeName(bundle).constData(), nullptr) != 0)
        qWarning().noquote() << "update: could not touch" << bundle << reason(errno);
    // The new version is in place: a backup that will not go away is only litter.
    if (!ops.removeTree(*backup))
        qWarning().noquote() << "update: could not remove the previous version in" << *backup;
    return InstallOutcome::Installed;
}

// The signature covers the whole archive and is checked before anything is unpacked or the disk is
// changed. An executable outside a valid bundle ends in an error, not in NeedsPrivileges.
core::Result<InstallOutcome> verifyAndInstall(const QByteArray& archive, const QString& signature,
    const QString& publicKey, const QString& executable, const QString& relativeProgram,
    const FileOps& ops)
{
    if (core::Result<void> verified = verifyMinisign(archive, publicKey, signature); !verified)
        return tl::unexpected(verified.error());
    const std::optional<QString> bundle = locateBundle(executable, relativeProgram);
    if (!bundle)
        return core::fail(locateFailure());
    return installBundle(archive, *bundle, ops);
}

} // namespace verdanix::host
