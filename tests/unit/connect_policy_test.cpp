#include "lib/ConnectPolicy.h"

#include <gtest/gtest.h>

using verdanix::core::ConnectPolicy;
using verdanix::core::Endpoints;

TEST(ConnectPolicy, AllowsLoopbackServicesAndConfiguredOriginsOnly)
{
    const ConnectPolicy policy = ConnectPolicy::standard(
        Endpoints { "https://data.example.net", "http://10.1.2.3:7000/base", "wss://gw.example.net/ws" },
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
        { "https://data.example.net/v1/watchlist", true },
        { "http://10.1.2.3:7000/v1/risk", true },
        { "wss://gw.example.net:443/ws", true },
        // Same hosts, other ports or schemes.
        { "http://127.0.0.1:6902/", false },
        { "http://127.0.0.1:8080/", false },
        { "ws://127.0.0.1:6900/", false },
        { "http://data.verdanix.co/v1/alerts", false },
        { "https://analytics.verdanix.co/v1/risk", false },
        { "http://10.1.2.3:7001/", false },
        { "https://evil.example.com/", false },
        { "file:///etc/passwd", false },
        { "not a url", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(policy.allows(QUrl(QString::fromLatin1(c.url))), c.allowed);
    }
    EXPECT_EQ(policy.sources().first(), "'self'");
}
