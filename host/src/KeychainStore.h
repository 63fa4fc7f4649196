#pragma once

#include "lib/SecretStore.h"

#include <QDBusConnection>
#include <QMap>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>

namespace verdanix::host {

/// Asynchronous access to the OS credential store. Each operation calls `done` exactly once, on
/// the GUI thread, with an error text, or an empty one on success (removing a missing entry
/// succeeds).
class KeychainBackend
{
public:
    using Done = std::function<void(QString error)>;
    virtual ~KeychainBackend() = default;
    virtual void write(const QString& key, const QByteArray& value, Done done) = 0;
    virtual void remove(const QString& key, Done done) = 0;
};

/// The label a user reads for a stored session in the credential store's manager:
/// "Verdanix session (<username>)", or "Verdanix session" when the record names nobody.
QString sessionLabel(const QByteArray& session);

/// Gives every unlocked Secret Service item on `bus` whose attributes include `attributes` the
/// label `label`. Fire and forget: a store that is absent, locked or refuses keeps its label, and
/// the refusal is logged.
void labelSecretItems(
    QDBusConnection bus, const QMap<QString, QString>& attributes, const QString& label);

/// The credential store through QtKeychain, under one service name. QtKeychain labels an item by
/// the service name; with `label`, each item written is labelled by what it returns for the
/// value instead.
class QtKeychainBackend final : public KeychainBackend
{
public:
    using Label = std::function<QString(const QByteArray& value)>;
    explicit QtKeychainBackend(QString service, Label label = {});
    void write(const QString& key, const QByteArray& value, Done done) override;
    void remove(const QString& key, Done done) override;

    /// Reads `key` synchronously (at start-up only). Sets `ok` false when the store did not answer
    /// within `timeoutMs` or failed for another reason than a missing entry.
    std::optional<QByteArray> readBlocking(const QString& key, int timeoutMs, bool& ok);

private:
    QString m_service;
    Label m_label;
};

/// Secrets in the OS credential store, with a user-only file beside it for when the store fails.
/// Reads are answered from memory (what was read at start and written since). Writes and removes
/// go out one at a time, in order, each awaited: a write the store refuses lands in the fallback
/// file instead; a write it takes removes the fallback file, so the secret does not linger in the
/// clear; a remove deletes the fallback file at once and again when the store has answered.
/// flush() waits for whatever is still on its way, so a quit right after a logout leaves nothing
/// behind. GUI thread only.
class KeychainStore final : public QObject, public core::SecretStore
{
    Q_OBJECT
public:
    KeychainStore(std::unique_ptr<KeychainBackend> backend,
        std::shared_ptr<core::SecretStore> fallback,
        QHash<QString, std::optional<QByteArray>> primed = {});
    ~KeychainStore() override;

    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    /// Runs the event loop until every queued operation has been answered, or `timeoutMs`
    /// passed; returns whether the queue emptied.
    bool flush(int timeoutMs) override;

    /// Operations not yet answered by the credential store.
    int pending() const { return int(m_queue.size()); }

signals:
    void idle();

private:
    struct Operation
    {
        QString key;
        std::optional<QByteArray> value; ///< none: remove
    };
    void startNext();
    void finished(const Operation& op, const QString& error);
    bool laterOperationOn(const QString& key) const;

    std::unique_ptr<KeychainBackend> m_backend;
    std::shared_ptr<core::SecretStore> m_fallback;
    QHash<QString, std::optional<QByteArray>> m_values;
    std::deque<Operation> m_queue; ///< the front one is with the backend
    bool m_running = false;
};

/// True when a credential store is reachable on the session bus (secret service or KWallet).
/// Answers at once, without activation, so headless machines fall back without waiting.
bool credentialStoreAvailable();

/// The store of the session record: the OS credential store when one answers, otherwise a
/// user-only file in `fallbackDirectory`. A fallback file left from an earlier run is moved into
/// the credential store once it answers, so the secret does not linger in the clear.
std::shared_ptr<core::SecretStore> openSessionStore(
    const QString& service, const QString& key, const QString& fallbackDirectory);

} // namespace verdanix::host
