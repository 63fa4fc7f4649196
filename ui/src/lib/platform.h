#pragma once

#include "Error.h"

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
    virtual void isPermissionGranted(QObject* context, std::function<void(std::optional<bool>)> done) = 0;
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
    QString date;
    QString body;
    QString url;
    QString signature;
};

/// The host's updater service.
class UpdaterService
{
public:
    virtual ~UpdaterService() = default;
    /// A newer release, none when there is none (or no update endpoint is configured), or a failure.
    virtual void check(QObject* context, std::function<void(Result<std::optional<UpdateInfo>>)> done) = 0;
    /// Downloads, verifies and installs `update`; completes when the new build is in place.
    virtual void downloadAndInstall(QObject* context, const UpdateInfo& update,
        std::function<void(Result<void>)> done) = 0;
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
