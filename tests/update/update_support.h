#pragma once

#include <QByteArray>
#include <QDir>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace verdanix::test {

/// One entry of a test archive, of any kind tar can hold.
struct TarEntry
{
    enum Kind { File, Dir, Symlink, Hardlink, CharDevice, Fifo };
    TarEntry(
        QString path, Kind kind = File, QByteArray data = {}, QString link = {}, int mode = 0644)
        : path(std::move(path))
        , kind(kind)
        , data(std::move(data))
        , link(std::move(link))
        , mode(mode)
    { }
    QString path;
    Kind kind;
    QByteArray data;
    QString link; ///< target of a link
    int mode;
};

/// Bytes that do not compress.
QByteArray randomBytes(qsizetype size);

/// A gzip-compressed tar made with libarchive, so that entries `tar` refuses to write are possible.
QByteArray makeTarGz(const QList<TarEntry>& entries);

/// A bundle tree under the top-level folder `top`: bin/verdanix (a script printing `mark`), the
/// marker naming every file, and `extra` entries.
QList<TarEntry> bundleEntries(
    const QString& top, const QByteArray& mark, const QList<TarEntry>& extra = {});

/// Writes a bundle tree like bundleEntries into `dir`.
void writeBundle(const QString& dir, const QByteArray& mark);

/// Every entry below `dir` (no link followed): its kind, mode and content or target. Two equal
/// snapshots mean byte-identical trees.
QMap<QString, QString> snapshot(const QString& dir);

/// The names directly inside `dir`, hidden ones included.
QStringList entriesOf(const QString& dir);

/// A minisign key pair made by the `minisign` command.
class MinisignKey
{
public:
    MinisignKey();
    bool isValid() const { return m_valid; }
    QString secretKeyPath() const { return m_dir.filePath("key"); }
    /// The Base64 text of the public-key file.
    QString publicKeyText() const;
    /// The Base64 text of the signature file for `data`, pre-hashed or legacy.
    QString sign(const QByteArray& data, bool legacy = false) const;

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

/// Runs a program to its end; answers its exit status, or -1 when it did not start or finish.
int runProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
    const QString& workingDir = {}, int timeoutMs = 60000);

} // namespace verdanix::test
