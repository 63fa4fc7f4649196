/*
 * Exercises a desktop notification service over a private D-Bus bus, with one connection playing
 * the daemon and another the program. The daemon object records each posted call, so the checks
 * look at what arrived at the far end. The service is reached either through the core functions,
 * by way of a pointer in the shared platform object, or by calling it directly. Calls and signals
 * cross the bus asynchronously, so a check on their effect first waits for a callback, a recorded
 * post or a counted signal.
 */
#include "PrivateBus.h"
#include "notifications.h"

#include "testing.h"

#include "lib/notify.h"
#include "lib/platform.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
    // One Notify call as received. The id to replace and the timeout are dropped, so no test can
    // check them.
    struct Posted
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
    };
    // In order of arrival, so index i is the i-th call since the list was last cleared.
    QList<Posted> posted;
    // Read afresh on each GetCapabilities call, so a test can swap it while the daemon stays
    // registered.
    QStringList capabilities { "body" };

public slots:
    // ExportAllSlots publishes the slots under their C++ names and parameter types, so renaming or
    // retyping one changes the bus interface.
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int)
    {
        // Appending comes before the id is worked out: the first post makes the size 1 and gets
        // 101, the second gets 102. Clearing the list starts again at 101.
        posted.append({ appName, icon, summary, body, actions, hints });
        // Ids as a daemon shared with other programs hands them out: not from 1 for us.
        return uint(100 + posted.size());
    }
    // Qt D-Bus sends the return value first and then the non-const reference parameters, so the
    // reply carries four strings.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = "test";
        version = "1";
        specVersion = "1.2";
        return "recording-daemon";
    }
};

/// Counts the notification signals a connection receives.
class SignalCounter final : public QObject
{
    Q_OBJECT
public:
    int seen = 0;
public slots:
    void onAction(uint, const QString&) { ++seen; }
    void onClosed(uint, uint) { ++seen; }
};

} // namespace

TEST(Notifications, PostsThroughTheDesktopServiceWhenItAnswers)
{
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    // Qt keeps connections by name for the whole process and hands back an existing one for a
    // known name. Each test therefore disconnects both names at its end, so that the next one
    // connects to its own bus.
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address, "daemon-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");
    ASSERT_TRUE(daemonSide.isConnected());

    host::DbusNotificationService service("Verdanix", appSide);
    core::platform().notifications = &service;
    core::resetNotifyPermission();
    QObject context;

    // No daemon yet: permission is refused, and asking does not hang.
    std::optional<bool> granted;
    // The optional tells "not answered yet" from "answered no"; a plain bool set to false could
    // not.
    core::ensureNotifyPermission(&context, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitFor([&] { return granted.has_value(); }));
    EXPECT_FALSE(*granted);

    RecordingDaemon daemon;
    // The object goes up before the name is claimed, so a caller that finds the name also finds
    // something to answer it.
    ASSERT_TRUE(daemonSide.registerObject(
        "/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService("org.freedesktop.Notifications"));

    // Asks afresh, since the first round ended in a refusal and this one must be granted.
    core::resetNotifyPermission();
    granted.reset();
    core::ensureNotifyPermission(&context, [&](bool ok) { granted = ok; });
    ASSERT_TRUE(test::waitFor([&] { return granted.has_value(); }));
    EXPECT_TRUE(*granted);

    core::notify("⚡ BTC-USD alert", "trading at 62,784 — your above 62,000 level hit");
    ASSERT_TRUE(test::waitFor([&] { return daemon.posted.size() == 1; }));
    const auto& posted = daemon.posted.first();
    EXPECT_EQ(posted.appName, "Verdanix");
    // By its theme name: a path would name a copy in one user's cache, or a file that moved.
    EXPECT_EQ(posted.icon, "co.verdanix.terminal");
    // Actions come in pairs of key and label. The key "default" is the one sent back for a click
    // on the notification itself.
    EXPECT_EQ(posted.actions, QStringList({ "default", "Show" }));
    EXPECT_EQ(posted.summary, "⚡ BTC-USD alert");
    EXPECT_EQ(posted.body, "trading at 62,784 — your above 62,000 level hit");
    // A missing hint yields an invalid QVariant, which reads as false, so this also fails when the
    // hint is absent.
    EXPECT_EQ(posted.hints.value("suppress-sound").toBool(), true);

    // The platform object holds a bare pointer to a local, so it is cleared before the service
    // goes out of scope.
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
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address, "daemon-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");
    RecordingDaemon daemon;
    ASSERT_TRUE(daemonSide.registerObject(
        "/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService("org.freedesktop.Notifications"));

    // The first name has nothing to escape and must arrive unchanged from both daemons. The last
    // adds quotes, which toHtmlEscaped also replaces.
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
        // Set before this row's service is built, and each row builds a new one, so nothing learnt
        // from the previous daemon carries over.
        daemon.capabilities = d.capabilities;
        daemon.posted.clear();
        host::DbusNotificationService service("Verdanix", appSide);
        for (const QString& name : names)
            service.notify("⚡ alert", "trading at 1 — " + name);
        ASSERT_TRUE(test::waitFor([&] { return daemon.posted.size() == names.size(); }));
        for (qsizetype i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            const QString body = "trading at 1 — " + names[i];
            // With markup, "<b>x</b>" must arrive as "&lt;b&gt;x&lt;/b&gt;"; without it, escaping
            // would show those entities to the user, so the text must be untouched.
            EXPECT_EQ(daemon.posted[i].body, d.escaped ? body.toHtmlEscaped() : body);
            EXPECT_EQ(daemon.posted[i].summary, "⚡ alert");
        }
    }
    QDBusConnection::disconnectFromBus("daemon-side");
    QDBusConnection::disconnectFromBus("app-side");
}

TEST(Notifications, AClickOnOneOfOursAsksForTheWindow)
{
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection daemonSide = QDBusConnection::connectToBus(bus.address, "daemon-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");
    RecordingDaemon daemon;
    ASSERT_TRUE(daemonSide.registerObject(
        "/org/freedesktop/Notifications", &daemon, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(daemonSide.registerService("org.freedesktop.Notifications"));

    host::DbusNotificationService service("Verdanix", appSide);
    int activations = 0;
    QObject::connect(&service, &host::DbusNotificationService::activated, [&] { ++activations; });
    // Sees every signal on the program's connection, after the service in the same order: once
    // it has seen them all, the service has too.
    SignalCounter counter;
    // The empty service name matches any sender, so no daemon name is needed here.
    ASSERT_TRUE(appSide.connect("", "/org/freedesktop/Notifications",
        "org.freedesktop.Notifications", "ActionInvoked", &counter, SLOT(onAction(uint, QString))));
    ASSERT_TRUE(
        appSide.connect("", "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
            "NotificationClosed", &counter, SLOT(onClosed(uint, uint))));
    service.notify("⚡ BTC-USD alert", "trading at 1");
    service.notify("⚡ ETH-USD alert", "trading at 2");
    // Ids 101 and 102 exist only once both Notify calls have run, so no signal may go out earlier.
    ASSERT_TRUE(test::waitFor([&] { return daemon.posted.size() == 2; }));
    int sent = 0;
    // Streaming a QVariant adds the value it holds, so a string goes out as a string and 2u as an
    // unsigned integer, matching the slots' signatures.
    const auto signal = [&](const char* name, uint id, const QVariant& argument) {
        QDBusMessage message = QDBusMessage::createSignal(
            "/org/freedesktop/Notifications", "org.freedesktop.Notifications", name);
        message << id << argument;
        daemonSide.send(message);
        ++sent;
    };
    // The daemon's ids are 101 and 102; 7 is another program's.
    const struct
    {
        const char* name;
        const char* signal;
        uint id;
        QVariant argument;
        // A running total over the rows, not a count per row, so their order matters: 101 raises
        // it to 1, the foreign id and "snooze" leave it there, 102 makes it 2, and the closed 101
        // adds nothing.
        int activations;
    } rows[] = {
        { "a click on ours", "ActionInvoked", 101, QString("default"), 1 },
        { "a click on another program's", "ActionInvoked", 7, QString("default"), 1 },
        { "another action on ours", "ActionInvoked", 102, QString("snooze"), 1 },
        { "a click on the other of ours", "ActionInvoked", 102, QString("default"), 2 },
        { "ours closed", "NotificationClosed", 101, 2u, 2 },
        { "a click on the closed one", "ActionInvoked", 101, QString("default"), 2 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        signal(row.signal, row.id, row.argument);
        // Matters most for rows that expect no change: checking at once would pass before an
        // unwanted activation had time to arrive.
        ASSERT_TRUE(test::waitFor([&] { return counter.seen == sent; }));
        EXPECT_EQ(activations, row.activations);
    }

    QDBusConnection::disconnectFromBus("daemon-side");
    QDBusConnection::disconnectFromBus("app-side");
}

#include "notifications_test.moc"
