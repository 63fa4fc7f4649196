#pragma once

#include "lib/SecretStore.h"

#include <memory>

namespace verdanix::host {

/// Secrets in the OS credential store through QtKeychain. Reads are answered from what was read
/// at start; writes go out asynchronously, in order.
class KeychainStore final : public core::SecretStore
{
public:
    explicit KeychainStore(QString service);
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    /// Reads `key` synchronously (at start-up only). Sets `ok` false when the store did not answer
    /// within `timeoutMs` or failed for another reason than a missing entry.
    std::optional<QByteArray> readBlocking(const QString& key, int timeoutMs, bool& ok);

private:
    QString m_service;
};

/// True when a credential store is reachable on the session bus (secret service or KWallet).
/// Answers at once, without activation, so headless machines fall back without waiting.
bool credentialStoreAvailable();

/// The store of the session record: the OS credential store when one answers, otherwise a
/// user-only file in `fallbackDirectory`. A fallback file left from an earlier run is moved into
/// the credential store once it answers, so the secret does not linger in the clear.
std::shared_ptr<core::SecretStore> openSessionStore(const QString& service, const QString& key,
    const QString& fallbackDirectory);

} // namespace verdanix::host
