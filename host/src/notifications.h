#pragma once

#include "lib/platform.h"

#include <QDBusConnection>
#include <QObject>
#include <QSet>

#include <optional>

namespace verdanix::host {

/// Desktop notifications through the freedesktop notification service on the session bus.
/// Permission is granted when the service is present and answers; nothing is ever prompted.
/// Bodies are plain text: a service that reads markup in them gets them escaped. Each
/// notification carries the program's icon by its theme name and a default action: a click on
/// one of ours emits activated().
class DbusNotificationService final : public QObject, public core::NotificationService
{
    Q_OBJECT
public:
    /// The icon's name in the icon theme, the same as the desktop entry's.
    static inline const QString ICON_NAME = QStringLiteral("co.verdanix.terminal");

    /// `bus` is the session bus in the program; tests pass a private one.
    explicit DbusNotificationService(QString appName,
        QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    void isPermissionGranted(
        QObject* context, std::function<void(std::optional<bool>)> done) override;
    void requestPermission(QObject* context, std::function<void(QString)> done) override;
    void notify(const QString& title, const QString& body) override;

signals:
    /// The user clicked one of this program's notifications: the window should come forward.
    void activated();

private slots:
    void onActionInvoked(uint id, const QString& action);
    void onClosed(uint id, uint reason);

private:
    void probe(QObject* context, std::function<void(bool)> done);
    void post(const QString& title, const QString& body);

    QString m_appName;
    QDBusConnection m_bus;
    /// Ids the service gave our notifications still shown: the signals are for every client.
    QSet<uint> m_shown;
    /// Whether the service renders markup in bodies; unknown until it said.
    std::optional<bool> m_bodyMarkup;
};

} // namespace verdanix::host
