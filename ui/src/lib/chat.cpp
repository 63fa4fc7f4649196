/*
 * Builds channel names for direct messages and keys that identify chat lines. The two usernames
 * are put in a fixed order, so either participant arrives at the same channel name.
 */
#include "chat.h"

#include <QLocale>

#include <cmath>

namespace verdanix::core {

QString dmChannel(const QString& a, const QString& b)
{
    const bool aFirst = QString::compare(a, b, Qt::CaseSensitive) < 0;
    return QStringLiteral("dm:") + (aFirst ? a : b) + QLatin1Char(':') + (aFirst ? b : a);
}

bool isDmChannel(const QString& channel) { return channel.startsWith(QLatin1String("dm:")); }

std::optional<QString> dmPeer(const QString& channel, const QString& me)
{
    if (!isDmChannel(channel))
        return std::nullopt;
    const QStringList parts = channel.mid(3).split(QLatin1Char(':'));
    const QString first = parts.value(0);
    const QString second = parts.value(1);
    return first == me ? second : first;
}

QString chatKey(const ChatMessage& message)
{
    // Whole timestamps print as integers, since the shortest 'g' form would turn 1700000000000
    // into 1.7e+12.
    const QString ts = std::trunc(message.ts) == message.ts
        ? QString::number(qint64(message.ts))
        : QString::number(message.ts, 'g', QLocale::FloatingPointShortest);
    return ts + QLatin1Char('|') + message.sender + QLatin1Char('|') + message.body;
}

} // namespace verdanix::core
