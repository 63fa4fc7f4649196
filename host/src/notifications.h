#pragma once

#include "lib/platform.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

namespace verdanix::host {

/// Desktop notifications through the freedesktop notification service on the session bus.
/// Permission is granted when the service is present and answers; nothing is ever prompted.
/// Bodies are plain text: a service that reads markup in them gets them escaped.
class DbusNotificationService final : public QObject, public core::NotificationService
{
    Q_OBJECT
public:
    /// `bus` is the session bus in the program; tests pass a private one.
    DbusNotificationService(QString appName, QString iconPath,
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void isPermissionGranted(
        QObject* context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject* context, std::function<void(QString)> done) override;
    void notify(const QString& title, const QString& body) override;

private:
    void probe(QObject* context, std::function<void(bool)> done);
    void post(const QString& title, const QString& body);

    QString m_appName;
    QString m_iconPath;
    QDBusConnection m_bus;
    /// Whether the service renders markup in bodies; unknown until it said.
    std::optional<bool> m_bodyMarkup;
};

} // namespace verdanix::host
