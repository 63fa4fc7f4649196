#pragma once

#include "RecordingServer.h"
#include "testing.h"

#include "lib/ConnectPolicy.h"
#include "lib/Endpoints.h"
#include "lib/SecretStore.h"
#include "lib/auth.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace verdanix::test {

/// A recording server standing in for both REST services, an in-memory session store and a fake
/// clock; the endpoints and the connect policy point at the server for the test's duration.
class ServiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString base = server.baseUrl();
        core::setEndpoints(core::Endpoints {
            base, base, QStringLiteral("ws://127.0.0.1:%1/ws").arg(server.port()) });
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
        store = std::make_shared<core::MemorySecretStore>();
        core::installSecretStore(store);
    }

    void TearDown() override
    {
        core::installSecretStore(std::make_shared<core::MemorySecretStore>());
        core::setEndpoints(core::configuredEndpoints());
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    }

    /// Signs in by storing a session valid for an hour.
    void signIn(const QString& token = QStringLiteral("tok-1"))
    {
        core::AuthState auth;
        auth.token = token;
        auth.user = QStringLiteral("alice");
        auth.displayName = QStringLiteral("Alice");
        auth.entitlements = { QStringLiteral("md.BTC-USD") };
        auth.exp = double(clock.now() + 3'600'000);
        core::saveAuth(auth);
    }

    /// Runs the event loop until `result` holds a value, then returns it.
    template <typename T> T await(std::optional<T>& result)
    {
        EXPECT_TRUE(waitFor([&] { return result.has_value(); })) << "no answer";
        return result ? *result : T {};
    }

    const RecordedRequest& lastRequest()
    {
        EXPECT_FALSE(server.requests().isEmpty());
        return server.requests().last();
    }

    FakeClock clock;
    RecordingServer server;
    QObject context;
    std::shared_ptr<core::MemorySecretStore> store;
};

} // namespace verdanix::test
