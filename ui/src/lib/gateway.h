#pragma once

#include "GatewaySocket.h"
#include "GatewayState.h"
#include "Timer.h"
#include "auth.h"
#include "limits.h"
#include "wire.h"

#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

#include "verdanix/v1/gateway.pb.h"

namespace verdanix::core {

/// The gateway's answer to one command line, as it came.
struct CommandAck
{
    QString command; ///< the line as the gateway read it (trimmed)
    bool ok = false;
    QString message;
    QString fn;
    QString symbol;
    QString range;
};

/// The live connection to the gateway: owns the socket, authenticates with the session's token
/// and the replay watermark, reconnects every 1500 ms after a drop, folds every server frame into
/// `state()`, seeds the chat rails, news and watchlist from the data service, and sends commands
/// and chat lines. GUI thread only.
class Gateway final : public QObject
{
    Q_OBJECT
public:
    static constexpr int RECONNECT_DELAY_MS = 1500;
    /// A ping goes out this often on an authenticated connection.
    static constexpr int PING_INTERVAL_MS = 15'000;
    /// How long the gateway may stay silent after a ping, and how long the handshake and the
    /// answer to Auth may take. Past it the connection is taken for dead and dropped, and the
    /// reconnect rule applies: a silent socket must not pass for a live one (the top bar would
    /// show "● LIVE" beside stale prices).
    static constexpr int LIVENESS_TIMEOUT_MS = 10'000;

    /// Builds the state from `session`, starts the seeding requests and opens the connection.
    /// `onAuthFailed` runs once, from the event loop, after the gateway rejected the session; the
    /// client is stopped for good by then. `socket` is taken over (the WebSocket when null).
    Gateway(const AuthState& session, std::function<void()> onAuthFailed,
        GatewaySocket* socket = nullptr, QObject* parent = nullptr);
    ~Gateway() override;

    GatewayState& state() { return *m_state; }
    const GatewayState& state() const { return *m_state; }

    /// Sends one command line; `newPanel` asks for a new panel instead of retargeting the
    /// focused one. Dropped without a trace while the socket is not open.
    void command(const QString& line, bool newPanel = false);
    /// Sends one chat line to the active channel; dropped while the socket is not open.
    void chat(const QString& body);
    void setChannel(const QString& channel);
    void openDm(const QString& username);
    /// Adds the symbol to the watchlist, or removes it when it is there.
    void toggleWatch(const QString& symbol);
    /// Stops the client for good: no reconnection, socket closed.
    void close();
    /// Whether commands go out now: the socket is open and the session accepted.
    bool isLive() const { return m_socket->isOpen() && m_state->authed(); }
    /// Writes `line` into the command log as it is (a command from elsewhere, with its marker).
    void writeLog(const QString& line);
    /// Writes a failure of the session's own work (a layout that could not be saved) into the
    /// command log as "✗ " and `text`.
    void reportFailure(const QString& text);
    /// Writes a finished piece of the session's own work (an alert armed from a chart) into the
    /// command log as "✓ " and `text`.
    void reportDone(const QString& text);

    /// Decodes and folds one received binary frame (the socket's path; public for benchmarks).
    /// Ignored once the client is closed, and when larger than MAX_FRAME_BYTES.
    void handleFrame(const QByteArray& frame);
    /// The replay watermark: arrival time (epoch ms) of the last decodable frame; 0 before any.
    double lastFrameAt() const { return m_lastFrameAt; }
    bool isClosed() const { return m_closed; }
    bool reconnectPending() const { return m_retry.isActive(); }
    /// Shortens the reconnect delay (tests); the log line keeps its wording.
    void setReconnectDelayMs(int delayMs) { m_retryDelayMs = delayMs; }

signals:
    /// Every acknowledgement, once the state has taken it (the panel is routed by then).
    void acknowledged(const verdanix::core::CommandAck& ack);

private:
    void connectSocket();
    void onOpened();
    void onClosed();
    void sendPing();
    void onDeadline();
    void dispatch(const verdanix::v1::ServerMessage& message);
    void onAuthResult(const verdanix::v1::AuthResult& result);
    void onQuote(const verdanix::v1::Quote& quote);
    void onAck(const verdanix::v1::Ack& ack);
    void onPresence(const verdanix::v1::Presence& presence);
    void onEntitlements(const verdanix::v1::EntitlementUpdate& update);
    void onAlert(const verdanix::v1::AlertFire& alert);
    void onNews(const verdanix::v1::NewsItem& item);
    void onChat(const verdanix::v1::ChatMessage& message);
    void seed();
    void refreshSessionOnce();
    void loadChannel(const QString& channel);

    GatewayState* m_state;
    QString m_token;
    std::function<void()> m_onAuthFailed;
    GatewaySocket* m_socket;
    SystemTimer m_retry;
    int m_retryDelayMs = RECONNECT_DELAY_MS;
    SystemTimer m_ping;
    SystemTimer m_deadline; // of the handshake, the Auth answer or the answer to a ping
    enum class Phase { Connecting, Authenticating, Live } m_phase = Phase::Connecting;
    bool m_heard = false; // a frame or a pong arrived since the last ping
    int m_dmConversations = 0; // direct-message channels whose lines are held
    bool m_refreshing = false; // a session refresh is on its way
    bool m_refreshAgain = false; // grants changed again while it was
    bool m_closed = false;
    int m_fnSeq = 0;
    bool m_pendingNew = false;
    double m_lastFrameAt = 0;
    RecentSet m_alertKeys { ALERT_KEYS_WINDOW };
    RecentSet m_newsIds { NEWS_IDS_WINDOW };
    QSet<QString> m_loaded;
    FrameDecoder m_decoder;
    StringPool m_texts;
    WireIndex<QuoteSlot> m_quoteSlots; // a symbol's bytes to its slot in the state
};

/// Creates the gateway client of a signed-in session.
std::unique_ptr<Gateway> createGateway(
    const AuthState& session, std::function<void()> onAuthFailed);

} // namespace verdanix::core
