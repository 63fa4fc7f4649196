// An update archive extracted into a temporary folder. Whatever the archive holds, nothing may be
// written beside the destination, a file that sits next to it keeps its content, and an archive
// that extracts leaves no link leading out and no more file data than the limit.

#include "update/extract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

using namespace verdanix;

namespace {

constexpr qint64 LIMIT = 256 * 1024;
const QByteArray SENTINEL = "left alone";

[[noreturn]] void broken(const char* what, const QString& detail = {})
{
    std::fprintf(stderr, "extraction broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

QString scratchRoot()
{
    // Memory-backed when the system has it: the target creates and removes a folder per input.
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString base = scratchRoot();
    QTemporaryDir scratch(base + QStringLiteral("/verdanix-fuzz-XXXXXX"));
    if (!scratch.isValid())
        broken("no scratch folder");
    const QString parent = scratch.path();
    const QString destination = parent + QStringLiteral("/bundle");
    const QString beside = parent + QStringLiteral("/beside");
    QDir().mkdir(destination);
    {
        QFile f(beside);
        if (!f.open(QIODevice::WriteOnly) || f.write(SENTINEL) != SENTINEL.size())
            broken("no sentinel");
    }

    const core::Result<void> result = host::extractBundle(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)), destination,
        LIMIT);
    if (!result && result.error().message.isEmpty())
        broken("a refusal without a reason");

    const QStringList around = QDir(parent).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (around != QStringList({ QStringLiteral("beside"), QStringLiteral("bundle") }))
        broken("written beside the destination:", around.join(QLatin1Char(' ')));
    {
        const QFileInfo info(beside);
        QFile f(beside);
        if (info.isSymLink() || !f.open(QIODevice::ReadOnly) || f.readAll() != SENTINEL)
            broken("the file beside the destination changed");
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(beside).constData(), &st) != 0 || st.st_nlink != 1)
            broken("the file beside the destination gained a link");
    }

    if (result) {
        const QString root = QFileInfo(destination).canonicalFilePath();
        qint64 bytes = 0;
        QSet<quint64> seen;
        QDirIterator it(destination,
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
            QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QFileInfo info = it.fileInfo();
            if (info.isSymLink()) {
                const QString resolved = info.canonicalFilePath();
                if (!resolved.isEmpty() && resolved != root
                    && !resolved.startsWith(root + QLatin1Char('/')))
                    broken("a link leads out:", path);
                continue;
            }
            struct stat st
            {
            };
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                broken("an entry vanished:", path);
            if (S_ISREG(st.st_mode) && !seen.contains(quint64(st.st_ino))) {
                seen.insert(quint64(st.st_ino));
                bytes += st.st_size;
            }
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                broken("a special file:", path);
            if (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX))
                broken("a set-id or sticky bit:", path);
        }
        if (bytes > LIMIT)
            broken("more file data than the limit");
    }
    // Extracted folders may lack write or search permission; give it back so they can be removed.
    QDirIterator dirs(destination,
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
        QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(destination).constData(), 0700);
    while (dirs.hasNext())
        ::chmod(QFile::encodeName(dirs.next()).constData(), 0700);
    return 0;
}
