/*
 * Feeds well-formed and hostile tar.gz archives to the extraction step and checks both the outcome
 * and the disk. One table drives everything: a row holds an archive, a size cap and part of the
 * expected failure text. Each row unpacks into a fresh folder inside a sandbox, so a file that
 * lands one level too high is noticed. Only the row without an error goes on to the checks of
 * names, modes and links.
 */
#include "update_support.h"

#include "update/extract.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace verdanix;
using test::TarEntry;

TEST(Extract, ArchiveTable)
{
    // Mode 04755 carries the set-user-id bit, which must be gone after extraction. The symlink
    // target is relative to its own folder, while the hard link target is a full archive name
    // including the top-level folder.
    const QList<TarEntry> inside {
        { "share", TarEntry::Dir, {}, {}, 0755 },
        { "share/doc.txt", TarEntry::File, "documentation", {}, 04755 },
        { "share/current", TarEntry::Symlink, {}, "doc.txt" },
        { "share/same.txt", TarEntry::Hardlink, {}, "verdanix-0.1.4/share/doc.txt" },
    };
    // Adds the entries to an otherwise complete bundle, so the extra entry is the only reason to
    // refuse it. Names here are relative to the top-level folder; rows that need an absolute or
    // top-level name call makeTarGz directly.
    const auto with = [](const QList<TarEntry>& extra) {
        return test::makeTarGz(test::bundleEntries("verdanix-0.1.4", "new", extra));
    };
    // Broken off inside a file, after the first entries are on disk.
    QByteArray truncated = with({ { "share", TarEntry::Dir, {}, {}, 0755 },
        { "share/blob", TarEntry::File, test::randomBytes(400'000) } });
    truncated.chop(truncated.size() / 3);

    // In the row with two links, a/up points to "..", the bundle's root, which is still inside.
    // "a/up/.." then means the parent of that root, although read as plain text it shortens to
    // "a". A check that ignores earlier links would let it through.
    const struct
    {
        const char* name;
        QByteArray archive;
        // Counts unpacked bytes: 4096 repeated characters pack into very little, yet exceed 2048.
        // The truncated archive's 400,000-byte blob stays below 1 << 20 (1,048,576), so the cap is
        // not what stops it.
        qint64 cap;
        QString error; ///< part of the failure text; empty: extracted
    } rows[] = {
        { "a good bundle", with(inside), 1 << 20, {} },
        { "../ traversal", with({ { "../evil", TarEntry::File, "x" } }), 1 << 20, "parent folder" },
        { "../ deeper down", with({ { "bin/../../evil", TarEntry::File, "x" } }), 1 << 20,
            "parent folder" },
        { "absolute path", test::makeTarGz({ { "/tmp/verdanix-evil", TarEntry::File, "x" } }),
            1 << 20, "absolute path" },
        { "symlink out of the folder",
            with({ { "bin/out", TarEntry::Symlink, {}, "../../outside" } }), 1 << 20,
            "link out of the bundle" },
        { "symlink to an absolute path",
            with({ { "bin/passwd", TarEntry::Symlink, {}, "/etc/passwd" } }), 1 << 20,
            "link out of the bundle" },
        { "links that escape only together",
            with({ { "a", TarEntry::Dir, {}, {}, 0755 }, { "a/up", TarEntry::Symlink, {}, ".." },
                { "escape", TarEntry::Symlink, {}, "a/up/.." } }),
            1 << 20, "link out of the bundle" },
        { "hard link to a file outside",
            with({ { "bin/passwd", TarEntry::Hardlink, {}, "../../etc/passwd" } }), 1 << 20,
            "parent folder" },
        { "device entry", with({ { "bin/null", TarEntry::CharDevice } }), 1 << 20,
            "device, pipe or socket" },
        { "fifo entry", with({ { "bin/pipe", TarEntry::Fifo } }), 1 << 20,
            "device, pipe or socket" },
        { "over the size cap", with({ { "share/big", TarEntry::File, QByteArray(4096, 'x') } }),
            2048, "unpacks to more than 2048 bytes" },
        { "file beside the top-level folder",
            test::makeTarGz({ { "README", TarEntry::File, "x" } }), 1 << 20,
            "outside the top-level folder" },
        { "truncated archive", truncated, 1 << 20, "damaged" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The target is a subfolder so that its surroundings can be listed: "../evil" resolved
        // against it would show up as "evil" in the sandbox.
        QTemporaryDir sandbox;
        const QString dest = sandbox.filePath("new");
        ASSERT_TRUE(QDir().mkpath(dest));
        const core::Result<void> result = host::extractBundle(row.archive, dest, row.cap);
        // Whatever happens, nothing lands beside the extraction folder.
        EXPECT_EQ(test::entriesOf(sandbox.path()), QStringList { "new" });
        // Failing rows say nothing about what remains inside the target folder; a partly unpacked
        // tree is allowed here.
        if (!row.error.isEmpty()) {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message.contains(row.error))
                << result.error().message.toStdString();
            continue;
        }
        ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
        const QMap<QString, QString> tree = test::snapshot(dest);
        EXPECT_EQ(tree.keys(),
            QStringList({ ".verdanix-bundle", "bin", "bin/verdanix", "share", "share/current",
                "share/doc.txt", "share/same.txt" }));
        // The top-level folder is dropped; set-id bits never come from a download.
        EXPECT_TRUE(QFileInfo(dest + "/bin/verdanix").isExecutable());
        // The value starts with the octal mode: 100 for a regular file, then 755. A set-user-id
        // bit that got through would read 104755.
        EXPECT_TRUE(tree.value("share/doc.txt").startsWith("100755 "));
        // symLinkTarget() gives an absolute path, so the relative "doc.txt" is compared in its
        // resolved form.
        EXPECT_EQ(QFileInfo(dest + "/share/current").symLinkTarget(),
            QFileInfo(dest + "/share/doc.txt").absoluteFilePath());
        EXPECT_EQ(tree.value("share/same.txt"), tree.value("share/doc.txt"));
    }
}
