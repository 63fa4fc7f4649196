#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

namespace verdanix::core {

/// Persistent storage for small secrets, keyed by name. The platform provides the real one (the
/// OS credential store, or a user-only file where none answers).
class SecretStore
{
public:
    virtual ~SecretStore() = default;
    /// The stored value, or none when nothing is stored under `key`.
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void write(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;
    /// Waits up to `timeoutMs` for writes and removes still on their way to the storage; returns
    /// whether they all arrived. Stores that write at once have nothing to wait for.
    virtual bool flush(int timeoutMs)
    {
        Q_UNUSED(timeoutMs);
        return true;
    }
};

/// Keeps values in memory only; the default until the platform installs its store, and the store
/// of tests.
class MemorySecretStore final : public SecretStore
{
public:
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

private:
    QHash<QString, QByteArray> m_values;
};

/// One file per key in `directory`, created readable and writable by the user only (0600), the
/// directory by the user only (0700). Writes replace the file atomically.
class FileSecretStore final : public SecretStore
{
public:
    explicit FileSecretStore(QString directory);
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    QString pathOf(const QString& key) const;

private:
    QString m_directory;
};

} // namespace verdanix::core
