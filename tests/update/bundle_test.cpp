/*
 * Checks that replacing an installed bundle either succeeds whole or leaves the old one usable,
 * working on real folders under a QTemporaryDir. A typical test writes an old bundle, takes a
 * snapshot of it, hands a packed new bundle to the installer and compares the folder afterwards.
 * FailingOps stands between the installer and the disk and counts calls, so a test can break one
 * exact step of the swap. The last two tests cover what comes before the swap: recognising the
 * bundle around a program, and checking the signature.
 */
#include "update_support.h"

#include "update/bundle.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>

using namespace verdanix;
using host::InstallOutcome;
using test::TarEntry;

namespace {

/// The system's file operations, with the n-th call of one kind failing with a chosen errno.
struct FailingOps
{
    // The first call makes the update folder, the second the backup folder, so 1 and 2 pick which
    // of them fails.
    int failTempDirCall = 0; ///< 1-based; 0: none fails
    // Renames are numbered by their place in the swap: 1 moves the old bundle aside, 2 moves the
    // new one in, 3 puts the old one back after 2 has failed.
    int failRenameCall = 0;
    int failSecondRenameCall = 0;
    bool failRemove = false;
    // Given to the caller by both failing makeTempDir and failing rename. The value matters: EIO
    // ends in an error text, while EACCES and EPERM end in NeedsPrivileges.
    int error = EIO;
    // The counters include forwarded calls and are never reset, so the numbering holds for one
    // install per object.
    int tempDirCalls = 0;
    int renameCalls = 0;

    // The returned functions keep a pointer to this object, so it must outlive them and stay where
    // it is.
    host::FileOps ops()
    {
        host::FileOps system = host::systemFileOps();
        // Starts as a full copy, so an operation that is not replaced below still reaches the real
        // disk.
        host::FileOps ops = system;
        ops.makeTempDir = [this, system](const QString& parent, const QString& prefix,
                              int* e) -> std::optional<QString> {
            // Counting up before comparing makes the first call number 1, so the default 0 never
            // matches.
            if (++tempDirCalls == failTempDirCall) {
                *e = error;
                return std::nullopt;
            }
            return system.makeTempDir(parent, prefix, e);
        };
        ops.rename = [this, system](const QString& from, const QString& to, int* e) {
            ++renameCalls;
            // With 2 and 3 chosen, call 1 goes through and calls 2 and 3 fail without touching the
            // disk, which breaks the install and then its rollback.
            if (renameCalls == failRenameCall || renameCalls == failSecondRenameCall) {
                *e = error;
                return false;
            }
            return system.rename(from, to, e);
        };
        ops.removeTree = [this, system](const QString& path) {
            // Only paths with the backup prefix are refused, so removing the update folder still
            // works and the backup is the one thing left over.
            if (failRemove && path.contains(".verdanix-backup-"))
                return false;
            return system.removeTree(path);
        };
        return ops;
    }
};

QByteArray newBundleArchive()
{
    // Random bytes hardly compress, so the blob makes up nearly the whole archive. Cutting off the
    // last third, as a test below does, therefore ends inside file data.
    return test::makeTarGz(test::bundleEntries("verdanix-0.1.4", "new",
        { { "share", TarEntry::Dir, {}, {}, 0755 },
            { "share/readme.txt", TarEntry::File, "0.1.4\n" },
            { "share/blob", TarEntry::File, test::randomBytes(200'000) } }));
}

} // namespace

// Breaks the install at successive steps, up to the second rename. Whatever the step, the bundle
// must match its earlier snapshot and nothing else may remain beside it.
TEST(Bundle, EveryFailureBeforeTheNewBundleIsInPlaceLeavesTheOldOneByteIdentical)
{
    // Has a top-level folder and an executable bin/verdanix, but no .verdanix-bundle marker.
    QByteArray notABundle = test::makeTarGz(
        { { "top", TarEntry::Dir, {}, {}, 0755 }, { "top/bin", TarEntry::Dir, {}, {}, 0755 },
            { "top/bin/verdanix", TarEntry::File, "#!/bin/sh\n", {}, 0755 } });
    QByteArray truncated = newBundleArchive();
    truncated.chop(truncated.size() / 3);

    const struct
    {
        const char* name;
        FailingOps failing;
        QByteArray archive;
        QString error; ///< start of the failure text; empty: no failure
        // A refusal for lack of rights arrives as a value, not as an error, which is why those
        // rows leave the error text empty.
        bool needsPrivileges = false;
    } rows[] = {
        { "update folder cannot be made", { .failTempDirCall = 1 }, newBundleArchive(),
            "Failed to create the update folder" },
        { "update folder refused for lack of rights", { .failTempDirCall = 1, .error = EACCES },
            newBundleArchive(), {}, true },
        { "archive breaks off while extracting", {}, truncated, "the update archive is damaged" },
        { "archive is not a bundle", {}, notABundle,
            "the update is not a complete Verdanix bundle" },
        { "backup folder cannot be made", { .failTempDirCall = 2 }, newBundleArchive(),
            "Failed to create the backup folder" },
        { "current bundle cannot be moved aside", { .failRenameCall = 1 }, newBundleArchive(),
            "Failed to move the new app into place" },
        { "moving aside refused for lack of rights", { .failRenameCall = 1, .error = EPERM },
            newBundleArchive(), {}, true },
        { "new bundle cannot be moved into place", { .failRenameCall = 2 }, newBundleArchive(),
            "Failed to move the new app into place" },
    };
    // Copied on purpose: rows is const, while ops() and its counters need an object they can
    // change. The copy lives until the end of the iteration, longer than the functions that point
    // to it.
    for (auto row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir root;
        const QString bundle = root.filePath("verdanix");
        test::writeBundle(bundle, "old");
        const auto before = test::snapshot(bundle);

        const auto result = host::installBundle(row.archive, bundle, row.failing.ops());
        if (row.needsPrivileges) {
            // The ASSERT leaves the test before the next line can read a value that is not there.
            // The other branch guards error() in the same way.
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, InstallOutcome::NeedsPrivileges);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_TRUE(result.error().message.startsWith(row.error))
                << result.error().message.toStdString();
        }
        // In the row where rename 2 fails, the old bundle has already been moved away, so an equal
        // snapshot also proves that rename 3 brought it back.
        EXPECT_EQ(test::snapshot(bundle), before);
        EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" })
            << "temporary folders are removed";
    }
}

// The undisturbed path: FailingOps is left at its defaults and serves only to count the renames.
TEST(Bundle, SwapPutsTheNewBundleInPlaceAndRemovesTheOld)
{
    QTemporaryDir root;
    const QString bundle = root.filePath("verdanix");
    test::writeBundle(bundle, "old");
    // Read before the swap, because afterwards a different folder stands at this path and has to
    // carry the same rights.
    const QFileDevice::Permissions rights = QFileInfo(bundle).permissions();
    FailingOps failing;
    const auto result = host::installBundle(newBundleArchive(), bundle, failing.ops());
    ASSERT_TRUE(result.has_value()) << result.error().message.toStdString();
    EXPECT_EQ(*result, InstallOutcome::Installed);
    // The whole list is compared, so a file surviving from the old bundle would fail here. The
    // snapshot is a map sorted by path, hence the order.
    EXPECT_EQ(test::snapshot(bundle).keys(),
        QStringList({ ".verdanix-bundle", "bin", "bin/verdanix", "share", "share/blob",
            "share/readme.txt" }));
    QFile program(bundle + "/bin/verdanix");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    // The label given to bundleEntries ends up in the program's text, which tells the new program
    // from the one written as "old".
    EXPECT_TRUE(program.readAll().contains("echo 'new'"));
    EXPECT_EQ(QFileInfo(bundle).permissions(), rights) << "not left private";
    EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" });
    // One rename aside and one into place; a third would mean a rollback took place.
    EXPECT_EQ(failing.renameCalls, 2);
}

// Once the new bundle is in place, failing to delete the old one must not turn the result into an
// error or trigger a rollback.
TEST(Bundle, ABackupThatWillNotGoAwayDoesNotUndoTheUpdate)
{
    QTemporaryDir root;
    const QString bundle = root.filePath("verdanix");
    test::writeBundle(bundle, "old");
    FailingOps failing { .failRemove = true };
    const auto result = host::installBundle(newBundleArchive(), bundle, failing.ops());
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, InstallOutcome::Installed);
    EXPECT_TRUE(test::snapshot(bundle).contains("share/readme.txt"));
    const QStringList entries = test::entriesOf(root.path());
    // The size is asserted first because entries[0] is read next. The backup is expected in front
    // of "verdanix", as its name starts with a dot.
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].startsWith(".verdanix-backup-"));
}

// The worst case: the old bundle is moved aside, the new one cannot move in and the old one cannot
// move back. The error text is then the user's only pointer to the old bundle.
TEST(Bundle, WhenTheRollbackFailsTooTheOldBundleIsWholeInTheNamedBackup)
{
    QTemporaryDir root;
    const QString bundle = root.filePath("verdanix");
    test::writeBundle(bundle, "old");
    const auto before = test::snapshot(bundle);
    FailingOps failing { .failRenameCall = 2, .failSecondRenameCall = 3 };
    const auto result = host::installBundle(newBundleArchive(), bundle, failing.ops());
    ASSERT_FALSE(result.has_value());
    const QString message = result.error().message;
    const qsizetype at = message.indexOf("kept in ");
    ASSERT_GE(at, 0) << message.toStdString();
    // "kept in " is 8 characters long, so for at = 30 the path starts at 38 and runs to the end of
    // the message. Text added after the path would break this, and the path must name the bundle's
    // own folder, not its parent.
    EXPECT_EQ(test::snapshot(message.mid(at + 8)), before);
}

// The installer replaces the whole folder, so a folder that also holds other files must not be
// taken for a bundle.
TEST(Bundle, OnlyAFolderThatHoldsABundleAndNothingElseIsABundle)
{
    QTemporaryDir root;
    const QString bundle = root.filePath("verdanix");
    test::writeBundle(bundle, "old");
    QFile::link(bundle + "/bin/verdanix", root.filePath("launcher"));
    EXPECT_EQ(host::locateBundle(bundle + "/bin/verdanix"), bundle);
    EXPECT_EQ(host::locateBundle(root.filePath("launcher")), bundle)
        << "a link to the program finds its bundle";

    // A shared prefix: the program and its marker, but other programs' files too.
    const QString shared = root.filePath("usr");
    test::writeBundle(shared, "old");
    QFile other(shared + "/bin/other-program");
    // Opening for writing creates the file; an empty stranger is enough to make the folder shared.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    // No marker.
    const QString plain = root.filePath("plain");
    test::writeBundle(plain, "old");
    QFile::remove(plain + "/.verdanix-bundle");
    // A marker that is not ours.
    const QString foreign = root.filePath("foreign");
    test::writeBundle(foreign, "old");
    QFile marker(foreign + "/.verdanix-bundle");
    // WriteOnly alone truncates, so this text replaces the marker that writeBundle left.
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write("something else\nbin/verdanix\nshare/doc/notes.txt\n");
    marker.close();

    const struct
    {
        const char* name;
        QString executable;
    } refused[] = {
        { "prefix shared with other programs", shared + "/bin/verdanix" },
        { "no marker", plain + "/bin/verdanix" },
        { "marker of something else", foreign + "/bin/verdanix" },
        { "program not at bin/verdanix", bundle + "/share/doc/notes.txt" },
        { "program that does not exist", root.filePath("nowhere/bin/verdanix") },
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(host::locateBundle(row.executable).has_value());
    }
    // These two look at the real root and /usr of the machine running the test, not at a temporary
    // folder.
    EXPECT_FALSE(host::checkBundleTree("/").has_value());
    EXPECT_FALSE(host::checkBundleTree("/usr").has_value());
}

// Two refused installs run first and share one snapshot check. The same archive and folder then
// install successfully, which shows that the refusals came from the signature and the path alone.
TEST(Bundle, NothingTouchesTheDiskBeforeTheSignatureHoldsOrWithoutABundle)
{
    const test::MinisignKey key;
    const test::MinisignKey other;
    ASSERT_TRUE(key.isValid() && other.isValid());
    QTemporaryDir root;
    const QString bundle = root.filePath("verdanix");
    test::writeBundle(bundle, "old");
    const auto before = test::snapshot(bundle);
    const QByteArray archive = newBundleArchive();

    // The signature is genuine but made by the other key, so it must be refused although the
    // executable path is right.
    const auto wrongKey = host::verifyAndInstall(
        archive, other.sign(archive), key.publicKeyText(), bundle + "/bin/verdanix");
    ASSERT_FALSE(wrongKey.has_value());
    EXPECT_EQ(wrongKey.error().message,
        "The signature was created with a different key than the one provided");

    // Here the signature holds, so the failure comes from the path: it is not bin/verdanix of a
    // bundle.
    const auto noBundle = host::verifyAndInstall(archive, key.sign(archive), key.publicKeyText(),
        root.filePath("verdanix/share/doc/notes.txt"));
    ASSERT_FALSE(noBundle.has_value());
    EXPECT_EQ(noBundle.error().message, "Failed to determine updater package extract path.");

    EXPECT_EQ(test::snapshot(bundle), before);
    EXPECT_EQ(test::entriesOf(root.path()), QStringList { "verdanix" });

    const auto good = host::verifyAndInstall(
        archive, key.sign(archive), key.publicKeyText(), bundle + "/bin/verdanix");
    ASSERT_TRUE(good.has_value()) << good.error().message.toStdString();
    EXPECT_EQ(*good, InstallOutcome::Installed);
    EXPECT_NE(test::snapshot(bundle), before);
}
