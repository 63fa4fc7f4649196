/*
 * Turns JSON objects into plain record structs, one reader per record. Missing or mistyped fields
 * take the lenient defaults of the json readers, so even an empty object yields a record. Chat,
 * user and news text is clipped on entry, while the other records keep their strings at full
 * length. The initializers are positional, so their order must follow the members in records.h.
 */
#include "records.h"

#include "json.h"
#include "limits.h"

namespace verdanix::core {

using namespace json;

namespace {
/// A symbol, name or channel as read: one line of a narrow column.
QString name(const QJsonObject& o, QLatin1String key) { return clipText(str(o, key), NAME_CHARS); }
} // namespace

Bar readBar(const QJsonObject& o)
{
    // Six doubles stand in a row here: swapping two, such as high and low, still compiles and
    // silently mixes the values.
    return Bar {
        str(o, QLatin1String("symbol")),
        num(o, QLatin1String("ts")),
        num(o, QLatin1String("open")),
        num(o, QLatin1String("high")),
        num(o, QLatin1String("low")),
        num(o, QLatin1String("close")),
        num(o, QLatin1String("volume")),
        str(o, QLatin1String("source")),
    };
}

SearchResult readSearchResult(const QJsonObject& o)
{
    return SearchResult {
        str(o, QLatin1String("symbol")),
        str(o, QLatin1String("name")),
        str(o, QLatin1String("exchange")),
        str(o, QLatin1String("type")),
    };
}

ChatMessage readChatMessage(const QJsonObject& o)
{
    // A body of 4001 units becomes its first 3999 plus "…", or 3998 when the cut would split a
    // surrogate pair.
    return ChatMessage {
        name(o, QLatin1String("channel")),
        name(o, QLatin1String("sender")),
        clipText(str(o, QLatin1String("body")), CHAT_BODY_CHARS),
        num(o, QLatin1String("ts")),
    };
}

UserInfo readUserInfo(const QJsonObject& o)
{
    return UserInfo { name(o, QLatin1String("username")), name(o, QLatin1String("display_name")) };
}

Position readPosition(const QJsonObject& o)
{
    return Position {
        str(o, QLatin1String("symbol")),
        num(o, QLatin1String("qty")),
        num(o, QLatin1String("avg_cost")),
    };
}

AlertRule readAlertRule(const QJsonObject& o)
{
    // An id of 1e300 makes integer() throw BadRecord, so no rule is returned; a missing id reads
    // as 0. The two optional fields stay none when absent or null, which keeps them distinct from
    // a real 0.
    return AlertRule {
        integer(o, QLatin1String("id")),
        str(o, QLatin1String("symbol")),
        str(o, QLatin1String("op")),
        num(o, QLatin1String("threshold")),
        str(o, QLatin1String("status")),
        optNum(o, QLatin1String("fired_price")),
        optNum(o, QLatin1String("triggered_at")),
    };
}

AdminUser readAdminUser(const QJsonObject& o)
{
    return AdminUser {
        str(o, QLatin1String("username")),
        str(o, QLatin1String("display_name")),
        str(o, QLatin1String("role")),
        strList(o, QLatin1String("entitlements")),
    };
}

NewsItem readNewsItem(const QJsonObject& o)
{
    // Covers a missing, non-string or empty tone alike, which keeps NewsItem's tone from being
    // empty.
    QString tone = str(o, QLatin1String("tone"));
    if (tone.isEmpty())
        tone = QStringLiteral("neu");
    return NewsItem {
        name(o, QLatin1String("id")),
        name(o, QLatin1String("symbol")),
        clipText(str(o, QLatin1String("headline")), HEADLINE_CHARS),
        name(o, QLatin1String("source")),
        clipText(str(o, QLatin1String("url")), URL_CHARS),
        num(o, QLatin1String("ts")),
        num(o, QLatin1String("score")),
        tone,
    };
}

} // namespace verdanix::core
