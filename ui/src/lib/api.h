#pragma once

#include "records.h"
#include "refdata.h"
#include "service.h"

#include <QJsonValue>
#include <QStringList>

#include <optional>

class QObject;

namespace verdanix::core {

// The data service client: one asynchronous operation per endpoint, each with the session's bearer
// header. `done` runs on the GUI thread unless `context` was destroyed first. Text parameters are
// percent-encoded as one URI component; numbers are decimal integers.

void searchSecurities(QObject* context, const QString& query, Callback<QList<SearchResult>> done);

inline constexpr int DEFAULT_GRANULARITY = 3600;
void fetchBars(
    QObject* context, const QString& symbol, int granularitySecs, Callback<QList<Bar>> done);
void fetchBars(QObject* context, const QString& symbol, Callback<QList<Bar>> done);
/// The call that fetchBars sends.
ServiceCall barsCall(const QString& symbol, int granularitySecs);
/// fetchBars whose bars are turned into what the caller draws on the worker that decoded them:
/// `prepare` takes the bars by value and must touch nothing else (no widget, no shared state).
template <typename T, typename Prepare>
void fetchPreparedBars(
    QObject* context, const QString& symbol, int granularitySecs, Prepare prepare, Callback<T> done)
{
    sendCallOffThread<T>(
        context, barsCall(symbol, granularitySecs),
        [prepare = std::move(prepare)](
            const QJsonValue& v) { return prepare(json::list(v, readBar)); },
        std::move(done));
}

inline constexpr int DEFAULT_CHAT_LIMIT = 50;
void fetchChatHistory(
    QObject* context, const QString& channel, int limit, Callback<QList<ChatMessage>> done);
void fetchChatHistory(QObject* context, const QString& channel, Callback<QList<ChatMessage>> done);
void fetchUsers(QObject* context, Callback<QList<UserInfo>> done);
void fetchChannels(QObject* context, Callback<QStringList> done);

void fetchWatchlist(QObject* context, Callback<QStringList> done);
void addWatch(QObject* context, const QString& symbol, Callback<QStringList> done);
void removeWatch(QObject* context, const QString& symbol, Callback<QStringList> done);

void putPosition(QObject* context, const QString& symbol, double qty, double avgCost,
    Callback<QList<Position>> done);
void deletePosition(QObject* context, const QString& symbol, Callback<QList<Position>> done);

void fetchAlerts(QObject* context, Callback<QList<AlertRule>> done);
void createAlert(QObject* context, const QString& symbol, const QString& op, double threshold,
    Callback<QList<AlertRule>> done);
void deleteAlert(QObject* context, qint64 id, Callback<QList<AlertRule>> done);

/// The saved layout, or none when the service holds none (null body, no "layout", or null).
void fetchWorkspace(QObject* context, Callback<std::optional<QJsonValue>> done);
void saveWorkspace(QObject* context, const QJsonValue& layout, Callback<void> done);

/// One of the user's named workspaces (the single layout above is the one named "main").
struct WorkspaceInfo
{
    QString name;
    qint64 updatedAtMs = 0;
    bool operator==(const WorkspaceInfo&) const = default;
};
/// The user's workspaces, oldest first.
void fetchWorkspaces(QObject* context, Callback<QList<WorkspaceInfo>> done);
/// The layout saved as workspace `name`, or none when it holds none.
void fetchNamedWorkspace(
    QObject* context, const QString& name, Callback<std::optional<QJsonValue>> done);
/// Refusals (a bad name, a 21st workspace) fail with the service's own text.
void saveNamedWorkspace(
    QObject* context, const QString& name, const QJsonValue& layout, Callback<void> done);
void deleteNamedWorkspace(QObject* context, const QString& name, Callback<void> done);

inline constexpr int DEFAULT_NEWS_LIMIT = 50;
void fetchNews(QObject* context, const QString& symbol, int limit, Callback<QList<NewsItem>> done);
void fetchNews(QObject* context, Callback<QList<NewsItem>> done);

void fetchAdminUsers(QObject* context, Callback<QList<AdminUser>> done);
void adminGrant(QObject* context, const QString& username, const QString& code,
    Callback<QList<AdminUser>> done);
void adminRevoke(QObject* context, const QString& username, const QString& code,
    Callback<QList<AdminUser>> done);

// Reference data.
void fetchYieldCurve(QObject* context, Callback<YieldCurve> done);
void fetchCommodities(QObject* context, Callback<CommodityBoard> done);
void fetchCommodityCurve(QObject* context, const QString& symbol, Callback<CommodityCurve> done);
void fetchEconomics(QObject* context, Callback<EcoReport> done);
void fetchEvents(QObject* context, const QString& symbol, Callback<EventsReport> done);
void fetchFundamentals(QObject* context, const QString& symbol, Callback<FaReport> done);

} // namespace verdanix::core
