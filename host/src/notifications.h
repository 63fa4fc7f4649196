#pragma once

#include "lib/platform.h"

#include <QObject>

namespace verdanix::host {

/// Desktop notifications through the freedesktop notification service on the session bus.
/// Permission is granted when the service is present and answers; nothing is ever prompted.
class DbusNotificationService final : public QObject, public core::NotificationService
{
    Q_OBJECT
public:
    explicit DbusNotificationService(QString appName, QString iconPath, QObject* parent = nullptr);

    void isPermissionGranted(QObject* context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject* context, std::function<void(QString)> done) override;
    void notify(const QString& title, const QString& body) override;

private:
    void probe(QObject* context, std::function<void(bool)> done);

    QString m_appName;
    QString m_iconPath;
};

} // namespace verdanix::host
