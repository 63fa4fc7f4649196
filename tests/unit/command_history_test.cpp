/*
 * Checks the command history: which lines it keeps, how they are stored, and how Up and Down walk
 * through them. CommandHistory applies the rules and owns the file, writing it as soon as a line
 * is added, so the tests read the file back without an explicit save. HistoryRecall keeps only the
 * walk and the half-typed line and is handed the list on each call. Files live in temporary
 * directories, and historyPath turns a username into one file name below the history folder.
 */
#include "MessageLog.h"

#include "lib/CommandHistory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace verdanix;

namespace {

/// The permission bits of a path, as the file system holds them.
int modeOf(const QString& path)
{
    struct stat info
    {
    };
    // A path that cannot be examined gives -1, which matches no real mode, so a missing file fails
    // the comparison.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type bits but keeps set-id and sticky bits, so a comparison with
    // 0600 would notice those too.
    return int(info.st_mode & 07777);
}

// The marker keeps a file that cannot be opened from passing as an empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

// A new line is trimmed first and then compared with the newest kept line alone, so " PORT "
// followed by "PORT" leaves one entry while "PORT", "AAPL GP", "PORT" leaves three. Line breaks
// become spaces because the file holds one command per line.
TEST(CommandHistory, KeepsSubmittedLinesWithoutBlanksOrRepeatsInARow)
{
    struct Case
    {
        const char* name;
        QStringList added;
        QStringList kept;
    };
    const QList<Case> cases {
        { "in order, oldest first", { "AAPL GP", "PORT", "BTC USD GP 1Y" },
            { "AAPL GP", "PORT", "BTC USD GP 1Y" } },
        { "a repeat of the newest line is dropped", { "PORT", "PORT", "AAPL GP", "AAPL GP" },
            { "PORT", "AAPL GP" } },
        { "a repeat further back is a new line", { "PORT", "AAPL GP", "PORT" },
            { "PORT", "AAPL GP", "PORT" } },
        { "blank lines are not kept", { "", "   ", "PORT" }, { "PORT" } },
        { "a line is kept trimmed, so a padded repeat is a repeat", { " PORT ", "PORT" },
            { "PORT" } },
        { "case counts: the line is kept as typed", { "aapl gp", "AAPL GP" },
            { "aapl gp", "AAPL GP" } },
        { "a line break cannot split a line", { "AAPL\nGP" }, { "AAPL GP" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core::CommandHistory history;
        for (const QString& line : c.added)
            history.add(line);
        EXPECT_EQ(history.lines(), c.kept);
    }
}

TEST(CommandHistory, KeepsTheNewestFiveHundredLines)
{
    core::CommandHistory history;
    for (int i = 1; i <= core::HISTORY_MAX_LINES + 20; ++i)
        EXPECT_TRUE(history.add(QStringLiteral("AAPL GP %1").arg(i)));
    ASSERT_EQ(history.lines().size(), core::HISTORY_MAX_LINES);
    EXPECT_EQ(history.lines().first(), "AAPL GP 21");
    EXPECT_EQ(
        history.lines().last(), QStringLiteral("AAPL GP %1").arg(core::HISTORY_MAX_LINES + 20));
}

TEST(CommandHistory, SurvivesARestartInAFileOnlyTheUserCanRead)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    // The "history" folder does not exist yet. Saving the first line has to create it, with the
    // 0700 checked below.
    const QString path = core::historyPath(data.filePath("history"), "alice");
    {
        core::CommandHistory history(path);
        history.load(); // no file yet: an empty history, no failure
        EXPECT_TRUE(history.lines().isEmpty());
        history.add("AAPL GP");
        history.add("BTC USD GP 1Y");
        history.add("PORT");
    }
    EXPECT_EQ(contents(path), "AAPL GP\nBTC USD GP 1Y\nPORT\n");
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(data.filePath("history")), 0700);

    // A second object on the same path plays the next program run. It knows nothing until load()
    // is called.
    core::CommandHistory restarted(path);
    restarted.load();
    EXPECT_EQ(restarted.lines(), (QStringList { "AAPL GP", "BTC USD GP 1Y", "PORT" }));
    restarted.add("PORT"); // still the newest line after the restart
    restarted.add("ECO");
    EXPECT_EQ(contents(path), "AAPL GP\nBTC USD GP 1Y\nPORT\nECO\n");

    // A file that was readable by others is narrowed when it is written again.
    ASSERT_TRUE(QFile::setPermissions(
        path, QFile::permissions(path) | QFileDevice::ReadOther | QFileDevice::ReadGroup));
    // Adding the two read bits to 0600 gives 0644. This is asserted because the narrowing check
    // below would prove nothing if the file had stayed private.
    ASSERT_EQ(modeOf(path), 0644);
    restarted.add("YC");
    EXPECT_EQ(modeOf(path), 0600);
}

// The first content ends in as many distinct lines as the limit allows, so the cap pushes out the
// PORT and AAPL GP entries before them.
TEST(CommandHistory, ALoadedFileIsHeldToTheSameRules)
{
    QTemporaryDir data;
    const QString path = data.filePath("alice");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QByteArray text = "\nPORT\nPORT\n  \nAAPL GP\r\n";
    for (int i = 0; i < core::HISTORY_MAX_LINES; ++i)
        text += QByteArray("YC ") + QByteArray::number(i) + '\n';
    file.write(text);
    file.close();

    core::CommandHistory history(path);
    history.load();
    ASSERT_EQ(history.lines().size(), core::HISTORY_MAX_LINES);
    EXPECT_EQ(history.lines().first(), "YC 0");
    EXPECT_EQ(history.lines().last(), QStringLiteral("YC %1").arg(core::HISTORY_MAX_LINES - 1));

    // The short content now shows what the cap hid before: blank lines, the repeat and the
    // carriage return are all removed. It also shows that load() replaces the lines already held
    // instead of adding to them.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("\nPORT\nPORT\n  \nAAPL GP\r\n");
    file.close();
    history.load();
    EXPECT_EQ(history.lines(), (QStringList { "PORT", "AAPL GP" }));
}

TEST(CommandHistory, AFailedSaveIsLoggedAndTheLineStillKept)
{
    QTemporaryDir data;
    // The history's folder would have to be where a plain file is.
    QFile blocker(data.filePath("history"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    core::CommandHistory history(core::historyPath(data.filePath("history"), "alice"));

    // The log has to be listening before the add, since the failed save happens inside that call.
    test::MessageLog log("verdanix.history");
    // The result tells whether the line was kept, not whether it reached the disk; save() reports
    // the latter.
    EXPECT_TRUE(history.add("AAPL GP"));
    EXPECT_EQ(history.lines(), QStringList { "AAPL GP" });
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages().first().startsWith("command history not saved"))
        << log.messages().first().toStdString();
    EXPECT_FALSE(history.save());
}

// Characters such as dots, slashes and the tilde are written as percent codes of their UTF-8
// bytes, so "ë" becomes %C3%AB and ".." becomes a plain name. The percent sign is encoded as well,
// otherwise a user called "%2E" would share a file with ".".
TEST(CommandHistory, AUsernameNeverNamesAnotherPath)
{
    struct Case
    {
        QString username;
        QString file;
    };
    const QList<Case> cases {
        { "alice", "alice" },
        { "bob_2-x", "bob_2-x" },
        { "..", "%2E%2E" },
        { ".", "%2E" },
        { "../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd" },
        { "a\\b", "a%5Cb" },
        { "~root", "%7Eroot" },
        { "100%", "100%25" },
        { "zoë", "zo%C3%AB" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.username.toStdString());
        const QString path = core::historyPath("/data/history", c.username);
        EXPECT_EQ(path, "/data/history/" + c.file);
        EXPECT_EQ(QFileInfo(path).absolutePath(), "/data/history");
    }
    // Without a username or without a folder there is no path at all, rather than one that points
    // at the folder or the root.
    EXPECT_EQ(core::historyPath("/data/history", ""), "");
    EXPECT_EQ(core::historyPath("", "alice"), "");
}

TEST(HistoryRecall, UpRecallsOlderLinesAndDownComesBackToTheLineBeingTyped)
{
    const QStringList lines { "AAPL GP", "PORT", "BTC USD GP" };
    // Each step: 'U' for Up, 'D' for Down, and what the bar then shows ("-" for no change).
    struct Case
    {
        const char* steps;
        QStringList shown;
    };
    const QList<Case> cases {
        { "UUU", { "BTC USD GP", "PORT", "AAPL GP" } },
        { "UUUU", { "BTC USD GP", "PORT", "AAPL GP", "-" } }, // stops at the oldest
        { "UD", { "BTC USD GP", "ETH G" } }, // past the newest: the typed line is back
        { "UUDD", { "BTC USD GP", "PORT", "BTC USD GP", "ETH G" } },
        { "UDD", { "BTC USD GP", "ETH G", "-" } }, // nothing newer than the typed line
        { "D", { "-" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        core::HistoryRecall recall;
        QString shown = "ETH G";
        QStringList seen;
        for (const char step : QByteArray(c.steps)) {
            // The shown text is passed on every Up, but only the first one of a walk may store it
            // as the typed line. Later it is a recalled line: if "UUDD" stored it again, the last
            // Down would not bring back "ETH G".
            const std::optional<QString> line
                = step == 'U' ? recall.older(lines, shown) : recall.newer(lines);
            seen.append(line.value_or("-"));
            if (line)
                shown = *line;
        }
        EXPECT_EQ(seen, c.shown);
    }

    core::HistoryRecall recall;
    // With an empty list the call must not begin a walk, or a following Down would have something
    // to return to.
    EXPECT_EQ(recall.older({}, "typed"), std::nullopt); // nothing to recall
    EXPECT_FALSE(recall.walking());
    EXPECT_EQ(recall.older(lines, "typed"), "BTC USD GP");
    EXPECT_TRUE(recall.walking());
    recall.reset(); // a submission: the walk and the typed line are over
    EXPECT_FALSE(recall.walking());
    EXPECT_EQ(recall.newer(lines), std::nullopt);
    // After the reset, Up starts at the newest line again and remembers "new", not the "typed" of
    // the earlier walk.
    EXPECT_EQ(recall.older(lines, "new"), "BTC USD GP");
    EXPECT_EQ(recall.newer(lines), "new");
}
