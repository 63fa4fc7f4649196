#pragma once

#include "config.h"
#include "lib/platform.h"
#include "update/bundle.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace verdanix::host {

/// The updater service: checks the configured endpoint for a newer signed build, downloads it,
/// verifies it against the compiled-in public key and replaces the running bundle. With no
/// endpoint configured the check finds nothing and sends nothing.
///
/// Network replies arrive on the GUI thread; parsing, verification and extraction run on
/// QtConcurrent workers and report back to the GUI thread.
class Updater final : public QObject, public core::UpdaterService
{
    Q_OBJECT
public:
    /// Largest download accepted; a bigger one is refused before it fills memory.
    static constexpr qint64 MAX_DOWNLOAD_BYTES = qint64(512) << 20;

    /// Runs argv (program first) and answers its exit status. Called on a worker thread.
    using PrivilegedRunner = std::function<int(const QStringList& argv)>;

    Updater(UpdaterSettings settings, QString currentVersion, QObject* parent = nullptr);

    void check(QObject* context,
        std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done) override;
    void downloadAndInstall(QObject* context, const core::UpdateInfo& update,
        std::function<void(const core::DownloadEvent&)> progress,
        std::function<void(core::Result<void>)> done) override;

    /// The running program, whose bundle is replaced (by default this process's executable).
    void setExecutablePath(const QString& path) { m_executable = path; }
    void setFileOps(FileOps ops) { m_fileOps = std::move(ops); }
    /// How the fixed helper is run with administrator rights (by default through pkexec).
    void setPrivilegedRunner(PrivilegedRunner runner) { m_privileged = std::move(runner); }
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }

    /// The command that installs `archive` with administrator rights: pkexec and the fixed helper
    /// of the bundle, with the two files as its only arguments. Never a shell string.
    static QStringList privilegedCommand(
        const QString& bundle, const QString& archivePath, const QString& signaturePath);

private:
    struct CheckRun;
    void tryEndpoint(std::shared_ptr<CheckRun> run);
    QNetworkRequest request(const QString& url, const char* accept) const;
    void install(QObject* context, QByteArray archive, QString signature,
        std::function<void(core::Result<void>)> done);

    UpdaterSettings m_settings;
    QString m_currentVersion;
    QString m_executable;
    FileOps m_fileOps = systemFileOps();
    PrivilegedRunner m_privileged;
    qint64 m_maxDownloadBytes = MAX_DOWNLOAD_BYTES;
    QNetworkAccessManager* m_network;
};

} // namespace verdanix::host
