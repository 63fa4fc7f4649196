#include "Gateway.h"

#include "Accounts.h"
#include "CommandGrammar.h"
#include "Instruments.h"
#include "News.h"
#include "SandboxEvents.h"

#include "verdanix/v1/gateway.pb.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

namespace sandbox {

namespace v1 = verdanix::v1;

struct Gateway::Connection
{
    std::unique_ptr<QWebSocket, void (*)(QWebSocket*)> socket { nullptr, [](QWebSocket* s) { s->deleteLater(); } };
    bool authed = false;
    QString username;
    QString displayName;
    QSet<QString> feeds;
};

namespace {
const QRegularExpression PUBLIC_CHANNEL { QStringLiteral("^[a-z0-9_-]{1,24}$") };
constexpr int MAX_CHAT_BODY = 2000;

QByteArray bytes(const v1::ServerMessage& m)
{
    const std::string s = m.SerializeAsString();
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string std8(const QString& s)
{
    return s.toStdString();
}

QByteArray errorFrame(const QString& message)
{
    v1::ServerMessage m;
    m.mutable_error()->set_message(std8(message));
    return bytes(m);
}

QByteArray authFailure(const QString& message)
{
    v1::ServerMessage m;
    m.mutable_auth_result()->set_ok(false);
    m.mutable_auth_result()->set_message(std8(message));
    return bytes(m);
}

/// The two participants of "dm:a:b", or none when the name is not a canonical direct channel.
std::optional<std::pair<QString, QString>> dmParticipants(const QString& channel)
{
    if (!channel.startsWith(QLatin1String("dm:")))
        return std::nullopt;
    const QStringList parts = channel.mid(3).split(QLatin1Char(':'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty() || parts[1] < parts[0])
        return std::nullopt;
    return std::make_pair(parts[0], parts[1]);
}
} // namespace

Gateway::Gateway(Market& market, const Instruments& instruments, Accounts& accounts, UserStore& store,
    NewsStore& news, SandboxEvents& events, Clock clock, GatewayOptions options, QObject* parent)
    : QObject(parent)
    , m_market(market)
    , m_instruments(instruments)
    , m_accounts(accounts)
    , m_store(store)
    , m_news(news)
    , m_events(events)
    , m_clock(std::move(clock))
    , m_options(options)
    , m_server(new QWebSocketServer(QStringLiteral("verdanix-gateway"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &Gateway::onNewConnection);
    connect(&m_ticker, &QTimer::timeout, this, &Gateway::tick);
    m_ticker.setInterval(m_options.tickMs);
    connect(&m_newsTimer, &QTimer::timeout, this, &Gateway::generateHeadline);
    if (m_options.newsEveryMs > 0)
        m_newsTimer.setInterval(m_options.newsEveryMs);

    connect(&events, &SandboxEvents::entitlementsChanged, this, &Gateway::onEntitlements);
    connect(&events, &SandboxEvents::alertRulesChanged, this, &Gateway::reloadAlerts);
    connect(&events, &SandboxEvents::newsPublished, this, [this](const QString& id) {
        const QVector<NewsItem> items = m_news.latest([](const NewsItem&) { return true; }, QString(), 50);
        for (const NewsItem& item : items) {
            if (item.id == id) {
                publishNews(item);
                return;
            }
        }
    });
    reloadAlerts();
}

Gateway::~Gateway()
{
    m_ticker.stop();
    for (auto& c : m_connections) {
        c->socket->disconnect(this);
        c->socket->abort();
    }
}

quint16 Gateway::listen(quint16 port)
{
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return 0;
    m_ticker.start();
    if (m_options.newsEveryMs > 0)
        m_newsTimer.start();
    return m_server->serverPort();
}

int Gateway::connections() const
{
    return int(std::count_if(m_connections.cbegin(), m_connections.cend(), [](const auto& c) { return c->authed; }));
}

void Gateway::onNewConnection()
{
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        if (socket->requestUrl().path() != QLatin1String("/ws")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unknown path"));
            socket->deleteLater();
            continue;
        }
        socket->setMaxAllowedIncomingFrameSize(m_options.maxFrameBytes);
        socket->setMaxAllowedIncomingMessageSize(m_options.maxFrameBytes);
        auto c = std::make_unique<Connection>();
        c->socket.reset(socket);
        Connection* raw = c.get();
        m_connections.push_back(std::move(c));
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, raw](const QByteArray& frame) { onBinary(raw, frame); });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, raw](const QString&) {
            send(raw, errorFrame(QStringLiteral("binary protobuf frames only")));
        });
        connect(socket, &QWebSocket::disconnected, this, [this, raw] { drop(raw); });
    }
}

void Gateway::drop(Connection* c)
{
    const auto it = std::find_if(m_connections.begin(), m_connections.end(), [c](const auto& p) { return p.get() == c; });
    if (it == m_connections.end())
        return;
    const bool wasAuthed = c->authed;
    c->socket->disconnect(this);
    m_connections.erase(it);
    if (wasAuthed)
        broadcastPresence();
}

void Gateway::send(Connection* c, const QByteArray& frame)
{
    QWebSocket* socket = c->socket.get();
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    // A client that does not read is cut off instead of growing our memory without bound.
    if (socket->bytesToWrite() > m_options.maxPendingBytes) {
        socket->abort();
        return;
    }
    socket->sendBinaryMessage(frame);
}

void Gateway::onBinary(Connection* c, const QByteArray& frame)
{
    v1::ClientMessage message;
    if (!message.ParseFromArray(frame.constData(), int(frame.size()))) {
        send(c, errorFrame(QStringLiteral("undecodable frame")));
        return;
    }
    if (!c->authed) {
        if (message.payload_case() != v1::ClientMessage::kAuth) {
            send(c, authFailure(QStringLiteral("the first frame must be Auth")));
            c->socket->close();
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
        onChat(c, QString::fromStdString(message.chat().channel()), QString::fromStdString(message.chat().body()));
        break;
    case v1::ClientMessage::kAuth:
        send(c, errorFrame(QStringLiteral("already authenticated")));
        break;
    default:
        send(c, errorFrame(QStringLiteral("unsupported frame")));
        break;
    }
}

void Gateway::onAuth(Connection* c, const QString& token, qint64 since)
{
    const std::optional<User> user = m_accounts.authenticateToken(token);
    if (!user) {
        send(c, authFailure(QStringLiteral("invalid or expired session")));
        c->socket->close();
        return;
    }
    c->authed = true;
    c->username = user->username;
    c->displayName = user->displayName;
    QStringList feeds = user->entitlements;
    feeds.sort();
    c->feeds = QSet<QString>(feeds.cbegin(), feeds.cend());

    v1::ServerMessage m;
    auto* result = m.mutable_auth_result();
    result->set_ok(true);
    result->set_user(std8(user->displayName));
    for (const QString& feed : feeds)
        *result->add_entitlements() = std8(feed);
    send(c, bytes(m));

    if (since > 0) {
        // Everything since the watermark, in order, under the grants the connection has now.
        for (const Delivery& d : m_replay) {
            if (d.ts >= since && mayReceive(c, d))
                send(c, d.frame);
        }
    }
    broadcastPresence();
}

bool Gateway::mayReceive(const Connection* c, const Delivery& d) const
{
    switch (d.kind) {
    case Delivery::Quote: {
        const Instrument* inst = m_instruments.find(d.key);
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
        return !dm || dm->first == c->username || dm->second == c->username;
    }
    case Delivery::Alert:
        return d.key == c->username;
    }
    return false;
}

void Gateway::record(Delivery::Kind kind, const QString& key, const QByteArray& frame, qint64 ts)
{
    m_replay.push_back(Delivery { ts, kind, key, frame });
    const qint64 oldest = ts - m_options.replayWindowMs;
    while (!m_replay.empty() && (m_replay.front().ts < oldest || qsizetype(m_replay.size()) > m_options.replayCap))
        m_replay.pop_front();
}

void Gateway::broadcastPresence()
{
    QStringList users;
    for (const auto& c : m_connections) {
        if (c->authed && !users.contains(c->username))
            users << c->username;
    }
    users.sort();
    v1::ServerMessage m;
    m.mutable_presence()->set_online(quint32(users.size()));
    for (const QString& u : users)
        *m.mutable_presence()->add_users() = std8(u);
    const QByteArray frame = bytes(m);
    for (const auto& c : m_connections) {
        if (c->authed)
            send(c.get(), frame);
    }
}

void Gateway::tick()
{
    const qint64 now = m_clock();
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
        const Delivery probe { q.ts, Delivery::Quote, q.symbol, {} };
        for (const auto& c : m_connections) {
            if (c->authed && mayReceive(c.get(), probe))
                send(c.get(), frame);
        }
        checkAlerts(q.symbol, q.price, q.ts);
    }
}

void Gateway::reloadAlerts()
{
    m_armed.clear();
    for (const AlertRule& rule : m_store.armedAlerts())
        m_armed[rule.symbol].append(rule);
}

void Gateway::checkAlerts(const QString& symbol, double price, qint64 ts)
{
    const auto it = m_armed.constFind(symbol);
    if (it == m_armed.cend())
        return;
    const QVector<AlertRule> rules = *it;
    for (const AlertRule& rule : rules) {
        const bool hit = rule.op == QLatin1String("above") ? price >= rule.threshold : price <= rule.threshold;
        // markTriggered succeeds once per rule: a rule fires exactly once.
        if (!hit || !m_store.markTriggered(rule.id, price, ts))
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
        record(Delivery::Alert, rule.username, frame, ts);
        for (const auto& c : m_connections) {
            if (c->authed && c->username == rule.username)
                send(c.get(), frame);
        }
    }
    reloadAlerts();
}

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

void Gateway::onChat(Connection* c, const QString& channel, const QString& rawBody)
{
    const QString body = rawBody.trimmed();
    if (body.isEmpty()) {
        send(c, errorFrame(QStringLiteral("empty chat line")));
        return;
    }
    if (body.size() > MAX_CHAT_BODY) {
        send(c, errorFrame(QStringLiteral("chat line longer than %1 characters").arg(MAX_CHAT_BODY)));
        return;
    }
    const auto dm = dmParticipants(channel);
    if (channel.startsWith(QLatin1String("dm:"))) {
        if (!dm || (dm->first != c->username && dm->second != c->username)) {
            send(c, errorFrame(QStringLiteral("not a participant of %1").arg(channel)));
            return;
        }
        const QString peer = dm->first == c->username ? dm->second : dm->first;
        if (!m_accounts.find(peer)) {
            send(c, errorFrame(QStringLiteral("unknown user %1").arg(peer)));
            return;
        }
    } else if (!PUBLIC_CHANNEL.match(channel).hasMatch()) {
        send(c, errorFrame(QStringLiteral("invalid channel name")));
        return;
    }
    // The sender is the session's identity, whatever the client wrote.
    const ChatLine line = m_store.appendChat(channel, c->username, c->displayName, body);
    v1::ServerMessage m;
    auto* chat = m.mutable_chat();
    chat->set_channel(std8(line.channel));
    chat->set_sender(std8(line.sender));
    chat->set_body(std8(line.body));
    chat->set_ts(line.ts);
    const QByteArray frame = bytes(m);
    record(Delivery::Chat, channel, frame, line.ts);
    const Delivery probe { line.ts, Delivery::Chat, channel, {} };
    for (const auto& other : m_connections) {
        if (other->authed && mayReceive(other.get(), probe))
            send(other.get(), frame);
    }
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
    record(Delivery::News, item.symbol, frame, item.ts);
    const Delivery probe { item.ts, Delivery::News, item.symbol, {} };
    for (const auto& c : m_connections) {
        if (c->authed && mayReceive(c.get(), probe))
            send(c.get(), frame);
    }
}

void Gateway::generateHeadline()
{
    static const char* const templates[] = {
        "%1 shares rise as traders cheer strong demand",
        "%1 slips after analysts warn of weaker margins",
        "%1 holds steady ahead of quarterly results",
        "%1 rallies on record volume",
        "%1 falls as investors take profits",
    };
    static const char* const symbols[] = { "BTC-USD", "ETH-USD", "AAPL", "MSFT", "NVDA", "TSLA", "SPY", "" };
    const quint64 n = m_headlines++;
    const QString symbol = QString::fromLatin1(symbols[n % std::size(symbols)]);
    const QString subject = symbol.isEmpty() ? QStringLiteral("Markets") : symbol;
    const QString headline = QString::fromLatin1(templates[(n / 3) % std::size(templates)]).arg(subject);
    // Publishing announces the item; the newsPublished handler delivers it.
    m_news.publish(m_news.make(symbol, headline, QStringLiteral("Sandbox Wire"), m_clock()));
}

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
        if (c->authed && c->username == username) {
            c->feeds = QSet<QString>(sorted.cbegin(), sorted.cend());
            send(c.get(), frame);
        }
    }
}

} // namespace sandbox
