/*
 * Follows a price alert from typed text to a stored rule and back to a table row. The helper tests
 * run tables of literals; the fixture tests feed one panel from two sides, an HTTP handler that
 * keeps the rules as JSON and a socket on which quotes and firings are delivered. A successful arm
 * or removal and each new firing lead to another GET of the list, and the table is filled from its
 * answer, while a quote changes just the threshold placeholder. Answers and frames take effect
 * through the event loop, so the tests wait for what they expect.
 */
#include "CutFinder.h"
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "wheel.h"

#include "components/functions/AlertsPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "components/panel/PanelFrame.h"
#include "lib/notify.h"
#include "lib/platform.h"
#include "theme.h"

#include <QDateTime>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace verdanix;

namespace {
/// The first and last pixel columns inside `area` where something stands out from the area's
/// background.
std::pair<int, int> inkColumns(const QImage& image, const QRect& area)
{
    // The top-left pixel stands for the background, so area must begin on a spot without ink. If
    // nothing stands out, both results stay -1.
    const QRgb bg = image.pixel(area.topLeft());
    int first = -1;
    int last = -1;
    // Columns go left to right: the first hit fixes first, each hit moves last, and one pixel is
    // enough to end a column. Differences below 24 count as background.
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (test::colorDistance(image.pixel(x, y), bg) >= 24) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last };
}
} // namespace

// Dollar signs, commas and spaces are dropped before the number is read, so "62 784.50" gives
// 62784.5. If nothing is left the result is 0, not empty. An empty optional is kept for text that
// isn't a decimal number, including hex, "inf" and "NaN", which strtod would accept.
TEST(AlertRows, ThresholdParsing)
{
    const struct
    {
        const char* typed;
        std::optional<double> value;
    } cases[] = {
        { "62784", 62784 },
        { "$62,784", 62784 },
        { "62 784.50", 62784.5 },
        { " $ 1,234.5 ", 1234.5 },
        { "0.0005", 0.0005 },
        { ".5", 0.5 },
        { "5.", 5 },
        { "1e3", 1000 },
        { "-3", -3 },
        { "", 0 },
        { "$ ,", 0 },
        { "12abc", std::nullopt },
        { "1.2.3", std::nullopt },
        { "0x10", std::nullopt },
        { "inf", std::nullopt },
        { "NaN", std::nullopt },
        { "62'784", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(ui::parseThreshold(QString::fromLatin1(c.typed)), c.value);
    }
    // Overflow gives infinity instead of a parse failure, so callers have to test for a finite
    // value themselves.
    EXPECT_TRUE(std::isinf(*ui::parseThreshold("1e999")));
}

// The result is either a request or the message to show. Blank thresholds need no rule of their
// own: they parse as 0 and fail the test for a positive level, as "-5" does, while "1e999" fails
// the one for a finite level.
TEST(AlertRows, TheFormArmsOnlyASymbolWithAPositiveFiniteLevel)
{
    const struct
    {
        const char* symbol;
        const char* threshold;
        std::optional<ui::ArmRequest> request;
    } cases[] = {
        { " eth-usd ", "$3,000", ui::ArmRequest { "ETH-USD", "below", 3000 } },
        { "BTC-USD", "62 784.50", ui::ArmRequest { "BTC-USD", "below", 62784.5 } },
        { "", "100", std::nullopt },
        { "   ", "100", std::nullopt },
        { "BTC-USD", "", std::nullopt },
        { "BTC-USD", "0", std::nullopt },
        { "BTC-USD", "-5", std::nullopt },
        { "BTC-USD", "abc", std::nullopt },
        { "BTC-USD", "1e999", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " / " + c.threshold);
        const auto result = ui::armRequest(
            QString::fromLatin1(c.symbol), "below", QString::fromLatin1(c.threshold));
        if (c.request) {
            ASSERT_TRUE(std::holds_alternative<ui::ArmRequest>(result));
            EXPECT_EQ(std::get<ui::ArmRequest>(result), *c.request);
        } else {
            ASSERT_TRUE(std::holds_alternative<QString>(result));
            EXPECT_EQ(std::get<QString>(result), "need a symbol and a positive threshold");
        }
    }
}

TEST(AlertRows, ConditionAndStatusTexts)
{
    // Built from a local date and time and passed through triggerTime for the expected texts, so
    // the test doesn't depend on the machine's time zone. The hour 14 tells a 24-hour clock from a
    // 12-hour one.
    const double at = double(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)).toMSecsSinceEpoch());
    const QString time = ui::triggerTime(at);
    EXPECT_TRUE(time.contains("14")) << time.toStdString();
    EXPECT_FALSE(time.contains("PM")) << time.toStdString();
    const struct
    {
        const char* name;
        core::AlertRule rule;
        const char* condition;
        QString status;
    } cases[] = {
        { "armed above", { 1, "BTC-USD", "above", 62784, "armed", {}, {} }, "≥ 62,784", "● ARMED" },
        { "unknown status reads armed", { 2, "ETH-USD", "below", 2.5, "paused", {}, {} }, "≤ 2.5",
            "● ARMED" },
        { "anything but above is below", { 3, "ETH-USD", "sideways", 0.12345, "", {}, {} },
            "≤ 0.1235", "● ARMED" },
        { "triggered", { 4, "BTC-USD", "above", 100, "triggered", 100.456, at }, "≥ 100",
            "⚡ 100.46 · " + time },
        { "triggered without price", { 5, "BTC-USD", "below", 100, "triggered", std::nullopt, at },
            "≤ 100", "⚡ — · " + time },
        { "triggered without time", { 6, "BTC-USD", "below", 100, "triggered", 99.5, 0.0 }, "≤ 100",
            "⚡ 99.5 · " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fired price of 100.456 shows as 100.46 and a level of 0.12345 as 0.1235, so small
        // values keep more decimals. A missing price becomes a dash, and a missing time leaves the
        // separator at the end.
        EXPECT_EQ(ui::conditionText(c.rule), QString::fromUtf8(c.condition));
        EXPECT_EQ(ui::alertStatusText(c.rule), c.status);
    }
    EXPECT_EQ(ui::triggerTime(std::nullopt), "");
    EXPECT_EQ(ui::triggerTime(0), "");
}

// A price of 0 means no price yet, the same as an empty optional. Otherwise the number is grouped
// and rounded, 62784.123 to 62,784.12, with no trailing zeros: 0.5 stays 0.5.
TEST(AlertRows, PlaceholderFollowsTheLastPrice)
{
    EXPECT_EQ(ui::thresholdPlaceholder(std::nullopt), "threshold");
    EXPECT_EQ(ui::thresholdPlaceholder(0), "threshold");
    EXPECT_EQ(ui::thresholdPlaceholder(62784.123), "last 62,784.12");
    EXPECT_EQ(ui::thresholdPlaceholder(0.5), "last 0.5");
}

TEST(AlertRows, EveryNewFiringIsSeenAlsoPastTheCap)
{
    auto firing = [](int n) {
        return core::AlertFireItem { double(n), "BTC-USD", "above", 1, 2, 1000.0 + n };
    };
    QList<core::AlertFireItem> alerts;
    for (int n = 0; n < 50; ++n)
        alerts.prepend(firing(n));
    ui::FiringWatch watch(alerts);
    EXPECT_FALSE(watch.takeNew(alerts)); // what was there when the panel opened is not new

    for (int n = 50; n < 120; ++n) {
        SCOPED_TRACE(n);
        // The new item goes in front and the oldest leaves, so the length is 50 before and after:
        // comparing lengths would miss the firing. The watch has to go by the items, and asking
        // once marks them as seen.
        alerts.prepend(firing(n));
        alerts.removeLast(); // the list stays at 50
        EXPECT_TRUE(watch.takeNew(alerts));
        EXPECT_FALSE(watch.takeNew(alerts));
    }
    EXPECT_FALSE(ui::FiringWatch({}).takeNew({}));
    EXPECT_TRUE(ui::FiringWatch({}).takeNew({ firing(1) }));
}

namespace {
/// A notification service that counts the permission questions it is asked.
class AskingNotifications final : public core::NotificationService
{
public:
    // Both callbacks run before their method returns, so no answer is left waiting when a test
    // ends. The empty optional says neither yes nor no.
    void isPermissionGranted(QObject*, std::function<void(std::optional<bool>)> done) override
    {
        ++checks;
        done(std::nullopt);
    }
    void requestPermission(QObject*, std::function<void(QString)> done) override
    {
        ++requests;
        done(QStringLiteral("granted"));
    }
    void notify(const QString&, const QString&) override { }
    int checks = 0;
    int requests = 0;
};

// Joins the panel to a rule list kept in memory and a notification service that counts. Tests fill
// rules or refused, call serveRules(), then build the panel. They can still change listFails
// between requests, as the handler reads the members each time.
class Alerts : public test::ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        // The permission state is shared by the process, so it is reset before and after each
        // test; an answer kept from one test could change how often the next one asks.
        core::resetNotifyPermission();
        core::platform().notifications = &notifications;
    }
    void TearDown() override
    {
        // The pointer leads to a member of this fixture and is cleared while that member is still
        // alive. The base is torn down last, the reverse of SetUp.
        core::platform().notifications = nullptr;
        core::resetNotifyPermission();
        ViewFixture::TearDown();
    }

    /// The data service's rules: creating appends an armed rule, deleting removes one; a symbol
    /// in `refused` cannot be armed. Every answer is the whole list.
    void serveRules()
    {
        server.setHandler([this](const test::RecordedRequest& r) -> test::CannedResponse {
            if (!r.target.startsWith("/v1/alerts"))
                return { 200, "[]" };
            if (r.method == "GET" && listFails)
                return { 500, "{}" };
            if (r.method == "POST") {
                const QJsonObject body = QJsonDocument::fromJson(r.body).object();
                // Refused before an id is drawn and the rule appended, so a failed create leaves
                // no trace in the list.
                if (refused.contains(body["symbol"].toString()))
                    return { 403,
                        R"({"detail":"no feed md.ETH-USD: ask an administrator for access"})" };
                QJsonObject rule = body;
                // The first new id is 11, above the ids 1 to 3 that the arming test starts with,
                // so a delete by id hits one rule there.
                rule["id"] = ++lastId;
                rule["status"] = "armed";
                rule["fired_price"] = QJsonValue::Null;
                rule["triggered_at"] = QJsonValue::Null;
                rules.append(rule);
            }
            if (r.method == "DELETE") {
                const qint64 id = r.target.mid(QByteArray("/v1/alerts/").size()).toLongLong();
                // After a removal the next element moves into slot i, so the index steps back
                // before the loop moves it on. An unknown id removes nothing and still gets the
                // list.
                for (qsizetype i = 0; i < rules.size(); ++i)
                    if (rules[i].toObject()["id"].toInteger() == id)
                        rules.removeAt(i--);
            }
            return { 200, QJsonDocument(rules).toJson() };
        });
    }

    qsizetype count(const QByteArray& method) const
    {
        qsizetype n = 0;
        for (const test::RecordedRequest& r : server.requests())
            n += r.method == method && r.target.startsWith("/v1/alerts");
        return n;
    }

    static QStringList row(const ui::AlertsPanel& panel, int r)
    {
        QStringList out;
        for (int c = 0; c < 3; ++c)
            out << panel.table()->tableModel()->index(r, c).data().toString();
        return out;
    }

    static bool loaded(const ui::AlertsPanel& panel, qsizetype rows)
    {
        // The row count alone could be met by the list from before a reload, so the panel must
        // also have finished loading.
        return !panel.frame()->loading() && panel.rules().size() == rows;
    }

    AskingNotifications notifications;
    QJsonArray rules;
    qint64 lastId = 10;
    QStringList refused;
    bool listFails = false;
};
} // namespace

TEST_F(Alerts, ArmingReArmingRemovingAndReloadingOnEveryFiring)
{
    const double firedAt
        = double(QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9)).toMSecsSinceEpoch());
    // The marker %1 stands twice and one arg call fills both. Format 'f' with no decimals writes
    // the whole milliseconds; the default would round such a large number to six digits in
    // exponent form.
    rules = QJsonDocument::fromJson(QStringLiteral(R"([
        {"id":1,"symbol":"BTC-USD","op":"above","threshold":62784,"status":"armed","fired_price":null,"triggered_at":null},
        {"id":2,"symbol":"ETH-USD","op":"below","threshold":2000,"status":"triggered","fired_price":1990.5,"triggered_at":%1},
        {"id":3,"symbol":"SOL-USD","op":"below","threshold":150.25,"status":"triggered","fired_price":null,"triggered_at":%1}])")
                                        .arg(firedAt, 0, 'f', 0)
                                        .toUtf8())
                .array();
    refused = { "ETH-USD" };
    core::Gateway& gw = gateway({ "md.BTC-USD" });
    serveRules();
    ui::AlertsPanel panel(gw.state(), "");
    test::panelHost(&panel);
    panel.resize(700, 500);
    panel.show();
    ASSERT_TRUE(test::waitFor([&] { return loaded(panel, 3); }));

    // The rules: symbol, condition, status; re-arm only on triggered rows.
    const QString time = ui::triggerTime(firedAt);
    EXPECT_EQ(row(panel, 0), (QStringList { "BTC-USD", "≥ 62,784", "● ARMED" }));
    EXPECT_EQ(row(panel, 1), (QStringList { "ETH-USD", "≤ 2,000", "⚡ 1,990.5 · " + time }));
    EXPECT_EQ(row(panel, 2), (QStringList { "SOL-USD", "≤ 150.25", "⚡ — · " + time }));
    const ui::TableModel* model = panel.table()->tableModel();
    EXPECT_EQ(model->textColor(0, 0), QColor("#ffb000"));
    EXPECT_EQ(model->index(0, 2).data(ui::SpansRole).value<ui::Spans>()[0].tone, ui::Tone::Amber);
    EXPECT_EQ(model->index(1, 2).data(ui::SpansRole).value<ui::Spans>()[0].tone, ui::Tone::Pos);
    EXPECT_EQ(panel.rearmButton(0), nullptr);
    ASSERT_NE(panel.rearmButton(1), nullptr);
    ASSERT_NE(panel.removeButton(0), nullptr);
    EXPECT_LE(panel.table()->width(), 560);

    // Headings read from the left, also over the right-aligned levels; "● ARMED" is spaced out
    // as a label, a fired rule's figures are not.
    ui::DataTable* table = panel.table();
    const QImage head = test::snapshot(table->horizontalHeader());
    const QImage body = test::snapshot(table->viewport());
    const QRect condition = table->visualRect(model->index(0, 1));
    const int headerLeft = table->horizontalHeader()->sectionViewportPosition(1);
    // Text starts 10 px inside the column, with 2 px of slack for the blank edge of a glyph. The
    // strip ends two rows short of the header's bottom, as a ruled line there would count as ink
    // in each column.
    EXPECT_NEAR(inkColumns(head, QRect(headerLeft, 0, condition.width(), head.height() - 2)).first,
        headerLeft + 10, 2);
    EXPECT_NEAR(inkColumns(body, condition).second, condition.right() - 10, 2);
    auto painted = [&](int r) {
        const auto [left, right] = inkColumns(body, table->visualRect(model->index(r, 2)));
        return right - left + 1;
    };
    auto unspaced = [&](int r) {
        return QFontMetrics(ui::theme::font(11))
            .horizontalAdvance(model->index(r, 2).data().toString());
    };
    // Letter spacing of 1 px over the seven characters would add about six. Three is asked for
    // because ink is narrower than the advance width by the blank edges of the outer glyphs.
    EXPECT_GE(painted(0), unspaced(0) + 3) << "1 px between the letters of ● ARMED";
    EXPECT_LE(painted(1), unspaced(1) + 1);

    // The placeholder follows the live price of the typed symbol.
    EXPECT_EQ(panel.thresholdField()->placeholderText(), "threshold");
    // Spaces and small letters are typed on purpose: the price lookup has to trim and upper-case
    // them as arming does. No quote has come yet, so the placeholder stays plain until the next
    // frame.
    QTest::keyClicks(panel.symbolField(), " btc-usd ");
    EXPECT_EQ(panel.symbolField()->font().capitalization(), QFont::AllUppercase);
    EXPECT_EQ(panel.thresholdField()->placeholderText(), "threshold");
    socket->deliver(test::frames::quote("BTC-USD", 62000.5, 1));
    ASSERT_TRUE(test::waitFor(
        [&] { return panel.thresholdField()->placeholderText() == "last 62,000.5"; }));
    socket->deliver(test::frames::quote("BTC-USD", 62010, 2));
    ASSERT_TRUE(
        test::waitFor([&] { return panel.thresholdField()->placeholderText() == "last 62,010"; }));

    // An arm that does not check out says why and sends nothing.
    QTest::keyClick(panel.thresholdField(), Qt::Key_Return);
    EXPECT_TRUE(panel.errorLine()->isVisible());
    EXPECT_EQ(panel.errorLine()->text(), "✗ need a symbol and a positive threshold");
    EXPECT_PRED2(test::sameInk, test::inkColor(panel.errorLine()), QColor("#ff5555"));
    EXPECT_EQ(count("POST"), 0);
    EXPECT_EQ(notifications.checks, 0);

    // Below at "$62,784": sent trimmed and upper-cased; the form keeps symbol and condition.
    QTest::mouseClick(ui::TestAccess::opChips(panel)->chip("below"), Qt::LeftButton);
    EXPECT_EQ(ui::TestAccess::opChips(panel)->active(), "below");
    EXPECT_EQ(count("POST"), 0) << "a chip only chooses";
    QTest::keyClicks(panel.thresholdField(), "$62,784");
    const qsizetype reads = count("GET");
    QTest::mouseClick(ui::TestAccess::armButton(panel), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return loaded(panel, 4) && count("GET") == reads + 1; }));
    EXPECT_FALSE(panel.errorLine()->isVisible());
    EXPECT_EQ(notifications.checks + notifications.requests, 2) << "arming asks to notify";
    const test::RecordedRequest* post = nullptr;
    for (const test::RecordedRequest& r : server.requests())
        if (r.method == "POST")
            post = &r;
    ASSERT_NE(post, nullptr);
    // Whole objects are compared: a field too many fails as well, and the level must be a number,
    // not the typed "$62,784".
    EXPECT_EQ(QJsonDocument::fromJson(post->body).object(),
        (QJsonObject { { "symbol", "BTC-USD" }, { "op", "below" }, { "threshold", 62784 } }));
    EXPECT_EQ(panel.thresholdField()->text(), "");
    EXPECT_EQ(panel.symbolField()->text(), " btc-usd ");
    EXPECT_EQ(panel.op(), "below");
    EXPECT_EQ(row(panel, 3), (QStringList { "BTC-USD", "≤ 62,784", "● ARMED" }));

    // Re-arm deletes and creates anew; when the create is refused, the error shows and the
    // list is not read again, so the old row stays.
    const qsizetype before = count("GET");
    QTest::mouseClick(panel.rearmButton(1), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return panel.errorLine()->isVisible(); }));
    EXPECT_EQ(panel.errorLine()->text(), "✗ no feed md.ETH-USD: ask an administrator for access");
    // The delete went through before the create was refused, so the service now has three rules
    // while the table still shows four. The row index of the next click goes by the table.
    EXPECT_EQ(count("DELETE"), 1);
    EXPECT_EQ(count("GET"), before);
    EXPECT_EQ(row(panel, 1)[0], "ETH-USD");

    // Re-arming a rule that may be armed turns it back to ARMED; the error clears.
    QTest::mouseClick(panel.rearmButton(2), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return count("GET") == before + 1 && !panel.frame()->loading(); }));
    EXPECT_FALSE(panel.errorLine()->isVisible());
    EXPECT_EQ(
        row(panel, panel.rules().size() - 1), (QStringList { "SOL-USD", "≤ 150.25", "● ARMED" }));

    // Remove.
    const qsizetype rows = panel.rules().size();
    QTest::mouseClick(panel.removeButton(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return loaded(panel, rows - 1); }));
    EXPECT_EQ(row(panel, 0)[0], "BTC-USD");
    EXPECT_EQ(row(panel, 0)[1], "≤ 62,784");

    // Every new firing reloads, also once more than 50 have come in this sign-in.
    for (int n = 0; n < 55; ++n) {
        SCOPED_TRACE(n);
        // Counted in each round and waited for before the next frame, so each firing must cause a
        // read of its own; one read shared by several firings would not do.
        const qsizetype gets = count("GET");
        socket->deliver(test::frames::alert(100 + n, "BTC-USD", "above", 1, 2, 1000 + n));
        ASSERT_TRUE(test::waitFor([&] { return count("GET") == gets + 1; }));
    }
    // A replayed firing is no new one.
    const qsizetype gets = count("GET");
    // 154 is the last number sent, 100 + 54. The quote behind it serves as a marker: once the
    // placeholder has changed, the replayed frame has been delivered too, and the unchanged count
    // means something.
    socket->deliver(test::frames::alert(154, "BTC-USD", "above", 1, 2, 1054));
    socket->deliver(test::frames::quote("BTC-USD", 62020, 3));
    ASSERT_TRUE(
        test::waitFor([&] { return panel.thresholdField()->placeholderText() == "last 62,020"; }));
    EXPECT_EQ(count("GET"), gets);
}

TEST_F(Alerts, ASymbolFillsTheFormAndAFailedListShowsInPlaceOfTheTable)
{
    listFails = true;
    core::Gateway& gw = gateway();
    serveRules();
    ui::AlertsPanel panel(gw.state(), "ETH-USD");
    test::panelHost(&panel);
    panel.resize(600, 400);
    panel.show();
    EXPECT_EQ(panel.symbolField()->text(), "ETH-USD");
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ alerts 500");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())),
        QColor("#ff5555"));
    EXPECT_FALSE(panel.table()->isVisible());
    EXPECT_TRUE(panel.symbolField()->isEnabled()) << "the form stays usable";

    // The next successful read shows the table, with its empty line.
    listFails = false;
    QTest::keyClicks(panel.thresholdField(), "62 784.50");
    // No condition was chosen, so the form sends its default, "above", which the row below shows
    // as ≥.
    QTest::keyClick(panel.thresholdField(), Qt::Key_Return);
    ASSERT_TRUE(test::waitFor([&] { return loaded(panel, 1) && panel.table()->isVisible(); }));
    EXPECT_EQ(row(panel, 0), (QStringList { "ETH-USD", "≥ 62,784.5", "● ARMED" }));

    QTest::mouseClick(panel.removeButton(0), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return loaded(panel, 0); }));
    EXPECT_EQ(
        panel.table()->tableModel()->index(0, 0).data().toString(), "no alerts — arm one above");
    EXPECT_EQ(panel.table()->tableModel()->textColor(0, 0), QColor("#6a6a6a"));
}

TEST_F(Alerts, TheLivePriceReadsWholeAndTheHeaderStaysOverFortyRules)
{
    for (int i = 0; i < 40; ++i)
        rules.append(QJsonObject { { "id", i + 1 }, { "symbol", "BTC-USD" }, { "op", "above" },
            { "threshold", 50000 + 100 * i }, { "status", "armed" } });
    core::Gateway& gw = gateway({ "md.BTC-USD" });
    serveRules();
    // In a panel of its own, a third of a 1280 px window wide.
    QScrollArea host;
    host.setWidgetResizable(true);
    host.setFrameShape(QFrame::NoFrame);
    auto* panel = new ui::AlertsPanel(gw.state(), "BTC-USD");
    host.setWidget(panel);
    host.resize(420, 500);
    host.show();
    ASSERT_TRUE(test::waitFor([&] { return loaded(*panel, 40); }));

    socket->deliver(test::frames::quote("BTC-USD", 45123.45, 1));
    ASSERT_TRUE(test::waitFor(
        [&] { return panel->thresholdField()->placeholderText() == "last 45,123.45"; }));
    // The finder runs once the long price text is in place and laid out; before that the field
    // held the shorter "threshold".
    QCoreApplication::processEvents();
    const QStringList faults = test::CutFinder(&host).faults();
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();

    // The wheel over the rules brings the last one into view; the header stays above them.
    ui::DataTable* table = panel->table();
    // Tests the vertical extent alone, against the host's viewport and not the table's: a row
    // shown by its own table but scrolled out of the panel does not count.
    const auto inView = [&](QWidget* w, QRect r) {
        const QRect seen(w->mapTo(host.viewport(), r.topLeft()), r.size());
        return seen.top() >= 0 && seen.bottom() < host.viewport()->height();
    };
    const QModelIndex last = table->tableModel()->index(39, 0);
    // The wheel is turned over the table, and the row's rectangle is read anew each turn because
    // scrolling moves it. 60 turns bound the loop if the last row can't be reached.
    for (int turn = 0; turn < 60 && !inView(table->viewport(), table->visualRect(last)); ++turn)
        test::wheel(table->viewport(), table->viewport()->rect().center(), QPoint(0, -120));
    ASSERT_TRUE(inView(table->viewport(), table->visualRect(last))) << "the wheel reaches the end";
    ASSERT_NE(panel->removeButton(39), nullptr);
    EXPECT_TRUE(panel->removeButton(39)->isVisible()) << "the last rule's ✕ came into view with it";
    QHeaderView* header = table->horizontalHeader();
    // Checked after the last row was reached, so it is the rules that scroll beneath the header
    // and form, not the panel as a whole.
    EXPECT_TRUE(inView(header, header->rect())) << "the header stays in view";
    EXPECT_TRUE(inView(panel->thresholdField(), panel->thresholdField()->rect()))
        << "and the form with it";
}
