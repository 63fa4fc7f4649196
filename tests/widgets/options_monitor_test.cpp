/*
 * Checks the options chain panel at two levels: the formatting functions that turn an OmonReport
 * into labels, strip cells, chips and table rows, and the live OptionsMonitor widget fed by a
 * canned server. The Options fixture answers with a chain whose first strike is the expiry's day
 * of the month, so a test can read from the table which answer is on screen. The long widget test
 * changes the server's holding and failing state as it goes, so its steps build on one another and
 * their order matters.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"

#include "components/functions/OptionsMonitor.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

#include <cstdlib>
#include <ctime>

using namespace verdanix;
using test::CannedResponse;

namespace {

// A double, so that sums such as i * 7 * DAY_MS are worked out in floating point. In 32-bit
// integers 25 days would already overflow: 25 × 86,400,000 is 2,160,000,000.
constexpr double DAY_MS = 86'400'000;

// Epoch milliseconds as a double, the form in which the reports here carry an expiry. The zone is
// given explicitly, so the result does not move when a test changes TZ.
double utc(int y, int m, int d, int h, int min)
{
    return double(QDateTime(QDate(y, m, d), QTime(h, min), QTimeZone::utc()).toMSecsSinceEpoch());
}

// The ask follows from the bid, so a bid of 2.5 must read 2.50 and 2.60 in the table. 25.25 is
// exact in binary and so a true tie at one decimal: the expected 25.3% pins that it rounds up.
core::OmonSide side(double bid)
{
    core::OmonSide s;
    s.bid = bid;
    s.ask = bid + 0.1;
    s.delta = 0.5;
    s.ivPct = 25.25;
    s.openInterest = 12345;
    return s;
}

/// Temporarily a time zone far from UTC.
class TimeZone
{
public:
    // The old value is read in the initialiser, before it is overwritten. tzset() makes the C
    // library take up the new variable at once.
    explicit TimeZone(const char* tz)
        : m_old(qgetenv("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    // An unset TZ and an empty one both read back as empty here, so either is restored as unset.
    ~TimeZone()
    {
        if (m_old.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", m_old);
        tzset();
    }

private:
    QByteArray m_old;
};

} // namespace

// Tokyo is nine hours ahead: 20:00 and 23:30 UTC on the 17th are 05:00 and 08:30 on the 18th
// there, so a label made from local time would fail both checks. The last case pins the two-digit
// day.
TEST(OptionsFormat, ExpiryLabelsAreUtcDates)
{
    TimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(ui::expiryLabel(utc(2025, 1, 17, 20, 0)), "JAN 17");
    EXPECT_EQ(ui::expiryLabel(utc(2025, 1, 17, 23, 30)), "JAN 17") << "not the 18th of Tokyo";
    EXPECT_EQ(ui::expiryLabel(utc(2025, 3, 7, 0, 0)), "MAR 07");
}

TEST(OptionsFormat, AtTheMoneyStrike)
{
    core::OmonReport r;
    r.rows = { { 98, {}, {} }, { 100, {}, {} }, { 102, {}, {} }, { 104, {}, {} } };
    // 101 lies 1 from both 100 and 102, and the earlier row wins; 103.4 lies 0.6 from 104 and 1.4
    // from 102. A spot of zero counts as no spot, although by distance alone it would pick 98.
    const struct
    {
        const char* name;
        std::optional<double> spot;
        std::optional<double> atm;
    } rows[] = {
        { "a tie goes to the earlier row", 101.0, 100.0 },
        { "nearest", 103.4, 104.0 },
        { "below every strike", 50.0, 98.0 },
        { "no spot", std::nullopt, std::nullopt },
        { "a spot of zero", 0.0, std::nullopt },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        r.spot = row.spot;
        EXPECT_EQ(ui::atmStrike(r), row.atm);
    }
    // The loop left the spot at zero, which gives no strike by itself. A usable spot makes the
    // missing rows the sole reason for the empty result.
    r.spot = 101;
    r.rows.clear();
    EXPECT_FALSE(ui::atmStrike(r).has_value()) << "no rows";
}

TEST(OptionsFormat, StripChipsAndChain)
{
    core::OmonReport r;
    // Halfway between the two strikes below, so the row highlight has a tie to settle as well.
    r.spot = 101;
    r.expiry = utc(2025, 1, 17, 20, 0);
    r.dte = 3.5;
    r.riskFreePct = 4.478;
    r.rateSource = "UST3M par yield";
    r.atmIvPct = 25.25;
    r.expectedMovePct = std::nullopt;
    // Fourteen weekly expiries: ten become chips and the remaining four are what "+4 more" counts.
    for (int i = 0; i < 14; ++i)
        r.expiries.append(r.expiry + i * 7 * DAY_MS);
    r.rows = { { 100, side(2.5), side(1.5) }, { 102, side(1.25), std::nullopt } };
    // A fractional open interest shows that thousands are grouped and the decimals kept, next to
    // the plain 12,345 of the put.
    r.rows[0].call->openInterest = 1234567.891;

    const QList<ui::StripCell> strip = ui::omonStrip(r);
    QStringList values;
    for (const ui::StripCell& c : strip)
        values << c.label + "=" + ui::plainText(c.value);
    EXPECT_EQ(values,
        (QStringList { "SPOT=101.00", "EXPIRY=JAN 17 · 3.5d", "ATM IV=25.3%", "±MOVE (STRADDLE)=—",
            "RISK-FREE=4.48% · UST3M par yield" }));

    const QList<ui::ChipItem> chips = ui::expiryChips(r);
    ASSERT_EQ(chips.size(), 10) << "the first ten expiries";
    EXPECT_EQ(chips[0].label, "JAN 17");
    // The key is the expiry instant in whole milliseconds, not the label, so it can be turned back
    // into the expiry it stands for.
    EXPECT_EQ(chips[0].key, QString::number(qint64(r.expiry)));
    EXPECT_EQ(ui::moreExpiries(r), "+4 more");
    // With exactly ten expiries nothing is left over, and the text is empty rather than "+0 more".
    r.expiries.resize(10);
    EXPECT_EQ(ui::moreExpiries(r), "");

    // Eleven columns around the strike at index 5: calls take 0 to 4 and puts 6 to 10 in reverse
    // order, so both open interests sit at the outer edges.
    const QList<ui::Column> columns = ui::chainColumns();
    QStringList titles;
    for (const ui::Column& c : columns) {
        titles << c.title;
        EXPECT_EQ(c.align, Qt::AlignRight);
    }
    EXPECT_EQ(
        titles, (QStringList { "OI", "IV", "Δ", "BID", "ASK", "", "BID", "ASK", "Δ", "IV", "OI" }));
    EXPECT_EQ(columns[0].tone, ui::Tone::Muted);
    EXPECT_EQ(columns[10].tone, ui::Tone::Muted);
    EXPECT_EQ(columns[5].tone, ui::Tone::Amber);
    EXPECT_TRUE(columns[5].bold && columns[5].framed);

    const QList<ui::TableRow> rows = ui::chainRows(r);
    ASSERT_EQ(rows.size(), 2);
    QStringList first;
    for (const ui::Cell& c : rows[0].cells)
        first << c.text;
    EXPECT_EQ(first,
        (QStringList { "1,234,567.891", "25.3%", "0.50", "2.50", "2.60", "100.0", "1.50", "1.60",
            "0.50", "25.3%", "12,345" }))
        << "puts mirror the calls";
    EXPECT_EQ(rows[0].background, QColor("#1a1606")) << "at the money (the earlier of a tie)";
    EXPECT_FALSE(rows[1].background.has_value());
    // Cells 6 to 10 are the put half; a missing side fills all five with dashes, so the row keeps
    // its eleven cells.
    for (int c = 6; c < 11; ++c)
        EXPECT_EQ(rows[1].cells[c].text, "—") << "a strike without a put";

    // A deep out-of-the-money put's delta rounds to zero from below: it reads as zero.
    r.rows[0].put->delta = -0.0004;
    // The call's delta rounds to zero from above, so cells 2 and 8 reach the same text from
    // opposite signs and a "-0.00" would show up in the put.
    r.rows[0].call->delta = 0.004;
    const QList<ui::TableRow> far = ui::chainRows(r);
    EXPECT_EQ(far[0].cells[8].text, "0.00");
    EXPECT_EQ(far[0].cells[2].text, "0.00");
}

namespace {

// Runs an OptionsMonitor against a server that builds its chains on request. The handler reads the
// fixture's fields anew for each request, so a test can flip them between steps.
class Options : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        server.setHandler([this](const test::RecordedRequest& r) -> CannedResponse {
            const QUrl url(QString::fromUtf8(r.target));
            // Drops the nine characters of "/v1/omon/", leaving the symbol.
            const QString sym = url.path().mid(9);
            if (sym == "EURUSD")
                return { 404, R"({"detail":"no options listed for EURUSD"})" };
            if (failing)
                return { 503, "" };
            // The query carries seconds while the chain is built in milliseconds, hence the factor
            // 1000. Without a query the value converts to 0 and the nearest expiry, base, is
            // answered.
            const qint64 expiry = QUrlQuery(url.query()).queryItemValue("expiry").toLongLong();
            return { 200, chain(sym, expiry ? double(expiry) * 1000 : base) };
        });
    }

    /// A chain whose strikes tell the expiry: the first strike is the expiry's day of the month.
    QByteArray chain(const QString& sym, double expiry)
    {
        QJsonArray expiries;
        // The extra 0.4 ms is absent from the report's own expiry, so the active chip is found
        // only if both are cut to whole milliseconds.
        for (int i = 0; i < 12; ++i)
            expiries.append(base + i * 7 * DAY_MS + 0.4);
        QJsonArray rows;
        // January 9 gives strikes 9 to 13 and, two weeks on, 23 to 27. The spot of first + 1.2
        // then lies nearest the second row, and the fifth row has a null put.
        const double first
            = QDateTime::fromMSecsSinceEpoch(qint64(expiry), QTimeZone::utc()).date().day();
        for (int k = 0; k < 5; ++k) {
            const QJsonObject s { { "last", 1.0 }, { "bid", 0.9 }, { "ask", 1.1 }, { "volume", 10 },
                { "open_interest", 100 }, { "iv_pct", 30.0 }, { "delta", 0.4 }, { "gamma", 0.01 },
                { "theta", -0.02 }, { "vega", 0.1 } };
            rows.append(QJsonObject { { "strike", first + k }, { "call", s },
                { "put", k == 4 ? QJsonValue() : QJsonValue(s) } });
        }
        const QJsonObject o { { "symbol", sym }, { "spot", first + 1.2 }, { "expiry", expiry },
            { "dte", 3 }, { "expiries", expiries }, { "risk_free_pct", 4.5 },
            { "rate_source", "UST3M par yield" }, { "atm_iv_pct", 30.0 },
            { "expected_move_pct", 4.2 }, { "rows", rows }, { "source", "s" } };
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // Column 5 is the strike, so this text tells which expiry the table shows: "9.0" for base,
    // "23.0" for the third chip.
    QString firstStrike(ui::OptionsMonitor& m)
    {
        return m.chain()->model()->index(0, 5).data().toString();
    }

    const double base = utc(2026, 1, 9, 20, 0);
    bool failing = false;
};

} // namespace

TEST_F(Options, ChipsSwitchExpiriesAndTheNewestAnswerWins)
{
    ui::OptionsMonitor monitor("AAPL");
    test::panelHost(&monitor);
    monitor.resize(1000, 700);
    monitor.show();
    EXPECT_EQ(ui::TestAccess::statusLine(*monitor.frame())->text(), "pulling the chain…");
    ASSERT_TRUE(
        test::waitFor([&] { return monitor.frame()->state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(server.requests().last().target, "/v1/omon/AAPL") << "the nearest expiry: no query";
    EXPECT_EQ(firstStrike(monitor), "9.0");
    EXPECT_EQ(monitor.chips()->keys().size(), 10);
    EXPECT_EQ(monitor.chips()->note()->text(), "+2 more");
    EXPECT_EQ(monitor.chips()->active(), QString::number(qint64(base)));
    EXPECT_EQ(monitor.chips()->keys()[0], QString::number(qint64(base))) << "keyed by the instant";
    EXPECT_EQ(monitor.chips()->chip(monitor.chips()->keys()[0])->text(), "JAN 09");

    // Painted: the ATM row (strike 10, nearest to 10.2) warm, the strike column amber, headers.
    ui::DataTable* chain = monitor.chain();
    const QImage img = test::snapshot(chain->viewport());
    // Sampled two pixels in from the cell's corner, where the background shows and not the text.
    const QRect atm = chain->visualRect(chain->model()->index(1, 0));
    EXPECT_EQ(QColor(img.pixel(atm.topLeft() + QPoint(2, 2))), QColor("#1a1606"));
    EXPECT_EQ(
        QColor(img.pixel(chain->visualRect(chain->model()->index(0, 0)).topLeft() + QPoint(2, 2))),
        QColor("#101010"));
    EXPECT_PRED2(test::sameInk, test::inkIn(img, chain->visualRect(chain->model()->index(0, 5))),
        QColor("#ffb000"));
    EXPECT_EQ(chain->model()->index(4, 6).data().toString(), "—") << "the last strike lists no put";
    const QImage head = test::snapshot(chain->horizontalHeader());
    // The header is two bands high, group titles over column titles. Everything left of column 5
    // in the upper band belongs to the calls.
    const int band = ui::TestAccess::tableHeader(*chain)->rowHeight();
    EXPECT_PRED2(test::sameInk,
        test::inkIn(head, QRect(0, 0, chain->columnViewportPosition(5), band)), QColor("#ffb000"))
        << "CALLS";
    EXPECT_EQ(chain->horizontalHeader()->height(), 2 * band);

    // Two quick chip clicks: the second chip's chain shows even if the first answer comes last.
    server.setHolding(true);
    const QString second = monitor.chips()->keys()[1];
    const QString third = monitor.chips()->keys()[2];
    QTest::mouseClick(monitor.chips()->chip(second), Qt::LeftButton);
    QTest::mouseClick(monitor.chips()->chip(third), Qt::LeftButton);
    // Both requests must have reached the server before one is released, or the indices below
    // would not name the first and second click.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    EXPECT_EQ(server.requests().last().target,
        QByteArray("/v1/omon/AAPL?expiry=") + QByteArray::number(qint64(third.toDouble() / 1000)))
        << "whole epoch seconds";
    EXPECT_EQ(firstStrike(monitor), "9.0") << "the last chain stays until the answer";
    EXPECT_FALSE(ui::TestAccess::statusLine(*monitor.frame())->isVisible())
        << "no loading indicator";
    // The later request is answered first; its expiry is January 23, hence the strike 23.0.
    server.release(1);
    ASSERT_TRUE(test::waitFor([&] { return firstStrike(monitor) == "23.0"; }));
    server.release(0);
    // Gives the older answer up to 300 ms to do harm. Running into the timeout is the expected
    // outcome, so the result is ignored and the next checks decide.
    test::waitFor([&] { return firstStrike(monitor) != "23.0"; }, 300);
    EXPECT_EQ(firstStrike(monitor), "23.0");
    EXPECT_EQ(monitor.chips()->active(), third);
    // Later requests would otherwise be held as well and the steps below would wait in vain.
    server.setHolding(false);

    // The same expiry again sends nothing.
    const qsizetype requests = server.requests().size();
    monitor.chooseExpiry(third.toDouble());
    EXPECT_EQ(server.requests().size(), requests);

    // A later failure keeps the chain on screen.
    failing = true;
    QTest::mouseClick(monitor.chips()->chip(second), Qt::LeftButton);
    ASSERT_TRUE(
        test::waitFor([&] { return monitor.frame()->state() == ui::PanelFrame::State::Error; }));
    // The 503 came with an empty body, so the line falls back to the status code.
    EXPECT_EQ(ui::TestAccess::statusLine(*monitor.frame())->text(), "✗ 503");
    EXPECT_TRUE(monitor.frame()->contentShown());
    failing = false;

    // A new symbol opens at its nearest expiry.
    monitor.setSymbol("MSFT");
    EXPECT_TRUE(test::waitFor([&] { return server.requests().last().target == "/v1/omon/MSFT"; }))
        << server.requests().last().target.constData();
    // The choice made for AAPL must be forgotten, which is also why the MSFT request carries no
    // expiry query.
    EXPECT_FALSE(ui::TestAccess::chosenExpiry(monitor).has_value());
}

// The 404 has a detail text, which is shown in place of the code. As no chain was ever rendered,
// there is no earlier content to keep on screen, unlike after the failure in the test above.
TEST_F(Options, AFirstFailureShowsOnlyTheServicesWord)
{
    ui::OptionsMonitor monitor("EURUSD");
    test::panelHost(&monitor);
    monitor.resize(800, 400);
    monitor.show();
    ASSERT_TRUE(
        test::waitFor([&] { return monitor.frame()->state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(
        ui::TestAccess::statusLine(*monitor.frame())->text(), "✗ no options listed for EURUSD");
    EXPECT_FALSE(monitor.frame()->contentShown());
}
