/*
 * Makes the material the update tests feed to the updater and describes what is left on disk
 * afterwards. A bundle comes in two forms, as archive entries that are packed in memory or as a
 * tree written to a folder, and both contain the same kind of shell script as their program.
 * Signatures come from the external minisign command, run through the same process helper that
 * tests can call. A test takes a snapshot of a tree before and after an operation and compares the
 * two maps.
 */
#include "update_support.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace verdanix::test {

QByteArray randomBytes(qsizetype size)
{
    // Left uninitialized because the loop below overwrites each byte; the bound is exclusive, so
    // values run from 0 to 255.
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

QByteArray makeTarGz(const QList<TarEntry>& entries)
{
    // libarchive writes into this fixed buffer and cannot grow it, so the finished archive has to
    // fit in 64 << 20 = 67,108,864 bytes.
    QByteArray out(64 << 20, Qt::Uninitialized);
    size_t used = 0;
    struct archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    archive_write_open_memory(writer, out.data(), size_t(out.size()), &used);
    for (const TarEntry& e : entries) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, QFile::encodeName(e.path).constData());
        archive_entry_set_perm(entry, e.mode);
        // A constant time keeps the clock out of the entry headers.
        archive_entry_set_mtime(entry, 1'700'000'000, 0);
        switch (e.kind) {
        case TarEntry::File:
            archive_entry_set_filetype(entry, AE_IFREG);
            // Tar stores the size ahead of the data, so it must be known before the header is
            // written.
            archive_entry_set_size(entry, e.data.size());
            break;
        case TarEntry::Dir:
            archive_entry_set_filetype(entry, AE_IFDIR);
            break;
        case TarEntry::Symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, QFile::encodeName(e.link).constData());
            break;
        case TarEntry::Hardlink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, QFile::encodeName(e.link).constData());
            break;
        case TarEntry::CharDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, makedev(1, 3));
            break;
        case TarEntry::Fifo:
            archive_entry_set_filetype(entry, AE_IFIFO);
            break;
        }
        archive_write_header(writer, entry);
        // The other kinds consist of a header alone, and so does an empty file.
        if (e.kind == TarEntry::File && !e.data.isEmpty())
            archive_write_data(writer, e.data.constData(), size_t(e.data.size()));
        archive_entry_free(entry);
    }
    // Closing flushes the compressor and the end of the archive. Only then is `used` final, and
    // the truncation below cuts off the unwritten rest of the buffer.
    archive_write_close(writer);
    archive_write_free(writer);
    out.truncate(qsizetype(used));
    return out;
}

namespace {
// The script writes the mark and then each argument on a line of its own: mark "new" with argument
// "a" gives "new\na\n". With the variable unset or empty, `:?` makes the shell stop with an error.
// The mark sits in single quotes, so it must not contain one.
QByteArray program(const QByteArray& mark)
{
    return "#!/bin/sh\n{ echo '" + mark
        + "'; for a in \"$@\"; do echo \"$a\"; done; } > \"${VERDANIX_UPDATE_MARK:?}\"\n";
}
} // namespace

QList<TarEntry> bundleEntries(
    const QString& top, const QByteArray& mark, const QList<TarEntry>& extra)
{
    // Marker paths are relative to the bundle, without `top`: an extra "share/blob" is listed as
    // "share/blob" but packed as "verdanix-0.1.4/share/blob". Folders are not listed.
    QByteArray marker = "Verdanix bundle\nbin/verdanix\n";
    for (const TarEntry& e : extra) {
        if (e.kind != TarEntry::Dir)
            marker += QFile::encodeName(e.path) + '\n';
    }
    QList<TarEntry> entries {
        { top, TarEntry::Dir, {}, {}, 0755 },
        { top + "/bin", TarEntry::Dir, {}, {}, 0755 },
        { top + "/bin/verdanix", TarEntry::File, program(mark), {}, 0755 },
        { top + "/.verdanix-bundle", TarEntry::File, marker, {}, 0644 },
    };
    // Iterates over copies, so the caller's list keeps its short paths. A link target is passed on
    // without the prefix.
    for (TarEntry e : extra) {
        e.path = top + '/' + e.path;
        entries << e;
    }
    return entries;
}

void writeBundle(const QString& dir, const QByteArray& mark)
{
    QDir().mkpath(dir + "/bin");
    QDir().mkpath(dir + "/share/doc");
    // The marker text is written out by hand here, so a file added to this list needs its own line
    // in it.
    const QList<QPair<QString, QByteArray>> files {
        { "bin/verdanix", program(mark) },
        { "share/doc/notes.txt", "notes of " + mark + "\n" },
        { ".verdanix-bundle", "Verdanix bundle\nbin/verdanix\nshare/doc/notes.txt\n" },
    };
    for (const auto& [path, data] : files) {
        QFile file(dir + '/' + path);
        file.open(QIODevice::WriteOnly);
        file.write(data);
    }
    // A newly created file has no execute bit; this gives the 0755 that bundleEntries uses for its
    // program.
    QFile(dir + "/bin/verdanix")
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
            | QFileDevice::ExeOther);
}

QMap<QString, QString> snapshot(const QString& dir)
{
    QMap<QString, QString> tree;
    // Hidden is needed to see the .verdanix-bundle marker, System to see entries such as FIFOs.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st
        {
        };
        ::lstat(QFile::encodeName(path).constData(), &st);
        // lstat describes a link itself, and the octal mode holds both type and permissions: a
        // 0755 file reads "100755", a 0755 folder "40755".
        QString description = QString::number(st.st_mode, 8);
        if (S_ISLNK(st.st_mode)) {
            description += " -> " + QFileInfo(path).symLinkTarget();
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            description += ' '
                + QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        // Relative keys let trees in different places compare equal. Times are left out for the
        // same reason.
        tree.insert(QDir(dir).relativeFilePath(path), description);
    }
    return tree;
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

MinisignKey::MinisignKey()
{
    // -W makes a key without a password, so signing later does not stop at a prompt.
    m_valid = m_dir.isValid()
        && runProgram("minisign",
               { "-G", "-W", "-p", m_dir.filePath("key.pub"), "-s", m_dir.filePath("key") })
            == 0;
}

QString MinisignKey::publicKeyText() const
{
    QFile file(m_dir.filePath("key.pub"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readAll().toBase64());
}

QString MinisignKey::sign(const QByteArray& data, bool legacy) const
{
    QTemporaryDir work;
    QFile file(work.filePath("payload"));
    file.open(QIODevice::WriteOnly);
    file.write(data);
    // Closing flushes the payload, which minisign reads from a process of its own.
    file.close();
    QStringList arguments { "-S", "-s", m_dir.filePath("key"), "-m", file.fileName(), "-x",
        work.filePath("sig"), "-t", "verdanix test" };
    if (legacy)
        arguments.prepend("-l");
    // A failed signing gives an empty string.
    if (runProgram("minisign", arguments) != 0)
        return {};
    QFile signature(work.filePath("sig"));
    signature.open(QIODevice::ReadOnly);
    return QString::fromLatin1(signature.readAll().toBase64());
}

int runProgram(const QString& program, const QStringList& arguments, QByteArray* output,
    const QString& workingDir, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // On this path `output` stays untouched, and a program still running is killed when `process`
    // is destroyed. A crash also answers -1, but with the output filled in.
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs))
        return -1;
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace verdanix::test
