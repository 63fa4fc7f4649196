// An update archive extracted into a temporary folder. Whatever the archive holds, nothing may be
// written beside the destination, a file that sits next to it keeps its content, and an archive
// that extracts leaves no link leading out and no more file data than the limit.
//
// Most mutated archives are refused within a few bytes, so what the harness itself does per input
// decides the speed of the campaign. The scratch folder and the file beside the destination are
// made once and checked after every input (a change to either stops the run, so every input
// starts from the same state); the destination is made and removed per input with plain system
// calls.

#include "update/extract.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace verdanix;

namespace {

constexpr qint64 LIMIT = 256 * 1024;
constexpr char SENTINEL[] = "left alone";
constexpr mode_t SENTINEL_MODE = S_IFREG | 0644;

[[noreturn]] void broken(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "extraction broken: %s %s\n", what, detail.c_str());
    std::abort();
}

/// The names in an open folder, without "." and "..". Takes the descriptor.
std::vector<std::string> entries(int folder)
{
    std::vector<std::string> names;
    DIR* dir = ::fdopendir(folder);
    if (!dir) {
        ::close(folder);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

int openFolder(int at, const std::string& name)
{
    return ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

/// Removes `name` in the folder `at` and everything under it without following links. Folders go
/// by descriptor, so a tree deeper than a path may be long still goes. Extracted folders may lack
/// write or search permission; each gets it back before it is emptied.
void removeTree(int at, const std::string& name)
{
    struct stat st
    {
    };
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (S_ISDIR(st.st_mode)) {
        ::fchmodat(at, name.c_str(), 0700, 0);
        const int folder = openFolder(at, name);
        if (folder < 0)
            broken("cannot open", name + ": " + std::strerror(errno));
        const int listed = ::dup(folder);
        for (const std::string& child : entries(listed))
            removeTree(folder, child);
        ::close(folder);
    }
    if (::unlinkat(at, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) != 0)
        broken("cannot remove", name + ": " + std::strerror(errno));
}

struct Scratch
{
    std::string parent;
    std::string destination;
    std::string beside;

    Scratch()
    {
        // Memory-backed when the system has it.
        const char* base = ::access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : nullptr;
        if (!base)
            base = std::getenv("TMPDIR") && *std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
        std::string pattern = std::string(base) + "/verdanix-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data()))
            broken("no scratch folder", std::strerror(errno));
        parent = pattern;
        destination = parent + "/bundle";
        beside = parent + "/beside";
        const int fd = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 || ::fchmod(fd, 0644) != 0
            || ::write(fd, SENTINEL, sizeof SENTINEL - 1) != ssize_t(sizeof SENTINEL - 1))
            broken("no sentinel", std::strerror(errno));
        ::close(fd);
    }

    ~Scratch() { removeTree(AT_FDCWD, parent); }
};

/// Nothing came beside the destination, and the file there is as it was made.
void checkSurroundings(const Scratch& scratch)
{
    std::vector<std::string> around = entries(openFolder(AT_FDCWD, scratch.parent));
    if (around.size() != 2
        || std::set<std::string>(around.begin(), around.end())
            != std::set<std::string> { "beside", "bundle" }) {
        std::string names;
        for (const std::string& name : around)
            names += name + ' ';
        broken("written beside the destination:", names);
    }
    struct stat st
    {
    };
    if (::lstat(scratch.beside.c_str(), &st) != 0 || st.st_mode != SENTINEL_MODE || st.st_nlink != 1
        || st.st_size != qint64(sizeof SENTINEL - 1))
        broken("the file beside the destination changed, or gained a link");
    char content[sizeof SENTINEL] = {};
    const int fd = ::open(scratch.beside.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const ssize_t got = fd < 0 ? -1 : ::read(fd, content, sizeof content);
    if (fd >= 0)
        ::close(fd);
    if (got != ssize_t(sizeof SENTINEL - 1) || std::memcmp(content, SENTINEL, size_t(got)) != 0)
        broken("the file beside the destination changed");
}

struct Walk
{
    std::string root; ///< the destination, resolved
    qint64 bytes = 0;
    std::set<ino_t> seen;

    /// `folder` is an open descriptor of `path`; it is closed on return.
    void visit(int folder, const std::string& path)
    {
        const int listed = ::dup(folder);
        for (const std::string& name : entries(listed)) {
            const std::string entry = path + '/' + name;
            struct stat st
            {
            };
            if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                broken("an entry vanished:", entry);
            if (S_ISLNK(st.st_mode)) {
                char resolved[PATH_MAX];
                // A dangling link resolves to nothing and leads nowhere.
                if (::realpath(entry.c_str(), resolved)) {
                    const std::string target(resolved);
                    if (target != root && target.rfind(root + '/', 0) != 0)
                        broken("a link leads out:", entry);
                }
                continue;
            }
            if (S_ISREG(st.st_mode) && seen.insert(st.st_ino).second)
                bytes += st.st_size;
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
                broken("a special file:", entry);
            if (st.st_mode & (S_ISUID | S_ISGID | S_ISVTX))
                broken("a set-id or sticky bit:", entry);
            if (S_ISDIR(st.st_mode)) {
                // A folder extracted without read or search permission is still looked into.
                ::fchmodat(folder, name.c_str(), (st.st_mode & 0777) | 0700, 0);
                const int child = openFolder(folder, name);
                if (child < 0)
                    broken("a folder cannot be opened:", entry);
                visit(child, entry);
            }
        }
        ::close(folder);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const Scratch scratch;
    if (::mkdir(scratch.destination.c_str(), 0700) != 0)
        broken("no destination folder", std::strerror(errno));

    const core::Result<void> result = host::extractBundle(
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)),
        QFile::decodeName(scratch.destination.c_str()), LIMIT);
    if (!result && result.error().message.isEmpty())
        broken("a refusal without a reason");

    checkSurroundings(scratch);
    if (result) {
        char resolved[PATH_MAX];
        if (!::realpath(scratch.destination.c_str(), resolved))
            broken("the destination vanished");
        Walk walk;
        walk.root = resolved;
        const int top = openFolder(AT_FDCWD, scratch.destination);
        if (top < 0)
            broken("the destination cannot be opened");
        walk.visit(top, scratch.destination);
        if (walk.bytes > LIMIT)
            broken("more file data than the limit");
    }
    removeTree(AT_FDCWD, scratch.destination);
    return 0;
}
