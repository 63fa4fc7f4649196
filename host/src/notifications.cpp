#include "notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>
#include <QVariantMap>

namespace verdanix::host {

namespace {
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString PATH = QStringLiteral("/org/freedesktop/Notifications");
const QString INTERFACE = QStringLiteral("org.freedesktop.Notifications");
// A notification service that does not answer within this time counts as absent.
constexpr int PROBE_TIMEOUT_MS = 2000;
} // namespace

DbusNotificationService::DbusNotificationService(
    QString appName, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_appName(std::move(appName))
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("ActionInvoked"), this,
        SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("NotificationClosed"), this,
        SLOT(onClosed(uint, uint)));
}

void DbusNotificationService::onActionInvoked(uint id, const QString& action)
{
    if (action == u"default" && m_shown.contains(id))
        emit activated();
}

void DbusNotificationService::onClosed(uint id, uint) { m_shown.remove(id); }

void DbusNotificationService::probe(QObject* context, std::function<void(bool)> done)
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected()) {
        QTimer::singleShot(0, context, [done = std::move(done)] { done(false); });
        return;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(
        SERVICE, PATH, INTERFACE, QStringLiteral("GetServerInformation"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, PROBE_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    connect(watcher, &QDBusPendingCallWatcher::finished, context,
        [watcher, done = std::move(done)] { done(!watcher->isError()); });
}

void DbusNotificationService::isPermissionGranted(
    QObject* context, std::function<void(std::optional<bool>)> done)
{
    probe(context, [done = std::move(done)](bool present) { done(present); });
}

void DbusNotificationService::requestPermission(QObject* context, std::function<void(QString)> done)
{
    probe(context, [done = std::move(done)](bool present) {
        done(present ? QStringLiteral("granted") : QStringLiteral("denied"));
    });
}

void DbusNotificationService::notify(const QString& title, const QString& body)
{
    QDBusConnection& bus = m_bus;
    if (!bus.isConnected())
        return;
    if (m_bodyMarkup) {
        post(title, body);
        return;
    }
    // A service that renders markup would take a name like <img src=…> as an instruction; ask
    // once what it does before the first post.
    const QDBusMessage ask = QDBusMessage::createMethodCall(
        SERVICE, PATH, INTERFACE, QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, PROBE_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, body] {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // Without an answer, escaping is the safe side.
        m_bodyMarkup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        post(title, body);
    });
}

void DbusNotificationService::post(const QString& title, const QString& body)
{
    QDBusConnection& bus = m_bus;
    QDBusMessage call
        = QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("Notify"));
    const QVariantMap hints {
        { QStringLiteral("suppress-sound"), true },
        { QStringLiteral("desktop-entry"), QStringLiteral("co.verdanix.terminal") },
    };
    // The summary is plain text by the protocol; only the body may be read as markup.
    const QString shownBody = m_bodyMarkup.value_or(true) ? body.toHtmlEscaped() : body;
    // The default action is what a click on the notification does.
    const QStringList actions { QStringLiteral("default"), QStringLiteral("Show") };
    call << m_appName << uint(0) << ICON_NAME << title << shownBody << actions << hints << int(-1);
    // A missing or failing service only loses the notification; the id ties a click to it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<uint> reply = *watcher;
        if (!reply.isError())
            m_shown.insert(reply.value());
    });
}

} // namespace verdanix::host
