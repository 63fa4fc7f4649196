/*
 * Checks how command line and environment become sandbox settings. Valid input must yield options
 * with defaults filled in, and bad input must yield none together with an error message. The
 * environment is passed in as an object, so the tests do not depend on the variables of the
 * machine they run on.
 */
#include "SandboxOptions.h"

#include <gtest/gtest.h>

using namespace sandbox;

TEST(SandboxOptions, ParsesPortsDbSeedAndPassword)
{
    QProcessEnvironment env;
    QString error;
    const auto o = parseOptions(
        { "verdanix-sandbox", "--data-port", "0", "--analytics-port", "7001", "--gateway-port", "0",
            "--db", ":memory:", "--seed", "7", "--sample-password", "s3cret" },
        env, &error);
    ASSERT_TRUE(o) << error.toStdString();
    // Port 0 is a valid value, by convention a request for any free port.
    EXPECT_EQ(o->dataPort, 0);
    EXPECT_EQ(o->analyticsPort, 7001);
    EXPECT_EQ(o->gatewayPort, 0);
    EXPECT_EQ(o->dbPath, ":memory:");
    EXPECT_EQ(o->seed, 7u);
    EXPECT_EQ(o->samplePassword, "s3cret");
    EXPECT_EQ(
        parseOptions({ "x", "--chatter-ms", "750" }, env, &error)->gateway.chatterEveryMs, 750);

    const auto d = parseOptions({ "verdanix-sandbox" }, env, &error);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->dataPort, 6900);
    EXPECT_EQ(d->analyticsPort, 6901);
    EXPECT_EQ(d->gatewayPort, 8080);
    EXPECT_EQ(d->samplePassword, "verdanix");
    // Only the end is compared, because the folder in front depends on the user and platform.
    EXPECT_TRUE(d->dbPath.endsWith("verdanix/sandbox.db"));
    EXPECT_EQ(d->gateway.chatterEveryMs, 0); // sample users stay quiet unless asked
}

TEST(SandboxOptions, PasswordFromEnvironmentUnlessGivenOnTheCommandLine)
{
    QProcessEnvironment env;
    env.insert("VERDANIX_SANDBOX_PASSWORD", "from-env");
    QString error;
    EXPECT_EQ(parseOptions({ "x" }, env, &error)->samplePassword, "from-env");
    // The flag wins over the variable, and the variable over the built-in default.
    EXPECT_EQ(
        parseOptions({ "x", "--sample-password", "flag" }, env, &error)->samplePassword, "flag");
}

TEST(SandboxOptions, RefusesBadValues)
{
    // 65536 is one above the highest port. An empty path or password is refused too, not replaced
    // by the default.
    const QStringList bad[] = {
        { "x", "--data-port", "65536" },
        { "x", "--data-port", "-1" },
        { "x", "--analytics-port", "abc" },
        { "x", "--seed", "-3" },
        { "x", "--db", "" },
        { "x", "--bogus" },
        { "x", "stray" },
        { "x", "--sample-password", "" },
        { "x", "--chatter-ms", "-1" },
        { "x", "--chatter-ms", "often" },
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        // Fresh for each row, so a message left by an earlier one cannot satisfy the check.
        QString error;
        EXPECT_FALSE(parseOptions(args, QProcessEnvironment(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
}
