#include "components/functions/WatchManager.h"

namespace verdanix::ui {

namespace {
const QLatin1String FEED_PREFIX("md.");
}

QStringList watchFeeds(const QStringList& entitlements)
{
    QStringList feeds;
    for (const QString& code : entitlements)
        if (code.startsWith(FEED_PREFIX))
            feeds.append(code.mid(FEED_PREFIX.size()));
    return feeds;
}

QStringList quickAdd(const QStringList& entitlements, const QStringList& watchlist)
{
    QStringList chips;
    for (const QString& feed : watchFeeds(entitlements))
        if (!watchlist.contains(feed))
            chips.append(feed);
    return chips;
}

std::optional<QString> watchEntry(const QString& text)
{
    const QString symbol = text.trimmed().toUpper();
    if (symbol.isEmpty())
        return std::nullopt;
    return symbol;
}

} // namespace verdanix::ui
