#pragma once

#include "lib/platform.h"

#include <QObject>

namespace verdanix::host {

/// Desktop notifications through the macOS user notification centre. Built on macOS only.
/// Permission is granted without asking: whether a notification shows is the user's system
/// setting for the application.
class MacNotificationService final : public QObject, public core::NotificationService
{
    Q_OBJECT
public:
    using QObject::QObject;

    void isPermissionGranted(
        QObject* context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject* context, std::function<void(QString)> done) override;
    void notify(const QString& title, const QString& body) override;
};

} // namespace verdanix::host
