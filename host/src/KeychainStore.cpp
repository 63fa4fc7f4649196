/*
 * Keeps session secrets in the desktop's credential store without making callers wait for writes.
 * Reads come from memory; writes and removals change memory at once and then pass through a queue,
 * one at a time, to the backend. A refused write goes to the fallback file, and a successful one
 * clears that file's copy. At startup one blocking read primes the memory, and if the credential
 * store cannot be used the file store is returned alone.
 */
#include "KeychainStore.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace verdanix::host {

namespace {
Q_LOGGING_CATEGORY(lcKeychain, "verdanix.keychain")

constexpr int KEYCHAIN_TIMEOUT_MS = 3000;
const QString SECRETS_SERVICE = QStringLiteral("org.freedesktop.secrets");

// Turns a finished job into one call of `done`, with an empty string for success. Deleting an
// entry that does not exist counts as success, because the wanted state is already there.
void watch(QKeychain::Job* job, KeychainBackend::Done done)
{
    QObject::connect(
        job, &QKeychain::Job::finished, job, [done = std::move(done)](QKeychain::Job* j) {
            const bool ok = j->error() == QKeychain::NoError
                || (j->error() == QKeychain::EntryNotFound
                    && qobject_cast<QKeychain::DeletePasswordJob*>(j));
            done(ok ? QString() : j->errorString());
        });
}
} // namespace

// Takes the name from the session's JSON: {"user":"demo"} gives "Verdanix session (demo)". Data
// that is not JSON, or has no user text, gives the plain label.
QString sessionLabel(const QByteArray& session)
{
    const QString user
        = QJsonDocument::fromJson(session).object().value(QLatin1String("user")).toString();
    return user.isEmpty() ? QStringLiteral("Verdanix session")
                          : QStringLiteral("Verdanix session (%1)").arg(user);
}

// Finds the stored items by their attributes and sets their Label property. It all runs
// asynchronously after the secret is stored, so a failure costs the label and not the session.
void labelSecretItems(
    QDBusConnection bus, const QMap<QString, QString>& attributes, const QString& label)
{
    // The map must be registered with QtDBus before it can be sent as an argument; the static does
    // this once.
    [[maybe_unused]] static const QMetaType registered
        = qDBusRegisterMetaType<QMap<QString, QString>>();
    QDBusMessage search = QDBusMessage::createMethodCall(SECRETS_SERVICE,
        QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(search, KEYCHAIN_TIMEOUT_MS));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [bus, watcher, label] {
        watcher->deleteLater();
        const QDBusPendingReply<QList<QDBusObjectPath>, QList<QDBusObjectPath>> found = *watcher;
        if (found.isError()) {
            qCWarning(lcKeychain).noquote()
                << "the session keeps the credential store's label:" << found.error().message();
            return;
        }
        // SearchItems answers with two lists, unlocked items and locked ones. Just the first is
        // relabelled.
        for (const QDBusObjectPath& item : found.argumentAt<0>()) {
            QDBusMessage set = QDBusMessage::createMethodCall(SECRETS_SERVICE, item.path(),
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            set << QStringLiteral("org.freedesktop.Secret.Item") << QStringLiteral("Label")
                << QVariant::fromValue(QDBusVariant(label));
            bus.asyncCall(set, KEYCHAIN_TIMEOUT_MS);
        }
    });
}

QtKeychainBackend::QtKeychainBackend(QString service, Label label)
    : m_service(std::move(service))
    , m_label(std::move(label))
{ }

void QtKeychainBackend::write(const QString& key, const QByteArray& value, Done done)
{
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    // Without the insecure fallback QtKeychain reports an error instead of storing the secret in
    // clear, and KeychainStore then decides where it goes.
    job->setInsecureFallback(false);
    job->setBinaryData(value);
    if (m_label) {
        // QtKeychain files the item under these attributes (its "server" is our service name).
        const QMap<QString, QString> attributes { { QStringLiteral("user"), key },
            { QStringLiteral("server"), m_service } };
        // The label is worked out now, so the handler keeps a text and not the secret. It is
        // connected before watch() and so runs before `done`.
        QObject::connect(job, &QKeychain::Job::finished, job,
            [attributes, label = m_label(value)](QKeychain::Job* j) {
                if (j->error() == QKeychain::NoError)
                    labelSecretItems(QDBusConnection::sessionBus(), attributes, label);
            });
    }
    watch(job, std::move(done));
    job->start();
}

void QtKeychainBackend::remove(const QString& key, Done done)
{
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    watch(job, std::move(done));
    job->start();
}

// `ok` is left untouched when a value is found, so the caller must set it to true first. A missing
// entry gives none with `ok` true; a timeout or another error gives none with `ok` false.
std::optional<QByteArray> QtKeychainBackend::readBlocking(
    const QString& key, int timeoutMs, bool& ok)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    // The job is still read after the loop has ended, so it must not delete itself on finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job->start();
    timer.start(timeoutMs);
    // User input is held back while waiting, so no click or key press can start other work halfway
    // through the read.
    loop.exec(QEventLoop::ExcludeUserInputEvents);

    std::optional<QByteArray> value;
    // The single-shot timer is inactive only if it has fired, which means the job did not finish
    // in time.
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

KeychainStore::KeychainStore(std::unique_ptr<KeychainBackend> backend,
    std::shared_ptr<core::SecretStore> fallback, QHash<QString, std::optional<QByteArray>> primed)
    : m_backend(std::move(backend))
    , m_fallback(std::move(fallback))
    , m_values(std::move(primed))
{ }

KeychainStore::~KeychainStore() = default;

// Answers from memory alone. A key that was neither primed nor written gives none, even if the
// credential store holds it.
std::optional<QByteArray> KeychainStore::read(const QString& key) { return m_values.value(key); }

void KeychainStore::write(const QString& key, const QByteArray& value)
{
    // Memory changes first, so a read straight after this call sees the new value while the
    // backend is still working.
    m_values.insert(key, value);
    m_queue.push_back({ key, value });
    startNext();
}

void KeychainStore::remove(const QString& key)
{
    m_values.insert(key, std::nullopt);
    // The clear copy goes at once, whatever the credential store does.
    m_fallback->remove(key);
    m_queue.push_back({ key, std::nullopt });
    startNext();
}

bool KeychainStore::laterOperationOn(const QString& key) const
{
    // Starts at 1 because the front entry is the operation being finished; it is popped only after
    // this check.
    for (size_t i = 1; i < m_queue.size(); ++i) {
        if (m_queue[i].key == key)
            return true;
    }
    return false;
}

void KeychainStore::startNext()
{
    // One operation at a time keeps the backend in call order: a write followed by a removal
    // cannot end with the value stored.
    if (m_running || m_queue.empty())
        return;
    // Set before the backend is called, because it may answer at once and finished() then clears
    // the flag again.
    m_running = true;
    // Copied, since finished() pops the queue while it still needs the key and value.
    const Operation op = m_queue.front();
    // The answer may come at once or from the event loop; a destroyed store takes none.
    QPointer<KeychainStore> self(this);
    auto done = [self, op](QString error) {
        if (self)
            self->finished(op, error);
    };
    if (op.value)
        m_backend->write(op.key, *op.value, std::move(done));
    else
        m_backend->remove(op.key, std::move(done));
}

void KeychainStore::finished(const Operation& op, const QString& error)
{
    // A refused write reaches the file only if nothing newer waits for the same key. With write A
    // and write B queued, a refusal of A is ignored and B's outcome decides, so the file does not
    // receive an outdated value.
    if (op.value) {
        if (error.isEmpty()) {
            m_fallback->remove(op.key);
        } else if (!laterOperationOn(op.key)) {
            // Kept in the user-only file rather than lost: the session must survive a restart.
            qCWarning(lcKeychain) << "the credential store refused the session, keeping it in the "
                                     "user-only file instead:"
                                  << error;
            m_fallback->write(op.key, *op.value);
        }
    } else {
        if (!error.isEmpty())
            qCWarning(lcKeychain) << "the credential store did not remove the session:" << error;
        // A write that fell back meanwhile must not outlive the removal either.
        m_fallback->remove(op.key);
    }
    // The entry is popped and the flag cleared before the next start; otherwise startNext() would
    // return at once or repeat this operation.
    m_queue.pop_front();
    m_running = false;
    if (m_queue.empty())
        emit idle();
    else
        startNext();
}

// Waits until the queue is empty or the time is up. On false the remaining operations are still
// queued, not cancelled.
bool KeychainStore::flush(int timeoutMs)
{
    if (m_queue.empty())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // finished() emits idle when the last entry is gone, so the wait covers operations queued
    // during it as well.
    connect(this, &KeychainStore::idle, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return m_queue.empty();
}

bool credentialStoreAvailable()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const char* name :
        { "org.freedesktop.secrets", "org.kde.kwalletd5", "org.kde.kwalletd6" }) {
        // This asks who owns the name now; a service that could be started on demand but is not
        // running does not count.
        if (bus.interface()->isServiceRegistered(QString::fromLatin1(name)))
            return true;
    }
    return false;
}

std::shared_ptr<core::SecretStore> openSessionStore(
    const QString& service, const QString& key, const QString& fallbackDirectory)
{
    auto fallback = std::make_shared<core::FileSecretStore>(fallbackDirectory);
    if (!credentialStoreAvailable())
        return fallback;

    auto backend = std::make_unique<QtKeychainBackend>(service, &sessionLabel);
    // readBlocking leaves this alone on success, so it has to start as true.
    bool ok = true;
    std::optional<QByteArray> value = backend->readBlocking(key, KEYCHAIN_TIMEOUT_MS, ok);
    // An unreadable credential store is not used at all in this run: the session is read from and
    // written to the file.
    if (!ok)
        return fallback;

    const std::optional<QByteArray> leftover = fallback->read(key);
    auto store = std::make_shared<KeychainStore>(
        std::move(backend), fallback, QHash<QString, std::optional<QByteArray>> { { key, value } });
    // A file left from an earlier fallback is settled here. If the credential store has no value,
    // the file's is queued for it; if it has one, that one wins and the file's copy is removed.
    if (leftover) {
        // Moved into the credential store; the file goes once the store has taken it.
        if (!value)
            store->write(key, *leftover);
        else
            fallback->remove(key);
    }
    return store;
}

} // namespace verdanix::host
