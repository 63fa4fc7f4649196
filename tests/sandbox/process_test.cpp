/*
 * Runs the sandbox binary as a separate process and checks it from outside: the ports it prints,
 * its answers over HTTP, its stored data and its exit status. Each run must announce its ports
 * before a request can be sent, since they are chosen at start.
 */
#include "SandboxHarness.h"
#include "SandboxProgram.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace sandbox::test;

namespace {

struct Started
{
    quint16 data = 0;
    quint16 analytics = 0;
    quint16 gateway = 0;
};

// A port whose line never came stays 0, which the caller must check before sending requests.
Started waitForListening(QProcess& p)
{
    Started s;
    readListeningLines(p, &s.data, &s.analytics, &s.gateway);
    return s;
}

// The values go into the JSON without escaping, so they must not contain quotes or backslashes.
QByteArray loginBody(const char* user, const char* password)
{
    return QByteArray("{\"username\":\"") + user + "\",\"password\":\"" + password + "\"}";
}

} // namespace

TEST(SandboxProcess, PrintsPortsServesAndStopsCleanlyOnSignals)
{
    // Lives outside the loop so that both runs open the same database file.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString db = dir.filePath("sandbox.db");
    // The order matters: the SIGTERM run deletes a watchlist entry and the SIGINT run expects it
    // to be gone.
    for (const int sig : { SIGTERM, SIGINT }) {
        SCOPED_TRACE(sig);
        QProcess p;
        // Starts from a copy of the current environment, because the one set below replaces it
        // entirely and the child may need the rest.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VERDANIX_SANDBOX_PASSWORD", "from-env");
        p.setProcessEnvironment(env);
        p.start(VERDANIX_SANDBOX_BIN,
            { "--data-port", "0", "--analytics-port", "0", "--gateway-port", "0", "--db", db,
                "--seed", "9" });
        ASSERT_TRUE(p.waitForStarted());
        const Started s = waitForListening(p);
        ASSERT_NE(s.data, 0);
        ASSERT_NE(s.analytics, 0);

        const HttpReply login
            = request(s.data, "POST", "/v1/auth/login", {}, loginBody("alice", "from-env"));
        ASSERT_EQ(login.status, 200) << login.body.constData();
        const QString token = login.object()["token"].toString();
        // The token came from the data service, so this also shows that the analytics service
        // accepts it.
        EXPECT_EQ(request(s.analytics, "GET", "/v1/stats/BTC-USD", token).status, 200);
        if (sig == SIGTERM) {
            EXPECT_EQ(request(s.data, "DELETE", "/v1/watchlist/ETH-USD", token).status, 200);
        } else {
            // The second run opened the same file: the change of the first run is still there.
            EXPECT_EQ(request(s.data, "GET", "/v1/watchlist", token).body, "[\"BTC-USD\"]");
        }

        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(10000));
        // A process killed by an unhandled signal would be reported as a crash exit, so this shows
        // that the signal led to an orderly return.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
}

TEST(SandboxProcess, RefusesBadOptionsWithoutListening)
{
    QProcess p;
    p.start(VERDANIX_SANDBOX_BIN, { "--data-port", "seventy", "--db", ":memory:" });
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    // The ports are never announced when an option is refused; the reason goes to standard error
    // instead.
    EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    EXPECT_FALSE(p.readAllStandardError().isEmpty());
}
