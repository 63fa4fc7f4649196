#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::core {

// Records of the data service (JSON, snake_case on the wire) and the records the gateway client
// builds from frames. Instants are epoch milliseconds held as doubles, as the wire gives them.

/// One historical candle (not the protobuf message of the same name).
struct Bar
{
    QString symbol;
    double ts = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    double volume = 0;
    QString source;
};

/// One hit of the security finder.
struct SearchResult
{
    QString symbol;
    QString name;
    QString exchange;
    QString type;
};

/// A chat line, live or from history; `sender` is the display name stamped by the gateway.
struct ChatMessage
{
    QString channel;
    QString sender;
    QString body;
    double ts = 0;
    bool operator==(const ChatMessage&) const = default;
};

/// One user of the chat rail.
struct UserInfo
{
    QString username;
    QString displayName;
};

/// One holding of the user's book.
struct Position
{
    QString symbol;
    double qty = 0;
    double avgCost = 0;
};

/// One price-alert rule of the user (the JSON record, not the protobuf message).
struct AlertRule
{
    qint64 id = 0;
    QString symbol;
    QString op;
    double threshold = 0;
    QString status;
    std::optional<double> firedPrice;
    std::optional<double> triggeredAt;

    /// "triggered" once fired; any other status reads as armed.
    bool triggered() const { return status == QLatin1String("triggered"); }
};

/// One user of the entitlement roster.
struct AdminUser
{
    QString username;
    QString displayName;
    QString role;
    QStringList entitlements;
};

/// A headline tied to at most one symbol; `tone` is never empty ("neu" when none was given).
struct NewsItem
{
    QString id;
    QString symbol;
    QString headline;
    QString source;
    QString url;
    double ts = 0;
    double score = 0;
    QString tone;
    bool operator==(const NewsItem&) const = default;
};

/// One live price update from the gateway.
struct Quote
{
    QString symbol;
    double price = 0;
    double bid = 0;
    double ask = 0;
    double ts = 0;
    QString source;
    bool operator==(const Quote&) const = default;
};

/// One firing of a price alert as delivered by the gateway.
struct AlertFireItem
{
    double ruleId = 0;
    QString symbol;
    QString op;
    double threshold = 0;
    double price = 0;
    double ts = 0;
    bool operator==(const AlertFireItem&) const = default;
};

Bar readBar(const QJsonObject& o);
SearchResult readSearchResult(const QJsonObject& o);
ChatMessage readChatMessage(const QJsonObject& o);
UserInfo readUserInfo(const QJsonObject& o);
Position readPosition(const QJsonObject& o);
AlertRule readAlertRule(const QJsonObject& o);
AdminUser readAdminUser(const QJsonObject& o);
NewsItem readNewsItem(const QJsonObject& o);

} // namespace verdanix::core
