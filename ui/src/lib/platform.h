#pragma once

#include "Error.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace verdanix::core {

/// The host's notification service. Answers arrive asynchronously on the GUI thread, unless
/// `context` was destroyed first.
class NotificationService
{
public:
    virtual ~NotificationService() = default;
    /// true, false, or none while the user has not decided.
    virtual void isPermissionGranted(
        QObject* context, std::function<void(std::optional<bool>)> done)
        = 0;
    /// One of "granted", "denied", "prompt", "prompt-with-rationale".
    virtual void requestPermission(QObject* context, std::function<void(QString)> done) = 0;
    /// Posts one notification; fire-and-forget.
    virtual void notify(const QString& title, const QString& body) = 0;
};

/// A newer signed build found by the updater.
struct UpdateInfo
{
    QString version;
    QString currentVersion;
    std::optional<QString> date; ///< RFC 3339 publication time
    std::optional<QString> body; ///< release notes
    QString url; ///< the download chosen for this platform
    QString signature; ///< Base64 text of the minisign signature file
    QJsonObject rawJson; ///< the whole manifest as received
};

/// One step of an update download: Started (with the announced length, if any), one Progress per
/// received chunk, then Finished.
struct DownloadEvent
{
    enum Kind { Started, Progress, Finished };
    Kind kind = Started;
    std::optional<qint64> contentLength; ///< Started only
    qint64 chunkLength = 0; ///< Progress only
};

/// The host's updater service.
class UpdaterService
{
public:
    virtual ~UpdaterService() = default;
    /// A newer release, none when there is none (or no update endpoint is configured), or a
    /// failure.
    virtual void check(
        QObject* context, std::function<void(Result<std::optional<UpdateInfo>>)> done)
        = 0;
    /// Downloads, verifies and installs `update`; completes when the new build is in place.
    /// `progress` (may be empty) hears the download's events on the GUI thread.
    virtual void downloadAndInstall(QObject* context, const UpdateInfo& update,
        std::function<void(const DownloadEvent&)> progress, std::function<void(Result<void>)> done)
        = 0;
};

/// The host's process service: relaunch only; there is no exit operation.
class ProcessService
{
public:
    virtual ~ProcessService() = default;
    /// Starts the program anew with the same arguments and ends this process. Does not return.
    virtual void restart() = 0;
};

/// The host services the UI reaches. Set once by the host before the window exists; any of them
/// may be null (tests, or a build without the service), in which case the feature degrades quietly.
struct Platform
{
    NotificationService* notifications = nullptr;
    UpdaterService* updater = nullptr;
    ProcessService* process = nullptr;
};

Platform& platform();

} // namespace verdanix::core
