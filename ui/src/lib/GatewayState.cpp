#include "GatewayState.h"

namespace verdanix::core {

GatewayState::GatewayState(QObject* parent)
    : QObject(parent)
{ }

const Quote* GatewayState::quote(const QString& symbol) const
{
    const auto it = m_quotes.constFind(symbol);
    return it == m_quotes.cend() ? nullptr : &*it;
}

const QuoteSignal* GatewayState::quoteSignal(const QString& symbol) const
{
    QuoteSignal*& slot = m_quoteSignals[symbol];
    // Readers hold the state as const; the signal objects are bookkeeping, owned by the state.
    if (!slot)
        slot = new QuoteSignal(const_cast<GatewayState*>(this));
    return slot;
}

namespace {
template <typename T> bool assign(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void GatewayStateWriter::setConnected(bool value)
{
    if (assign(m_state.m_connected, value))
        m_changed |= Connected;
}

void GatewayStateWriter::setAuthed(bool value)
{
    if (assign(m_state.m_authed, value))
        m_changed |= Authed;
}

void GatewayStateWriter::setUser(const QString& value)
{
    if (assign(m_state.m_user, value))
        m_changed |= User;
}

void GatewayStateWriter::setUsername(const QString& value)
{
    // The stable id never changes after creation; no signal of its own.
    m_state.m_username = value;
}

void GatewayStateWriter::setEntitlements(const QStringList& value)
{
    if (assign(m_state.m_entitlements, value))
        m_changed |= Entitlements;
}

void GatewayStateWriter::setQuote(const Quote& value)
{
    const auto it = m_state.m_quotes.find(value.symbol);
    if (it == m_state.m_quotes.end())
        m_state.m_quotes.insert(value.symbol, value);
    else if (!assign(*it, value))
        return;
    if (!m_changedQuotes.contains(value.symbol))
        m_changedQuotes.append(value.symbol);
}

void GatewayStateWriter::setActive(const ActiveFunction& value)
{
    // A new record on every acknowledgement: `seq` differs, so this always changes.
    m_state.m_active = value;
    m_changed |= Active;
}

void GatewayStateWriter::setChannels(const QStringList& value)
{
    if (assign(m_state.m_channels, value))
        m_changed |= Channels;
}

void GatewayStateWriter::setUsers(const QList<UserInfo>& value)
{
    m_state.m_users = value;
    m_changed |= Users;
}

void GatewayStateWriter::setOnlineUsers(const QStringList& value)
{
    if (assign(m_state.m_onlineUsers, value))
        m_changed |= OnlineUsers;
}

void GatewayStateWriter::setActiveChannel(const QString& value)
{
    if (assign(m_state.m_activeChannel, value))
        m_changed |= ActiveChannel;
}

void GatewayStateWriter::setMessages(const QString& channel, QList<ChatMessage> lines)
{
    messagesFor(channel) = std::move(lines);
}

QList<ChatMessage>& GatewayStateWriter::messagesFor(const QString& channel)
{
    if (!m_changedMessages.contains(channel))
        m_changedMessages.append(channel);
    return m_state.m_messages[channel];
}

void GatewayStateWriter::setUnread(const QString& channel, bool value)
{
    if (m_state.m_unread.value(channel, false) == value)
        return;
    m_state.m_unread.insert(channel, value);
    if (!m_changedUnread.contains(channel))
        m_changedUnread.append(channel);
}

void GatewayStateWriter::setOnline(int value)
{
    if (assign(m_state.m_online, value))
        m_changed |= Online;
}

void GatewayStateWriter::setNews(QList<NewsItem> value)
{
    m_state.m_news = std::move(value);
    m_changed |= News;
}

QList<NewsItem>& GatewayStateWriter::news()
{
    m_changed |= News;
    return m_state.m_news;
}

void GatewayStateWriter::setWatchlist(const QStringList& value)
{
    if (assign(m_state.m_watchlist, value))
        m_changed |= Watchlist;
}

QList<AlertFireItem>& GatewayStateWriter::alerts()
{
    m_changed |= Alerts;
    return m_state.m_alerts;
}

void GatewayStateWriter::log(const QString& line)
{
    m_state.m_log.prepend(line);
    if (m_state.m_log.size() > LOG_CAP)
        m_state.m_log.resize(LOG_CAP);
    m_changed |= Log;
}

void GatewayStateWriter::flush()
{
    // Take the pending set first: a reader may start another update from inside a signal.
    const quint32 changed = std::exchange(m_changed, 0);
    const QStringList messages = std::exchange(m_changedMessages, {});
    const QStringList unread = std::exchange(m_changedUnread, {});
    const QVarLengthArray<QString, 2> quotes = std::exchange(m_changedQuotes, {});
    GatewayState& s = m_state;
    if (changed & Connected)
        emit s.connectedChanged();
    if (changed & Authed)
        emit s.authedChanged();
    if (changed & User)
        emit s.userChanged();
    if (changed & Entitlements)
        emit s.entitlementsChanged();
    for (const QString& symbol : quotes) {
        emit s.quoteChanged(symbol);
        if (QuoteSignal* one = s.m_quoteSignals.value(symbol))
            emit one->changed();
    }
    if (changed & Online)
        emit s.onlineChanged();
    if (changed & OnlineUsers)
        emit s.onlineUsersChanged();
    if (changed & Channels)
        emit s.channelsChanged();
    if (changed & Users)
        emit s.usersChanged();
    if (changed & ActiveChannel)
        emit s.activeChannelChanged();
    for (const QString& channel : messages)
        emit s.messagesChanged(channel);
    for (const QString& channel : unread)
        emit s.unreadChanged(channel);
    if (changed & News)
        emit s.newsChanged();
    if (changed & Watchlist)
        emit s.watchlistChanged();
    if (changed & Alerts)
        emit s.alertsChanged();
    if (changed & Active)
        emit s.activeChanged();
    if (changed & Log)
        emit s.logChanged();
}

} // namespace verdanix::core
