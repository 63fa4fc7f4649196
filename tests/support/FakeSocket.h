#pragma once

#include "lib/GatewaySocket.h"

#include <QByteArrayList>
#include <QUrl>

namespace verdanix::test {

/// A gateway socket driven by the test: it records what the client sends, and the test decides
/// when an attempt opens, delivers frames and drops the connection.
class FakeSocket final : public core::GatewaySocket
{
    Q_OBJECT
public:
    void open(const QUrl& url) override
    {
        ++opens;
        lastUrl = url;
        m_attempt = true;
    }
    void sendBinary(const QByteArray& frame) override { sent << frame; }
    void close() override
    {
        if (m_attempt)
            drop();
    }
    void abort() override
    {
        ++aborts;
        if (m_attempt)
            drop();
    }
    void ping() override { ++pings; }
    bool isOpen() const override { return m_open; }

    /// The pending attempt succeeds.
    void accept()
    {
        m_open = true;
        emit opened();
    }
    /// The connection (or the pending attempt) ends.
    void drop()
    {
        m_open = false;
        m_attempt = false;
        emit closed();
    }
    void deliver(const QByteArray& frame) { emit binaryReceived(frame); }
    void pong() { emit pongReceived(); }

    int opens = 0;
    int pings = 0;
    int aborts = 0;
    QUrl lastUrl;
    QByteArrayList sent;

private:
    bool m_attempt = false;
    bool m_open = false;
};

} // namespace verdanix::test
