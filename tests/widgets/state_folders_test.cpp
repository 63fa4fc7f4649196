/*
 * Runs the history migration and the state folder lookup against real folders and a real
 * environment variable, and compares the results with tables of expected outcomes. Each migration
 * row gets its own temporary directory, fills the old and new folders through the local write
 * helper, migrates, then reads the new folder back. The migration is called twice on the same
 * folders, so the second call sees what the first one left. The lookup test changes a variable
 * shared by the whole process and puts it back at the end.
 */
#include "StateFolders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix::host;

namespace {
// The parent folders are made first because QFile does not create them. Owner-only permissions are
// set last, giving the permission check after the migration a known start. A failed assertion
// leaves just this helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QByteArray readFile(const QString& path)
{
    // A missing file reads as empty, the same as an empty one. The expected texts in the tables
    // are non-empty, so a lost file still fails the comparison.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

TEST(StateFolders, HistoriesMoveFromTheDataFolderOnce)
{
    const struct
    {
        const char* name;
        QList<std::pair<const char*, const char*>> before; // old folder: name, text
        QList<std::pair<const char*, const char*>> already; // new folder: name, text
        int moved;
        QList<std::pair<const char*, const char*>> after; // new folder afterwards
        // True where a name is in both folders: the new text wins, and the old file stays behind
        // with its folder.
        bool oldFolderLeft;
    } rows[] = {
        { "one user's", { { "alice", "BTC USD GP\n" } }, {}, 1, { { "alice", "BTC USD GP\n" } },
            false },
        { "two users'", { { "alice", "A\n" }, { "bob", "B\n" } }, {}, 2,
            { { "alice", "A\n" }, { "bob", "B\n" } }, false },
        { "one already moved", { { "alice", "old\n" }, { "bob", "B\n" } }, { { "alice", "new\n" } },
            1, { { "alice", "new\n" }, { "bob", "B\n" } }, true },
        { "nothing to move", {}, {}, 0, {}, false },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const QString from = dir.filePath("share/Verdanix/history");
        const QString to = dir.filePath("state/Verdanix/history");
        if (!row.before.isEmpty())
            QDir().mkpath(from);
        for (const auto& [name, text] : row.before)
            writeFile(QDir(from).filePath(name), text);
        for (const auto& [name, text] : row.already)
            writeFile(QDir(to).filePath(name), text);

        EXPECT_EQ(migrateHistories(from, to), row.moved);
        for (const auto& [name, text] : row.after) {
            const QString path = QDir(to).filePath(name);
            EXPECT_EQ(readFile(path), QByteArray(text)) << name;
            // The mask covers the group bits (0x0070) and the bits for others (0x0007), so a
            // history may be open to its owner alone.
            EXPECT_EQ(QFile(path).permissions() & 0x0077, 0) << name;
        }
        EXPECT_EQ(QDir(from).exists(), row.oldFolderLeft);
        // With nothing to move, the new folder must not be created empty.
        if (row.after.isEmpty()) {
            EXPECT_FALSE(QDir(to).exists());
        }
        // Once: a second start finds nothing more to move and changes nothing.
        EXPECT_EQ(migrateHistories(from, to), 0);
        for (const auto& [name, text] : row.after)
            EXPECT_EQ(readFile(QDir(to).filePath(name)), QByteArray(text)) << name;
    }
}

TEST(StateFolders, TheStateFolderFollowsXdgStateHome)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const struct
    {
        const char* value; // nullptr: unset
        QString expected;
    } rows[] = {
        { "/tmp/state-here", "/tmp/state-here/Verdanix" },
        { "relative/state", QDir::homePath() + "/.local/state/Verdanix" },
        { nullptr, QDir::homePath() + "/.local/state/Verdanix" },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        if (row.value)
            qputenv("XDG_STATE_HOME", row.value);
        else
            qunsetenv("XDG_STATE_HOME");
        EXPECT_EQ(stateDirectory(), row.expected);
    }
    // qgetenv gives an empty array for an unset variable and for an empty one, so both end up
    // unset here.
    if (!saved.isEmpty())
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
}
