/*
 * Unpacks a gzip-compressed tar held in memory into an existing folder through libarchive, one
 * entry at a time. An entry's name, type, link target and declared size are checked first, then
 * its paths are rebased under the destination, and only then does it reach the disk writer.
 * bundlePath and staysInside judge paths as text, while checkLinks follows the real links once the
 * writer has closed. A failure returns at once and leaves the entries written so far on disk.
 */
#include "extract.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace verdanix::host {

namespace {

// Lets unique_ptr release the handle on the early returns of extractBundle; libarchive frees read
// and write handles through separate functions, hence two deleters.
struct ReaderDeleter
{
    void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriterDeleter
{
    void operator()(struct archive* a) const { archive_write_free(a); }
};

QString libraryError(struct archive* a)
{
    // libarchive returns null when it has recorded no text for the handle.
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown archive error");
}

QString unsafe(const QString& path, const char* why)
{
    return QStringLiteral("the update archive holds an unsafe entry (%1): %2")
        .arg(QLatin1String(why), path);
}

/// The entry's path inside the bundle: "." parts dropped, the top-level folder dropped. Refuses
/// absolute paths and "..".
core::Result<QStringList> bundlePath(const QString& entryPath)
{
    // Tested before the split, which drops empty parts and would make "/a/b" look the same as
    // "a/b".
    if (entryPath.startsWith(QLatin1Char('/')))
        return core::fail(unsafe(entryPath, "absolute path"));
    QStringList parts;
    for (const QString& part : entryPath.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return core::fail(unsafe(entryPath, "parent folder"));
        if (part != QLatin1String("."))
            parts << part;
    }
    // "./top/bin/x" has the parts "top", "bin", "x" and yields "bin/x". The top-level folder
    // itself and "." yield an empty list, which callers must handle.
    if (!parts.isEmpty())
        parts.removeFirst();
    return parts;
}

/// Whether a link stored at `where` (path parts inside the bundle) pointing at `target` stays
/// inside the bundle, read lexically.
bool staysInside(const QStringList& where, const QString& target)
{
    if (target.isEmpty() || target.startsWith(QLatin1Char('/')))
        return false;
    // A target is read from the folder that holds the link, so the link's own name is dropped. For
    // a link at lib/a, "../bin/x" goes from "lib" to nothing to "bin/x" and passes; "../../x"
    // meets an empty list at its second ".." and is refused.
    QStringList resolved = where.mid(0, where.size() - 1);
    for (const QString& part : target.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (resolved.isEmpty())
                return false;
            resolved.removeLast();
        } else {
            resolved << part;
        }
    }
    return true;
}

/// Checks every link once all are in place: a chain of links can leave a folder that each link
/// alone stays inside.
core::Result<void> checkLinks(const QString& root)
{
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // Hidden and System are needed to list dot files and dangling links. Links to folders are
    // listed but not entered, as FollowSymlinks is not set.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        // The resolved path is empty for a link whose target does not exist, so such a link rests
        // on the earlier textual check. The added slash keeps a sibling like "/x/new-old" from
        // counting as inside "/x/new".
        if (!resolved.isEmpty() && resolved != canonicalRoot
            && !resolved.startsWith(canonicalRoot + QLatin1Char('/')))
            return core::fail(unsafe(QDir(root).relativeFilePath(path), "link out of the bundle"));
    }
    return {};
}

} // namespace

core::Result<void> extractBundle(
    const QByteArray& data, const QString& destination, qint64 maxBytes)
{
    // Resolved up front because the writer refuses to pass through links, and a link among the
    // destination's own parent folders would otherwise stop the first entry. The result is empty
    // when the folder does not exist.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty())
        return core::fail(QStringLiteral("the extraction folder does not exist"));

    std::unique_ptr<struct archive, ReaderDeleter> reader(archive_read_new());
    std::unique_ptr<struct archive, WriterDeleter> writer(archive_write_disk_new());
    // Only these are enabled, so libarchive has no other compression or container format to try on
    // the data.
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_format_tar(reader.get());
    // Entry names are checked and rebased below (which is why absolute names reach the writer);
    // the writer still refuses ".." and writing through any link on disk.
    archive_write_disk_set_options(writer.get(),
        ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_TIME
            | ARCHIVE_EXTRACT_PERM);
    if (archive_read_open_memory(reader.get(), data.constData(), size_t(data.size())) != ARCHIVE_OK)
        return core::fail(
            QStringLiteral("the update archive does not open: %1").arg(libraryError(reader.get())));

    qint64 total = 0;
    const auto tooLarge = [maxBytes] {
        return core::fail(QStringLiteral("the update unpacks to more than %1 bytes").arg(maxBytes));
    };
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's codes fall with severity: ARCHIVE_OK is 0, ARCHIVE_WARN -20, ARCHIVE_FAILED
        // -25, ARCHIVE_FATAL -30. Comparing with "< ARCHIVE_WARN", here and below, lets warnings
        // pass and stops on worse.
        if (status < ARCHIVE_WARN)
            return core::fail(QStringLiteral("the update archive is damaged: %1")
                                  .arg(libraryError(reader.get())));

        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name
            = utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
        core::Result<QStringList> parts = bundlePath(name);
        if (!parts)
            return tl::unexpected(parts.error());
        const mode_t type = archive_entry_filetype(entry);
        const char* hardlink = archive_entry_hardlink(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK && !hardlink)
            return core::fail(unsafe(name, "device, pipe or socket"));
        // The top-level folder's own entry has nothing to create, since the destination takes its
        // place. A file or link at that level has no path inside the bundle.
        if (parts->isEmpty()) {
            if (type == AE_IFDIR)
                continue;
            return core::fail(unsafe(name, "outside the top-level folder"));
        }
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !staysInside(*parts, QFile::decodeName(target)))
                return core::fail(unsafe(name, "link out of the bundle"));
        }
        if (hardlink) {
            // A tar names a hard link's target from the archive root, not from the link's folder,
            // so it takes the same route as an entry name: "top/bin/a" becomes "bin/a" below root.
            core::Result<QStringList> target = bundlePath(QFile::decodeName(hardlink));
            if (!target)
                return tl::unexpected(target.error());
            if (target->isEmpty())
                return core::fail(unsafe(name, "link out of the bundle"));
            // This replaces the text `hardlink` pointed at, so from here on the pointer may only
            // be tested for null.
            archive_entry_copy_hardlink(entry,
                QFile::encodeName(root + QLatin1Char('/') + target->join(QLatin1Char('/')))
                    .constData());
        }
        if (type == AE_IFREG) {
            // Declared sizes are added up before the entry is written: with a limit of 100, files
            // of 60 and 50 stop at the second header. A negative size counts as 0 and cannot lower
            // the total.
            total += qMax<qint64>(0, archive_entry_size(entry));
            if (total > maxBytes)
                return tooLarge();
        }
        archive_entry_copy_pathname(entry,
            QFile::encodeName(root + QLatin1Char('/') + parts->join(QLatin1Char('/'))).constData());
        // Plain permission bits only: no set-id or sticky bits come from a download.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);

        if (archive_write_header(writer.get(), entry) < ARCHIVE_WARN)
            return core::fail(QStringLiteral("the update could not be unpacked: %1")
                                  .arg(libraryError(writer.get())));
        // A hard link shares the content of its target, so no data is copied for it.
        if (type == AE_IFREG && !hardlink) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (read == ARCHIVE_EOF)
                    break;
                if (read < ARCHIVE_WARN)
                    return core::fail(QStringLiteral("the update archive is damaged: %1")
                                          .arg(libraryError(reader.get())));
                // Holds the data to the size declared in the header; without this, `total` would
                // not bound what is really written.
                if (offset + qint64(size) > archive_entry_size(entry))
                    return tooLarge();
                if (archive_write_data_block(writer.get(), block, size, offset) < ARCHIVE_WARN)
                    return core::fail(QStringLiteral("the update could not be unpacked: %1")
                                          .arg(libraryError(writer.get())));
            }
        }
        if (archive_write_finish_entry(writer.get()) < ARCHIVE_WARN)
            return core::fail(QStringLiteral("the update could not be unpacked: %1")
                                  .arg(libraryError(writer.get())));
    }
    // The writer puts off folder permissions and times until it closes, so errors can still appear
    // here. checkLinks must come after, when the tree is complete.
    if (archive_write_close(writer.get()) < ARCHIVE_WARN)
        return core::fail(
            QStringLiteral("the update could not be unpacked: %1").arg(libraryError(writer.get())));
    return checkLinks(root);
}

} // namespace verdanix::host
