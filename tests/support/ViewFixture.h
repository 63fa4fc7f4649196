#pragma once

#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "components/panel/PanelFrame.h"
#include "lib/gateway.h"
#include "theme.h"

#include <QApplication>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>

#include <memory>

namespace verdanix::test {

/// A view on its own: signed in, under the application's style sheet, against a recording server
/// standing in for the services.
class PanelFixture : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        signIn();
        qApp->setStyleSheet(ui::theme::styleSheet());
    }

    void TearDown() override
    {
        qApp->setStyleSheet(QString());
        ServiceFixture::TearDown();
    }

    /// Runs the event loop until `frame` shows its content, then delivers the layout requests the
    /// content posted, so geometry can be checked. Returns whether the content came.
    static bool contentLaidOut(const ui::PanelFrame* frame)
    {
        if (!waitFor([frame] { return frame->state() == ui::PanelFrame::State::Content; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
};

/// A function view as PanelFixture has it, with a gateway whose socket the test drives; requests
/// are answered by route.
class ViewFixture : public PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        server.setHandler([this](const RecordedRequest& r) -> CannedResponse {
            for (const auto& [prefix, response] : std::as_const(routes))
                if (r.target.startsWith(prefix))
                    return response;
            return { 200, "[]" };
        });
    }

    void TearDown() override
    {
        m_gateway.reset();
        PanelFixture::TearDown();
    }

    /// Answers requests whose target starts with `prefix` (the first matching route wins).
    void route(const QByteArray& prefix, CannedResponse response)
    {
        routes.prepend({ prefix, std::move(response) });
    }

    /// The gateway, seeded with `seedNews` and `seedWatchlist` and live with `codes` as its
    /// feeds.
    core::Gateway& gateway(const QStringList& codes = { "md.BTC-USD" })
    {
        if (!m_gateway) {
            route("/v1/news", { 200, seedNews });
            route("/v1/watchlist", { 200, seedWatchlist });
            const qsizetype news = QJsonDocument::fromJson(seedNews).array().size();
            const qsizetype watched = QJsonDocument::fromJson(seedWatchlist).array().size();
            socket = new FakeSocket;
            m_gateway = std::make_unique<core::Gateway>(
                *core::loadAuth(), [] {}, socket);
            const core::GatewayState& state = m_gateway->state();
            EXPECT_TRUE(waitFor([&] {
                return state.news().size() == news && state.watchlist().size() == watched;
            }));
            socket->accept();
            socket->deliver(frames::authOk("Alice", codes));
            EXPECT_TRUE(waitFor([&] { return state.authed(); }));
        }
        return *m_gateway;
    }

    QByteArray seedNews = "[]";
    QByteArray seedWatchlist = "[]";

    QList<QPair<QByteArray, CannedResponse>> routes;
    FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> m_gateway;
};

} // namespace verdanix::test
