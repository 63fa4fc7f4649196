#include "components/functions/NewsPanel.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
core::NewsItem item(const QString& id, const QString& symbol, const QString& tone = "neu",
    double score = 0, const QString& url = "https://news.example/a")
{
    const double ts = double(QDateTime(QDate(2026, 3, 7), QTime(9, 30)).toMSecsSinceEpoch());
    return core::NewsItem { id, symbol, "Headline " + id, "Wire", url, ts, score, tone };
}
} // namespace

TEST(NewsRows, MarketViewShowsEverythingAndASymbolViewOnlyItsOwn)
{
    const QList<core::NewsItem> news { item("1", "BTC-USD"), item("2", ""), item("3", "BTC-USDT"),
        item("4", "BTC-USD"), item("5", "btc-usd") };
    const struct
    {
        const char* symbol;
        QStringList ids;
    } cases[] = {
        { "", { "1", "2", "3", "4", "5" } },
        { "BTC-USD", { "1", "4" } }, // exact match: no prefix, no case folding, no market items
        { "ETH-USD", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        QStringList ids;
        for (const core::NewsItem& shown : ui::shownNews(news, QString::fromLatin1(c.symbol)))
            ids << shown.id;
        EXPECT_EQ(ids, c.ids);
    }
}

TEST(NewsRows, RowTextsGlyphsAndSentimentTooltips)
{
    const struct
    {
        core::NewsItem item;
        const char* symbol;
        const char* glyph;
        ui::NewsTone tone;
        const char* tooltip;
    } cases[] = {
        { item("1", "AAPL", "pos", 0.4251), "AAPL", "▲", ui::NewsTone::Pos,
            "Wire · sentiment +0.43" },
        { item("2", "", "neg", -0.3), "MKT", "▼", ui::NewsTone::Neg, "Wire · sentiment -0.30" },
        { item("3", "AAPL", "neu", 0.001), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment +0.00" },
        { item("4", "AAPL", "neu", 0), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment 0.00" },
        { item("5", "AAPL", "whatever", -0.001), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment -0.00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item.id.toStdString());
        const ui::NewsRow row = ui::newsRow(c.item);
        EXPECT_EQ(row.time, "Mar 07, 09:30");
        EXPECT_EQ(row.symbol, c.symbol);
        EXPECT_EQ(row.glyph, QString::fromUtf8(c.glyph));
        EXPECT_EQ(row.tone, c.tone);
        EXPECT_EQ(row.tooltip, QString::fromUtf8(c.tooltip));
        EXPECT_EQ(row.headline, c.item.headline);
    }
    const double evening = double(QDateTime(QDate(2026, 12, 1), QTime(23, 5)).toMSecsSinceEpoch());
    EXPECT_EQ(ui::newsTime(evening), "Dec 01, 23:05");
}

TEST(NewsRows, OnlyWebAddressesOpen)
{
    const struct
    {
        const char* url;
        bool opens;
    } cases[] = {
        { "https://news.example/a?b=1", true },
        { "http://news.example/a", true },
        { "HTTPS://NEWS.EXAMPLE/A", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "mailto:desk@news.example", false },
        { "ftp://news.example/a", false },
        { "news.example/a", false },
        { "https:///nohost", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ui::isOpenableUrl(QUrl(QString::fromLatin1(c.url))), c.opens);
    }
}
