#pragma once

#include "Market.h"
#include "UserStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <memory>

class QWebSocket;
class QWebSocketServer;

namespace sandbox {

class Accounts;
class Instruments;
class NewsStore;
class SandboxEvents;
class UserStore;
struct NewsItem;

/// Settings of the live gateway.
struct GatewayOptions
{
    int tickMs = 250; ///< market tick period
    int newsEveryMs = 45000; ///< a new headline this often (0: none)
    qint64 replayWindowMs = 120000; ///< how long deliveries are kept for replay
    qsizetype replayCap = 200000; ///< most deliveries kept for replay
    qint64 maxPendingBytes = 4 * 1024 * 1024; ///< a connection further behind is cut off
    quint64 maxFrameBytes = 64 * 1024; ///< larger incoming frames close the connection
};

/// The WebSocket gateway on /ws: authenticates each connection with a data-service token, streams
/// the quotes of the connection's feeds, answers commands, carries chat (direct messages only
/// between their two participants, the sender stamped from the session), publishes news, fires
/// alert rules once, pushes entitlement changes live and replays what a reconnecting terminal
/// missed. Runs on the thread that creates it.
class Gateway final : public QObject
{
    Q_OBJECT
public:
    Gateway(Market& market, const Instruments& instruments, Accounts& accounts, UserStore& store,
        NewsStore& news, SandboxEvents& events, Clock clock, GatewayOptions options = {},
        QObject* parent = nullptr);
    ~Gateway() override;

    /// Listens on 127.0.0.1:@p port (0: any free port); the bound port, or 0.
    quint16 listen(quint16 port);
    /// Number of authenticated connections.
    int connections() const;
    /// Runs one market tick now (tests).
    void tick();

private:
    struct Connection;
    struct Delivery
    {
        qint64 ts;
        enum Kind { Quote, Chat, News, Alert } kind;
        QString key; ///< symbol (quotes, news), channel (chat), username (alerts)
        QByteArray frame;
    };

    void onNewConnection();
    void onBinary(Connection* c, const QByteArray& frame);
    void onAuth(Connection* c, const QString& token, qint64 since);
    void onCommand(Connection* c, const QString& line);
    void onChat(Connection* c, const QString& channel, const QString& body);
    void drop(Connection* c);
    void send(Connection* c, const QByteArray& frame);
    void broadcastPresence();
    void record(Delivery::Kind kind, const QString& key, const QByteArray& frame, qint64 ts);
    bool mayReceive(const Connection* c, const Delivery& d) const;
    void publishNews(const NewsItem& item);
    void onChatPersisted(const QString& channel, const QString& sender, const QString& body, qint64 ts);
    void onEntitlements(const QString& username, const QStringList& entitlements);
    void reloadAlerts();
    void checkAlerts(const QString& symbol, double price, qint64 ts);
    void generateHeadline();

    Market& m_market;
    const Instruments& m_instruments;
    Accounts& m_accounts;
    UserStore& m_store;
    NewsStore& m_news;
    SandboxEvents& m_events;
    Clock m_clock;
    GatewayOptions m_options;
    QWebSocketServer* m_server;
    QTimer m_ticker;
    QTimer m_newsTimer;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::deque<Delivery> m_replay;
    QHash<QString, QVector<AlertRule>> m_armed; ///< by symbol
    quint64 m_headlines = 0;
};

} // namespace sandbox
