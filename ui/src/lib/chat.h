#pragma once

#include "records.h"

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace verdanix::core {

/// The home channel: listed and active from the start, its history loaded at start.
inline const QString HOME_CHANNEL = QStringLiteral("general");

/// Names of user-created public channels: 1 to 24 of a-z, 0-9, "_" and "-". Anchored at the
/// true end of the text ("$" would also match before a final line break).
inline const QRegularExpression CHANNEL_SLUG { QRegularExpression::anchoredPattern(
    QStringLiteral("[a-z0-9_-]{1,24}")) };

/// "dm:" + the two usernames, the smaller (plain character-code order) first.
QString dmChannel(const QString& a, const QString& b);

/// The other participant of a direct-message channel, or none for a public channel.
std::optional<QString> dmPeer(const QString& channel, const QString& me);

bool isDmChannel(const QString& channel);

/// The key that recognises copies of one chat line: ts, "|", sender, "|", body.
QString chatKey(const ChatMessage& message);

} // namespace verdanix::core
