#pragma once

#include "Market.h"
#include "RateLimit.h"
#include "ServiceLimits.h"
#include "UserStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QWebSocket;
class QTcpServer;
class QWebSocketServer;

namespace sandbox {

class Accounts;
class Instruments;
class NewsStore;
class SandboxEvents;
class UserStore;
struct NewsItem;

/// The WebSocket gateway on /ws: authenticates each connection with a data-service token, streams
/// the quotes of the connection's feeds, answers commands, carries chat (direct messages only
/// between their two participants, the sender stamped from the session), publishes news, fires
/// alert rules once, pushes entitlement changes live and replays what a reconnecting terminal
/// missed. Runs on the thread that creates it.
///
/// No connection or user can take it down for the others: a connection that falls behind is cut
/// off (and removed only once no loop walks the list), a replay is written as fast as its
/// connection reads, chat is rate-limited per user, sockets that never authenticate or keep
/// sending garbage are closed, sessions end with their token, and a store failure answers the
/// one frame it hit with an Error.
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
    /// A sample user says the next line of the chatter in the next of its channels now (tests;
    /// otherwise on a timer when the chatter is on). Goes to the store and every connection as
    /// a line that user sent would.
    void chatter();
    /// Changes the cut-off for connections that fall behind (tests).
    void setMaxPendingBytes(qint64 bytes) { m_options.maxPendingBytes = bytes; }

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
    void onBadFrame(Connection* c, const QString& message);
    void onAuth(Connection* c, const QString& token, qint64 since);
    void onCommand(Connection* c, const QString& line);
    void onChat(Connection* c, const QString& channel, const QString& body);
    /// Why @p c may not open public channel @p channel now, or empty when it may.
    QString refuseNewChannel(const Connection* c, const QString& channel);
    /// A live connection: authenticated, not cut off, not closing.
    static bool isLive(const Connection* c);
    /// Sends @p frame (behind a replay in progress); false when the connection is gone or was
    /// cut off by this frame.
    bool send(Connection* c, const QByteArray& frame);
    /// Writes queued frames while the connection keeps up.
    void pump(Connection* c);
    /// Ends @p c at once. Safe inside any loop over the connections: the entry stays, marked
    /// dead, until reap() runs from the event loop.
    void kill(Connection* c);
    /// Writes @p lastFrame (when not empty) ahead of anything queued, then closes @p c with the
    /// closing handshake; a peer that does not finish it is dropped after a while.
    void closeConnection(Connection* c, const QByteArray& lastFrame, const QString& reason);
    void reap();
    void broadcastPresence();
    void endSessions(const std::function<bool(const Connection*)>& ended, const QString& reason);
    void record(Delivery::Kind kind, const QString& key, const QByteArray& frame, qint64 ts);
    bool mayReceive(const Connection* c, const Delivery& d) const;
    void deliverChat(const ChatLine& line);
    void publishNews(const NewsItem& item);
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
    QTcpServer* m_listener; ///< accepts clients and puts a FrameGuard in front of each
    QTimer m_ticker;
    QTimer m_newsTimer;
    QTimer m_chatterTimer;
    quint64 m_chatterLines = 0;
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::deque<Delivery> m_replay;
    qint64 m_replayBytes = 0;
    bool m_reapPending = false;
    QHash<QString, QVector<AlertRule>> m_armed; ///< by symbol, only rules whose owner has the feed
    bool m_alertsStale = false; ///< the last reload failed; retried on the next tick
    quint64 m_headlines = 0;
    TokenBucket m_chatLines;
    WindowCounter m_newChannels;
};

} // namespace sandbox
