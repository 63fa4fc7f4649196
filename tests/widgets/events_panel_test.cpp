/*
 * Checks the events panel at two levels: the functions that turn a core::EventsReport into dates,
 * strip cells, table rows and bar segments, and the widget that fetches such a report over HTTP
 * and shows it. The plain tests build a report in memory and change it field by field, so later
 * expectations depend on the earlier changes. The fixture tests put a JSON reply in place before
 * they create a panel, then wait for its frame to reach Content or Error before they look at any
 * section.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/EventsPanel.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace verdanix;
using test::CannedResponse;

namespace {

// Passed to each formatter that takes a locale, so that the expected strings do not depend on the
// settings of the machine running the tests.
const QLocale US(QLocale::English, QLocale::UnitedStates);
// 64 bits matter here: 90 days, as used for a past quarter below, is 7,776,000,000 ms and would
// overflow an int.
constexpr qint64 HOUR_MS = 3'600'000;

// Epoch milliseconds of noon in the machine's own time zone. Noon lies well away from both ends of
// the day, so formatting in local time gives back the same calendar date in whatever zone the
// tests run.
double localNoon(int y, int m, int d)
{
    return double(QDateTime(QDate(y, m, d), QTime(12, 0)).toMSecsSinceEpoch());
}

// A fully covered stock to start from; each test takes its own copy. The numbers fit together: the
// ratings 2 + 7 + 3 make the 12 analysts, and the mean target of 230 lies 15% above the price of
// 200. Dividends, event dates and earnings are left for the tests to fill in.
core::EventsReport report()
{
    core::EventsReport r;
    r.symbol = "AAPL";
    r.name = "Apple Inc.";
    r.currency = "USD";
    r.price = 200;
    r.targetMean = 230;
    r.targetHigh = 1250.5;
    r.targetLow = 150;
    r.recKey = "strong_buy";
    r.recMean = 1.4;
    r.numAnalysts = 12;
    r.ratings = { { "0m", 2, 7, 3, 0, 0 } };
    return r;
}

} // namespace

TEST(EventsFormat, DatesAndDistances)
{
    EXPECT_EQ(ui::evtsDate(localNoon(2025, 7, 30), US), "Jul 30, 25");
    EXPECT_EQ(ui::evtsDate(localNoon(2026, 1, 5), US), "Jan 5, 26");
    EXPECT_EQ(ui::evtsDate(std::nullopt, US), "—");
    EXPECT_EQ(ui::evtsDate(localNoon(2025, 7, 30), QLocale(QLocale::German, QLocale::Germany)),
        "30. Juli 25")
        << "the viewer's own locale orders and names the parts";

    // The current time is an argument of evtsDistance, so a fixed instant makes each distance
    // exact.
    const qint64 now = 1'765'800'000'000;
    // The distance is a whole number of days, with halves rounded upward on both sides of now:
    // +1.5 days gives 2, -1.5 days gives -1 and so "1d ago", and 11 hours, 0.46 of a day, gives 0
    // and so "today". A missing date gives an empty text, not a dash.
    const struct
    {
        const char* name;
        std::optional<double> at;
        const char* text;
    } rows[] = {
        { "36 hours ahead rounds up", double(now + 36 * HOUR_MS), "in 2d" },
        { "11 hours ahead", double(now + 11 * HOUR_MS), "today" },
        { "twelve days", double(now + 12 * 24 * HOUR_MS), "in 12d" },
        { "three days ago", double(now - 72 * HOUR_MS), "3d ago" },
        { "36 hours ago", double(now - 36 * HOUR_MS), "1d ago" },
        { "none", std::nullopt, "" },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(ui::evtsDistance(r.at, now), r.text);
    }
}

TEST(EventsFormat, ConsensusToneUpsideAndDistribution)
{
    // Keys match by exact case: "Buy" stays plain although lower-case buy keys count as up. Hold
    // and a missing key have no tone either.
    const struct
    {
        std::optional<QString> key;
        ui::Tone tone;
    } tones[] = { { "strong_buy", ui::Tone::Up }, { "outperform", ui::Tone::Up },
        { "underperform", ui::Tone::Down }, { "sell", ui::Tone::Down }, { "hold", ui::Tone::Plain },
        { "Buy", ui::Tone::Plain }, { std::nullopt, ui::Tone::Plain } };
    for (const auto& t : tones) {
        SCOPED_TRACE(t.key.value_or("none").toStdString());
        EXPECT_EQ(ui::ratingTone(t.key), t.tone);
    }

    core::EventsReport r = report();
    // (230 - 200) / 200 is 15%, given in percent and not as a fraction.
    EXPECT_NEAR(*ui::targetUpside(r), 15.0, 1e-9);
    QList<ui::StripCell> cells = ui::consensusCells(r);
    // The key is shown in capitals with its underscore as a blank, followed by the mean rating
    // with two decimals.
    EXPECT_EQ(ui::plainText(cells[0].value), "STRONG BUY 1.40");
    EXPECT_EQ(cells[0].value[0].tone, ui::Tone::Up);
    EXPECT_TRUE(cells[0].value[0].bold);
    EXPECT_EQ(ui::plainText(cells[1].value), "230.00 USD +15.0%");
    EXPECT_EQ(ui::plainText(cells[2].value), "1,250.50 USD");
    r.targetMean = 200; // equal to the price: 0.0% in green, no plus
    cells = ui::consensusCells(r);
    EXPECT_EQ(cells[1].value.last().text, "0.0%");
    EXPECT_EQ(cells[1].value.last().tone, ui::Tone::Up);
    // 180 against a price of 200 is a fall of 10%, which turns the last part of the cell to the
    // down tone.
    r.targetMean = 180;
    EXPECT_EQ(ui::consensusCells(r)[1].value.last().tone, ui::Tone::Down);
    // A price of zero cannot be divided by and a missing one gives nothing to compare with, so
    // both leave the upside out. The target itself still shows; the blank at its end is the
    // separator before the empty upside part.
    for (const std::optional<double> price :
        { std::optional<double>(0.0), std::optional<double>() }) {
        r.price = price;
        EXPECT_FALSE(ui::targetUpside(r).has_value());
        EXPECT_EQ(ui::plainText(ui::consensusCells(r)[1].value), "180.00 USD ");
    }

    // The counts run from strong buy to strong sell, so this is 4 hold and 2 sell. Classes with a
    // count of zero are dropped and take no segment.
    r.ratings = { { "0m", 0, 0, 4, 2, 0 } };
    const QList<ui::RatingClass> classes = ui::ratingClasses(r);
    ASSERT_EQ(classes.size(), 2) << "only hold and sell";
    EXPECT_EQ(classes[0].label, "Hold");
    EXPECT_EQ(classes[0].color, QColor("#8a8a8a"));
    EXPECT_EQ(classes[1].color, QColor("#ff8c42"));
    // One gap between two segments leaves 600 of the 601 px to share: 4/6 gives 400 and 2/6 gives
    // 200. Each pair holds start and end, hence 0 to 400 and 401 to 601.
    const auto segments = ui::ratingSegments(classes, 601);
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[0], qMakePair(0, 400));
    EXPECT_EQ(segments[1], qMakePair(401, 601)) << "1 px apart, in proportion";
    EXPECT_EQ(ui::ratingTotal(r), 6);
    r.ratings.clear();
    EXPECT_EQ(ui::ratingTotal(r), 0);
    // With ratings, key and mean target gone there is no coverage, even though the analyst count
    // and the high and low targets are still set.
    r.recKey.reset();
    r.targetMean.reset();
    EXPECT_FALSE(ui::hasCoverage(r));
}

TEST(EventsFormat, NextEventsAndEarnings)
{
    const qint64 now = qint64(localNoon(2025, 7, 1));
    core::EventsReport r = report();
    // 36 hours after noon on 1 July is midnight at the start of 3 July, and the 1.5 days round up
    // to 2.
    r.nextEarnings = double(now + 36 * HOUR_MS);
    r.dividendRate = 1.04;
    r.dividendYield = 0.52;
    QList<ui::StripCell> cells = ui::nextEventCells(r, now, US);
    EXPECT_EQ(cells[0].label, "NEXT EARNINGS");
    EXPECT_EQ(ui::plainText(cells[0].value), "Jul 3, 25 in 2d");
    EXPECT_EQ(cells[0].value.last().tone, ui::Tone::Muted);
    EXPECT_EQ(ui::plainText(cells[1].value), "—") << "no ex-dividend date";
    // The yield is already in percent: 0.52 is shown as it is, not multiplied by 100.
    EXPECT_EQ(ui::plainText(cells[3].value), "1.04 USD 0.52%");
    r.dividendRate.reset();
    r.dividendYield.reset();
    r.nextEarnings.reset();
    cells = ui::nextEventCells(r, now, US);
    EXPECT_EQ(ui::plainText(cells[0].value), "—");
    // As with the missing upside, the separator stays when the yield is absent, so the text ends
    // in a blank.
    EXPECT_EQ(ui::plainText(cells[3].value), "— ");

    // Listed oldest first, as the service sends them. The last entry has nothing but one figure,
    // which shows that an entry without a date still gets its row.
    r.earnings = { { localNoon(2025, 1, 30), 2.35, 2.4, 2.13 },
        { localNoon(2025, 5, 1), 1.6, 1.6, 0.0 }, { localNoon(2025, 7, 31), 1.43, 1.4, -2.1 },
        { std::nullopt, std::nullopt, 1.0, std::nullopt } };
    const QList<ui::TableRow> rows = ui::earningsRows(r, US);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].cells[0].text, "—") << "newest first: the reverse of the service's order";
    EXPECT_EQ(rows[0].cells[3].text, "—");
    EXPECT_EQ(rows[1].cells[0].text, "Jul 31, 25");
    EXPECT_EQ(rows[1].cells[3].text, "-2.10%");
    EXPECT_EQ(rows[1].cells[3].tone, ui::Tone::Down);
    // A surprise of exactly zero has neither sign nor tone, unlike a zero upside, which is shown
    // in the up tone.
    EXPECT_EQ(rows[2].cells[3].text, "0.00%");
    EXPECT_EQ(rows[2].cells[3].tone, ui::Tone::Plain);
    EXPECT_EQ(rows[3].cells[1].text, "2.35");
    EXPECT_EQ(rows[3].cells[3].text, "+2.13%");
    EXPECT_EQ(rows[3].cells[3].tone, ui::Tone::Up);
}

namespace {

// Serves the panel under test from the recording server. A test fills body with json() before it
// creates the panel, because the handler hands out whatever body holds when the request arrives.
class Events : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // Symbol NOPE fails with a 404 that carries a detail text. Other targets get body whatever
        // symbol they ask for, so the SPY panel below receives a report that names AAPL.
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            if (r.target.endsWith("/NOPE"))
                return { 404, R"({"detail":"unknown symbol NOPE"})" };
            return { 200, body };
        });
    }

    // Builds the reply of the events service. The covered flag switches the mean target, key,
    // analyst count and ratings together; earnings switches the history between one quarter and
    // none. Absent values are sent as null with their key kept, and dates are relative to the
    // fixture's clock, so the next earnings stay 36 hours ahead.
    QByteArray json(bool covered, bool earnings)
    {
        QJsonObject o { { "symbol", "AAPL" }, { "name", "Apple & Co." }, { "currency", "USD" },
            { "price", 200.0 }, { "next_earnings", double(clock.now() + 36 * HOUR_MS) },
            { "ex_dividend", QJsonValue() }, { "dividend_date", QJsonValue() },
            { "dividend_rate", QJsonValue() }, { "dividend_yield", QJsonValue() },
            { "target_mean", covered ? QJsonValue(230.0) : QJsonValue() },
            { "target_high", QJsonValue() }, { "target_low", QJsonValue() },
            { "rec_key", covered ? QJsonValue("buy") : QJsonValue() }, { "rec_mean", QJsonValue() },
            { "num_analysts", covered ? QJsonValue(12) : QJsonValue() }, { "source", "s" } };
        o["ratings"] = covered ? QJsonArray { QJsonObject { { "period", "0m" }, { "strong_buy", 2 },
                           { "buy", 7 }, { "hold", 3 }, { "sell", 0 }, { "strong_sell", 0 } } }
                               : QJsonArray {};
        o["earnings"] = earnings
            ? QJsonArray { QJsonObject { { "quarter", double(clock.now() - 90 * 24 * HOUR_MS) },
                { "eps_estimate", 1.5 }, { "eps_actual", 1.6 }, { "surprise_pct", 6.67 } } }
            : QJsonArray {};
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    QByteArray body;
};

} // namespace

TEST_F(Events, HeaderNextEventsConsensusAndEarnings)
{
    body = json(true, true);
    ui::EventsPanel panel("AAPL");
    test::panelHost(&panel);
    panel.resize(900, 700);
    panel.show();
    // Read straight after show(), before the event loop has had a chance to bring in the reply.
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "loading events…");
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(server.requests().last().target, "/v1/events/AAPL");

    EXPECT_EQ(panel.symbolLabel()->text(), "AAPL");
    EXPECT_EQ(panel.symbolLabel()->font().pixelSize(), 15);
    EXPECT_EQ(panel.symbolLabel()->font().weight(), QFont::Bold);
    EXPECT_PRED2(test::sameInk, test::inkColor(panel.symbolLabel()), QColor("#ffb000"));
    EXPECT_EQ(panel.nameLabel()->text(), "Apple & Co.");
    EXPECT_EQ(test::shownToolTip(panel.nameLabel()->toolTip()), "Apple & Co.");
    EXPECT_EQ(panel.priceLabel()->text(), "200.00 USD");
    EXPECT_TRUE(ui::TestAccess::nextEvents(panel)->valueText(0).contains("in 2d"));
    EXPECT_EQ(panel.analysts()->text(), " · 12 analysts");
    EXPECT_FALSE(ui::TestAccess::noCoverage(panel)->isVisible());
    EXPECT_PRED2(test::sameInk,
        test::inkIn(
            ui::TestAccess::consensus(panel), ui::TestAccess::consensus(panel)->valueRect(0)),
        QColor("#39d353"));

    // The distribution: three segments in proportion, each with its tooltip, and their legend.
    ui::RatingBar* bar = ui::TestAccess::ratingBar(panel);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->height(), 10);
    // The panel is 900 px wide, so the bar has a limit of its own and does not fill the row.
    EXPECT_LE(bar->width(), 696);
    // Of 12 ratings, strong buy takes the first 2/12, or 17%, and buy reaches to 9/12, or 75%; the
    // middle of the bar therefore falls in buy and its last pixel in hold.
    EXPECT_EQ(bar->tipAt(1), "2 Strong Buy");
    EXPECT_EQ(bar->tipAt(bar->width() / 2), "7 Buy");
    EXPECT_EQ(bar->tipAt(bar->width() - 1), "3 Hold");
    const QImage img = test::snapshot(bar);
    EXPECT_EQ(QColor(img.pixel(1, 5)), QColor("#1f8f3a"));
    EXPECT_EQ(QColor(img.pixel(bar->width() / 2, 5)), QColor("#39d353"));
    EXPECT_EQ(QColor(img.pixel(bar->width() - 2, 5)), QColor("#8a8a8a"));
    QStringList legend;
    for (QLabel* l : panel.legend()->findChildren<QLabel*>("legendText"))
        legend << l->text();
    EXPECT_EQ(legend, (QStringList { "2 Strong Buy", "7 Buy", "3 Hold" }));

    EXPECT_FALSE(ui::TestAccess::noEarnings(panel)->isVisible());
    ui::DataTable* earnings = panel.earnings();
    ASSERT_EQ(earnings->model()->rowCount(), 1);
    EXPECT_EQ(earnings->model()->index(0, 3).data().toString(), "+6.67%");
    // visualRect() is in viewport coordinates, so the picture has to be taken of the viewport and
    // not of the whole table.
    EXPECT_PRED2(test::sameInk,
        test::inkIn(test::snapshot(earnings->viewport()),
            earnings->visualRect(earnings->model()->index(0, 3))),
        QColor("#39d353"));
    EXPECT_LE(earnings->width(), 480);
}

TEST_F(Events, NoCoverageNoHistoryAndFailures)
{
    body = json(false, false);
    ui::EventsPanel panel("SPY");
    test::panelHost(&panel);
    panel.resize(900, 700);
    panel.show();
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Content; }));
    // Each empty section swaps its content for a note of its own, so both the note and the hidden
    // widgets are checked.
    EXPECT_TRUE(ui::TestAccess::noCoverage(panel)->isVisible());
    EXPECT_FALSE(ui::TestAccess::consensus(panel)->isVisible());
    EXPECT_FALSE(ui::TestAccess::ratingBar(panel)->isVisible());
    EXPECT_EQ(panel.analysts()->text(), "");
    EXPECT_TRUE(ui::TestAccess::noEarnings(panel)->isVisible());
    EXPECT_FALSE(panel.earnings()->isVisible());
    EXPECT_TRUE(ui::TestAccess::nextEvents(panel)->isVisible())
        << "the other sections are unaffected";

    // A refused request puts the frame in its Error state, and the detail text of the reply
    // becomes the status line.
    ui::EventsPanel failed("NOPE");
    test::panelHost(&failed);
    failed.show();
    ASSERT_TRUE(
        test::waitFor([&] { return failed.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(*failed.frame())->text(), "✗ unknown symbol NOPE");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*failed.frame())),
        QColor("#ff5555"));
}
