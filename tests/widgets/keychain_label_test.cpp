#include "KeychainStore.h"
#include "PrivateBus.h"
#include "testing.h"

#include "lib/auth.h"

#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QProcess>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
using Attributes = QMap<QString, QString>;

/// One stored secret of the stand-in Secret Service.
class FakeItem final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Item")
    Q_PROPERTY(QString Label READ label WRITE setLabel)
public:
    FakeItem(Attributes attributes, QString label)
        : attributes(std::move(attributes))
        , m_label(std::move(label))
    { }
    QString label() const { return m_label; }
    void setLabel(const QString& label)
    {
        m_label = label;
        ++writes;
    }
    Attributes attributes;
    int writes = 0;

private:
    QString m_label;
};

/// The Secret Service's search over the fake items; items[i] lives at ".../item<i>".
class FakeSecretService final : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    QList<FakeItem*> items;
    int searches = 0;

public slots:
    QList<QDBusObjectPath> SearchItems(
        const QMap<QString, QString>& wanted, QList<QDBusObjectPath>& locked)
    {
        ++searches;
        QList<QDBusObjectPath> unlocked;
        for (qsizetype i = 0; i < items.size(); ++i) {
            bool all = true;
            for (auto it = wanted.begin(); it != wanted.end(); ++it)
                all = all && items[i]->attributes.value(it.key()) == it.value();
            if (all)
                unlocked << QDBusObjectPath(
                    QStringLiteral("/org/freedesktop/secrets/item%1").arg(i));
        }
        locked = {};
        return unlocked;
    }
};

} // namespace

TEST(KeychainLabel, TheSessionIsLabelledWithTheProductAndTheUser)
{
    core::AuthState alice;
    alice.token = "t";
    alice.user = "alice";
    const struct
    {
        const char* name;
        QByteArray record;
        const char* label;
    } rows[] = {
        { "a stored session", core::serializeAuth(alice), "Verdanix session (alice)" },
        { "a record naming nobody", "{\"token\":\"t\"}", "Verdanix session" },
        { "an unreadable record", "not json", "Verdanix session" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(host::sessionLabel(row.record), row.label);
    }
}

TEST(KeychainLabel, OnlyTheItemsOfTheSessionGetTheLabel)
{
    qDBusRegisterMetaType<Attributes>();
    test::PrivateBus bus;
    ASSERT_FALSE(bus.address.isEmpty());
    QDBusConnection storeSide = QDBusConnection::connectToBus(bus.address, "store-side");
    QDBusConnection appSide = QDBusConnection::connectToBus(bus.address, "app-side");

    FakeSecretService service;
    FakeItem ours(
        { { "user", "verdanix.auth" }, { "server", "co.verdanix.terminal" }, { "type", "base64" } },
        "co.verdanix.terminal");
    FakeItem otherKey({ { "user", "other" }, { "server", "co.verdanix.terminal" } }, "other");
    FakeItem otherProgram(
        { { "user", "verdanix.auth" }, { "server", "org.example.mail" } }, "mail");
    service.items = { &ours, &otherKey, &otherProgram };
    ASSERT_TRUE(storeSide.registerObject(
        "/org/freedesktop/secrets", &service, QDBusConnection::ExportAllSlots));
    for (qsizetype i = 0; i < service.items.size(); ++i)
        ASSERT_TRUE(
            storeSide.registerObject(QStringLiteral("/org/freedesktop/secrets/item%1").arg(i),
                service.items[i], QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(storeSide.registerService("org.freedesktop.secrets"));

    host::labelSecretItems(appSide,
        { { "user", "verdanix.auth" }, { "server", "co.verdanix.terminal" } },
        "Verdanix session (alice)");
    ASSERT_TRUE(test::waitFor([&] { return ours.writes == 1; }, 3000)) << service.searches;
    EXPECT_EQ(ours.label(), "Verdanix session (alice)");
    EXPECT_EQ(service.searches, 1);
    EXPECT_EQ(otherKey.label(), "other");
    EXPECT_EQ(otherProgram.label(), "mail");
    EXPECT_EQ(otherKey.writes + otherProgram.writes, 0);

    QDBusConnection::disconnectFromBus("store-side");
    QDBusConnection::disconnectFromBus("app-side");
}

#include "keychain_label_test.moc"
