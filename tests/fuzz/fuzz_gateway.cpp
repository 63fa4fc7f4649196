// Gateway frames, decoded and folded into the state by the real client.
//
// Input: a sequence of frames, each a 2-byte little-endian length and that many bytes (a short
// tail is one more frame). A length of 0 drops the connection and opens it again, so the fold
// also meets reconnects between frames.

#include "lib/Endpoints.h"
#include "lib/GatewaySocket.h"
#include "lib/auth.h"
#include "lib/gateway.h"

#include <QCoreApplication>

#include <google/protobuf/stubs/logging.h>

#include <cstdio>
#include <cstdlib>

using namespace verdanix;

namespace {

class FuzzSocket final : public core::GatewaySocket
{
public:
    void open(const QUrl&) override { m_attempt = true; }
    void sendBinary(const QByteArray&) override { }
    void close() override
    {
        if (m_attempt)
            drop();
    }
    void abort() override { close(); }
    void ping() override { }
    bool isOpen() const override { return m_open; }

    void accept()
    {
        if (!m_attempt)
            return;
        m_open = true;
        emit opened();
    }
    void drop()
    {
        m_open = false;
        m_attempt = false;
        emit closed();
    }
    void deliver(const QByteArray& frame) { emit binaryReceived(frame); }

private:
    bool m_attempt = false;
    bool m_open = false;
};

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "gateway state broken: %s\n", what);
    std::abort();
}

void checkState(const core::GatewayState& s)
{
    if (s.log().size() > core::LOG_CAP)
        broken("log over its cap");
    if (s.news().size() > core::NEWS_CAP)
        broken("news over its cap");
    if (s.alerts().size() > core::ALERTS_CAP)
        broken("alerts over their cap");
    for (auto it = s.messages().cbegin(); it != s.messages().cend(); ++it) {
        if (it.value().size() > core::CHAT_CAP)
            broken("a channel over its cap");
    }
    if (s.online() < 0)
        broken("negative online count");
    const QList<core::Quote> quotes = s.quotes();
    for (const core::Quote& q : quotes) {
        const core::Quote* filed = s.quote(q.symbol);
        if (!filed || filed->symbol != q.symbol)
            broken("a quote filed under another symbol");
    }
    const QStringList symbols = s.quotedSymbols();
    if (QSet<QString>(symbols.cbegin(), symbols.cend()).size() != quotes.size())
        broken("a symbol quoted twice");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // The parser's complaint about every malformed string would drown the fuzzer's own output.
    google::protobuf::SetLogHandler(nullptr);
    // Seeding and session requests are refused by the connect policy before anything is sent.
    core::setEndpoints({ QStringLiteral("http://fuzz.invalid:1"),
        QStringLiteral("http://fuzz.invalid:2"), QStringLiteral("ws://fuzz.invalid:3/ws") });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    core::AuthState session;
    session.token = QStringLiteral("fuzz-token");
    session.user = QStringLiteral("alice");
    session.displayName = QStringLiteral("Alice");
    session.entitlements = { QStringLiteral("md.BTC-USD") };
    session.exp = 4102444800000.0;

    auto* socket = new FuzzSocket;
    {
        core::Gateway gateway(
            session, [] {}, socket);
        socket->accept();
        size_t at = 0;
        while (at < size) {
            size_t length = size - at;
            if (size - at >= 2) {
                length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
                at += 2;
                if (length == 0) {
                    socket->drop();
                    socket->open(QUrl());
                    socket->accept();
                    continue;
                }
                length = std::min(length, size - at);
            }
            socket->deliver(
                QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length)));
            at += length;
            checkState(gateway.state());
        }
        // Deferred work (refused requests, the rejected-session callback) runs against the client.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        checkState(gateway.state());
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
