#pragma once

#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "lib/gateway.h"

#include <QHash>

#include <memory>

namespace verdanix::test {

/// Services that misbehave on the test's command: a gateway whose socket the test drives (it
/// may never open, never answer Auth, fall silent or flood) and both REST services on one
/// recording server whose answer per path the test sets (huge, slow, failing). Timers run on
/// the test's clock once the gateway is started.
class HostileServices : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        server.setHandler([this](const RecordedRequest& r) -> CannedResponse {
            // The path decides, without its query.
            const QByteArray path = r.target.left(r.target.indexOf('?'));
            for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
                if (path == it.key() || (it.key().endsWith('/') && path.startsWith(it.key())))
                    return it.value();
            }
            return { 200, "[]" };
        });
    }

    void TearDown() override
    {
        gateway.reset();
        ServiceFixture::TearDown();
    }

    /// Creates the gateway client of a signed-in session; its socket attempt is left pending.
    void startGateway()
    {
        signIn("tok-hostile");
        socket = new FakeSocket;
        clock.driveTimers();
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [this] { ++authFailures; }, socket);
    }

    /// The pending attempt opens and the gateway accepts the session.
    void goLive(const QStringList& codes = { "md.BTC-USD" })
    {
        socket->accept();
        socket->deliver(frames::authOk("Alice", codes));
    }

    const core::GatewayState& state() const { return gateway->state(); }

    /// Answers by path; a key ending in "/" answers every path under it. Unlisted paths get [].
    QHash<QByteArray, CannedResponse> rest;
    FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> gateway;
    int authFailures = 0;
};

} // namespace verdanix::test
