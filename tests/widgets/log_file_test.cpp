#include "LogFile.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix::host;

namespace {
QStringList linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

Q_LOGGING_CATEGORY(lcLogTest, "verdanix.logtest")
} // namespace

TEST(LogFile, RotatesBeforeItPassesItsSizeAndKeepsTheNewestFiles)
{
    const struct
    {
        qint64 maxBytes;
        int kept;
        int lines;
    } rows[] = { { 400, 3, 60 }, { 400, 1, 30 }, { 4000, 3, 10 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.maxBytes << " bytes, " << row.kept << " kept");
        QTemporaryDir dir;
        LogFile log(dir.filePath("verdanix.log"), row.maxBytes, row.kept);
        for (int i = 0; i < row.lines; ++i)
            log.write(
                QtWarningMsg, "verdanix.test", QStringLiteral("line %1").arg(i, 3, 10, QChar('0')));

        // Newest first: the log, then .1, .2, …; together the newest lines in order, none lost
        // between files.
        QStringList files { log.path() };
        for (int n = 1; n <= row.kept; ++n)
            files << QStringLiteral("%1.%2").arg(log.path()).arg(n);
        QStringList all;
        for (const QString& path : files) {
            if (!QFile::exists(path))
                continue;
            EXPECT_LE(QFileInfo(path).size(), row.maxBytes) << path.toStdString();
            all = linesOf(path) + all;
        }
        EXPECT_FALSE(QFile::exists(QStringLiteral("%1.%2").arg(log.path()).arg(row.kept + 1)));
        ASSERT_FALSE(all.isEmpty());
        EXPECT_TRUE(
            all.last().endsWith(QStringLiteral("line %1").arg(row.lines - 1, 3, 10, QChar('0'))));
        const int first = all.first().right(3).toInt();
        for (int i = 0; i < all.size(); ++i)
            EXPECT_TRUE(
                all[i].endsWith(QStringLiteral("line %1").arg(first + i, 3, 10, QChar('0'))))
                << all[i].toStdString();
        const bool rotated = row.lines * 50 > row.maxBytes;
        EXPECT_EQ(QFile::exists(log.path() + ".1"), rotated);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), rotated ? 1 + row.kept : 1);
    }
}

TEST(LogFile, KeepsWarningsAndErrorsOnlyWithTheirLevelAndCategory)
{
    QTemporaryDir dir;
    LogFile log(dir.filePath("state/Verdanix/verdanix.log"));
    LogFile::install(&log, false);
    qCDebug(lcLogTest) << "a debug line";
    qCInfo(lcLogTest) << "an info line";
    qCWarning(lcLogTest) << "a warning line";
    qCCritical(lcLogTest) << "an error line";
    LogFile::install(nullptr, false);
    qCWarning(lcLogTest) << "after the log is gone";

    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].contains(" warning verdanix.logtest: a warning line"))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(" error verdanix.logtest: an error line"))
        << lines[1].toStdString();
    EXPECT_EQ(
        QFile(log.path()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(LogFile, ACredentialInAMessageIsBlanked)
{
    const struct
    {
        const char* message;
        const char* secret;
    } rows[] = {
        { "request with Authorization: Bearer eyJhbGciOi.secret", "eyJhbGciOi.secret" },
        { "answer {\"token\":\"tok-123\",\"user\":\"alice\"}", "tok-123" },
        { "answer {\"access_token\": \"acc-456\"}", "acc-456" },
        { "form password=hunter2&user=alice", "hunter2" },
    };
    QTemporaryDir dir;
    LogFile log(dir.filePath("verdanix.log"));
    for (const auto& row : rows)
        log.write(QtWarningMsg, "verdanix.test", QString::fromUtf8(row.message));
    const QStringList lines = linesOf(log.path());
    ASSERT_EQ(lines.size(), int(std::size(rows)));
    for (int i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(rows[i].message);
        EXPECT_FALSE(lines[i].contains(rows[i].secret)) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains("[hidden]")) << lines[i].toStdString();
    }
}

TEST(LogFile, LivesInTheUsersStateFolder)
{
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", "/tmp/state-here");
    EXPECT_EQ(LogFile::defaultPath(), "/tmp/state-here/Verdanix/verdanix.log");
    if (!saved.isEmpty())
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
}
