#include "notifications.h"

#include "testing.h"

#include "lib/notify.h"
#include "lib/platform.h"

#include <QDBusConnection>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
/// Stands in for the desktop's notification daemon on a private bus and records every call.
class RecordingDaemon final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Posted
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Posted> posted;
    QStringList capabilities { "body" };

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
        const QString& body, const QStringList&, const QVariantMap& hints, int)
    {
        posted.append({ appName, icon, summary, body, hints });
        return uint(posted.size());
    }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "recording-daemon";
    }
};

/// A private session bus for the test's lifetime.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    QString address;

private:
    QProcess m_daemon;
};
} // namespace

TEST(Notifications, PostsThroughTheDesktopServiceWhenItAnswers)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address, "daemon-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");
    ASSERT_TRUE(daemonSide.isConnected());

    host::DbusNotificationService service("Verdanix", "/tmp/icon.png", appSide);
    core::platform().notifications = &service;
    core::resetNotifyPermission();
    QObject context;

    // No daemon yet: permission is refused, and asking does not hang.
    std::optional<bool> granted;
    core::ensureNotifyPermission(&context, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitFor([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);

    RecordingDaemon daemon;
    ASSERT_TRUE(daemonSide.registerObject(
        "/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService("org.freedesktop.Notifications"));

    core::resetNotifyPermission();
    granted.reset();
    core::ensureNotifyPermission(&context, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitFor([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    core::notify("⚡ BTC-USD alert", "trading at 62,784 — your above 62,000 level hit");
    ASSERT_TRUE(test::waitFor([&] { return daemon.posted.size() == 1; }));
    const auto& posted = daemon.posted.first();
    EXPECT_EQ(posted.appName, "Verdanix");
    EXPECT_EQ(posted.icon, "/tmp/icon.png");
    EXPECT_EQ(posted.summary, "⚡ BTC-USD alert");
    EXPECT_EQ(posted.body, "trading at 62,784 — your above 62,000 level hit");
    EXPECT_EQ(posted.hints.value("suppress-sound").toBool(), true);

    core::platform().notifications = nullptr;
    core::resetNotifyPermission();
    QDBusConnection::disconnectFromBus("daemon-side");
    QDBusConnection::disconnectFromBus("app-side");
}

TEST(Notifications, WithoutAHostServiceBothOperationsCompleteQuietly)
{
    core::platform().notifications = nullptr;
    core::resetNotifyPermission();
    QObject context;
    std::optional<bool> granted;
    core::ensureNotifyPermission(&context, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitFor([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);
    core::notify("t", "b"); // nothing to reach, nothing thrown
}

TEST(Notifications, BodiesAreNeverReadAsMarkup)
{
    PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address, "daemon-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");
    RecordingDaemon daemon;
    ASSERT_TRUE(daemonSide.registerObject(
        "/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService("org.freedesktop.Notifications"));

    const QStringList names { "BTC-USD", "<b>x</b>", R"(<img src="/nonexistent">)" };
    const struct
    {
        const char* name;
        QStringList capabilities;
        bool escaped;
    } daemons[] = {
        { "renders markup in bodies", { "body", "body-markup" }, true },
        { "shows bodies as text", { "body" }, false },
    };
    for (const auto& d : daemons) {
        SCOPED_TRACE(d.name);
        daemon.capabilities = d.capabilities;
        daemon.posted.clear();
        host::DbusNotificationService service("Verdanix", "/tmp/icon.png", appSide);
        for (const QString& name : names)
            service.notify("⚡ alert", "trading at 1 — " + name);
        ASSERT_TRUE(test::waitFor([&] { return daemon.posted.size() == names.size(); }));
        for (qsizetype i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            const QString body = "trading at 1 — " + names[i];
            EXPECT_EQ(daemon.posted[i].body, d.escaped ? body.toHtmlEscaped() : body);
            EXPECT_EQ(daemon.posted[i].summary, "⚡ alert");
        }
    }
    QDBusConnection::disconnectFromBus("daemon-side");
    QDBusConnection::disconnectFromBus("app-side");
}

#include "notifications_test.moc"
