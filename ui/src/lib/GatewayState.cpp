/*
 * Holds the state the gateway client has received and tells readers what changed. Quotes go
 * straight in through foldQuote() and foldTick(), which signal at once. The rest is written by
 * GatewayStateWriter, whose setters store values immediately but only note the change, as a bit or
 * a name, until flush() emits the signals. A quote's slot is not removed when its feed is
 * withdrawn, only marked absent, so pointers to it stay usable.
 */
#include "GatewayState.h"

#include "feeds.h"
namespace verdanix::core {

GatewayState::GatewayState(QObject* parent)
    : QObject(parent)
{ }

// Null both for a symbol never quoted and for one whose quote was dropped.
const Quote* GatewayState::quote(const QString& symbol) const
{
    const QuoteSlot* slot = m_slotOf.value(symbol);
    return slot && slot->present ? &slot->quote : nullptr;
}

QList<Quote> GatewayState::quotes() const
{
    QList<Quote> out;
    // Counts absent slots too, so it is an upper bound.
    out.reserve(qsizetype(m_slots.size()));
    for (const QuoteSlot& slot : m_slots)
        if (slot.present)
            out.append(slot.quote);
    return out;
}

QStringList GatewayState::quotedSymbols() const
{
    QStringList out;
    out.reserve(qsizetype(m_slots.size()));
    for (const QuoteSlot& slot : m_slots)
        if (slot.present)
            out.append(slot.quote.symbol);
    return out;
}

const QuoteSignal* GatewayState::quoteSignal(const QString& symbol) const
{
    // The signal and the slot may come in either order: a signal made first waits in
    // m_quoteSignals until foldQuote() creates the slot, and one made later is attached to the
    // existing slot below.
    QuoteSignal*& made = m_quoteSignals[symbol];
    // Readers hold the state as const; the signal objects are bookkeeping, owned by the state.
    if (!made) {
        made = new QuoteSignal(const_cast<GatewayState*>(this));
        if (QuoteSlot* slot = m_slotOf.value(symbol))
            slot->signal = made;
    }
    return made;
}

// Stores a whole quote, creating the slot for a new symbol, and returns the slot so that later
// ticks can go to foldTick() without a lookup by symbol.
QuoteSlot& GatewayState::foldQuote(const Quote& value)
{
    if (QuoteSlot* slot = m_slotOf.value(value.symbol)) {
        foldTick(*slot, value.price, value.bid, value.ask, value.ts, value.source);
        return *slot;
    }
    QuoteSlot& slot = m_slots.emplace_back(QuoteSlot { value, m_quoteSignals.value(value.symbol) });
    // The address is kept here and by callers, so m_slots must never move its elements when it
    // grows. Entered before the signal goes out, so that a reader calling quote() from it finds
    // the new quote.
    m_slotOf.insert(value.symbol, &slot);
    quoteWritten(slot);
    return slot;
}

void GatewayState::foldTick(
    QuoteSlot& slot, double price, double bid, double ask, double ts, const QString& source)
{
    Quote& q = slot.quote;
    // The same source text is usually the very same string: no character compare then.
    const bool sameSource = q.source.constData() == source.constData() || q.source == source;
    // The check of `present` matters: a dropped quote that returns with exactly its old values
    // must still be announced, because readers were told it was gone.
    if (slot.present && q.price == price && q.bid == bid && q.ask == ask && q.ts == ts
        && sameSource)
        return;
    // A feed granted again comes back with its next tick.
    slot.present = true;
    q.price = price;
    q.bid = bid;
    q.ask = ask;
    q.ts = ts;
    if (!sameSource)
        q.source = source;
    quoteWritten(slot);
}

// Tells the listeners of all quotes first, then those of this symbol; a null pointer says that the
// quote is gone.
void GatewayState::quoteWritten(const QuoteSlot& slot)
{
    emit quoteChanged(slot.quote.symbol, slot.present ? &slot.quote : nullptr);
    if (slot.signal)
        emit slot.signal->changed();
}

namespace {
// Returns whether the value differed, so that setters note only real changes. A noted change is
// not taken back: true and then false again before flush() still emits the signal once.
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
    // Copied first, because assign() overwrites the list that the loop below compares with.
    const QStringList before = m_state.m_entitlements;
    if (!assign(m_state.m_entitlements, value))
        return;
    m_changed |= Entitlements;
    // Only codes taken away say a symbol is no longer held: a quote may arrive under a feed
    // named after another symbol (a futures contract under its front), and the terminal cannot
    // tell which.
    for (const QString& code : before)
        if (code.startsWith(FEED_PREFIX) && !value.contains(code))
            dropQuote(feedName(code));
}

// Clears only the mark and keeps the last values in the slot. Readers are told at flush(), unlike
// a tick, which signals at once.
void GatewayStateWriter::dropQuote(const QString& symbol)
{
    QuoteSlot* slot = m_state.m_slotOf.value(symbol);
    if (!slot || !slot->present)
        return;
    slot->present = false;
    if (!m_changedQuotes.contains(symbol))
        m_changedQuotes.append(symbol);
}

void GatewayStateWriter::setActive(const ActiveFunction& value)
{
    // A new record on every acknowledgement: `seq` differs, so this always changes.
    m_state.m_active = value;
    // Noted without a comparison, so acknowledging the same function twice still reaches the
    // readers.
    m_changed |= Active;
}

void GatewayStateWriter::setChannels(const QStringList& value)
{
    if (assign(m_state.m_channels, value))
        m_changed |= Channels;
}

void GatewayStateWriter::setUsers(const QList<UserInfo>& value)
{
    // Replaced and announced on every call, even when the list is the same.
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

// The channel is noted when the list is handed out, whether or not the caller then changes it.
// Finish editing before flush(); a later change through the same reference would go unannounced.
// An unknown channel starts with an empty list.
QList<ChatMessage>& GatewayStateWriter::messagesFor(const QString& channel)
{
    if (!m_changedMessages.contains(channel))
        m_changedMessages.append(channel);
    return m_state.m_messages[channel];
}

void GatewayStateWriter::setUnread(const QString& channel, bool value)
{
    // An unknown channel counts as read, so marking it read stores and signals nothing.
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

// Marked as changed on access, so use this only to edit, and before flush().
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
    // Newest line first, with m_logRepeats holding the count at the same index: logging "a", "a",
    // "b" gives the lines b, a with the counts 1, 2. Only a repeat of the newest line is folded;
    // an "a" after that "b" starts a new entry.
    if (!m_state.m_log.isEmpty() && m_state.m_log.first() == line) {
        ++m_state.m_logRepeats.first();
    } else {
        m_state.m_log.prepend(line);
        m_state.m_logRepeats.prepend(1);
        // Both lists are cut to the same length, or the counts would no longer match their lines.
        if (m_state.m_log.size() > LOG_CAP) {
            m_state.m_log.resize(LOG_CAP);
            m_state.m_logRepeats.resize(LOG_CAP);
        }
    }
    m_changed |= Log;
}

void GatewayStateWriter::flush()
{
    // Take the pending set first: a reader may start another update from inside a signal.
    const quint32 changed = std::exchange(m_changed, 0);
    // The name lists are taken together with the bits, so a flush() started from inside a signal
    // handles only what was noted since.
    const QStringList quotes = std::exchange(m_changedQuotes, {});
    const QStringList messages = std::exchange(m_changedMessages, {});
    const QStringList unread = std::exchange(m_changedUnread, {});
    GatewayState& s = m_state;
    // Every value is already stored before the first signal, so a reader of any signal sees the
    // whole update. The order is fixed: connection and rights come before the quotes they affect,
    // and the log comes last.
    if (changed & Connected)
        emit s.connectedChanged();
    if (changed & Authed)
        emit s.authedChanged();
    if (changed & User)
        emit s.userChanged();
    if (changed & Entitlements)
        emit s.entitlementsChanged();
    // Symbols get here from dropQuote(), which found their slot, so the lookup succeeds. If a tick
    // came in between the drop and this flush, `present` is true again and readers get the quote
    // instead of null.
    for (const QString& symbol : quotes)
        s.quoteWritten(*s.m_slotOf.value(symbol));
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
