#pragma once

#include "AppStyle.h"
#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "components/frame/Terminal.h"
#include "lib/gateway.h"

#include <memory>

namespace verdanix::test {

/// A terminal on its own against a recording server, under the application's style, with a
/// gateway whose socket the test drives.
class Frame : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        style = std::make_unique<AppStyle>();
        server.setHandler([this](const RecordedRequest& r) { return answer(r); });
    }

    /// What the services answer; a fixture serving more routes answers those first.
    virtual CannedResponse answer(const RecordedRequest& r)
    {
        if (r.target == "/v1/channels")
            return { 200, R"(["general","crypto"])" };
        if (r.target == "/v1/users")
            return { 200, users };
        if (r.target.startsWith("/v1/watchlist"))
            return { 200, watchlist };
        if (r.target.startsWith("/v1/news"))
            return { 200, news };
        if (r.target.startsWith("/v1/chat/"))
            return { 200, "[]" };
        if (r.target.startsWith("/v1/drawings/"))
            return { 200, R"({"v":1,"items":[]})" };
        if (r.target.startsWith("/v1/auth/"))
            return login;
        return { 404, "{}" };
    }

    void TearDown() override
    {
        style.reset();
        ServiceFixture::TearDown();
    }

    /// A signed-in terminal whose gateway socket the test drives; the fixture owns the gateway,
    /// as the application does.
    std::unique_ptr<ui::Terminal> openTerminal()
    {
        signIn("tok");
        socket = new FakeSocket;
        gateway = std::make_unique<core::Gateway>(
            *core::loadAuth(), [] {}, socket);
        auto terminal = std::make_unique<ui::Terminal>(*gateway);
        QObject::connect(terminal.get(), &ui::Terminal::logoutRequested, [this] { ++logouts; });
        terminal->resize(1280, 760);
        terminal->show();
        // Seeded: the channel list and the roster have arrived.
        const core::GatewayState& state = gateway->state();
        EXPECT_TRUE(
            waitFor([&] { return state.channels().size() == 2 && !state.users().isEmpty(); }));
        return terminal;
    }

    void goLive(const QStringList& codes = { "md.BTC-USD", "md.ETH-USD" })
    {
        socket->accept();
        socket->deliver(frames::authOk("Alice", codes));
    }

    QByteArray users
        = R"([{"username":"alice","display_name":"Alice"},{"username":"bob","display_name":"Bobby"}])";
    QByteArray watchlist = "[]";
    QByteArray news = "[]";
    CannedResponse login {
        200,
        R"({"token":"new","user":"alice","display_name":"Alice","entitlements":["md.BTC-USD"],"exp":4000000000000})"
    };
    FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> gateway;
    std::unique_ptr<AppStyle> style;
    int logouts = 0;
};

} // namespace verdanix::test
