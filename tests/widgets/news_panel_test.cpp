#include "CannedReports.h"
#include "MessageLog.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/NewsPanel.h"
#include "theme.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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
        // A score that reads as zero carries no sign either way.
        { item("3", "AAPL", "neu", 0.001), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment 0.00" },
        { item("4", "AAPL", "neu", 0), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment 0.00" },
        { item("5", "AAPL", "whatever", -0.001), "AAPL", "·", ui::NewsTone::Neutral,
            "Wire · sentiment 0.00" },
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

namespace {
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

QString accessibleDescription(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Description) : QString();
}

/// The ink of one part of a row as it shows over its window.
test::Ink partInk(QWidget* row, const QRect& part)
{
    QWidget* window = row->window();
    return test::inkIn(
        test::snapshot(window), QRect(row->mapTo(window, part.topLeft()), part.size()));
}

/// The ink of one part of a row painted at four device pixels to the pixel.
test::Ink magnifiedInk(QWidget* row, const QRect& part)
{
    constexpr int SCALE = 4;
    QImage image(row->size() * SCALE, QImage::Format_RGB32);
    image.setDevicePixelRatio(SCALE);
    image.fill(QColor(0x10, 0x10, 0x10));
    row->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.setDevicePixelRatio(1);
    return test::inkIn(image, QRect(part.topLeft() * SCALE, part.size() * SCALE));
}

/// The rightmost column of `area` with any ink on the image's background, or -1.
int inkRight(const QImage& image, const QRect& area)
{
    const QRgb bg = image.pixel(area.topLeft());
    for (int x = std::min(area.right(), image.width() - 1); x >= area.left(); --x)
        for (int y = area.top(); y <= std::min(area.bottom(), image.height() - 1); ++y)
            if (test::colorDistance(image.pixel(x, y), bg) >= 24)
                return x + 1;
    return -1;
}

/// Stands in for the system browser: records the addresses the terminal asks it to open.
class Browser final : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

class News : public test::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        ViewFixture::TearDown();
    }

    static QStringList headlines(const ui::NewsPanel& panel)
    {
        QStringList out;
        for (const ui::NewsRowView* row : panel.rows())
            out << row->row().headline;
        return out;
    }

    Browser browser;
};
} // namespace

TEST_F(News, LiveHeadlinesPlainTextTonesAndOpeningArticles)
{
    seedNews = R"([
        {"id":"a","symbol":"BTC-USD","headline":"<b>Bitcoin</b> & friends rally","source":"Wire",
         "url":"https://news.example/a","ts":1765800000000,"score":0.42,"tone":"pos"},
        {"id":"b","symbol":"","headline":"Markets wait for the Fed","source":"Desk",
         "url":"file:///etc/passwd","ts":1765790000000,"score":0,"tone":"neu"},
        {"id":"c","symbol":"ETH-USD","headline":"Ether slips","source":"Wire",
         "url":"https://news.example/c","ts":1765780000000,"score":-0.3,"tone":"neg"}])";
    core::Gateway& gw = gateway();

    ui::NewsPanel market(gw.state(), "");
    test::panelHost(&market);
    market.resize(640, 400);
    market.show();
    ASSERT_EQ(market.rows().size(), 3);
    EXPECT_FALSE(market.emptyLine()->isVisible());
    EXPECT_EQ(headlines(market),
        (QStringList {
            "<b>Bitcoin</b> & friends rally", "Markets wait for the Fed", "Ether slips" }));

    ui::NewsRowView* btc = market.rows()[0];
    const auto parts = ui::TestAccess::newsParts(*btc);
    // A screen reader hears the symbol (MKT for a market-wide item), the time and the headline
    // as its characters; the source and the sentiment are the row's description and its tooltip.
    EXPECT_EQ(accessibleName(btc),
        "BTC-USD " + ui::newsTime(1765800000000) + ": <b>Bitcoin</b> & friends rally");
    EXPECT_EQ(accessibleName(market.rows()[1]),
        "MKT " + ui::newsTime(1765790000000) + ": Markets wait for the Fed");
    EXPECT_EQ(accessibleDescription(btc), "Wire · sentiment +0.42");
    QTextDocument shown;
    shown.setHtml(btc->toolTip());
    EXPECT_EQ(shown.toPlainText(), "Wire · sentiment +0.42");
    // A headline is never markup: its tags are painted as characters, so the text reaches as far
    // as all of them take (monospaced, seven characters more than the markup would show).
    const QFontMetrics headlineFont(ui::theme::font(12));
    EXPECT_NEAR(inkRight(test::snapshot(btc), parts.headline),
        parts.headline.left() + headlineFont.horizontalAdvance("<b>Bitcoin</b> & friends rally"),
        headlineFont.averageCharWidth() / 2);
    // Colours as painted: amber symbol, green rising glyph, red falling glyph, #444 neutral
    // glyph, #555 time, text-coloured headline.
    EXPECT_PRED2(test::sameInk, partInk(btc, parts.symbol), QColor("#ffb000"));
    EXPECT_PRED2(test::sameInk, partInk(btc, parts.tone), QColor("#39d353"));
    EXPECT_PRED2(test::sameInk,
        partInk(market.rows()[2], ui::TestAccess::newsParts(*market.rows()[2]).tone),
        QColor("#ff5555"));
    // The neutral dot is too small to reach its colour once smoothed: look at it magnified.
    EXPECT_PRED2(test::sameInk,
        magnifiedInk(market.rows()[1], ui::TestAccess::newsParts(*market.rows()[1]).tone),
        QColor("#444444"));
    EXPECT_PRED2(test::sameInk, partInk(btc, parts.time), QColor("#555555"));
    EXPECT_PRED2(test::sameInk, partInk(btc, parts.headline), QColor("#d0d0d0"));
    // One baseline: the small parts end where the headline's first line does.
    EXPECT_NEAR(parts.time.top() + QFontMetrics(ui::theme::font(10)).ascent(),
        parts.headline.top() + headlineFont.ascent(), 1);

    // Under the pointer the row takes the row colour and the headline turns white; the keyboard
    // stays where it was.
    QApplication::setActiveWindow(&market);
    ASSERT_TRUE(test::waitFor([&] { return market.isActiveWindow(); }));
    QWidget* focused = QApplication::focusWidget();
    QTest::mouseMove(market.rows()[0], QPoint(4, 4));
    ASSERT_TRUE(test::waitFor([&] { return market.rows()[0]->hovered(); }));
    EXPECT_EQ(QColor(test::snapshot(market.rows()[0]).pixel(2, 2)), QColor("#161616"));
    EXPECT_PRED2(test::sameInk, partInk(btc, parts.headline), QColor("#ffffff"));
    EXPECT_EQ(QApplication::focusWidget(), focused);

    // A click opens a web article; any other address is refused and logged.
    QTest::mouseClick(market.rows()[0], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(browser.opened, QList<QUrl> { QUrl("https://news.example/a") });
    test::MessageLog log("verdanix.news");
    QTest::mouseClick(market.rows()[1], Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages()[0].contains("file:///etc/passwd"));

    // A symbol view shows that symbol's headlines only; one with none says so.
    ui::NewsPanel btcView(gw.state(), "BTC-USD");
    EXPECT_EQ(headlines(btcView), QStringList { "<b>Bitcoin</b> & friends rally" });
    ui::NewsPanel quiet(gw.state(), "SOL-USD");
    test::panelHost(&quiet);
    quiet.resize(400, 200);
    quiet.show();
    EXPECT_TRUE(quiet.rows().isEmpty());
    EXPECT_TRUE(quiet.emptyLine()->isVisible());
    EXPECT_EQ(quiet.emptyLine()->text(), "no headlines yet");
    EXPECT_PRED2(test::sameInk, test::inkColor(quiet.emptyLine()), QColor("#6a6a6a"));

    // A live headline shows at the top at once; one without tone reads neutral.
    socket->deliver(test::frames::news("d", "BTC breaks out", 1765810000000, "BTC-USD"));
    ASSERT_TRUE(test::waitFor([&] { return market.rows().size() == 4; }));
    EXPECT_EQ(market.rows()[0]->row().headline, "BTC breaks out");
    ASSERT_TRUE(test::waitFor([&] {
        return market.rows()[0]->isVisible()
            && market.rows()[0]->width() == market.rows()[1]->width();
    }));
    EXPECT_EQ(market.rows()[0]->row().glyph, "·");
    EXPECT_PRED2(test::sameInk,
        magnifiedInk(market.rows()[0], ui::TestAccess::newsParts(*market.rows()[0]).tone),
        QColor("#444444"));
    EXPECT_EQ(
        headlines(btcView), (QStringList { "BTC breaks out", "<b>Bitcoin</b> & friends rally" }));
    EXPECT_TRUE(quiet.emptyLine()->isVisible());
}

TEST_F(News, RowsFollowTheHeldHeadlinesAndOnlyNewOnesAreBuilt)
{
    // Two short of the cap, so live headlines first grow the list and then push the oldest out.
    QJsonArray seed;
    const QStringList seedSymbols { "BTC-USD", "", "ETH-USD" };
    for (int i = 0; i < core::NEWS_CAP - 2; ++i)
        seed.append(QJsonObject { { "id", QString("s%1").arg(i) }, { "symbol", seedSymbols[i % 3] },
            { "headline", QString("Seed %1").arg(i) }, { "source", "Wire" },
            { "url", "https://news.example/s" }, { "ts", 1765800000000.0 - i * 60000.0 },
            { "score", 0 }, { "tone", "neu" } });
    seedNews = QJsonDocument(seed).toJson();
    const core::GatewayState& state = gateway().state();

    const QStringList views { "", "BTC-USD", "SOL-USD" };
    std::vector<std::unique_ptr<ui::NewsPanel>> panels;
    for (const QString& symbol : views) {
        panels.push_back(std::make_unique<ui::NewsPanel>(state, symbol));
        panels.back()->resize(640, 400);
        panels.back()->show();
    }

    const struct
    {
        const char* id;
        const char* symbol;
    } live[] = {
        { "l1", "BTC-USD" }, // grows the list
        { "l2", "" },
        { "l3", "SOL-USD" }, // at the cap: the oldest seed goes from every view that showed it
        { "l1", "BTC-USD" }, // a repeat is ignored
        { "l4", "ETH-USD" },
        { "l5", "BTC-USD" },
    };
    qint64 ts = 1765900000000;
    for (const auto& c : live) {
        SCOPED_TRACE(c.id);
        std::vector<QList<ui::NewsRowView*>> before;
        for (const auto& panel : panels)
            before.push_back(panel->rows());
        socket->deliver(test::frames::news(c.id, QString("Live %1").arg(c.id), ++ts, c.symbol));
        ASSERT_TRUE(test::waitFor([&] {
            return std::any_of(state.news().cbegin(), state.news().cend(),
                [&](const core::NewsItem& n) { return n.id == c.id; });
        }));
        QCoreApplication::processEvents();
        ASSERT_LE(state.news().size(), core::NEWS_CAP);

        for (std::size_t p = 0; p < panels.size(); ++p) {
            SCOPED_TRACE(views[qsizetype(p)].toStdString());
            const QList<ui::NewsRowView*> rows = panels[p]->rows();
            const QList<core::NewsItem> shown = ui::shownNews(state.news(), views[qsizetype(p)]);
            ASSERT_EQ(rows.size(), shown.size());
            EXPECT_EQ(panels[p]->emptyLine()->isVisible(), shown.isEmpty());
            int built = 0;
            int lastY = -1;
            for (qsizetype i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i]->row(), ui::newsRow(shown[i])) << "row " << i;
                // Top to bottom in the list's order.
                EXPECT_GT(rows[i]->y(), lastY) << "row " << i;
                lastY = rows[i]->y();
                built += before[p].contains(rows[i]) ? 0 : 1;
            }
            // A headline already shown keeps its row: only the new one is built.
            const bool arrived = rows.size() > 0
                && rows[0]->row().headline == QString("Live %1").arg(c.id)
                && !before[p].contains(rows[0]);
            EXPECT_EQ(built, arrived ? 1 : 0);
        }
    }
    // The cap pushed seeds out of the market view; the symbol view kept the one symbol's items.
    EXPECT_EQ(panels[0]->rows().size(), core::NEWS_CAP);
    EXPECT_EQ(panels[2]->rows().size(), 1);
}

TEST_F(News, EveryPartOfEveryRowShowsWholeAtThePanelWidths)
{
    seedNews = test::cannedReport("news");
    core::Gateway& gw = gateway();
    ui::NewsPanel panel(gw.state(), "");
    test::panelHost(&panel);
    panel.show();
    ASSERT_FALSE(panel.rows().isEmpty());
    // Four panels side by side at 1280 px, three at 1600, one wide.
    for (const int width : { 240, 300, 420, 960 }) {
        SCOPED_TRACE(width);
        panel.resize(width, panel.heightForWidth(width));
        QCoreApplication::processEvents();
        int lastBottom = 0;
        for (ui::NewsRowView* row : panel.rows()) {
            SCOPED_TRACE(row->row().headline.toStdString());
            // The rows follow one another, each as tall as its headline's lines need.
            EXPECT_GE(row->y(), lastBottom);
            lastBottom = row->geometry().bottom() + 1;
            EXPECT_EQ(row->height(), row->heightForWidth(row->width()));
            const auto parts = ui::TestAccess::newsParts(*row);
            const QRect inside = row->rect().adjusted(0, 0, 0, -1); // above the rule
            const QList<QRect> all { parts.time, parts.symbol, parts.tone, parts.headline };
            for (qsizetype i = 0; i < all.size(); ++i) {
                EXPECT_TRUE(inside.contains(all[i])) << "part " << i;
                for (qsizetype j = i + 1; j < all.size(); ++j)
                    EXPECT_FALSE(all[i].intersects(all[j])) << "parts " << i << " and " << j;
            }
            // Beside the others while the headline keeps a readable width, else under them.
            EXPECT_EQ(parts.headline.top() >= parts.time.bottom(), width < 420);
            // Nothing is painted outside its part: no text runs past its room or its lines.
            const QImage image = test::snapshot(row);
            const QRgb bg = image.pixel(0, 0);
            int stray = 0;
            for (int y = 0; y < image.height() - 1; ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (test::colorDistance(image.pixel(x, y), bg) >= 24
                        && std::none_of(all.cbegin(), all.cend(), [&](const QRect& r) {
                               return r.adjusted(-1, -1, 1, 1).contains(x, y);
                           }))
                        ++stray;
            EXPECT_EQ(stray, 0);
        }
    }
}

#include "news_panel_test.moc"

TEST(NewsRows, AHeadlineHoldsNoDocumentAndSpacesItsLinesAsBefore)
{
    // Short enough for one line beside the time and symbol, and long enough for several lines
    // under them.
    const struct
    {
        const char* headline;
        int rowWidth;
    } cases[] = {
        { "Ether slips", 424 },
        { "Markets wait for the Fed while treasury yields climb ahead of the policy meeting", 184 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headline);
        ui::NewsRow row;
        row.time = "Mar 07, 09:30";
        row.symbol = "MKT";
        row.glyph = "·";
        row.headline = QString::fromUtf8(c.headline);
        ui::NewsRowView view(row);
        view.resize(c.rowWidth, view.heightForWidth(c.rowWidth));
        // A rich-text label keeps a text document for as long as it lives: a list of many
        // headlines would hold one each.
        EXPECT_TRUE(view.findChildren<QTextDocument*>().isEmpty());
        // The look of a rich-text block with a 135 % line height, line for line.
        const auto parts = ui::TestAccess::newsParts(view);
        QTextDocument reference;
        reference.setDocumentMargin(0);
        reference.setDefaultFont(ui::theme::font(12));
        reference.setHtml(QStringLiteral("<div style=\"line-height:135%\">")
            + row.headline.toHtmlEscaped() + QStringLiteral("</div>"));
        reference.setTextWidth(parts.headline.width());
        EXPECT_NEAR(parts.headline.height(), reference.size().height(), 2);
        EXPECT_GE(view.height(), parts.headline.bottom() + 1);
    }
}
