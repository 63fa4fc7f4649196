#include "AppStyle.h"
#include "CannedReports.h"
#include "MessageLog.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/NewsPanel.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace verdanix;

namespace {
// The QDateTime names no zone and is therefore local time, so a row formatted in local time reads
// "Mar 07, 09:30" on a machine in any zone.
core::NewsItem item(const QString& id, const QString& symbol, const QString& tone = "neu",
    double score = 0, const QString& url = "https://news.example/a")
{
    const double ts = double(QDateTime(QDate(2026, 3, 7), QTime(9, 30)).toMSecsSinceEpoch());
    return core::NewsItem { id, symbol, "Headline " + id, "Wire", url, ts, score, tone };
}
} // namespace

TEST(NewsRows, MarketViewShowsEverythingAndASymbolViewOnlyItsOwn)
{
    // Next to the two exact matches stand a market item without a symbol, a longer symbol that
    // starts with the wanted one, and the same symbol in lower case.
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
/// What a screen reader reads of row `row` of the list.
QAccessibleInterface* rowFace(ui::NewsList* list, int row)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    return face ? face->child(row) : nullptr;
}

QString rowText(ui::NewsList* list, int row, QAccessible::Text text)
{
    QAccessibleInterface* face = rowFace(list, row);
    return face ? face->text(text) : QString();
}

QRect rowRect(ui::NewsList* list, int row) { return list->rowRect(list->model()->index(row, 0)); }

/// The ink of one part of a row as it shows over its window.
test::Ink partInk(ui::NewsList* list, const QRect& part)
{
    QWidget* window = list->window();
    return test::inkIn(test::snapshot(window),
        QRect(list->viewport()->mapTo(window, part.topLeft()), part.size()));
}

/// The ink of one part of a row painted at four device pixels to the pixel.
test::Ink magnifiedInk(ui::NewsList* list, const QRect& part)
{
    constexpr int SCALE = 4;
    QWidget* viewport = list->viewport();
    QImage image(viewport->size() * SCALE, QImage::Format_RGB32);
    image.setDevicePixelRatio(SCALE);
    image.fill(QColor(0x10, 0x10, 0x10));
    viewport->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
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
    // In the order of the calls, so a test can check both which address was opened and that
    // nothing followed it.
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by the name "open" given at registration, so it must stay a slot
    // of that name taking one QUrl.
    void open(const QUrl& url) { opened.append(url); }
};

class News : public test::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The refused schemes are registered too: if the panel did pass on a file or javascript
        // address, it would show up in the record instead of going to the system.
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &browser, "open");
    }
    void TearDown() override
    {
        // URL handlers belong to the whole process, so each scheme registered in SetUp has to be
        // released here before the next test.
        for (const char* scheme : { "http", "https", "file", "javascript" })
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
        ViewFixture::TearDown();
    }

    static QList<ui::NewsRow> rows(const ui::NewsPanel& panel)
    {
        QList<ui::NewsRow> out;
        for (int i = 0; i < panel.model().rowCount(); ++i)
            out << panel.model().entry(i).row();
        return out;
    }
    static QStringList headlines(const ui::NewsPanel& panel)
    {
        QStringList out;
        for (const ui::NewsRow& row : rows(panel))
            out << row.headline;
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
    ui::NewsList* list = market.list();
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(market.emptyLine()->isVisible());
    EXPECT_EQ(headlines(market),
        (QStringList {
            "<b>Bitcoin</b> & friends rally", "Markets wait for the Fed", "Ether slips" }));

    const auto parts = ui::TestAccess::newsParts(*list, 0);
    // A screen reader hears the list's name, and each row as an item of it: the symbol (MKT for
    // a market-wide item), the time and the headline as its characters; the source and the
    // sentiment are the row's description and its tooltip.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), "market headlines");
    ASSERT_EQ(face->childCount(), 3);
    ASSERT_NE(rowFace(list, 0), nullptr);
    EXPECT_EQ(rowFace(list, 0)->role(), QAccessible::ListItem);
    EXPECT_EQ(rowText(list, 0, QAccessible::Name),
        "BTC-USD " + ui::newsTime(1765800000000) + ": <b>Bitcoin</b> & friends rally");
    EXPECT_EQ(rowText(list, 1, QAccessible::Name),
        "MKT " + ui::newsTime(1765790000000) + ": Markets wait for the Fed");
    EXPECT_EQ(rowText(list, 0, QAccessible::Description), "Wire · sentiment +0.42");
    const QString tip = list->model()->index(0, 0).data(Qt::ToolTipRole).toString();
    EXPECT_EQ(test::shownToolTip(tip), "Wire · sentiment +0.42");
    // A headline is never markup: its tags are painted as characters, so the text reaches as far
    // as all of them take (monospaced, seven characters more than the markup would show).
    const QFontMetrics headlineFont(ui::theme::font(12));
    EXPECT_NEAR(inkRight(test::snapshot(list->viewport()), parts.headline),
        parts.headline.left() + headlineFont.horizontalAdvance("<b>Bitcoin</b> & friends rally"),
        headlineFont.averageCharWidth() / 2);
    // Colours as painted: amber symbol, green rising glyph, red falling glyph, #444 neutral
    // glyph, #555 time, text-coloured headline.
    EXPECT_PRED2(test::sameInk, partInk(list, parts.symbol), QColor("#ffb000"));
    EXPECT_PRED2(test::sameInk, partInk(list, parts.tone), QColor("#39d353"));
    EXPECT_PRED2(
        test::sameInk, partInk(list, ui::TestAccess::newsParts(*list, 2).tone), QColor("#ff5555"));
    // The neutral dot is too small to reach its colour once smoothed: look at it magnified.
    EXPECT_PRED2(test::sameInk, magnifiedInk(list, ui::TestAccess::newsParts(*list, 1).tone),
        QColor("#444444"));
    EXPECT_PRED2(test::sameInk, partInk(list, parts.time), QColor("#555555"));
    EXPECT_PRED2(test::sameInk, partInk(list, parts.headline), QColor("#d0d0d0"));
    // One baseline: the small parts end where the headline's first line does.
    EXPECT_NEAR(parts.time.top() + QFontMetrics(ui::theme::font(10)).ascent(),
        parts.headline.top() + headlineFont.ascent(), 1);

    // Under the pointer the row takes the row colour and the headline turns white; the row below
    // does not, and the keyboard stays where it was.
    QApplication::setActiveWindow(&market);
    ASSERT_TRUE(test::waitFor([&] { return market.isActiveWindow(); }));
    QWidget* focused = QApplication::focusWidget();
    const QPoint inFirst = rowRect(list, 0).topLeft() + QPoint(4, 4);
    QTest::mouseMove(list->viewport(), inFirst);
    ASSERT_TRUE(test::waitFor([&] { return list->hoveredRow() == 0; }));
    const QImage hovered = test::snapshot(list->viewport());
    EXPECT_EQ(QColor(hovered.pixel(rowRect(list, 0).topLeft() + QPoint(2, 2))), QColor("#161616"));
    EXPECT_NE(QColor(hovered.pixel(rowRect(list, 1).topLeft() + QPoint(2, 2))), QColor("#161616"));
    EXPECT_PRED2(test::sameInk, partInk(list, parts.headline), QColor("#ffffff"));
    EXPECT_EQ(QApplication::focusWidget(), focused);
    // Outside the painted rows (the padding above the first) nothing is highlighted.
    QTest::mouseMove(list->viewport(), QPoint(4, 2));
    ASSERT_TRUE(test::waitFor([&] { return list->hoveredRow() == -1; }));
    QTest::mouseMove(list->viewport(), inFirst);
    ASSERT_TRUE(test::waitFor([&] { return list->hoveredRow() == 0; }));

    // A click opens a web article; any other address is refused and logged. Neither takes the
    // keyboard.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, inFirst);
    EXPECT_EQ(browser.opened, QList<QUrl> { QUrl("https://news.example/a") });
    EXPECT_EQ(QApplication::focusWidget(), focused);
    test::MessageLog log("verdanix.news");
    QTest::mouseClick(
        list->viewport(), Qt::LeftButton, {}, rowRect(list, 1).topLeft() + QPoint(4, 4));
    EXPECT_EQ(browser.opened.size(), 1);
    ASSERT_EQ(log.messages().size(), 1);
    EXPECT_TRUE(log.messages()[0].contains("file:///etc/passwd"));
    // A press on one row released on another opens neither.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, inFirst);
    QTest::mouseRelease(
        list->viewport(), Qt::LeftButton, {}, rowRect(list, 2).topLeft() + QPoint(4, 4));
    EXPECT_EQ(browser.opened.size(), 1);

    // A symbol view shows that symbol's headlines only; one with none says so and offers no
    // empty list to the keyboard.
    ui::NewsPanel btcView(gw.state(), "BTC-USD");
    EXPECT_EQ(headlines(btcView), QStringList { "<b>Bitcoin</b> & friends rally" });
    EXPECT_EQ(btcView.list()->accessibleName(), "BTC-USD headlines");
    ui::NewsPanel quiet(gw.state(), "SOL-USD");
    test::panelHost(&quiet);
    quiet.resize(400, 200);
    quiet.show();
    EXPECT_EQ(quiet.model().rowCount(), 0);
    EXPECT_FALSE(quiet.list()->isVisible());
    EXPECT_TRUE(quiet.emptyLine()->isVisible());
    EXPECT_EQ(quiet.emptyLine()->text(), "no headlines yet");
    EXPECT_PRED2(test::sameInk, test::inkColor(quiet.emptyLine()), QColor("#6a6a6a"));

    // A live headline shows at the top at once; one without tone reads neutral.
    socket->deliver(test::frames::news("d", "BTC breaks out", 1765810000000, "BTC-USD"));
    ASSERT_TRUE(test::waitFor([&] { return list->model()->rowCount() == 4; }));
    EXPECT_EQ(market.model().entry(0).row().headline, "BTC breaks out");
    QCoreApplication::processEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
    EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
    EXPECT_EQ(rowRect(list, 0).width(), rowRect(list, 1).width());
    EXPECT_EQ(market.model().entry(0).row().glyph, "·");
    EXPECT_PRED2(test::sameInk, magnifiedInk(list, ui::TestAccess::newsParts(*list, 0).tone),
        QColor("#444444"));
    EXPECT_EQ(
        headlines(btcView), (QStringList { "BTC breaks out", "<b>Bitcoin</b> & friends rally" }));
    EXPECT_TRUE(quiet.emptyLine()->isVisible());
}

TEST_F(News, TheKeyboardWalksTheRowsAndOpensTheCurrentOne)
{
    seedNews = test::cannedReport("news");
    ui::NewsPanel panel(gateway().state(), "");
    test::panelHost(&panel);
    panel.resize(640, 300);
    panel.show();
    QApplication::setActiveWindow(&panel);
    ASSERT_TRUE(test::waitFor([&] { return panel.isActiveWindow(); }));
    ui::NewsList* list = panel.list();
    const int count = list->model()->rowCount();
    ASSERT_GT(count, 3);
    // One stop in the Tab walk for all the rows.
    EXPECT_EQ(list->focusPolicy(), Qt::TabFocus);
    QTest::keyClick(&panel, Qt::Key_Tab);
    ASSERT_TRUE(list->hasFocus());
    EXPECT_EQ(list->currentIndex().row(), 0);
    // The focus mark sits on the current row: amber along its left edge.
    const auto markOn = [&](int row) {
        const QImage image = test::snapshot(list->viewport());
        const QRect at = rowRect(list, row);
        return QColor(image.pixel(at.left(), at.center().y())) == ui::theme::AMBER;
    };
    EXPECT_TRUE(markOn(0));
    EXPECT_FALSE(markOn(1));

    const struct
    {
        Qt::Key key;
        int row; ///< current after it
    } steps[] = {
        { Qt::Key_Down, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_Up, 1 }, { Qt::Key_End, count - 1 },
        { Qt::Key_Down, count - 1 }, // past the last row: the owner decides
        { Qt::Key_Home, 0 }, { Qt::Key_Up, 0 }, { Qt::Key_A, 0 }, // letters are not the list's
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(QKeySequence(s.key).toString().toStdString());
        QTest::keyClick(QApplication::focusWidget(), s.key);
        EXPECT_EQ(QApplication::focusWidget(), list);
        EXPECT_EQ(list->currentIndex().row(), s.row);
        // The current row is scrolled into view with its mark.
        EXPECT_TRUE(list->viewport()->rect().contains(rowRect(list, s.row)));
        EXPECT_TRUE(markOn(s.row));
    }
    // Enter and Space open the current row's article, as a click does.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Space);
    const QUrl second(panel.model().entry(1).row().url);
    EXPECT_EQ(browser.opened, (QList<QUrl> { second, second }));
    // Without the focus no mark shows.
    list->clearFocus();
    EXPECT_FALSE(markOn(1));
}

TEST_F(News, RowsFollowTheHeldHeadlinesAndOnlyTheChangedRowsComeOrGo)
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
    std::vector<std::unique_ptr<QSignalSpy>> inserted;
    std::vector<std::unique_ptr<QSignalSpy>> removed;
    std::vector<std::unique_ptr<QSignalSpy>> reset;
    for (const QString& symbol : views) {
        panels.push_back(std::make_unique<ui::NewsPanel>(state, symbol));
        panels.back()->resize(640, 400);
        panels.back()->show();
        const QAbstractItemModel* model = &panels.back()->model();
        inserted.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsInserted));
        removed.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::rowsRemoved));
        reset.push_back(std::make_unique<QSignalSpy>(model, &QAbstractItemModel::modelReset));
    }
    // One widget for all the rows: a widget per row costs its style sheet's polish each.
    EXPECT_LT(panels[0]->findChildren<QWidget*>().size(), 12);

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
        std::vector<QList<ui::NewsRow>> before;
        for (const auto& panel : panels)
            before.push_back(rows(*panel));
        for (std::size_t p = 0; p < panels.size(); ++p) {
            inserted[p]->clear();
            removed[p]->clear();
        }
        socket->deliver(test::frames::news(c.id, QString("Live %1").arg(c.id), ++ts, c.symbol));
        ASSERT_TRUE(test::waitFor([&] {
            return std::any_of(state.news().cbegin(), state.news().cend(),
                [&](const core::NewsItem& n) { return n.id == c.id; });
        }));
        QCoreApplication::processEvents();
        ASSERT_LE(state.news().size(), core::NEWS_CAP);

        for (std::size_t p = 0; p < panels.size(); ++p) {
            SCOPED_TRACE(views[qsizetype(p)].toStdString());
            const ui::NewsPanel& panel = *panels[p];
            const QList<core::NewsItem> shown = ui::shownNews(state.news(), views[qsizetype(p)]);
            ASSERT_EQ(panel.model().rowCount(), shown.size());
            EXPECT_EQ(panel.emptyLine()->isVisible(), shown.isEmpty());
            int lastY = -1;
            for (int i = 0; i < panel.model().rowCount(); ++i) {
                EXPECT_EQ(panel.model().entry(i).row(), ui::newsRow(shown[i])) << "row " << i;
                // Top to bottom in the list's order.
                const int y = rowRect(panel.list(), i).top();
                EXPECT_GT(y, lastY) << "row " << i;
                lastY = y;
            }
            // The new headline comes in as one row at the top; the oldest, when the cap pushed
            // it out of this view, goes as one row at the bottom; nothing else is rebuilt.
            const bool arrived = !shown.isEmpty()
                && shown[0].headline == QString("Live %1").arg(c.id)
                && (before[p].isEmpty() || before[p][0].headline != shown[0].headline);
            const bool dropped = before[p].size() + (arrived ? 1 : 0) > shown.size();
            ASSERT_EQ(inserted[p]->size(), arrived ? 1 : 0);
            if (arrived) {
                EXPECT_EQ(inserted[p]->at(0).at(1).toInt(), 0);
                EXPECT_EQ(inserted[p]->at(0).at(2).toInt(), 0);
            }
            ASSERT_EQ(removed[p]->size(), dropped ? 1 : 0);
            if (dropped) {
                EXPECT_EQ(removed[p]->at(0).at(1).toInt(), before[p].size() - (arrived ? 0 : 1));
                EXPECT_EQ(removed[p]->at(0).at(2).toInt(), removed[p]->at(0).at(1).toInt());
            }
            EXPECT_EQ(reset[p]->size(), 0);
        }
    }
    // The cap pushed seeds out of the market view; the symbol view kept the one symbol's items.
    EXPECT_EQ(panels[0]->model().rowCount(), core::NEWS_CAP);
    EXPECT_EQ(panels[2]->model().rowCount(), 1);
    EXPECT_LT(panels[0]->findChildren<QWidget*>().size(), 12);
}

TEST_F(News, AHeadlineArrivingLeavesTheRowsBeingReadWhereTheyAre)
{
    QJsonArray seed;
    for (int i = 0; i < 40; ++i)
        seed.append(QJsonObject { { "id", QString("s%1").arg(i) }, { "symbol", "BTC-USD" },
            { "headline", QString("Seed %1").arg(i) }, { "source", "Wire" },
            { "url", "https://news.example/s" }, { "ts", 1765800000000.0 - i * 60000.0 },
            { "score", 0 }, { "tone", "neu" } });
    seedNews = QJsonDocument(seed).toJson();
    ui::NewsPanel panel(gateway().state(), "");
    panel.resize(640, 300);
    panel.show();
    QCoreApplication::processEvents();
    ui::NewsList* list = panel.list();
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 200);

    // The wheel moves the rows under the pointer, and the highlight follows to the row now there.
    const QPoint pointer = rowRect(list, 0).center();
    QTest::mouseMove(list->viewport(), pointer);
    ASSERT_TRUE(test::waitFor([&] { return list->hoveredRow() == 0; }));
    QWheelEvent wheel(pointer, list->viewport()->mapToGlobal(pointer), {}, QPoint(0, -240),
        Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
    ASSERT_GT(bar->value(), 0);
    EXPECT_EQ(list->hoveredRow(), list->indexAt(pointer).row());
    EXPECT_GT(list->hoveredRow(), 0);

    qint64 ts = 1765900000000;
    const struct
    {
        const char* name;
        int scrolled;
    } cases[] = { { "at the top", 0 }, { "scrolled down", 137 }, { "at the bottom", -1 } };
    int id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bar->setValue(c.scrolled < 0 ? bar->maximum() : c.scrolled);
        QCoreApplication::processEvents();
        // The panel's padding scrolls with the rows: above the first, below the last.
        const int last = panel.model().rowCount() - 1;
        if (c.scrolled == 0) {
            EXPECT_EQ(rowRect(list, 0).top(), ui::style::BODY.top());
        }
        if (c.scrolled < 0) {
            EXPECT_EQ(list->viewport()->height() - 1 - rowRect(list, last).bottom(),
                ui::style::BODY.bottom());
        }
        const int top = list->indexAt(QPoint(1, 1)).row();
        const QString reading = panel.model().entry(top).row().headline;
        const int readingY = rowRect(list, top).top();
        const QString headline = QString("Live %1").arg(++id);
        socket->deliver(test::frames::news(QString("l%1").arg(id), headline, ++ts, "BTC-USD"));
        ASSERT_TRUE(
            test::waitFor([&] { return panel.model().entry(0).row().headline == headline; }));
        QCoreApplication::processEvents();
        if (c.scrolled == 0) {
            // At the top the new headline shows where the user looks.
            EXPECT_EQ(bar->value(), 0);
            EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
        } else {
            const int now = list->indexAt(QPoint(1, 1)).row();
            EXPECT_EQ(panel.model().entry(now).row().headline, reading);
            EXPECT_EQ(rowRect(list, now).top(), readingY);
        }
    }
}

TEST_F(News, EveryPartOfEveryRowShowsWholeAtThePanelWidths)
{
    seedNews = test::cannedReport("news");
    core::Gateway& gw = gateway();
    ui::NewsPanel panel(gw.state(), "");
    test::panelHost(&panel);
    panel.show();
    ui::NewsList* list = panel.list();
    const int count = list->model()->rowCount();
    ASSERT_GT(count, 0);
    // Four panels side by side at 1280 px, three at 1600, one wide.
    for (const int width : { 240, 300, 420, 960 }) {
        SCOPED_TRACE(width);
        // Tall enough for every row.
        panel.resize(width, 6000);
        QCoreApplication::processEvents();
        ASSERT_LT(rowRect(list, count - 1).bottom(), list->viewport()->height());
        const QImage image = test::snapshot(list->viewport());
        int lastBottom = 0;
        for (int r = 0; r < count; ++r) {
            const ui::NewsEntry& entry = panel.model().entry(r);
            SCOPED_TRACE(entry.row().headline.toStdString());
            const QRect row = rowRect(list, r);
            // The rows follow one another, each as wide as the list and as tall as its
            // headline's lines need.
            EXPECT_GE(row.top(), lastBottom);
            lastBottom = row.bottom() + 1;
            EXPECT_EQ(row.width(), list->viewport()->width());
            EXPECT_EQ(row.height(), entry.height(row.width()));
            const auto parts = ui::TestAccess::newsParts(*list, r);
            const QRect inside = row.adjusted(0, 0, 0, -1); // above the rule
            const QList<QRect> all { parts.time, parts.symbol, parts.tone, parts.headline };
            for (qsizetype i = 0; i < all.size(); ++i) {
                EXPECT_TRUE(inside.contains(all[i])) << "part " << i;
                for (qsizetype j = i + 1; j < all.size(); ++j)
                    EXPECT_FALSE(all[i].intersects(all[j])) << "parts " << i << " and " << j;
            }
            // Beside the others while the headline keeps a readable width, else under them.
            EXPECT_EQ(parts.headline.top() >= parts.time.bottom(), width < 420);
            // Nothing is painted outside its part: no text runs past its room or its lines.
            const QRgb bg = image.pixel(row.topLeft());
            int stray = 0;
            for (int y = row.top(); y < row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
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

TEST(NewsRows, AHeadlineSpacesItsLinesAsARichTextBlockDid)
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
        const ui::NewsEntry entry(row);
        // The look of a rich-text block with a 135 % line height, line for line.
        const auto parts = entry.parts(c.rowWidth, true);
        QTextDocument reference;
        reference.setDocumentMargin(0);
        reference.setDefaultFont(ui::theme::font(12));
        reference.setHtml(QStringLiteral("<div style=\"line-height:135%\">")
            + row.headline.toHtmlEscaped() + QStringLiteral("</div>"));
        reference.setTextWidth(parts.headline.width());
        EXPECT_NEAR(parts.headline.height(), reference.size().height(), 2);
        EXPECT_GE(entry.height(c.rowWidth), parts.headline.bottom() + 1);
    }
}
TEST_F(News, TheEmptyNoteKeepsItsPaddingUnderTheStyleSheet)
{
    test::AppStyle style;
    ui::NewsPanel quiet(gateway().state(), "SOL-USD");
    quiet.resize(400, 200);
    quiet.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(quiet.emptyLine()->isVisible());
    // Where the rows' text would start, below the panel's padding.
    const QRect text = quiet.emptyLine()->contentsRect().translated(
        quiet.emptyLine()->mapTo(&quiet, QPoint(0, 0)));
    EXPECT_EQ(text.left(), ui::style::BODY.left() + ui::style::EMPTY_NOTE.left());
    EXPECT_EQ(text.top(), ui::style::BODY.top() + ui::style::EMPTY_NOTE.top());
}
