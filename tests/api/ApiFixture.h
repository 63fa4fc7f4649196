#pragma once

#include "api/ApiServer.h"
#include "api/TerminalPort.h"
#include "testing.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace verdanix::test {

/// A terminal that does what a test says: its quotes, panels, tables and images are fields, and
/// a command is answered as `ack` says, or refused with `refusal` when that is set.
class FakeTerminal final : public api::TerminalPort
{
public:
    QJsonObject info { { "signedIn", true }, { "user", "alice" }, { "displayName", "Alice" } };
    QList<core::Quote> quoteList { { "BTC-USD", 64250.5, 64250, 64251, 1700000000000, "sim" },
        { "ETH-USD", 3100.25, 3100, 3100.5, 1700000000000, "sim" } };
    QJsonArray panelList { QJsonObject { { "id", "p1" }, { "fn", "GP" }, { "symbol", "AAPL" } } };
    QHash<QString, api::PanelTable> tables;
    QHash<QString, QImage> images;
    std::optional<api::ApiError> refusal;
    struct Call
    {
        QString line;
        bool newPanel = false;
    };
    QList<Call> calls;

    QJsonObject sessionInfo() const override { return info; }
    void command(const QString& line, bool newPanel, Answer done) override
    {
        calls << Call { line, newPanel };
        api::ApiResult<core::CommandAck> result = refusal
            ? api::ApiResult<core::CommandAck>(tl::unexpected(*refusal))
            : api::ApiResult<core::CommandAck>(core::CommandAck { line, true,
                QStringLiteral("opened"), line.section(' ', -1), line.section(' ', 0, 0), {} });
        QTimer::singleShot(0, this, [done, result] { done(result); });
    }
    QList<core::Quote> quotes() const override { return quoteList; }
    std::optional<core::Quote> quote(const QString& symbol) const override
    {
        for (const core::Quote& q : quoteList) {
            if (q.symbol == symbol)
                return q;
        }
        return std::nullopt;
    }
    QJsonArray panels() const override { return panelList; }
    api::ApiResult<api::PanelTable> table(const QString& id, int index) const override
    {
        if (tables.contains(id)) {
            if (index > 0)
                return api::refuse(api::code::INVALID_PARAMS, "one table");
            return tables.value(id);
        }
        if (images.contains(id))
            return api::refuse(api::code::NO_TABLE, "shows no table");
        return api::refuse(api::code::UNKNOWN_PANEL, "no panel " + id);
    }
    api::ApiResult<QImage> chartImage(const QString& id) const override
    {
        if (images.contains(id))
            return images.value(id);
        if (tables.contains(id))
            return api::refuse(api::code::NO_CHART, "shows no chart");
        return api::refuse(api::code::UNKNOWN_PANEL, "no panel " + id);
    }

    /// A tick: the quote of `symbol` takes `price` and the change is announced.
    void tick(const QString& symbol, double price)
    {
        for (core::Quote& q : quoteList) {
            if (q.symbol == symbol)
                q.price = price;
        }
        emit quoteChanged(symbol);
    }
    void writeLog(const QString& line) { emit logWritten(line); }
    void fire(const QJsonObject& alert) { emit alertFired(alert); }
};

/// A script's end of the socket: writes lines, reads the messages that come back.
class LineClient
{
public:
    explicit LineClient(const QString& path)
    {
        m_socket.connectToServer(path);
        m_connected = m_socket.waitForConnected(5000);
    }

    bool connected() const { return m_connected; }
    QLocalSocket& socket() { return m_socket; }

    void writeRaw(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
    }
    /// Sends a request with the next id; returns the id.
    int request(const QString& method, const QJsonObject& params = {})
    {
        const int id = ++m_nextId;
        QJsonObject message { { "jsonrpc", "2.0" }, { "id", id }, { "method", method } };
        if (!params.isEmpty())
            message.insert("params", params);
        writeRaw(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
        return id;
    }
    /// The next message, or an empty object when none comes within `timeoutMs`.
    QJsonObject next(int timeoutMs = 10000)
    {
        waitFor([this] { return !m_messages.isEmpty() || fill(); }, timeoutMs);
        return m_messages.isEmpty() ? QJsonObject() : m_messages.takeFirst();
    }
    /// The answer to request `id`; notifications before it are kept in notifications().
    QJsonObject answer(const QJsonValue& id, int timeoutMs = 10000)
    {
        for (;;) {
            const QJsonObject message = next(timeoutMs);
            if (message.isEmpty())
                return message;
            if (message.contains("method")) {
                m_notifications << message;
                continue;
            }
            // Answers come in the order of the requests: another id is a fault of the server.
            EXPECT_EQ(message.value("id"), id);
            return message;
        }
    }
    /// Calls `method` and returns the answer.
    QJsonObject call(const QString& method, const QJsonObject& params = {})
    {
        return answer(request(method, params));
    }
    QList<QJsonObject>& notifications() { return m_notifications; }
    /// Waits until the server has hung up.
    bool waitClosed(int timeoutMs = 10000)
    {
        return waitFor(
            [this] {
                fill();
                return m_socket.state() == QLocalSocket::UnconnectedState;
            },
            timeoutMs);
    }

private:
    bool fill()
    {
        m_buffer += m_socket.readAll();
        qsizetype nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0) {
            m_messages << QJsonDocument::fromJson(m_buffer.left(nl)).object();
            m_buffer.remove(0, nl + 1);
        }
        return !m_messages.isEmpty();
    }

    QLocalSocket m_socket;
    bool m_connected = false;
    QByteArray m_buffer;
    QList<QJsonObject> m_messages;
    QList<QJsonObject> m_notifications;
    int m_nextId = 0;
};

/// A server over a fake terminal in a private folder, with a clock the test moves.
class ApiFixture : public ::testing::Test
{
protected:
    void start(api::ApiLimits limits = {})
    {
        ASSERT_TRUE(dir.isValid());
        server = std::make_unique<api::ApiServer>(terminal, limits, [this] { return clockMs; });
        path = QDir(dir.path()).filePath("api.sock");
        const api::ApiResult<void> listening = server->listen(path);
        ASSERT_TRUE(listening) << listening.error().message.toStdString();
    }

    QTemporaryDir dir;
    FakeTerminal terminal;
    qint64 clockMs = 1700000000000;
    std::unique_ptr<api::ApiServer> server;
    QString path;
};

} // namespace verdanix::test
