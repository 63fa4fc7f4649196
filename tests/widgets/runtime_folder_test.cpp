/*
 * Checks that privateRuntimeFolder yields the "verdanix" folder under XDG_RUNTIME_DIR closed to
 * group and others, and that it refuses a folder of another user or a link in its place. Each test
 * points the variable at a fresh temporary directory through RuntimeDir.
 */
#include "RuntimeFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace verdanix::host;

namespace {
// The bits that must be clear on an accepted folder; the owner's bits are left out.
const QFileDevice::Permissions OTHERS = QFileDevice::ReadGroup | QFileDevice::WriteGroup
    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
    | QFileDevice::ExeOther;

// Holds the variable for one scope. Declared after the temporary directory, it is destroyed first,
// so the old value is back before the directory goes.
struct RuntimeDir
{
    explicit RuntimeDir(const QString& path)
        : saved(qgetenv("XDG_RUNTIME_DIR"))
    {
        qputenv("XDG_RUNTIME_DIR", path.toUtf8());
    }
    ~RuntimeDir() { qputenv("XDG_RUNTIME_DIR", saved); }
    QByteArray saved;
};
} // namespace

TEST(RuntimeFolder, TheProgramsFolderIsMadePrivateOrRefused)
{
    const struct
    {
        const char* name;
        QFileDevice::Permissions before; // none: the folder does not exist yet
        bool accepted;
    } rows[] = {
        { "created", {}, true },
        { "private already",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner, true },
        { "open to everyone: made private",
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::WriteGroup,
            true },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        RuntimeDir env(dir.path());
        const QString folder = dir.filePath("verdanix");
        if (row.before) {
            ASSERT_TRUE(QDir().mkdir(folder));
            // Set separately because the umask would strip bits from the mode given at creation.
            QFile::setPermissions(folder, row.before);
        }
        const auto made = privateRuntimeFolder();
        ASSERT_EQ(made.has_value(), row.accepted);
        EXPECT_EQ(*made, folder);
        EXPECT_EQ(QFile::permissions(folder) & OTHERS, QFileDevice::Permissions());
    }
}

TEST(RuntimeFolder, AFolderOrFileOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a folder to another user takes the administrator";
    QTemporaryDir dir;
    RuntimeDir env(dir.path());
    const QString folder = dir.filePath("verdanix");
    ASSERT_TRUE(QDir().mkdir(folder));
    // Past the skip the test runs as user 0, so another id makes the folder foreign.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    const auto made = privateRuntimeFolder();
    ASSERT_FALSE(made.has_value());
    EXPECT_TRUE(made.error().contains("another user")) << made.error().toStdString();
    EXPECT_FALSE(ownedByUser(folder));

    const QString link = dir.filePath("planted");
    ASSERT_TRUE(QFile::link(folder, link));
    EXPECT_TRUE(ownedByUser(link)); // the link itself is ours; the folder it names is not
    // The link needs the folder's name free. Its target belongs to the current user, so a foreign
    // owner cannot be the reason for this refusal.
    ASSERT_TRUE(QDir().rmdir(folder));
    ASSERT_TRUE(QDir().mkdir(dir.filePath("target")));
    ASSERT_TRUE(QFile::link(dir.filePath("target"), folder));
    EXPECT_FALSE(privateRuntimeFolder().has_value()); // a link in the folder's place
}
