#include "components/functions/NewsPanel.h"

#include <QDateTime>
#include <QLocale>

namespace verdanix::ui {

QList<core::NewsItem> shownNews(const QList<core::NewsItem>& news, const QString& symbol)
{
    if (symbol.isEmpty())
        return news;
    QList<core::NewsItem> shown;
    for (const core::NewsItem& item : news)
        if (item.symbol == symbol)
            shown.append(item);
    return shown;
}

QString newsTime(double tsMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toLocalTime();
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at, QStringLiteral("MMM dd, HH:mm"));
}

QString sentimentText(double score)
{
    const QString fixed = QString::number(score, 'f', 2);
    return score > 0 ? QLatin1Char('+') + fixed : fixed;
}

NewsRow newsRow(const core::NewsItem& item)
{
    NewsRow row;
    row.time = newsTime(item.ts);
    row.symbol = item.symbol.isEmpty() ? QStringLiteral("MKT") : item.symbol;
    if (item.tone == QLatin1String("pos")) {
        row.glyph = QStringLiteral("▲");
        row.tone = NewsTone::Pos;
    } else if (item.tone == QLatin1String("neg")) {
        row.glyph = QStringLiteral("▼");
        row.tone = NewsTone::Neg;
    } else {
        row.glyph = QStringLiteral("·");
    }
    row.headline = item.headline;
    row.tooltip = item.source + QStringLiteral(" · sentiment ") + sentimentText(item.score);
    row.url = item.url;
    return row;
}

bool isOpenableUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

} // namespace verdanix::ui
