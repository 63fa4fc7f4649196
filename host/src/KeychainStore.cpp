#include "KeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace verdanix::host {

namespace {
constexpr int KEYCHAIN_TIMEOUT_MS = 3000;
} // namespace

KeychainStore::KeychainStore(QString service)
    : m_service(std::move(service))
{
}

std::optional<QByteArray> KeychainStore::read(const QString& key)
{
    bool ok = true;
    return readBlocking(key, KEYCHAIN_TIMEOUT_MS, ok);
}

std::optional<QByteArray> KeychainStore::readBlocking(const QString& key, int timeoutMs, bool& ok)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    std::optional<QByteArray> value;
    if (!timer.isActive()) {
        ok = false;
        // The job may still finish later; let it delete itself then.
        job->setAutoDelete(true);
        return value;
    }
    if (job->error() == QKeychain::NoError)
        value = job->binaryData();
    else
        ok = job->error() == QKeychain::EntryNotFound;
    job->deleteLater();
    return value;
}

void KeychainStore::write(const QString& key, const QByteArray& value)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    job->setBinaryData(value);
    job->start();
}

void KeychainStore::remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    job->start();
}

bool credentialStoreAvailable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char* name : { "org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6" }) {
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

namespace {
/// Reads are served from the value read at start; writes go to the credential store.
class PrimedKeychainStore final : public core::SecretStore
{
public:
    PrimedKeychainStore(QString service, QString key, std::optional<QByteArray> value)
        : m_store(std::move(service))
        , m_key(std::move(key))
        , m_value(std::move(value))
    {
    }
    std::optional<QByteArray> read(const QString& key) override
    {
        return key == m_key ? m_value : m_store.read(key);
    }
    void write(const QString& key, const QByteArray& value) override
    {
        if (key == m_key)
            m_value = value;
        m_store.write(key, value);
    }
    void remove(const QString& key) override
    {
        if (key == m_key)
            m_value.reset();
        m_store.remove(key);
    }

private:
    KeychainStore m_store;
    QString m_key;
    std::optional<QByteArray> m_value;
};
} // namespace

std::shared_ptr<core::SecretStore> openSessionStore(const QString& service, const QString& key,
    const QString& fallbackDirectory)
{
    auto fallback = std::make_shared<core::FileSecretStore>(fallbackDirectory);
    if (!credentialStoreAvailable())
        return fallback;

    KeychainStore keychain(service);
    bool ok = true;
    std::optional<QByteArray> value = keychain.readBlocking(key, KEYCHAIN_TIMEOUT_MS, ok);
    if (!ok)
        return fallback;

    auto store = std::make_shared<PrimedKeychainStore>(service, key, value);
    if (const std::optional<QByteArray> leftover = fallback->read(key)) {
        if (!value)
            store->write(key, *leftover);
        fallback->remove(key);
    }
    return store;
}

} // namespace verdanix::host
