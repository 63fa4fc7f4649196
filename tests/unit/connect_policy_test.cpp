/*
 * Checks two tables of addresses: which URLs a ConnectPolicy admits, and which environment values
 * may replace the compiled endpoints. Both work on values alone, so no connection is opened, and
 * the environment is a lookup function passed in by the test. Configuration can add loopback
 * addresses only: the policy leaves a configured remote host out, and applyOverrides keeps the
 * compiled address and reports the refusal.
 */
#include "lib/ConnectPolicy.h"

#include <QHash>
#include <QUrl>

#include <gtest/gtest.h>

using verdanix::core::ConnectPolicy;
using verdanix::core::Endpoints;

TEST(ConnectPolicy, AllowsLoopbackServicesProductionAndLoopbackConfiguredOriginsOnly)
{
    // Configured addresses on this machine are admitted, any other configured host is not.
    const ConnectPolicy policy = ConnectPolicy::standard(
        Endpoints { "http://127.0.0.1:7123", "http://[::1]:7124/base", "wss://gw.example.net/ws" },
        { "https://data.verdanix.co", "wss://gateway.verdanix.co" });

    const struct
    {
        const char* url;
        bool allowed;
    } cases[] = {
        { "http://127.0.0.1:6900/v1/bars/AAPL?granularity=60", true },
        { "https://localhost:6900/v1/search", true },
        { "http://LOCALHOST:6901/v1/eqs", true },
        { "ws://127.0.0.1:8080/ws", true },
        { "wss://localhost:8080/ws", true },
        { "https://data.verdanix.co/v1/alerts", true },
        { "https://data.verdanix.co:443/v1/alerts", true },
        { "wss://gateway.verdanix.co/ws", true },
        { "http://127.0.0.1:7123/v1/watchlist", true },
        { "http://[::1]:7124/v1/risk", true },
        { "wss://gw.example.net:443/ws", false },
        { "wss://gw.example.net/ws", false },
        // Same hosts, other ports or schemes.
        { "http://127.0.0.1:6902/", false },
        { "http://127.0.0.1:8080/", false },
        { "ws://127.0.0.1:6900/", false },
        { "http://127.0.0.1:7124/", false },
        { "http://data.verdanix.co/v1/alerts", false },
        { "https://analytics.verdanix.co/v1/risk", false },
        { "https://evil.example.com/", false },
        { "file:///etc/passwd", false },
        { "not a url", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(policy.allows(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
    // The single quotes are part of the value, as in a Content-Security-Policy source list.
    EXPECT_EQ(policy.sources().first(), "'self'");
}

TEST(Endpoints, EnvironmentOverridesOnlyNameLoopbackAddresses)
{
    const Endpoints compiled { "https://data.verdanix.co", "https://analytics.verdanix.co",
        "wss://gateway.verdanix.co/ws" };
    const struct
    {
        const char* name;
        const char* value;
        bool taken;
    } rows[] = {
        { "VERDANIX_DATA_API", "http://127.0.0.1:41234", true },
        { "VERDANIX_DATA_API", "http://127.8.9.10:41234", true },
        { "VERDANIX_ANALYTICS_API", "http://localhost:41235/base", true },
        { "VERDANIX_ANALYTICS_API", "https://[::1]:41235", true },
        { "VERDANIX_GATEWAY_WS", "ws://127.0.0.1:41236/ws", true },
        { "VERDANIX_GATEWAY_WS", "wss://LOCALHOST:41236/ws", true },
        { "VERDANIX_DATA_API", "https://evil.example.com", false },
        { "VERDANIX_DATA_API", "http://10.0.0.7:6900", false },
        { "VERDANIX_DATA_API", "http://127.0.0.1@evil.example.com/", false },
        { "VERDANIX_DATA_API", "http://localhost.evil.example.com/", false },
        { "VERDANIX_DATA_API", "ws://127.0.0.1:6900", false },
        { "VERDANIX_DATA_API", "file:///tmp/x", false },
        { "VERDANIX_GATEWAY_WS", "http://127.0.0.1:8080/ws", false },
        { "VERDANIX_GATEWAY_WS", "not a url", false },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.name << "=" << r.value);
        QStringList refusals;
        // Answers for the row's variable alone. The other two get a null string, which counts as
        // unset and must not add a refusal.
        const Endpoints got = verdanix::core::applyOverrides(
            compiled,
            [&](const char* name) {
                return QLatin1String(name) == QLatin1String(r.name) ? QString::fromLatin1(r.value)
                                                                    : QString();
            },
            &refusals);
        // Keyed by variable, so that each row checks all three endpoints: an override has to reach
        // its own field and leave the other two at their compiled values.
        const QHash<QString, QString> byName {
            { "VERDANIX_DATA_API", got.dataApi },
            { "VERDANIX_ANALYTICS_API", got.analyticsApi },
            { "VERDANIX_GATEWAY_WS", got.gatewayWs },
        };
        const QHash<QString, QString> compiledByName {
            { "VERDANIX_DATA_API", compiled.dataApi },
            { "VERDANIX_ANALYTICS_API", compiled.analyticsApi },
            { "VERDANIX_GATEWAY_WS", compiled.gatewayWs },
        };
        for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
            const bool overridden = r.taken && it.key() == QLatin1String(r.name);
            EXPECT_EQ(it.value(), overridden ? r.value : compiledByName[it.key()])
                << it.key().toStdString();
        }
        if (r.taken) {
            EXPECT_TRUE(refusals.isEmpty());
        } else {
            ASSERT_EQ(refusals.size(), 1);
            // The line names the variable, the refused value and the address kept.
            EXPECT_TRUE(
                refusals[0].startsWith(QStringLiteral("%1=%2 refused: only a loopback")
                                           .arg(QLatin1String(r.name), QLatin1String(r.value))))
                << refusals[0].toStdString();
            EXPECT_TRUE(refusals[0].endsWith(compiledByName[QLatin1String(r.name)]));
        }
    }
}
