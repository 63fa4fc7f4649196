#include "gateway.h"

#include "AlertBurst.h"
#include "Clock.h"
#include "Endpoints.h"
#include "MemoryTrim.h"
#include "StartupTrace.h"
#include "api.h"
#include "bidi.h"
#include "chat.h"
#include "feeds.h"
#include "format.h"
#include "functions.h"
#include "limits.h"
#include "wire.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

namespace verdanix::core {

namespace {
const QString ARROW = QStringLiteral("  →  ");

QString feedsText(const QStringList& sortedCodes)
{
    if (sortedCodes.isEmpty())
        return QStringLiteral("none");
    QStringList feeds;
    for (const QString& code : sortedCodes)
        feeds << feedName(code);
    return feeds.join(QStringLiteral(" · "));
}

/// Entitlement codes of one user: a handful in practice, bounded all the same.
constexpr int NAME_LIST_CAP = 1000;

/// The names of a frame, at most `cap` of them.
QStringList toStringList(
    const google::protobuf::RepeatedPtrField<std::string>& values, int cap = NAME_LIST_CAP)
{
    QStringList out;
    const int n = std::min(values.size(), cap);
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out << clipUtf8(values.Get(i), NAME_CHARS);
    return out;
}

bool sameLine(const ChatMessage& a, const ChatMessage& b)
{
    return a.ts == b.ts && a.sender == b.sender && a.body == b.body;
}
} // namespace

Gateway::Gateway(const AuthState& session, std::function<void()> onAuthFailed,
    GatewaySocket* socket, QObject* parent)
    : QObject(parent)
    , m_state(new GatewayState(this))
    , m_token(session.token)
    , m_onAuthFailed(std::move(onAuthFailed))
    , m_socket(socket ? socket : new WebSocketTransport())
{
    m_socket->setParent(this);
    connect(&m_retry, &Timer::timeout, this, &Gateway::connectSocket);
    connect(m_socket, &GatewaySocket::opened, this, &Gateway::onOpened);
    connect(m_socket, &GatewaySocket::closed, this, &Gateway::onClosed);
    connect(m_socket, &GatewaySocket::binaryReceived, this, &Gateway::handleFrame);
    connect(m_socket, &GatewaySocket::pongReceived, this, [this] { m_heard = true; });
    connect(&m_ping, &Timer::timeout, this, &Gateway::sendPing);
    connect(&m_deadline, &Timer::timeout, this, &Gateway::onDeadline);

    {
        GatewayStateWriter w(*m_state);
        w.setUser(session.displayName);
        w.setUsername(session.user);
        w.setEntitlements(session.entitlements);
        w.setChannels({ HOME_CHANNEL });
        w.setActiveChannel(HOME_CHANNEL);
    }
    seed();
    connectSocket();
}

Gateway::~Gateway()
{
    m_closed = true;
    m_retry.stop();
    m_ping.stop();
    m_deadline.stop();
    m_socket->disconnect(this);
    m_socket->close();
}

std::unique_ptr<Gateway> createGateway(const AuthState& session, std::function<void()> onAuthFailed)
{
    return std::make_unique<Gateway>(session, std::move(onAuthFailed));
}

void Gateway::seed()
{
    fetchChannels(this, [this](Result<QStringList> channels) {
        if (!channels)
            return;
        QStringList merged = m_state->channels();
        QSet<QString> known(merged.cbegin(), merged.cend());
        for (const QString& name : *channels) {
            if (merged.size() >= CHANNELS_CAP)
                break;
            if (!known.contains(name)) {
                known.insert(name);
                merged << name;
            }
        }
        merged.sort();
        GatewayStateWriter(*m_state).setChannels(merged);
    });
    fetchUsers(this, [this](Result<QList<UserInfo>> users) {
        // One more than the peers: the user's own entry is among them.
        if (users)
            GatewayStateWriter(*m_state).setUsers(users->mid(0, DM_PEERS_CAP + 1));
    });
    loadChannel(HOME_CHANNEL);
    fetchNews(this, [this](Result<QList<NewsItem>> news) {
        if (!news)
            return;
        // Newest first: the seed keeps its head.
        const QList<NewsItem> seeded = news->mid(0, NEWS_SEED_ITEMS);
        for (const NewsItem& item : seeded)
            m_newsIds.insert(item.id);
        // The seed replaces whatever arrived live before it; those ids stay known.
        GatewayStateWriter(*m_state).setNews(seeded);
    });
    fetchWatchlist(this, [this](Result<QStringList> watchlist) {
        if (watchlist)
            GatewayStateWriter(*m_state).setWatchlist(*watchlist);
    });
}

void Gateway::connectSocket()
{
    if (m_closed)
        return;
    m_phase = Phase::Connecting;
    m_deadline.start(LIVENESS_TIMEOUT_MS);
    m_socket->open(QUrl(endpoints().gatewayWs));
}

void Gateway::onOpened()
{
    GatewayStateWriter(*m_state).setConnected(true);
    m_phase = Phase::Authenticating;
    m_deadline.start(LIVENESS_TIMEOUT_MS);
    m_socket->sendBinary(encodeAuth(m_token, m_lastFrameAt));
}

void Gateway::sendPing()
{
    if (m_closed || m_phase != Phase::Live)
        return;
    m_heard = false;
    m_socket->ping();
    m_deadline.start(LIVENESS_TIMEOUT_MS);
    m_ping.start(PING_INTERVAL_MS);
}

void Gateway::onDeadline()
{
    // Any frame answers a ping as well as its pong does; the stream's frames are the cheap
    // proof, so the hot path only sets a flag.
    if (m_closed || (m_phase == Phase::Live && m_heard))
        return;
    GatewayStateWriter(*m_state).log(m_phase == Phase::Live
            ? QStringLiteral("· gateway silent for 10s — reconnecting")
            : QStringLiteral("· gateway did not answer in 10s — reconnecting"));
    m_socket->abort();
}

void Gateway::onClosed()
{
    m_ping.stop();
    m_deadline.stop();
    GatewayStateWriter w(*m_state);
    w.setConnected(false);
    w.setAuthed(false);
    if (m_closed)
        return;
    w.log(QStringLiteral("· disconnected — retrying in 1.5s"));
    m_retry.start(m_retryDelayMs);
}

void Gateway::reportFailure(const QString& text)
{
    GatewayStateWriter(*m_state).log(QStringLiteral("✗ ") + text);
}

void Gateway::reportDone(const QString& text)
{
    GatewayStateWriter(*m_state).log(QStringLiteral("✓ ") + text);
}

void Gateway::writeLog(const QString& line) { GatewayStateWriter(*m_state).log(line); }

void Gateway::close()
{
    m_closed = true;
    m_retry.stop();
    m_ping.stop();
    m_deadline.stop();
    m_socket->close();
}

void Gateway::command(const QString& line, bool newPanel)
{
    // Remembered here because the acknowledgement does not carry it; onAck takes it back when the
    // answer arrives.
    m_pendingNew = newPanel;
    if (m_socket->isOpen())
        m_socket->sendBinary(encodeCommand(line));
}

void Gateway::chat(const QString& body)
{
    if (m_socket->isOpen())
        m_socket->sendBinary(encodeChat(m_state->activeChannel(), body));
}

void Gateway::setChannel(const QString& channel)
{
    {
        GatewayStateWriter w(*m_state);
        // Direct-message channels stay out of the channel list, here as in onChat; they still
        // become active and load their history.
        if (!isDmChannel(channel) && !m_state->channels().contains(channel)) {
            QStringList channels = m_state->channels();
            channels << channel;
            channels.sort();
            w.setChannels(channels);
        }
        w.setActiveChannel(channel);
        w.setUnread(channel, false);
    }
    loadChannel(channel);
}

void Gateway::openDm(const QString& username)
{
    // The channel name is derived from both user names, so the state's own username has to be set
    // first; the constructor does that.
    setChannel(dmChannel(m_state->username(), username));
}

void Gateway::loadChannel(const QString& channel)
{
    if (m_loaded.contains(channel))
        return;
    // Marked before the answer is there, so switching back and forth does not request the same
    // history twice. A failure takes the mark away, and the next visit to the channel tries again.
    m_loaded.insert(channel);
    fetchChatHistory(this, channel, [this, channel](Result<QList<ChatMessage>> history) {
        if (!history) {
            m_loaded.remove(channel);
            return;
        }
        // History is older than anything that arrived live meanwhile: it goes in front, and a
        // live copy of a persisted line shows once.
        QSet<QString> keys;
        for (const ChatMessage& line : *history)
            keys.insert(chatKey(line));
        // With history a, b and live lines b, c the result is a, b, c: the live b is skipped by
        // its key, and c keeps its place at the end.
        QList<ChatMessage> merged = *history;
        for (const ChatMessage& line : m_state->messagesOf(channel)) {
            if (!keys.contains(chatKey(line)))
                merged << line;
        }
        GatewayStateWriter(*m_state).setMessages(channel, std::move(merged));
    });
}

void Gateway::toggleWatch(const QString& symbol)
{
    // The list is not edited locally: the service's answer replaces it whole, and a failure only
    // adds a log line.
    auto done = [this](Result<QStringList> watchlist) {
        if (watchlist)
            GatewayStateWriter(*m_state).setWatchlist(*watchlist);
        else
            GatewayStateWriter(*m_state).log(QStringLiteral("✗ ") + watchlist.error().message);
    };
    if (m_state->watchlist().contains(symbol))
        removeWatch(this, symbol, done);
    else
        addWatch(this, symbol, done);
}

void Gateway::handleFrame(const QByteArray& frame)
{
    // A closed client is done: frames still in flight from its socket change nothing.
    if (m_closed || frame.size() > MAX_FRAME_BYTES)
        return;
    m_heard = true;
    noteIntake(frame.size());
    const FrameDecoder::Decoded decoded = m_decoder.decode(frame);
    if (decoded == FrameDecoder::Decoded::Invalid)
        return;
    // Before the payload is looked at: a frame with an empty or unknown payload also moves it.
    // The coarse clock may lag by a few ms, never lead: a replay after a drop then repeats a few
    // frames already folded (quotes rewrite the same values, the rest is de-duplicated) rather
    // than skip any.
    m_lastFrameAt = double(coarseNowMs());
    if (decoded == FrameDecoder::Decoded::Quote)
        onQuote(m_decoder.quote());
    else
        dispatch(m_decoder.message());
}

void Gateway::dispatch(const verdanix::v1::ServerMessage& message)
{
    using M = verdanix::v1::ServerMessage;
    switch (message.payload_case()) {
    case M::kQuote:
        onQuote(message.quote());
        break;
    case M::kChat:
        onChat(message.chat());
        break;
    case M::kPresence:
        onPresence(message.presence());
        break;
    case M::kAck:
        onAck(message.ack());
        break;
    case M::kError:
        GatewayStateWriter(*m_state).log(
            QStringLiteral("✗ ") + isolated(clipUtf8(message.error().message(), DETAIL_CHARS)));
        break;
    case M::kAuthResult:
        onAuthResult(message.auth_result());
        break;
    case M::kNews:
        onNews(message.news());
        break;
    case M::kAlert:
        onAlert(message.alert());
        break;
    case M::kEntitlements:
        onEntitlements(message.entitlements());
        break;
    case M::PAYLOAD_NOT_SET:
        break;
    }
}

void Gateway::onQuote(const verdanix::v1::Quote& q)
{
    // The hot path of a stream: a known symbol's tick is folded into its slot without building
    // a string or looking the symbol up by name.
    if (QuoteSlot* slot = m_quoteSlots.find(q.symbol())) {
        // An unchanged source reuses the string the slot already holds; only a different one goes
        // through the text pool.
        const QString& held = slot->quote.source;
        m_state->foldTick(*slot, q.price(), q.bid(), q.ask(), double(q.ts()),
            sameText(held, q.source()) ? held : m_texts.get(q.source()));
        return;
    }
    // First tick of a symbol: the state creates or finds its slot, and the index keeps that slot's
    // address. The address must therefore stay valid for as long as the index is used.
    m_quoteSlots.insert(q.symbol(), &m_state->foldQuote(toQuote(q, m_texts)));
}

void Gateway::onAuthResult(const verdanix::v1::AuthResult& result)
{
    if (result.ok()) {
        const QString user = clipUtf8(result.user(), NAME_CHARS);
        const QStringList codes = toStringList(result.entitlements());
        m_phase = Phase::Live;
        m_deadline.stop();
        m_ping.start(PING_INTERVAL_MS);
        GatewayStateWriter w(*m_state);
        w.setAuthed(true);
        startupMark("authed");
        w.setUser(user);
        w.setEntitlements(codes);
        w.log(QStringLiteral("· %1 on %2 — feeds: %3")
                  .arg(user, endpoints().gatewayWs, codes.join(QStringLiteral(", "))));
        return;
    }
    m_closed = true;
    m_retry.stop();
    m_ping.stop();
    m_deadline.stop();
    clearAuth();
    GatewayStateWriter(*m_state).log(QStringLiteral("✗ session rejected: ")
        + isolated(clipUtf8(result.message(), DETAIL_CHARS)));
    m_socket->close();
    // Deferred: the owner typically tears this client down in the callback, which must not
    // happen inside the socket's own signal.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Taken out first: the callback runs once, even if it re-enters the client.
            if (std::function<void()> onAuthFailed = std::exchange(m_onAuthFailed, {}))
                onAuthFailed();
        },
        Qt::QueuedConnection);
}

void Gateway::onAck(const verdanix::v1::Ack& ack)
{
    const bool newPanel = std::exchange(m_pendingNew, false);
    // Clipped where they enter, as every text of the service is.
    const CommandAck answer { clipUtf8(ack.command(), DETAIL_CHARS), ack.ok(),
        clipUtf8(ack.message(), DETAIL_CHARS), clipUtf8(ack.function(), NAME_CHARS),
        clipUtf8(ack.symbol(), NAME_CHARS), clipUtf8(ack.range(), NAME_CHARS) };
    // Announced after the state has taken the answer, whichever way it goes out of here.
    const auto announce = qScopeGuard([this, &answer] { emit acknowledged(answer); });
    const QString line = isolated(answer.command) + ARROW + isolated(answer.message);
    if (!ack.ok()) {
        GatewayStateWriter(*m_state).log(QStringLiteral("✗ ") + line);
        return;
    }
    const QString& fn = answer.fn;
    const QString& symbol = answer.symbol;
    {
        GatewayStateWriter w(*m_state);
        w.log(QStringLiteral("✓ ") + line);
        if (!FUNCTIONS.contains(fn)) {
            w.log(QStringLiteral(
                "· %1 not implemented — try GP, DES, STAT, FA, EVTS, OMON, CMDTY, COMP, EQS, "
                "CORR, RISK, ALRT, ADMN, SECF, ECO, N, W, PORT, YC")
                      .arg(fn));
            return;
        }
    }
    if (fn == QLatin1String("W") && !symbol.isEmpty())
        toggleWatch(symbol);
    GatewayStateWriter(*m_state).setActive(ActiveFunction {
        fn, SYMBOLLESS.contains(fn) ? QString() : symbol, answer.range, ++m_fnSeq, newPanel });
}

void Gateway::onPresence(const verdanix::v1::Presence& presence)
{
    // A count no int holds is a broken frame, not a negative number of users.
    if (presence.online() > quint32(std::numeric_limits<int>::max()))
        return;
    GatewayStateWriter w(*m_state);
    w.setOnline(int(presence.online()));
    w.setOnlineUsers(toStringList(presence.users(), PRESENCE_USERS_CAP));
}

void Gateway::onEntitlements(const verdanix::v1::EntitlementUpdate& update)
{
    QStringList codes = toStringList(update.entitlements());
    codes.sort();
    {
        GatewayStateWriter w(*m_state);
        w.setEntitlements(codes);
        w.log(QStringLiteral("· entitlements changed by admin — feeds now: ") + feedsText(codes));
    }
    refreshSessionOnce();
}

void Gateway::refreshSessionOnce()
{
    // Every refresh mints a new token on the service: a burst of pushes makes one refresh, and
    // those that come while it is on its way one more after it, which carries the final grants.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    refreshSession(this, [this](std::optional<AuthState>) {
        m_refreshing = false;
        if (std::exchange(m_refreshAgain, false) && !m_closed)
            refreshSessionOnce();
    });
}

void Gateway::onAlert(const verdanix::v1::AlertFire& alert)
{
    if (!m_alertKeys.insert(alertKey(alert)))
        return;
    const AlertFireItem item = toAlertFire(alert);
    const QString glyph
        = item.op == QLatin1String("above") ? QStringLiteral("≥") : QStringLiteral("≤");
    const QString price = fmtPx(item.price);
    const QString threshold = fmtPx(item.threshold);
    {
        GatewayStateWriter w(*m_state);
        QList<AlertFireItem>& alerts = w.alerts();
        alerts.prepend(item);
        if (alerts.size() > ALERTS_CAP)
            alerts.resize(ALERTS_CAP);
        w.log(QStringLiteral("⚡ ALERT %1 %2 %3 %4").arg(item.symbol, price, glyph, threshold));
    }
    notifyAlert(item.symbol, QStringLiteral("⚡ %1 alert").arg(item.symbol),
        QStringLiteral("trading at %1 — your %2 %3 level hit").arg(price, item.op, threshold));
}

void Gateway::onNews(const verdanix::v1::NewsItem& news)
{
    const QString id = clipUtf8(news.id(), NAME_CHARS);
    if (!m_newsIds.insert(id))
        return;
    GatewayStateWriter w(*m_state);
    QList<NewsItem>& items = w.news();
    items.prepend(toNewsItem(news));
    if (items.size() > NEWS_CAP)
        items.resize(NEWS_CAP);
}

void Gateway::onChat(const verdanix::v1::ChatMessage& frame)
{
    const ChatMessage line = toChatMessage(frame);
    const auto held = m_state->m_messages.constFind(line.channel);
    if (held == m_state->m_messages.cend()) {
        // A conversation not held yet: past the caps it is not taken in, so a flood of new
        // channels or senders cannot grow the rail and the held lines without bound.
        const bool dm = isDmChannel(line.channel);
        if (dm ? ++m_dmConversations > DM_PEERS_CAP
               : (!m_state->channels().contains(line.channel)
                   && m_state->channels().size() >= CHANNELS_CAP)) {
            m_dmConversations -= dm;
            return;
        }
    } else if (std::any_of(held->cbegin(), held->cend(),
                   [&](const ChatMessage& m) { return sameLine(m, line); })) {
        return;
    }
    GatewayStateWriter w(*m_state);
    QList<ChatMessage>& lines = w.messagesFor(line.channel);
    lines.append(line);
    if (lines.size() > CHAT_CAP)
        lines.remove(0, lines.size() - CHAT_CAP);
    if (line.channel != m_state->activeChannel())
        w.setUnread(line.channel, true);
    if (!isDmChannel(line.channel) && !m_state->channels().contains(line.channel)) {
        QStringList channels = m_state->channels();
        channels << line.channel;
        channels.sort();
        w.setChannels(channels);
    }
}

} // namespace verdanix::core
