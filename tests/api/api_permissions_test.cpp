/*
 * Checks who can reach the API through the file system. One test puts different things at the
 * folder's path, runs prepareFolder on them and compares verdict, message and resulting mode. The
 * other follows a socket from listen to close and has a second server try for the same path. Both
 * work inside a temporary directory, so the real runtime folder is not touched.
 */
#include "ApiFixture.h"

#include "api/RuntimeFolder.h"

#include <QFile>

#include <sys/stat.h>

using namespace verdanix;

namespace {

// Uses lstat, so a link is judged itself and not its target. The mask 07777 keeps the set-id and
// sticky bits, so 01700 would not pass for 0700. A path that cannot be read gives -1, which equals
// no mode.
int modeOf(const QString& path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

struct FolderCase
{
    const char* name;
    std::function<void(const QString& folder)> make; ///< what is at the folder's path before
    bool ownedByUs;
    bool served;
    int modeAfter; ///< -1: nothing to check
    const char* reason = "";
};

TEST(ApiRuntimeFolder, IsMadeOrNarrowedForItsOwnerAndRefusedOtherwise)
{
    const FolderCase cases[] = {
        { "missing", [](const QString&) {}, true, true, 0700 },
        { "ours, open to all",
            [](const QString& f) {
                QDir().mkdir(f);
                // Qt's flags take one hex digit per class, so this grants read, write and execute
                // to everyone, and prepareFolder has bits to remove to reach 0700.
                QFile::setPermissions(f, QFileDevice::Permissions(0x7777));
            },
            true, true, 0700 },
        { "ours, already private", [](const QString& f) { ::mkdir(QFile::encodeName(f), 0700); },
            true, true, 0700 },
        { "another user's", [](const QString& f) { ::mkdir(QFile::encodeName(f), 0755); }, false,
            false, 0755, "owned by another user" },
        { "a file",
            [](const QString& f) {
                QFile file(f);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            },
            true, false, -1, "not a folder" },
        { "a link to a folder",
            [](const QString& f) {
                QDir().mkdir(f + ".target");
                QFile::link(f + ".target", f);
            },
            true, false, -1, "not a folder" },
    };
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir runtime;
        const QString folder = api::runtimeFolder(runtime.path());
        c.make(folder);
        const uint me = api::processUser();
        const api::OwnerOf owner = [&c, me](const QString& path) -> std::optional<uint> {
            const std::optional<uint> real = api::fileOwner(path);
            // The test really owns what it makes, so another owner is feigned as its own id plus
            // one; no second account or root is needed. The expected 0755 then shows that a
            // refused folder keeps its mode.
            return c.ownedByUs ? real : std::optional<uint>(me + 1);
        };
        const api::ApiResult<void> ready = api::prepareFolder(folder, owner, me);
        EXPECT_EQ(bool(ready), c.served);
        if (!ready) {
            EXPECT_TRUE(ready.error().message.contains(c.reason))
                << ready.error().message.toStdString();
        }
        if (c.modeAfter >= 0) {
            EXPECT_EQ(modeOf(folder), c.modeAfter);
        }
    }
}

TEST(ApiSocket, IsTheOwnersAloneAndNotTakenFromARunningTerminal)
{
    QTemporaryDir runtime;
    const QString folder = api::runtimeFolder(runtime.path());
    ASSERT_TRUE(api::prepareFolder(folder));
    const QString path = QDir(folder).filePath(api::SOCKET_NAME);
    // A file left by a terminal that ended is no reason to refuse.
    {
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    test::FakeTerminal terminal;
    api::ApiServer first(terminal);
    const api::ApiResult<void> served = first.listen(path);
    ASSERT_TRUE(served) << served.error().message.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    api::ApiServer second(terminal);
    const api::ApiResult<void> refused = second.listen(path);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.contains("another terminal"));
    // Connecting by path after the refusal shows that the second listen neither removed nor
    // replaced the first server's socket.
    test::LineClient client(path);
    EXPECT_TRUE(client.call("session.info").contains("result"))
        << "the first server lost its socket";

    // Closing takes the socket away with it.
    first.close();
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
