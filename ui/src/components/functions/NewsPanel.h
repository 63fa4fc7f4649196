#pragma once

#include "lib/records.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace verdanix::ui {

/// The direction a headline's tone glyph shows.
enum class NewsTone { Pos, Neg, Neutral };

/// What one headline row shows.
struct NewsRow
{
    QString time; ///< "Mar 07, 09:30", local time
    QString symbol; ///< the item's symbol, or "MKT" for a market-wide item
    QString glyph; ///< "▲", "▼" or "·"
    NewsTone tone = NewsTone::Neutral;
    QString headline;
    QString tooltip; ///< plain text: source, " · sentiment " and the signed score
    QString url;
    bool operator==(const NewsRow&) const = default;
};

/// The items a panel shows: every item for the market view (empty symbol), else the items of
/// exactly that symbol; in the order of `news`.
QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol);

/// "Mar 07, 09:30": the "en-US" short month, two-digit day, 24-hour local time.
QString newsTime(double tsMs);
/// "+0.42", "-0.10", "0.00": two decimals, "+" above zero.
QString sentimentText(double score);
NewsRow newsRow(const core::NewsItem& item);

/// Whether an article address may be opened: an absolute http or https URL with a host.
bool isOpenableUrl(const QUrl& url);

} // namespace verdanix::ui
