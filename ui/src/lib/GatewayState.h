#pragma once

#include "functions.h"
#include "records.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace verdanix::core {

class Gateway;

/// The change signal of one symbol's quote.
class QuoteSignal final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

/// One symbol's live record inside the state: its latest quote and, once a reader asked for it,
/// its change signal. Its address never changes while the state lives, so the gateway client can
/// keep a pointer to it instead of looking the symbol up on every tick.
struct QuoteSlot
{
    Quote quote;
    QuoteSignal* signal = nullptr;
    /// False once the feed of the symbol was taken away: the slot stays (its address is held)
    /// but the state has no quote of the symbol until the next one arrives.
    bool present = true;
};

/// The observable record of the live connection. Views read it and connect to the change signals
/// of exactly the fields they read; the gateway client is its only writer. Keyed maps signal per
/// key (a tick of one symbol wakes only that symbol's readers). Fields written in one update are
/// all written before the first signal goes out, and a write that changes nothing signals nothing.
class GatewayState final : public QObject
{
    Q_OBJECT
public:
    bool connected() const { return m_connected; }
    bool authed() const { return m_authed; }
    const QString& user() const { return m_user; }
    const QString& username() const { return m_username; }
    const QStringList& entitlements() const { return m_entitlements; }
    /// Every symbol's latest quote, in order of first arrival. A symbol whose feed the user no
    /// longer holds has none: its last price must not pass for a live one.
    QList<Quote> quotes() const;
    /// The symbols that have a quote, in order of first arrival.
    QStringList quotedSymbols() const;
    /// The latest quote of `symbol`, or null.
    const Quote* quote(const QString& symbol) const;
    /// Fires when the quote of `symbol` changes, and for no other symbol: a view of one symbol
    /// connects here so that the ticks of the others never wake it. Made on first use; lives as
    /// long as the state.
    const QuoteSignal* quoteSignal(const QString& symbol) const;
    /// The log, newest line first. A line equal to the one before it is kept once and counted.
    const QStringList& log() const { return m_log; }
    /// How many times each line of `log()` was written in a row (same order, each at least 1).
    const QList<int>& logRepeats() const { return m_logRepeats; }
    const std::optional<ActiveFunction>& active() const { return m_active; }
    const QStringList& channels() const { return m_channels; }
    const QList<UserInfo>& users() const { return m_users; }
    const QStringList& onlineUsers() const { return m_onlineUsers; }
    const QString& activeChannel() const { return m_activeChannel; }
    const QHash<QString, QList<ChatMessage>>& messages() const { return m_messages; }
    /// The lines of one channel, oldest first (empty when none).
    QList<ChatMessage> messagesOf(const QString& channel) const
    {
        return m_messages.value(channel);
    }
    bool unread(const QString& channel) const { return m_unread.value(channel, false); }
    const QHash<QString, bool>& unreadMarks() const { return m_unread; }
    int online() const { return m_online; }
    const QList<NewsItem>& news() const { return m_news; }
    const QStringList& watchlist() const { return m_watchlist; }
    const QList<AlertFireItem>& alerts() const { return m_alerts; }

signals:
    void connectedChanged();
    void authedChanged();
    void userChanged();
    void entitlementsChanged();
    /// One symbol's quote changed or went (`quote` is then null); for readers of every symbol
    /// (the market monitor). The quote is the state's own, valid until the state changes again,
    /// so a reader need not look it up. A view of one symbol connects to quoteSignal(symbol).
    void quoteChanged(const QString& symbol, const verdanix::core::Quote* quote);
    void logChanged();
    void activeChanged();
    void channelsChanged();
    void usersChanged();
    void onlineUsersChanged();
    void activeChannelChanged();
    /// One channel's lines changed.
    void messagesChanged(const QString& channel);
    /// One channel's unread mark changed.
    void unreadChanged(const QString& channel);
    void onlineChanged();
    void newsChanged();
    void watchlistChanged();
    void alertsChanged();

private:
    friend class Gateway;
    friend class GatewayStateWriter;
    explicit GatewayState(QObject* parent = nullptr);

    // A quote frame is an update of its own with one field: the gateway client writes it here and
    // it is signalled at once, without the pending sets of a GatewayStateWriter.
    /// Replaces the quote of `value.symbol` (a new symbol gets its slot) and returns the slot.
    QuoteSlot& foldQuote(const Quote& value);
    /// The same for a symbol whose slot is known; `source` replaces the slot's when it differs.
    void foldTick(
        QuoteSlot& slot, double price, double bid, double ask, double ts, const QString& source);
    void quoteWritten(const QuoteSlot& slot);

    bool m_connected = false;
    bool m_authed = false;
    QString m_user;
    QString m_username;
    QStringList m_entitlements;
    std::deque<QuoteSlot> m_slots; // a deque: appending never moves a slot
    QHash<QString, QuoteSlot*> m_slotOf;
    mutable QHash<QString, QuoteSignal*> m_quoteSignals;
    QStringList m_log;
    QList<int> m_logRepeats;
    std::optional<ActiveFunction> m_active;
    QStringList m_channels;
    QList<UserInfo> m_users;
    QStringList m_onlineUsers;
    QString m_activeChannel;
    QHash<QString, QList<ChatMessage>> m_messages;
    QHash<QString, bool> m_unread;
    int m_online = 0;
    QList<NewsItem> m_news;
    QStringList m_watchlist;
    QList<AlertFireItem> m_alerts;
};

/// Writes the fields of one update, then emits once per changed field or key when it goes out of
/// scope (or at flush()). Used by the gateway client only.
class GatewayStateWriter
{
public:
    explicit GatewayStateWriter(GatewayState& state)
        : m_state(state)
    { }
    ~GatewayStateWriter() { flush(); }
    GatewayStateWriter(const GatewayStateWriter&) = delete;
    GatewayStateWriter& operator=(const GatewayStateWriter&) = delete;

    void setConnected(bool value);
    void setAuthed(bool value);
    void setUser(const QString& value);
    void setUsername(const QString& value);
    /// Replaces the feed codes; the quotes of every "md." feed no longer held leave `quotes`.
    void setEntitlements(const QStringList& value);
    void setActive(const ActiveFunction& value);
    void setChannels(const QStringList& value);
    void setUsers(const QList<UserInfo>& value);
    void setOnlineUsers(const QStringList& value);
    void setActiveChannel(const QString& value);
    void setMessages(const QString& channel, QList<ChatMessage> lines);
    QList<ChatMessage>& messagesFor(const QString& channel); ///< marks the channel changed
    void setUnread(const QString& channel, bool value);
    void setOnline(int value);
    void setNews(QList<NewsItem> value);
    QList<NewsItem>& news(); ///< marks news changed
    void setWatchlist(const QStringList& value);
    QList<AlertFireItem>& alerts(); ///< marks alerts changed
    /// Puts a line in front of the log and keeps the newest `LOG_CAP`. A line equal to the newest
    /// one only counts a repeat of it, so a status written on every reconnect attempt cannot push
    /// the user's commands out of the log.
    void log(const QString& line);

    void flush();

private:
    enum Field : quint32 {
        Connected = 1u << 0,
        Authed = 1u << 1,
        User = 1u << 2,
        Entitlements = 1u << 3,
        Log = 1u << 4,
        Active = 1u << 5,
        Channels = 1u << 6,
        Users = 1u << 7,
        OnlineUsers = 1u << 8,
        ActiveChannel = 1u << 9,
        Online = 1u << 10,
        News = 1u << 11,
        Watchlist = 1u << 12,
        Alerts = 1u << 13,
    };

    void dropQuote(const QString& symbol);

    GatewayState& m_state;
    quint32 m_changed = 0;
    QStringList m_changedQuotes;
    QStringList m_changedMessages;
    QStringList m_changedUnread;
};

inline constexpr int LOG_CAP = 100;
inline constexpr int CHAT_CAP = 200;
inline constexpr int ALERTS_CAP = 50;
inline constexpr int NEWS_CAP = 150;

} // namespace verdanix::core
