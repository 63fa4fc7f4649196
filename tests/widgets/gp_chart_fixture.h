// The price chart against a recording server that answers bars and studies at any bar size.
#pragma once

#include "FakeSocket.h"
#include "ServiceFixture.h"
#include "frames.h"

#include "lib/gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <memory>

namespace verdanix::test {

/// Bars ending at `nowMs`, one per `granularity`, closes rising by one from `firstClose`.
inline QByteArray barsJson(qint64 nowMs, qint64 granularity, int count, double firstClose)
{
    QJsonArray out;
    const qint64 last = (nowMs / 1000 / granularity) * granularity;
    for (int i = 0; i < count; ++i) {
        const qint64 t = last - qint64(count - 1 - i) * granularity;
        const double c = firstClose + i;
        out.append(QJsonObject { { "symbol", "X" }, { "ts", double(t) * 1000 }, { "open", c - 0.5 },
            { "high", c + 1 }, { "low", c - 1 }, { "close", c }, { "volume", 10 },
            { "source", "sim" } });
    }
    return QJsonDocument(out).toJson(QJsonDocument::Compact);
}

inline QByteArray techJson(qint64 nowMs, qint64 granularity, int count)
{
    QJsonArray line, macd;
    const qint64 last = (nowMs / 1000 / granularity) * granularity;
    for (int i = 0; i < count; ++i) {
        const double ts = double(last - qint64(count - 1 - i) * granularity) * 1000;
        line.append(QJsonObject { { "ts", ts }, { "value", 100.0 + i } });
        QJsonObject m { { "ts", ts }, { "macd", i - count / 2.0 } };
        // the first points have no signal and no histogram yet
        m.insert("signal", i < 3 ? QJsonValue() : QJsonValue(0.5 * i));
        m.insert("hist", i < 3 ? QJsonValue() : QJsonValue(i % 2 ? 1.0 : -1.0));
        macd.append(m);
    }
    QJsonArray rsi;
    for (int i = 0; i < count; ++i)
        rsi.append(QJsonObject { { "ts", line[i].toObject()["ts"] }, { "value", 30.0 + i % 40 } });
    return QJsonDocument(QJsonObject { { "symbol", "X" }, { "granularity", granularity },
                             { "sma", line }, { "ema", line }, { "rsi", rsi }, { "macd", macd } })
        .toJson(QJsonDocument::Compact);
}

inline qint64 granularityOf(const RecordedRequest& r)
{
    return QUrlQuery(QUrl(QString::fromUtf8(r.target)).query())
        .queryItemValue("granularity")
        .toLongLong();
}

class GpChart : public ServiceFixture
{
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        signIn();
        server.setHandler([this](const RecordedRequest& r) -> CannedResponse {
            if (r.target.startsWith("/v1/bars/")) {
                if (failBars)
                    return { 502, "{}" };
                const qint64 g = granularityOf(r);
                // the close tells which bar size answered
                return { 200, barsJson(clock.now(), g, barCount, double(g)) };
            }
            if (r.target.startsWith("/v1/technicals/")) {
                if (failTech)
                    return { 500, R"({"detail":"no"})" };
                const qint64 g = granularityOf(r);
                return { 200,
                    techJson(clock.now() + studiesAhead * g * 1000, g, barCount + studiesAhead) };
            }
            if (r.target.startsWith("/v1/watchlist") || r.target.startsWith("/v1/chat")
                || r.target.startsWith("/v1/news"))
                return { 200, "[]" };
            return { 200, "[]" };
        });
    }

    core::Gateway& gateway()
    {
        if (!m_gateway) {
            socket = new FakeSocket;
            m_gateway = std::make_unique<core::Gateway>(
                *core::loadAuth(), [] {}, socket);
            // let the gateway's seeding requests go by before the test counts its own
            EXPECT_TRUE(waitFor([this] { return server.requests().size() >= 5; }, 2000));
            server.clear();
        }
        return *m_gateway;
    }

    /// Signs the gateway in over its socket: its state turns authed.
    void goLive()
    {
        gateway();
        socket->accept();
        socket->deliver(frames::authOk("Alice", { "md.BTC-USD" }));
        EXPECT_TRUE(waitFor([this] { return m_gateway->state().authed(); }));
    }

    /// The connection drops, the gateway tries again at once and is signed in anew.
    void reconnect()
    {
        m_gateway->setReconnectDelayMs(0);
        const int opens = socket->opens;
        socket->drop();
        EXPECT_FALSE(m_gateway->state().authed());
        EXPECT_TRUE(waitFor([&] { return socket->opens > opens; }));
        goLive();
    }

    /// Runs the loop until the chart's candles satisfy `done`.
    bool settle(const std::function<bool()>& done) { return waitFor(done, 3000); }

    bool failBars = false;
    bool failTech = false;
    int barCount = 30;
    /// Studies reach this many bars past the last bar, as when they are computed a little later.
    int studiesAhead = 0;
    FakeSocket* socket = nullptr;
    std::unique_ptr<core::Gateway> m_gateway;
};

} // namespace verdanix::test
