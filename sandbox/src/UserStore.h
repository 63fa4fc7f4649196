#pragma once

#include "Database.h"
#include "Market.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace sandbox {

class SandboxEvents;

struct Position
{
    QString symbol;
    double qty = 0;
    double avgCost = 0;
};

struct AlertRule
{
    std::int64_t id = 0;
    QString username;
    QString symbol;
    QString op; ///< "above" or "below"
    double threshold = 0;
    QString status; ///< "armed" or "triggered"
    std::optional<double> firedPrice;
    std::optional<std::int64_t> triggeredAt;
};

struct ChatLine
{
    QString channel;
    QString sender; ///< display name, stamped from the authenticated identity
    QString username;
    QString body;
    std::int64_t ts = 0;
};

/// One stored workspace as the list shows it.
struct WorkspaceEntry
{
    QString name;
    std::int64_t updatedMs = 0;
};

/// The per-user records (watchlist, positions, alert rules, workspaces, chart drawings) and the
/// chat archive. Validation of symbols and feeds belongs to the caller; this class only stores, in
/// order. Each channel keeps its newest CHAT_KEEP_LINES lines, the most the history endpoint
/// serves.
class UserStore
{
public:
    static constexpr int CHAT_KEEP_LINES = 1000;

    UserStore(Database& db, SandboxEvents* events, Clock clock);

    void createSchema();
    /// Sample watchlists, books and a few chat lines, once, for the sample accounts.
    void seedSamples();
    /// Records the @p listed public channels as opened by nobody, and the channels of lines
    /// stored before openers were recorded as opened by their first writer.
    void noteChannels(const QStringList& listed);

    QStringList watchlist(const QString& user) const;
    void addWatch(const QString& user, const QString& symbol);
    void removeWatch(const QString& user, const QString& symbol);

    QVector<Position> positions(const QString& user) const;
    void putPosition(const QString& user, const QString& symbol, double qty, double avgCost);
    void deletePosition(const QString& user, const QString& symbol);

    QVector<AlertRule> alerts(const QString& user) const;
    std::int64_t createAlert(
        const QString& user, const QString& symbol, const QString& op, double threshold);
    /// False when the rule does not exist or is not the user's.
    bool deleteAlert(const QString& user, std::int64_t id);
    /// Every armed rule of every user (the gateway's alert engine).
    QVector<AlertRule> armedAlerts() const;
    /// Marks an armed rule fired; false when it was not armed (fires once).
    bool markTriggered(std::int64_t id, double price, std::int64_t ts);

    /// The most workspaces one user keeps.
    static constexpr int MAX_WORKSPACES = 20;
    /// The layout saved as workspace @p name, as JSON text, or none.
    std::optional<QByteArray> workspace(const QString& user, const QString& name) const;
    /// The user's workspaces, oldest first.
    QVector<WorkspaceEntry> workspaces(const QString& user) const;
    /// Stores @p layoutJson as workspace @p name, stamped now. False, storing nothing, when it
    /// would be a new workspace beyond MAX_WORKSPACES.
    bool saveWorkspace(const QString& user, const QString& name, const QByteArray& layoutJson);
    /// False when the user has no workspace of that name.
    bool deleteWorkspace(const QString& user, const QString& name);

    /// The drawings @p user keeps on @p symbol as canonical JSON text, or none.
    std::optional<QByteArray> drawings(const QString& user, const QString& symbol) const;
    /// Replaces the drawings of @p user on @p symbol with @p json (already checked).
    void saveDrawings(const QString& user, const QString& symbol, const QByteArray& json);

    /// Stores a chat line stamped now and announces it. The first line of a public channel
    /// records its sender as the one who opened it; the channel's oldest lines beyond
    /// CHAT_KEEP_LINES go.
    ChatLine appendChat(const QString& channel, const QString& username, const QString& sender,
        const QString& body);
    /// Whether public channel @p channel has ever had a line.
    bool channelExists(const QString& channel) const;
    /// How many public channels @p username opened.
    int channelsOpenedBy(const QString& username) const;
    /// The last @p limit lines of @p channel, oldest first.
    QVector<ChatLine> chatHistory(const QString& channel, int limit) const;

private:
    Database& m_db;
    SandboxEvents* m_events;
    Clock m_clock;
};

} // namespace sandbox
