/*
 * Keeps secrets by key, either in a hash in memory or as one file each in a directory. The file
 * store's read, write and remove all go through pathOf(), so they agree on the file of a key. A
 * write returns with nothing stored when the directory cannot be made or the file cannot be
 * opened.
 */
#include "SecretStore.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace verdanix::core {

std::optional<QByteArray> MemorySecretStore::read(const QString& key)
{
    const auto it = m_values.constFind(key);
    // A stored empty value comes back as a value; only a missing key gives none.
    return it == m_values.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void MemorySecretStore::write(const QString& key, const QByteArray& value)
{
    m_values.insert(key, value);
}

void MemorySecretStore::remove(const QString& key) { m_values.remove(key); }

FileSecretStore::FileSecretStore(QString directory)
    : m_directory(std::move(directory))
{ }

QString FileSecretStore::pathOf(const QString& key) const
{
    // Keys are our own constants ("verdanix.auth"), but keep them from naming other paths.
    QString name = key;
    // "../x" becomes ".._x" here and "_.._x" below.
    name.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QLatin1Char('_'));
    return QDir(m_directory).filePath(name);
}

std::optional<QByteArray> FileSecretStore::read(const QString& key)
{
    QFile file(pathOf(key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void FileSecretStore::write(const QString& key, const QByteArray& value)
{
    QDir dir(m_directory);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return;
    // Applied on each write, so a directory that already existed is narrowed too.
    QFile::setPermissions(
        m_directory, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile file(pathOf(key));
    if (!file.open(QIODevice::WriteOnly))
        return;
    // Restrict before the secret is written: the temporary file becomes the stored one.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(value);
    // Renames the temporary file over the old one; if writing failed, the old value stays.
    file.commit();
}

void FileSecretStore::remove(const QString& key) { QFile::remove(pathOf(key)); }

} // namespace verdanix::core
