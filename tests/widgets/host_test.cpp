/*
 * Exercises the host from two sides: as a child process, judged by its exit code and output, and
 * in process, through the calls that build the startup record and open the session store. Tests
 * that start the program alter a copy of the environment and hand it to the child, so the test
 * process keeps its own. The session store test has to change the real environment, because the
 * code under test runs in the same process, and restores the variable at its end.
 */
#include "KeychainStore.h"
#include "config.h"
#include "run.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pthread.h>

#include <stdexcept>

using namespace verdanix::host;

TEST(Host, VersionOptionPrintsTheVersion)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(VERDANIX_EXECUTABLE), { "--version" });
    // Also false when the program could not be started, so the exit code and output below are read
    // only after a run that ended within 20 seconds.
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    // Trimming drops the line end; the rest is compared whole, so any further text on standard
    // output fails the test.
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "Verdanix 0.1.3");
}

TEST(Host, StartupRecordIsBuiltOnANamedThreadWithAnEightMebibyteStack)
{
    size_t stackBytes = 0;
    char name[16] = {};
    bool otherThread = false;
    const pthread_t caller = pthread_self();
    // The callback measures the thread from inside, because these pthread calls are asked about
    // the thread that runs them. It writes through captured references, which are read once the
    // call has returned the record.
    const StartupRecord record = buildStartupRecordOnThread([&] {
        pthread_attr_t attributes;
        // Fills in the attributes of the running thread, not the defaults for new ones, and the
        // object must be destroyed after use.
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackBytes);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
        otherThread = !pthread_equal(caller, pthread_self());
        return buildStartupRecord();
    });
    EXPECT_TRUE(otherThread);
    EXPECT_EQ(stackBytes, size_t(8 * 1024 * 1024));
    EXPECT_STREQ(name, "gen-context");

    EXPECT_EQ(record.identity.productName, "Verdanix");
    EXPECT_EQ(record.identity.version, "0.1.3");
    EXPECT_EQ(record.identity.bundleIdentifier, "co.verdanix.terminal");
    EXPECT_EQ(record.identity.packageName, "verdanix-terminal");
    EXPECT_EQ(record.window.minimumInnerSize, QSize(900, 600));
    EXPECT_TRUE(record.resources.contains(":/host/icons/128x128.png"));
    EXPECT_TRUE(record.resources.contains(":/ui/styles.qss"));
    EXPECT_TRUE(record.connectPolicy.allows(QUrl("wss://gateway.verdanix.co/ws")));
    // The policy has to admit the very endpoint the record hands out, with a request path
    // appended.
    EXPECT_TRUE(record.connectPolicy.allows(QUrl(record.endpoints.dataApi + "/v1/search")));
    EXPECT_TRUE(record.updater.endpoints.isEmpty()); // no update endpoint in development builds
}

TEST(HostDeathTest, ContextFailureEndsTheProcessWithStatus101)
{
    // This style starts the test binary afresh for the child instead of only forking it, which
    // matters as the statement creates a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The lambda names its return type because a body that only throws would be deduced as void.
    // The text of the exception has to follow the fixed prefix on standard error.
    EXPECT_EXIT(buildStartupRecordOnThread(
                    []() -> StartupRecord { throw std::runtime_error("no config"); }),
        ::testing::ExitedWithCode(101), "generated context failed during creation: no config");
}

TEST(Host, SessionStoreFallsBackToAUserOnlyFileWithoutACredentialStore)
{
    const QByteArray saved = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir tmp;
    EXPECT_FALSE(credentialStoreAvailable());
    auto store = openSessionStore("co.verdanix.terminal", "verdanix.auth", tmp.path());
    store->write("verdanix.auth", "{\"token\":\"x\"}");
    QFile file(tmp.filePath("verdanix.auth"));
    EXPECT_TRUE(file.exists());
    // Each hex digit of the permissions is one class, and the mask drops the owner digit, leaving
    // user, group and other. Read and write for the user is 0x0600; a file the group could read
    // would give 0x0640 and fail.
    EXPECT_EQ(file.permissions() & 0x0777, QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(store->read("verdanix.auth"), QByteArray("{\"token\":\"x\"}"));
    // qgetenv gives an empty array for an unset variable, so an address that was not there before
    // is not created.
    if (!saved.isEmpty())
        qputenv("DBUS_SESSION_BUS_ADDRESS", saved);
}

TEST(Host, HelpAndVersionAnswerWithoutADisplay)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too: a machine that sets it to offscreen would hide a need for a
    // display.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(name);
    const struct
    {
        const char* option;
        QStringList shown;
    } rows[] = {
        { "--help", { "Usage:", "-h, --help", "-v, --version" } },
        { "--version", { "Verdanix 0.1.3" } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VERDANIX_EXECUTABLE), { row.option });
        ASSERT_TRUE(process.waitForFinished(20000));
        // An exit code means something only after a normal exit; Qt aborts the process when it
        // finds no usable platform.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        for (const QString& text : row.shown)
            EXPECT_TRUE(output.contains(text)) << output.toStdString();
    }
}

TEST(Host, AnUnknownOptionIsRefusedWithTheUsageWithOrWithoutADisplay)
{
    const struct
    {
        const char* name;
        bool display;
    } rows[] = { { "no display", false }, { "offscreen display", true } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Cleared for both rows, so the offscreen setting added below is the only difference
        // between them.
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(name);
        if (row.display)
            env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VERDANIX_EXECUTABLE), { "--bogus" });
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 2);
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // The message names the option without its dashes: "--bogus" is reported as 'bogus'.
        EXPECT_TRUE(errors.contains("Unknown option 'bogus'")) << errors.toStdString();
        EXPECT_TRUE(errors.contains("Usage:")) << errors.toStdString();
        EXPECT_TRUE(errors.contains("-h, --help")) << errors.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
    }
}

TEST(Host, TheToolkitsOwnOptionsAreNotTakenForUnknownOnes)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    QProcess process;
    process.setProcessEnvironment(env);
    // Qt's application object takes "-platform" and its value out of the arguments. A parser given
    // the raw list would meet them as options it does not know.
    process.start(QStringLiteral(VERDANIX_EXECUTABLE), { "-platform", "offscreen", "--version" });
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput().trimmed(), "Verdanix 0.1.3");
}
