/*
 * Accepts TCP connections on the loopback address, leads them through a guard into Qt's WebSocket
 * server and keeps a session for each upgraded client: the first valid frame must authenticate,
 * later ones carry commands or chat. Quotes, chat lines, news and fired alerts are serialized
 * once, recorded in a bounded replay buffer and then sent to the live connections permitted to see
 * them. Frames go straight to the socket unless a replay is still draining, in which case they
 * queue behind it and leave as the socket empties. A connection ends through a closing handshake
 * or an immediate abort; both only mark the entry, and its removal waits for a later event-loop
 * turn, so loops over the connection list are not disturbed.
 */
#include "Gateway.h"

#include "Accounts.h"
#include "CommandGrammar.h"
#include "DataService.h"
#include "FrameGuard.h"
#include "Headlines.h"
#include "Instruments.h"
#include "News.h"
#include "SandboxEvents.h"

#include "verdanix/v1/gateway.pb.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

#include <algorithm>

namespace sandbox {

namespace v1 = verdanix::v1;

// State of one client from the WebSocket upgrade until reap(). Signal handlers capture its raw
// address, so it lives behind a unique_ptr and must not be moved or erased while those handlers
// are connected.
struct Gateway::Connection
{
    // Destroying the entry only schedules the socket's deletion, so the socket object stays valid
    // until control is back in the event loop.
    std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> socket { nullptr,
        [](QWebSocket* s) { s->deleteLater(); } };
    // Stays set when the connection closes or dies: reap() reads it to learn whether the user had
    // been shown as online.
    bool authed = false;
    bool dead = false; ///< cut off or gone; reap() removes it
    bool closing = false; ///< closing handshake under way; nothing more is delivered
    QString username;
    QString displayName;
    // Compared with the digest in sessionEnded, so signing out ends each live connection that was
    // opened with that token.
    QString tokenDigest;
    // End of the session on the m_clock() scale; tick() closes the connection once it is reached.
    qint64 expMs = 0;
    // The grants in force now. Set at authentication and replaced by onEntitlements();
    // mayReceive() reads them for quotes and news.
    QSet<QString> feeds;
    // Counts over the whole connection; good frames in between do not reset it.
    int badFrames = 0;
    /// Frames waiting behind a replay in progress, in delivery order; the replay's own frames
    /// come first.
    std::deque<QByteArray> queue;
    // Sum of the frame sizes in queue. It has to change with each push and pop, since send()
    // judges a slow client by it.
    qint64 queuedBytes = 0;
    qint64 replayBytes = 0; ///< the replay's part of queuedBytes
    // How many frames at the front of queue belong to the replay. The frames themselves carry no
    // mark, so pump() tells replay from live output by this count alone.
    qsizetype replayFrames = 0;
    QTimer deadline; ///< for authenticating, then for the closing handshake
};

namespace {
// Anchored at the true end: "$" would also match before a final line break.
const QRegularExpression PUBLIC_CHANNEL { QRegularExpression::anchoredPattern(
    QStringLiteral("[a-z0-9_-]{1,24}")) };
// Measured with QString::size(), in UTF-16 units, so a character outside the basic plane, such as
// an emoji, counts as two.
constexpr int MAX_CHAT_BODY = 2000;

// Serialized protobuf may contain zero bytes, so the size is passed on explicitly instead of
// relying on a terminator.
QByteArray bytes(const v1::ServerMessage& m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string std8(const QString& s) { return s.toStdString(); }

QByteArray errorFrame(const QString& message)
{
    v1::ServerMessage m;
    m.mutable_error()->set_message(std8(message));
    return bytes(m);
}

// A failed AuthResult tells the terminal that its session is rejected. Where a later attempt may
// succeed, closeConnection() gets an error frame or no frame instead.
QByteArray authFailure(const QString& message)
{
    v1::ServerMessage m;
    m.mutable_auth_result()->set_ok(false);
    m.mutable_auth_result()->set_message(std8(message));
    return bytes(m);
}

/// A page in a browser sends its web origin (or "null" from a local file or a sandboxed frame);
/// the terminal and other native clients send none. Refusing web origins keeps a page that
/// rebinds a name to 127.0.0.1 from talking to the gateway with a visitor's browser.
bool isWebOrigin(const QString& origin)
{
    // A native client sends no Origin; any Origin at all (http:, chrome-extension:, file:,
    // app:, "null") comes from a browser or a web view, where a page could use a signed-in
    // user's connection.
    return !origin.trimmed().isEmpty();
}

/// Embeddings, overrides and isolates: in a chat line they reorder what others see after them.
bool hasDirectionControls(const QString& text)
{
    // Both ranges lie in the basic plane, so looking at single UTF-16 units is enough; the
    // surrogate halves of other characters fall outside them.
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if ((u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

/// The two participants of "dm:a:b", or none when the name is not a canonical direct channel.
std::optional<std::pair<QString, QString>> dmParticipants(const QString& channel)
{
    if (!channel.startsWith(QLatin1String("dm:")))
        return std::nullopt;
    // "dm:alice:bob" yields alice and bob. "dm:bob:alice" is refused because its names are out of
    // order, which leaves one channel name per pair, and "dm:a:b:c" is refused for having three
    // parts. Equal names pass the order test.
    const QStringList parts = channel.mid(3).split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || parts[1] < parts[0])
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}
} // namespace

// Connects signals and sets intervals but starts no timer and opens no port; that is left to
// listen().
Gateway::Gateway(Market& market, const Instruments& instruments, Accounts& accounts,
    UserStore& store, NewsStore& news, SandboxEvents& events, Clock clock, GatewayOptions options,
    QObject* parent)
    : QObject(parent)
    , m_market(market)
    , m_instruments(instruments)
    , m_accounts(accounts)
    , m_store(store)
    , m_news(news)
    , m_events(events)
    , m_clock(std::move(clock))
    , m_options(options)
    , m_server(new QWebSocketServer(
          QStringLiteral("verdanix-gateway"), QWebSocketServer::NonSecureMode, this))
    , m_listener(new QTcpServer(this))
    , m_chatLines(options.chatLinesPerSecond, options.chatBurst)
    , m_newChannels(options.newChannelsPerMinute, 60000)
{
    m_server->setHandshakeTimeout(m_options.authTimeoutMs);
    connect(m_server, &QWebSocketServer::newConnection, this, &Gateway::onNewConnection);
    // Qt's server decodes unmasked client frames as if they were masked; each client's bytes
    // pass a guard that refuses them before the server reads them.
    connect(m_listener, &QTcpServer::newConnection, this, [this] {
        // One newConnection signal can stand for several waiting clients, so the queue is emptied
        // each time.
        while (QTcpSocket* client = m_listener->nextPendingConnection()) {
            // No pointer is kept: the guard deletes itself once both of its sides are closed, and
            // is a child of the gateway until then.
            auto* guard = new FrameGuard(client, m_options, this);
            if (guard->inner())
                m_server->handleConnection(guard->inner());
        }
    });
    connect(m_server, &QWebSocketServer::originAuthenticationRequired, this,
        [](QWebSocketCorsAuthenticator* request) {
            request->setAllowed(!isWebOrigin(request->origin()));
        });
    connect(&m_ticker, &QTimer::timeout, this, &Gateway::tick);
    m_ticker.setInterval(m_options.tickMs);
    connect(&m_newsTimer, &QTimer::timeout, this, &Gateway::generateHeadline);
    if (m_options.newsEveryMs > 0)
        m_newsTimer.setInterval(m_options.newsEveryMs);
    connect(&m_chatterTimer, &QTimer::timeout, this, &Gateway::chatter);
    m_chatterTimer.setInterval(m_options.chatterEveryMs);

    connect(&events, &SandboxEvents::entitlementsChanged, this, &Gateway::onEntitlements);
    connect(&events, &SandboxEvents::alertRulesChanged, this, &Gateway::reloadAlerts);
    connect(&events, &SandboxEvents::sessionEnded, this, [this](const QString& digest) {
        // Matches by digest and not by user name, so the user's connections under other tokens
        // stay open.
        endSessions([&digest](const Connection* c) { return c->tokenDigest == digest; },
            QStringLiteral("session ended: signed out"));
    });
    connect(&events, &SandboxEvents::newsPublished, this, [this](const QString& id) {
        // The signal carries only an id, so the item is looked up among the latest 50. An id that
        // is not among them is not delivered live.
        const QVector<NewsItem> items
            = m_news.latest([](const NewsItem&) { return true; }, QString(), 50);
        for (const NewsItem& item : items) {
            if (item.id == id) {
                publishNews(item);
                return;
            }
        }
    });
    // First load of the rules. If the store fails here, construction still succeeds:
    // reloadAlerts() catches the exception and tick() tries again.
    reloadAlerts();
}

Gateway::~Gateway()
{
    m_ticker.stop();
    for (auto& c : m_connections) {
        // Must come before abort(), which reports the disconnection at once and would otherwise
        // call kill() and queue a reap() on an object being destroyed.
        c->socket->disconnect(this);
        c->socket->abort();
    }
}

// Returns the port in use, or 0 on failure, in which case no timer has been started. With port 0
// the system picks a free one, hence the answer comes from serverPort().
quint16 Gateway::listen(quint16 port)
{
    if (!m_listener->listen(QHostAddress::LocalHost, port))
        return 0;
    m_ticker.start();
    // An interval of 0 means no generated news. The timer must stay stopped then, because a QTimer
    // with a zero interval fires on each pass of the event loop.
    if (m_options.newsEveryMs > 0)
        m_newsTimer.start();
    if (m_options.chatterEveryMs > 0)
        m_chatterTimer.start();
    return m_listener->serverPort();
}

// Counts live connections, not users: someone signed in twice counts twice here but once in the
// presence list.
int Gateway::connections() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(),
        [](const auto& c) { return isLive(c.get()); }));
}

// The condition for receiving broadcasts. Clients that have not authenticated, are in the closing
// handshake or await reap() are still in m_connections but are passed over.
bool Gateway::isLive(const Connection* c) { return c->authed && !c->dead && !c->closing; }

void Gateway::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        // path() leaves out the query, so "/ws?x=1" is accepted as well.
        if (socket->requestUrl().path() != QLatin1String("/ws")) {
            socket->close(
                QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            // This socket never gets a Connection, so nothing else here would delete it.
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(m_options.maxFrameBytes);
        // The guard caps single frames; this limit also covers a message put together from many
        // small fragments.
        socket->setMaxAllowedIncomingMessageSize(m_options.maxFrameBytes);
        auto c = std::make_unique<Connection>();
        c->socket.reset(socket);
        // Taken before the move below, which leaves c empty. The address stays good because the
        // list owns the pointer, not the object itself.
        Connection* raw = c.get();
        m_connections.push_back(std::move(c));
        connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, raw](const QByteArray& frame) { onBinary(raw, frame); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString&) {
            onBadFrame(raw, QStringLiteral("binary protobuf frames only"));
        });
        // Drives a replay onward: each time the socket has written some bytes, there may be room
        // for more of the queue.
        connect(socket, &QWebSocket::bytesWritten, this, [this, raw] { pump(raw); });
        connect(socket, &QWebSocket::disconnected, this, [this, raw] { kill(raw); });
        raw->deadline.setSingleShot(true);
        // One timer serves two phases. If it runs out before authentication, closeConnection()
        // sets closing and restarts it; if it then runs out again, the peer has not finished the
        // handshake and is aborted.
        connect(&raw->deadline, &QTimer::timeout, this, [this, raw] {
            if (raw->closing)
                kill(raw);
            else if (!raw->authed)
                // No AuthResult: the terminal treats a plain close as a reason to retry.
                closeConnection(raw, {}, QStringLiteral("no Auth frame in time"));
        });
        raw->deadline.start(m_options.authTimeoutMs);
    }
}

// Ends a connection without a handshake. It may be called repeatedly and from inside loops over
// m_connections; the Connection stays allocated until reap(), so callers may still read its flags
// afterwards.
void Gateway::kill(Connection* c)
{
    if (c->dead)
        return;
    c->dead = true;
    c->deadline.stop();
    c->queue.clear();
    c->queuedBytes = c->replayBytes = 0;
    c->replayFrames = 0;
    // abort() reports the disconnection at once; the loop that called us may still be walking
    // the list, so the entry stays until reap() runs from the event loop.
    c->socket->disconnect(this);
    c->socket->abort();
    // Several connections dying in the same turn share a single queued reap().
    if (!m_reapPending) {
        m_reapPending = true;
        QMetaObject::invokeMethod(this, &Gateway::reap, Qt::QueuedConnection);
    }
}

void Gateway::reap()
{
    // Cleared before the presence broadcast, whose send() can kill a further connection; that one
    // must be able to queue a reap() of its own.
    m_reapPending = false;
    bool wasOnline = false;
    std::erase_if(m_connections, [&](const std::unique_ptr<Connection>& c) {
        if (!c->dead)
            return false;
        // Only a connection that had authenticated changes who is online. One that fails before
        // that leaves without a presence frame to the others.
        wasOnline = wasOnline || c->authed;
        return true;
    });
    if (wasOnline)
        broadcastPresence();
}

// Starts an orderly close with an optional last frame. Queued output is dropped, so that frame is
// the next one the client gets after what the socket already holds.
void Gateway::closeConnection(Connection* c, const QByteArray& lastFrame, const QString& reason)
{
    if (c->dead || c->closing)
        return;
    c->closing = true;
    c->queue.clear();
    c->queuedBytes = c->replayBytes = 0;
    c->replayFrames = 0;
    QWebSocket* socket = c->socket.get();
    // Written directly, because send() refuses a connection once closing is set.
    if (!lastFrame.isEmpty() && socket->state() == QAbstractSocket::ConnectedState)
        socket->sendBinaryMessage(lastFrame);
    // Restarts the timer that may still be running for authentication; from here on it limits how
    // long the peer can take over the closing handshake.
    c->deadline.start(m_options.closeTimeoutMs);
    socket->close(QWebSocketProtocol::CloseCodePolicyViolated, reason);
}

// Returns false if the frame was not taken. It can kill the connection on the way, so a caller
// with more to do for this client must look at the result.
bool Gateway::send(Connection* c, const QByteArray& frame)
{
    if (c->dead || c->closing)
        return false;
    QWebSocket* socket = c->socket.get();
    if (socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // A client that does not read is cut off instead of growing our memory without bound. While
    // a replay is under way the socket holds at most a chunk of it; what counts then is the live
    // output queued behind it.
    const qint64 behind
        = c->queue.empty() ? socket->bytesToWrite() : c->queuedBytes - c->replayBytes;
    // With 900 bytes queued, 800 of them replay, only the 100 live bytes count, so a long replay
    // alone does not cut a client off. The new frame is not yet included, and being exactly at the
    // limit is still allowed.
    if (behind > m_options.maxPendingBytes) {
        kill(c);
        return false;
    }
    // While anything is queued, a direct write would overtake older frames, so new ones join the
    // end.
    if (c->queue.empty()) {
        socket->sendBinaryMessage(frame);
    } else {
        c->queue.push_back(frame);
        c->queuedBytes += frame.size();
    }
    return true;
}

// Moves queued frames to the socket until it holds replayChunkBytes or more. Called once when a
// replay starts and then on bytesWritten; with an empty queue it does nothing.
void Gateway::pump(Connection* c)
{
    QWebSocket* socket = c->socket.get();
    // The flags are tested again on each pass, since a send can end in kill(), which also empties
    // the queue.
    while (!c->dead && !c->closing && !c->queue.empty()
        && socket->bytesToWrite() < m_options.replayChunkBytes) {
        const QByteArray frame = std::move(c->queue.front());
        c->queue.pop_front();
        // The counters are settled before the send: kill() resets them to zero, and subtracting
        // after that would make them negative.
        c->queuedBytes -= frame.size();
        // Replay frames are at the front, so counting down identifies them. With two replay frames
        // and one live frame, the first two passes bring the count to 0 and the third leaves
        // replayBytes alone.
        if (c->replayFrames > 0) {
            --c->replayFrames;
            c->replayBytes -= frame.size();
        }
        socket->sendBinaryMessage(frame);
    }
}

void Gateway::onBadFrame(Connection* c, const QString& message)
{
    if (c->dead || c->closing)
        return;
    // The count is raised before the test: with a limit of 3, the first two bad frames are
    // answered with an error and the third closes the connection.
    if (++c->badFrames >= m_options.maxBadFrames) {
        closeConnection(c, errorFrame(QStringLiteral("too many malformed frames")),
            QStringLiteral("too many malformed frames"));
        return;
    }
    send(c, errorFrame(message));
}

// Entry point for binary messages. An undecodable frame counts as a bad one even before
// authentication, whereas a decodable frame of the wrong kind at that stage closes the connection
// at once.
void Gateway::onBinary(Connection* c, const QByteArray& frame)
{
    if (c->dead || c->closing)
        return;
    v1::ClientMessage message;
    if (!message.ParseFromArray(frame.constData(), int(frame.size()))) {
        onBadFrame(c, QStringLiteral("undecodable frame"));
        return;
    }
    // A failing store must cost only the frame that met it, never the process.
    try {
        if (!c->authed) {
            if (message.payload_case() != v1::ClientMessage::kAuth) {
                closeConnection(c, authFailure(QStringLiteral("the first frame must be Auth")),
                    QStringLiteral("not authenticated"));
                return;
            }
            onAuth(c, QString::fromStdString(message.auth().token()), message.auth().since());
            return;
        }
        switch (message.payload_case()) {
        case v1::ClientMessage::kCommand:
            onCommand(c, QString::fromStdString(message.command().line()));
            break;
        case v1::ClientMessage::kChat:
            onChat(c, QString::fromStdString(message.chat().channel()),
                QString::fromStdString(message.chat().body()));
            break;
        case v1::ClientMessage::kAuth:
            onBadFrame(c, QStringLiteral("already authenticated"));
            break;
        // An empty frame is valid protobuf without a payload, so it ends up here and not under the
        // decoding error.
        default:
            onBadFrame(c, QStringLiteral("unsupported frame"));
            break;
        }
    } catch (const std::exception& e) {
        qWarning("sandbox gateway: %s", e.what());
        const QByteArray error
            = errorFrame(QStringLiteral("the service could not handle that just now; try again"));
        if (c->authed)
            send(c, error);
        else
            // Not a rejection of the session: without an AuthResult the terminal tries again.
            closeConnection(c, error, QStringLiteral("service unavailable"));
    }
}

// Turns a token into a live session. The order matters: AuthResult goes first, then the replay
// since the client's watermark, then presence, which waits behind the replay if that has not
// drained.
void Gateway::onAuth(Connection* c, const QString& token, qint64 since)
{
    const std::optional<TokenSession> session = m_accounts.session(token);
    if (!session) {
        closeConnection(c, authFailure(QStringLiteral("invalid or expired session")),
            QStringLiteral("invalid or expired session"));
        return;
    }
    const User& user = session->user;
    c->deadline.stop();
    c->authed = true;
    c->username = user.username;
    c->displayName = user.displayName;
    c->tokenDigest = session->digest;
    c->expMs = session->expMs;
    QStringList feeds = user.entitlements;
    // Sorted so that the reply lists the feeds in a stable order, whatever order the account holds
    // them in.
    feeds.sort();
    c->feeds = QSet<QString>(feeds.cbegin(), feeds.cend());

    v1::ServerMessage m;
    auto* result = m.mutable_auth_result();
    result->set_ok(true);
    result->set_user(std8(user.displayName));
    for (const QString& feed : feeds)
        *result->add_entitlements() = std8(feed);
    // On failure the connection is unusable or already killed, so neither a replay is queued nor
    // presence sent from here.
    if (!send(c, bytes(m)))
        return;

    if (since > 0) {
        // Everything since the watermark, in order, under the grants the connection has now. It
        // is queued, not written: pump() hands it over as fast as the client reads, and live
        // frames wait behind it.
        for (const Delivery& d : m_replay) {
            // The watermark is inclusive: with since = 5000, a frame stamped 5000 is sent again. A
            // repeat is possible, but a second frame of that same millisecond is not lost.
            if (d.ts >= since && mayReceive(c, d)) {
                c->queue.push_back(d.frame);
                c->queuedBytes += d.frame.size();
                c->replayBytes += d.frame.size();
                ++c->replayFrames;
            }
        }
        // Sends the first chunk now; bytesWritten brings the rest.
        pump(c);
    }
    broadcastPresence();
}

// The permission rule for quotes, news and chat, used for live delivery and replay alike, so a
// replay shows nothing that the current grants would withhold. What key holds depends on the kind:
// a symbol, a channel or a user name.
bool Gateway::mayReceive(const Connection* c, const Delivery& d) const
{
    switch (d.kind) {
    case Delivery::Quote: {
        const Instrument* inst = m_instruments.find(d.key);
        // A symbol without an instrument has no feed to check, so nobody receives it.
        return inst && c->feeds.contains(inst->feed());
    }
    case Delivery::News: {
        if (d.key.isEmpty())
            return true;
        const Instrument* inst = m_instruments.find(d.key);
        return inst && c->feeds.contains(inst->feed());
    }
    case Delivery::Chat: {
        const auto dm = dmParticipants(d.key);
        // A name that is not a canonical direct channel counts as public here. This relies on
        // onChat() turning away malformed "dm:" names before they are stored or delivered.
        return !dm || dm->first == c->username || dm->second == c->username;
    }
    case Delivery::Alert:
        return d.key == c->username;
    }
    return false;
}

// Appends a frame and trims the buffer from the front. The QByteArray shares its data, so the same
// bytes serve the buffer, the replay queues and the live sends.
void Gateway::record(Delivery::Kind kind, const QString& key, const QByteArray& frame, qint64 ts)
{
    m_replay.push_back(Delivery { ts, kind, key, frame });
    m_replayBytes += frame.size();
    // Age is measured from the new frame's timestamp, not the clock. With ts = 100000 and a window
    // of 60000, frames before 40000 go and one at exactly 40000 stays.
    const qint64 oldest = ts - m_options.replayWindowMs;
    // Any one of the three limits is enough to drop the front. A single frame larger than
    // replayMaxBytes empties the buffer, itself included. Only the front is examined, so an older
    // timestamp behind a newer one waits its turn.
    while (!m_replay.empty()
        && (m_replay.front().ts < oldest || qsizetype(m_replay.size()) > m_options.replayCap
            || m_replayBytes > m_options.replayMaxBytes)) {
        m_replayBytes -= m_replay.front().frame.size();
        m_replay.pop_front();
    }
}

// Sends the complete list of users and not a change, so a client can replace what it had. Presence
// is not recorded for replay, because only the current state matters.
void Gateway::broadcastPresence()
{
    QStringList users;
    for (const auto& c : m_connections) {
        // A user with two terminals open appears once.
        if (isLive(c.get()) && !users.contains(c->username))
            users << c->username;
    }
    users.sort();
    v1::ServerMessage m;
    m.mutable_presence()->set_online(quint32(users.size()));
    for (const QString& u : users)
        *m.mutable_presence()->add_users() = std8(u);
    const QByteArray frame = bytes(m);
    for (const auto& c : m_connections) {
        if (isLive(c.get()))
            send(c.get(), frame);
    }
}

void Gateway::endSessions(
    const std::function<bool(const Connection*)>& ended, const QString& reason)
{
    for (const auto& c : m_connections) {
        // closeConnection() marks the entry without removing it, so closing from inside this loop
        // is possible.
        if (isLive(c.get()) && ended(c.get()))
            closeConnection(c.get(), errorFrame(reason), reason);
    }
}

void Gateway::tick()
{
    try {
        const qint64 now = m_clock();
        // Runs before the quotes, so a session that ends at this very millisecond gets none of
        // them.
        endSessions([now](const Connection* c) { return c->expMs <= now; },
            QStringLiteral("session expired"));
        if (m_alertsStale)
            reloadAlerts();
        // An exception in this loop abandons the remaining quotes of the tick; the timer carries
        // on with the next.
        for (const Quote& q : m_market.tick(now)) {
            v1::ServerMessage m;
            auto* quote = m.mutable_quote();
            quote->set_symbol(std8(q.symbol));
            quote->set_price(q.price);
            quote->set_bid(q.bid);
            quote->set_ask(q.ask);
            quote->set_ts(q.ts);
            quote->set_source("sandbox");
            const QByteArray frame = bytes(m);
            record(Delivery::Quote, q.symbol, frame, q.ts);
            // Carries just what mayReceive() looks at; the frame is left out.
            const Delivery probe { q.ts, Delivery::Quote, q.symbol, {} };
            for (const auto& c : m_connections) {
                if (isLive(c.get()) && mayReceive(c.get(), probe))
                    send(c.get(), frame);
            }
            // After the quote went out, so a client sees the price before the alert it set off.
            checkAlerts(q.symbol, q.price, q.ts);
        }
    } catch (const std::exception& e) {
        qWarning("sandbox gateway: tick: %s", e.what());
    }
}

void Gateway::reloadAlerts()
{
    try {
        // The new table is built on the side and swapped in at the end, so an exception halfway
        // leaves the old rules complete.
        QHash<QString, QVector<AlertRule>> armed;
        // Keeps the feeds per owner, so a user with many rules is looked up once per reload.
        QHash<QString, QSet<QString>> feedsOf;
        for (const AlertRule& rule : m_store.armedAlerts()) {
            auto feeds = feedsOf.find(rule.username);
            if (feeds == feedsOf.end()) {
                const std::optional<User> owner = m_accounts.find(rule.username);
                // An owner who cannot be found has no feeds, so none of their rules is armed.
                const QStringList codes = owner ? owner->entitlements : QStringList();
                feeds = feedsOf.insert(rule.username, QSet<QString>(codes.cbegin(), codes.cend()));
            }
            // A rule whose owner lost the feed stays armed but does not fire until it is back.
            const Instrument* inst = m_instruments.find(rule.symbol);
            if (inst && feeds->contains(inst->feed()))
                armed[rule.symbol].append(rule);
        }
        m_armed = std::move(armed);
        m_alertsStale = false;
    } catch (const std::exception& e) {
        // Keep the rules known so far; the next tick asks the store again.
        qWarning("sandbox gateway: reloading alert rules: %s", e.what());
        m_alertsStale = true;
    }
}

void Gateway::checkAlerts(const QString& symbol, double price, qint64 ts)
{
    const auto it = m_armed.constFind(symbol);
    if (it == m_armed.cend())
        return;
    // A copy that shares the data: if m_armed is replaced while the loop runs, the rules being
    // walked stay alive.
    const QVector<AlertRule> rules = *it;
    for (const AlertRule& rule : rules) {
        // The threshold itself counts for both directions: at a threshold of 100, a price of 100
        // sets off "above" and its opposite. Any op other than "above" is treated as below.
        const bool hit
            = rule.op == QLatin1String("above") ? price >= rule.threshold : price <= rule.threshold;
        if (!hit)
            continue;
        bool fired = false;
        try {
            // markTriggered succeeds once per rule: a rule fires exactly once.
            fired = m_store.markTriggered(rule.id, price, ts);
        } catch (const std::exception& e) {
            // The rule stays armed and fires on a later tick once the store answers again.
            qWarning("sandbox gateway: firing alert %lld: %s", static_cast<long long>(rule.id),
                e.what());
            continue;
        }
        // m_armed is not edited here, so a rule that has fired can come by again until the next
        // reload; the store's refusal is what stops a second alert.
        if (!fired)
            continue;
        v1::ServerMessage m;
        auto* fire = m.mutable_alert();
        fire->set_rule_id(rule.id);
        fire->set_username(std8(rule.username));
        fire->set_symbol(std8(rule.symbol));
        fire->set_op(std8(rule.op));
        fire->set_threshold(rule.threshold);
        fire->set_price(price);
        fire->set_ts(ts);
        const QByteArray frame = bytes(m);
        // Recorded under the owner's name, so an owner who is offline now still gets the alert on
        // reconnecting while it is in the buffer.
        record(Delivery::Alert, rule.username, frame, ts);
        for (const auto& c : m_connections) {
            if (isLive(c.get()) && c->username == rule.username)
                send(c.get(), frame);
        }
    }
}

// Only resolves the line and reports the result. A line that does not resolve is answered with ok
// = false and does not count as a bad frame.
void Gateway::onCommand(Connection* c, const QString& line)
{
    const QString trimmed = line.trimmed();
    const ResolvedCommand resolved = resolveCommand(trimmed, m_instruments);
    v1::ServerMessage m;
    auto* ack = m.mutable_ack();
    ack->set_command(std8(trimmed));
    ack->set_ok(resolved.ok);
    ack->set_message(std8(resolved.message));
    ack->set_symbol(std8(resolved.symbol));
    ack->set_function(std8(resolved.function));
    ack->set_range(std8(resolved.range));
    send(c, bytes(m));
}

// Returns the reason for a refusal, or an empty string if the user may write to the channel. It
// only asks the limiter; onChat() books the new channel once the line has been stored.
QString Gateway::refuseNewChannel(const Connection* c, const QString& channel)
{
    if (DataService::publicChannels().contains(channel) || m_store.channelExists(channel))
        return {};
    const qint64 waitMs = m_newChannels.waitMs(c->username, m_clock());
    // The wait is rounded up to whole seconds: 1 ms is shown as 1 s and 1001 ms as 2 s, so a
    // client that waits as told does not come back early.
    if (waitMs > 0)
        return QStringLiteral("too many new channels: at most %1 a minute; try again in %2 s")
            .arg(m_options.newChannelsPerMinute)
            .arg((waitMs + 999) / 1000);
    if (m_store.channelsOpenedBy(c->username) >= m_options.maxChannelsPerUser)
        return QStringLiteral("you have opened %1 channels, the most one user may open")
            .arg(m_options.maxChannelsPerUser);
    return {};
}

// Checks the text, then the channel, and the rate last, so a line refused for another reason does
// not use up the sender's allowance.
void Gateway::onChat(Connection* c, const QString& channel, const QString& rawBody)
{
    const QString body = rawBody.trimmed();
    if (body.isEmpty()) {
        send(c, errorFrame(QStringLiteral("empty chat line")));
        return;
    }
    if (hasDirectionControls(body)) {
        send(c,
            errorFrame(QStringLiteral(
                "chat line must not contain direction-override or isolate characters")));
        return;
    }
    if (body.size() > MAX_CHAT_BODY) {
        send(c,
            errorFrame(QStringLiteral("chat line longer than %1 characters").arg(MAX_CHAT_BODY)));
        return;
    }
    const auto dm = dmParticipants(channel);
    bool opening = false;
    // Direct channels skip the public name pattern and the limits on new channels. The pattern
    // allows no colon, so a public channel cannot pass for a direct one.
    if (channel.startsWith(QLatin1String("dm:"))) {
        if (!dm || (dm->first != c->username && dm->second != c->username)) {
            send(c, errorFrame(QStringLiteral("not a participant of %1").arg(channel)));
            return;
        }
        const QString peer = dm->first == c->username ? dm->second : dm->first;
        // Keeps channels from being stored for a peer who does not exist.
        if (!m_accounts.find(peer)) {
            send(c, errorFrame(QStringLiteral("unknown user %1").arg(peer)));
            return;
        }
    } else if (!PUBLIC_CHANNEL.match(channel).hasMatch()) {
        send(c, errorFrame(QStringLiteral("invalid channel name")));
        return;
    } else {
        const QString refusal = refuseNewChannel(c, channel);
        if (!refusal.isEmpty()) {
            send(c, errorFrame(refusal));
            return;
        }
        // An empty refusal covers both an existing channel and a permitted new one, so the
        // question is asked again, before the line is stored and the channel exists.
        opening
            = !DataService::publicChannels().contains(channel) && !m_store.channelExists(channel);
    }
    const qint64 now = m_clock();
    // Counted per user name, so several connections of one user share the same allowance.
    if (!m_chatLines.take(c->username, now)) {
        send(c,
            errorFrame(QStringLiteral("slow down: at most %1 chat lines a second")
                           .arg(m_options.chatLinesPerSecond)));
        return;
    }
    // The sender is the session's identity, whatever the client wrote.
    const ChatLine line = m_store.appendChat(channel, c->username, c->displayName, body);
    // Booked only after the store accepted the line: if appendChat() throws, the attempt costs the
    // user no new channel.
    if (opening)
        m_newChannels.add(c->username, now);
    deliverChat(line);
}

// Sends a stored line to those who may read the channel, the sender included, who thereby sees it
// with the stored time and sender name.
void Gateway::deliverChat(const ChatLine& line)
{
    v1::ServerMessage m;
    auto* chat = m.mutable_chat();
    chat->set_channel(std8(line.channel));
    chat->set_sender(std8(line.sender));
    chat->set_body(std8(line.body));
    chat->set_ts(line.ts);
    const QByteArray frame = bytes(m);
    record(Delivery::Chat, line.channel, frame, line.ts);
    const Delivery probe { line.ts, Delivery::Chat, line.channel, {} };
    for (const auto& other : m_connections) {
        if (isLive(other.get()) && mayReceive(other.get(), probe))
            send(other.get(), frame);
    }
}

void Gateway::chatter()
{
    static const char* const channels[] = { "general", "crypto" };
    static const char* const speakers[] = { "alice", "bob" };
    static const char* const lines[] = { "anyone watching the funding rates on the perps?",
        "BTC through the highs again", "bid wall at the round number, looks thin",
        "rates desk says the curve steepens into the print", "ETH/BTC grinding lower all week",
        "who has the calendar for tomorrow?", "volume is picking up into the close",
        "that wick was a stop run, nothing more" };
    const quint64 n = m_chatterLines++;
    const QString channel = QString::fromLatin1(channels[n % std::size(channels)]);
    const QString username
        = QString::fromLatin1(speakers[(n / std::size(channels)) % std::size(speakers)]);
    const std::optional<User> speaker = m_accounts.find(username);
    if (!speaker)
        return;
    // The text repeats after eight lines; the running number keeps the bodies distinct.
    const QString body = QStringLiteral("%1 (%2)")
                             .arg(QString::fromLatin1(lines[n % std::size(lines)]))
                             .arg(n + 1);
    deliverChat(m_store.appendChat(channel, username, speaker->displayName, body));
}

void Gateway::publishNews(const NewsItem& item)
{
    v1::ServerMessage m;
    auto* news = m.mutable_news();
    news->set_id(std8(item.id));
    news->set_symbol(std8(item.symbol));
    news->set_headline(std8(item.headline));
    news->set_source(std8(item.source));
    news->set_url(std8(item.url));
    news->set_ts(item.ts);
    news->set_score(item.score);
    news->set_tone(std8(item.tone));
    const QByteArray frame = bytes(m);
    // A market-wide item has an empty symbol as its key, which mayReceive() lets through to
    // everyone.
    record(Delivery::News, item.symbol, frame, item.ts);
    const Delivery probe { item.ts, Delivery::News, item.symbol, {} };
    for (const auto& c : m_connections) {
        if (isLive(c.get()) && mayReceive(c.get(), probe))
            send(c.get(), frame);
    }
}

void Gateway::generateHeadline()
{
    // One subject of each kind the wire covers, and a market-wide item; each subject moves on
    // to its next wording every round.
    static const char* const symbols[]
        = { "BTC-USD", "ETH-USD", "AAPL", "MSFT", "NVDA", "TSLA", "SPY", "CL=F", "EURUSD", "" };
    const quint64 n = m_headlines++;
    const QString symbol = QString::fromLatin1(symbols[n % std::size(symbols)]);
    // With ten entries, n = 23 picks index 3, MSFT, in round 2, so a subject's wording moves on
    // only after the others have had their turn.
    const quint64 round = n / std::size(symbols);
    // A symbol that find() does not know becomes a market-wide item, published without a symbol.
    const Instrument* subject = m_instruments.find(symbol);
    const QString headline = subject ? headlineAbout(*subject, round) : marketHeadline(round);
    // Publishing announces the item; the newsPublished handler delivers it.
    m_news.publish(m_news.make(
        subject ? symbol : QString(), headline, QStringLiteral("Sandbox Wire"), m_clock()));
}

// Applies changed grants to the user's open connections without a new sign-in, and sends them the
// complete new list.
void Gateway::onEntitlements(const QString& username, const QStringList& entitlements)
{
    QStringList sorted = entitlements;
    sorted.sort();
    v1::ServerMessage m;
    auto* update = m.mutable_entitlements();
    update->set_username(std8(username));
    for (const QString& feed : sorted)
        *update->add_entitlements() = std8(feed);
    const QByteArray frame = bytes(m);
    for (const auto& c : m_connections) {
        if (isLive(c.get()) && c->username == username) {
            // Replaced before the notice is sent, so the next delivery is already judged by the
            // new grants.
            c->feeds = QSet<QString>(sorted.cbegin(), sorted.cend());
            send(c.get(), frame);
        }
    }
    // Alert rules follow the feeds: a revoked feed's rules stop firing.
    reloadAlerts();
}

} // namespace sandbox
