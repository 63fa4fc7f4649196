#include "StateFolders.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

namespace verdanix::host {

namespace {
Q_LOGGING_CATEGORY(lcState, "verdanix.state")
}

QString stateHome()
{
    const QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // Relative values are invalid by the base directory rules and are ignored.
    if (state.isEmpty() || QDir::isRelativePath(state))
        return QDir::homePath() + QStringLiteral("/.local/state");
    return state;
}

QString stateDirectory() { return stateHome() + QStringLiteral("/Verdanix"); }

int migrateHistories(const QString& from, const QString& to)
{
    QDir source(from);
    if (from.isEmpty() || !source.exists())
        return 0;
    const QStringList names = source.entryList(QDir::Files | QDir::Hidden);
    if (!names.isEmpty() && !QDir().mkpath(to)) {
        qCWarning(lcState).noquote() << "command histories not moved: cannot create" << to;
        return 0;
    }
    QFile::setPermissions(
        to, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    int moved = 0;
    for (const QString& name : names) {
        const QString target = QDir(to).filePath(name);
        if (QFile::exists(target))
            continue;
        // A rename where both lie on one file system; a copy and a removal where they do not.
        QFile file(source.filePath(name));
        if (file.rename(target) || (QFile::copy(source.filePath(name), target) && file.remove())) {
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            ++moved;
        } else {
            qCWarning(lcState).noquote() << "command history not moved from"
                                         << source.filePath(name) << ":" << file.errorString();
        }
    }
    // Removes the folder only when nothing is left in it.
    source.rmdir(source.absolutePath());
    return moved;
}

} // namespace verdanix::host
