/*
 * Tests the portfolio panel at two levels: the plain functions that check the form's input and
 * format its figures, and the whole panel driven by keys and clicks against a test server. Behind
 * that server a small book keeps positions in memory, so a SET travels as a PUT that changes the
 * book and then as a new read whose report fills the table. Tests put positions in the book before
 * opening the panel, because opening waits for the first report. Two tests replace the server's
 * handler to make reads fail.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"

#include "components/functions/PortfolioPanel.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "theme.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTest>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

// Builds a report from literal JSON. Malformed text does not stop here: Qt turns it into an empty
// object, so a typo in a literal shows up as wrong figures in the checks that follow.
core::PortfolioReport portfolio(const QByteArray& json)
{
    return core::readPortfolioReport(QJsonDocument::fromJson(json).object());
}

/// A book held by the test's server: PUT and DELETE change it, GET marks it at 100 a unit.
struct Book
{
    QMap<QString, QPair<double, double>> positions; ///< symbol → qty, avg cost
    QString refused; ///< a symbol the service refuses

    // Answers one request as the service would. The portfolio target is matched first, so whatever
    // comes after that line is taken to be a request for a single position.
    CannedResponse handle(const test::RecordedRequest& r)
    {
        if (r.target == "/v1/portfolio")
            return { 200, report() };
        // The prefix "/v1/positions/" is 14 characters long, so "/v1/positions/AAPL" leaves
        // "AAPL". Decoding restores characters that were escaped in the URL.
        const QString sym = QUrl::fromPercentEncoding(r.target.mid(14));
        // Refusing comes before the write branches, so a refused PUT leaves the book as it was.
        if (sym == refused)
            return { 403, QStringLiteral(R"({"detail":"no feed for %1"})").arg(sym).toUtf8() };
        // Assigning by key makes PUT an upsert: a known symbol gets its quantity and cost
        // replaced, an unknown one is added.
        if (r.method == "PUT") {
            const QJsonObject body = QJsonDocument::fromJson(r.body).object();
            positions[sym] = { body["qty"].toDouble(), body["avg_cost"].toDouble() };
        } else if (r.method == "DELETE") {
            positions.remove(sym);
        }
        return { 200, "[]" };
    }

    // Marks the book as it stands at the moment of the call. Rows come out in symbol order,
    // because QMap iterates by key; tests that look at the first row or at a list of symbols count
    // on that.
    QByteArray report() const
    {
        QJsonArray rows;
        double mv = 0, cost = 0;
        // The totals need a pass of their own, since each row's weight divides by the full market
        // value. With 10 AAPL and 2 BTC-USD that is 1200, which gives weights of 83.3 and 16.7. An
        // empty book skips the second loop and so never divides by zero.
        for (auto it = positions.begin(); it != positions.end(); ++it) {
            mv += it->first * 100;
            cost += it->first * it->second;
        }
        for (auto it = positions.begin(); it != positions.end(); ++it)
            rows.append(QJsonObject { { "symbol", it.key() }, { "qty", it->first },
                { "avg_cost", it->second }, { "last", 100 }, { "market_value", it->first * 100 },
                { "cost_basis", it->first * it->second },
                { "unrealized", it->first * (100 - it->second) },
                { "unrealized_pct", (100 / it->second - 1) * 100 },
                { "weight_pct", it->first * 100 / mv * 100 } });
        // With no cost there is no percentage to compute, so an empty book reports null instead of
        // dividing by zero. Volatility is null here for every book; figures for it are tested with
        // literal reports.
        return QJsonDocument(
            QJsonObject { { "user", "u" }, { "asof", 1 }, { "positions", rows },
                { "market_value", mv }, { "cost_basis", cost }, { "unrealized", mv - cost },
                { "unrealized_pct", cost > 0 ? QJsonValue((mv / cost - 1) * 100) : QJsonValue() },
                { "vol_pct", QJsonValue() }, { "vol_window", 0 }, { "basis_days", 252 } })
            .toJson(QJsonDocument::Compact);
    }
};

class Portfolio : public test::PanelFixture
{
protected:
    void SetUp() override
    {
        PanelFixture::SetUp();
        // The handler reads the book anew at each request, so a test can edit it directly between
        // two requests and the next read reflects that.
        server.setHandler([this](const test::RecordedRequest& r) { return book.handle(r); });
    }

    // Shows a panel and returns once its first report has arrived. The extra round of events lets
    // work posted by that answer, such as layout, finish before a test measures geometry or
    // colours.
    std::unique_ptr<ui::PortfolioPanel> open()
    {
        auto panel = std::make_unique<ui::PortfolioPanel>();
        test::panelHost(panel.get());
        panel->resize(1000, 700);
        panel->show();
        EXPECT_TRUE(test::waitFor([&] { return panel->report().has_value(); }));
        QCoreApplication::processEvents();
        return panel;
    }

    // Types a position into the form without submitting it. The fields are cleared first because
    // key clicks add to the text already there, and a failed SET keeps its text.
    static void fill(
        ui::PortfolioPanel& panel, const QString& sym, const QString& qty, const QString& cost)
    {
        for (QLineEdit* f : { panel.symbolField(), panel.qtyField(), panel.costField() })
            f->clear();
        QTest::keyClicks(panel.symbolField(), sym);
        QTest::keyClicks(panel.qtyField(), qty);
        QTest::keyClicks(panel.costField(), cost);
    }

    // Lists the symbols of the report the panel currently holds, in its order. The panel must
    // already have a report, as open() waits for, since the optional is dereferenced unchecked.
    QStringList shownSymbols(const ui::PortfolioPanel& panel)
    {
        QStringList out;
        for (const core::PortfolioPosition& p : panel.report()->positions)
            out << p.symbol;
        return out;
    }

    // Googletest constructs a new fixture for each test, so each one starts with an empty book.
    Book book;
};

} // namespace

// Covers the rules for a valid position: a symbol that is not blank, and a quantity and cost that
// are numbers above zero. Spaces are trimmed, the symbol is upper-cased and exponents are
// accepted, so "1e2" means 100. Infinity is above zero too, yet it must be refused.
TEST(PortfolioForm, WhatSetSends)
{
    using P = ui::PositionInput;
    const struct
    {
        const char *symbol, *qty, *cost;
        std::optional<P> input;
    } cases[] = {
        { "  aapl ", "10", "150.5", P { "AAPL", 10, 150.5 } },
        { "btc-usd", "0.5", " 40000 ", P { "BTC-USD", 0.5, 40000 } },
        { "X", "1e2", "1", P { "X", 100, 1 } },
        { "AAPL", "0", "150", std::nullopt },
        { "AAPL", "-3", "150", std::nullopt },
        { "AAPL", "", "150", std::nullopt }, // an empty field counts as 0
        { "AAPL", "10", "abc", std::nullopt },
        { "AAPL", "10", "0", std::nullopt },
        { "AAPL", "inf", "1", std::nullopt },
        { "   ", "10", "150", std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + "|" + c.qty + "|" + c.cost);
        EXPECT_EQ(ui::parsePosition(c.symbol, c.qty, c.cost), c.input);
    }
}

TEST(PortfolioForm, QuantitiesStripAndRows)
{
    // Whole quantities show no decimals and group their thousands; fractional ones are rounded to
    // four places, so 1.23456789 becomes 1.2346.
    for (const auto& [qty, text] : { std::pair { 0.5, "0.5000" }, std::pair { 3.0, "3" },
             std::pair { 1234.0, "1,234" }, std::pair { 1.23456789, "1.2346" } }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ui::qtyText(qty), text);
    }
    // The totals deliberately differ from the sum of the rows, 12,345.60 against 204,097.60, so
    // the strip passes only if it shows the report's own totals.
    const core::PortfolioReport r = portfolio(
        R"({"user":"u","asof":1,"market_value":12345.6,"cost_basis":12222.15,"unrealized":123.45,"unrealized_pct":1.01,)"
        R"("vol_pct":18.254,"vol_window":90,"basis_days":252,"positions":[)"
        R"({"symbol":"AAPL","qty":0.5,"avg_cost":150,"last":195.2,"market_value":97.6,"cost_basis":75,"unrealized":22.6,"unrealized_pct":30.13,"weight_pct":0.79},)"
        R"({"symbol":"BTC-USD","qty":3,"avg_cost":70000,"last":68000,"market_value":204000,"cost_basis":210000,"unrealized":-6000,"unrealized_pct":-2.86,"weight_pct":99.21}]})");
    EXPECT_EQ(ui::portStrip(r),
        (QList<ui::StripCell> { ui::stripCell("MKT VALUE", "12,345.60"),
            ui::stripCell("COST", "12,222.15"),
            ui::stripCell("UNREALIZED", "+123.45 (+1.01%)", ui::Tone::Pos),
            ui::stripCell("PORT VOL (ANN.)", "18.25% · 90d window · 252d basis") }));
    const core::PortfolioReport flat = portfolio(
        R"({"user":"u","asof":1,"market_value":0,"cost_basis":0,"unrealized":-5,"unrealized_pct":null,)"
        R"("vol_pct":null,"vol_window":0,"basis_days":365,"positions":[]})");
    EXPECT_EQ(ui::portStrip(flat)[2], ui::stripCell("UNREALIZED", "-5.00", ui::Tone::Neg))
        << "no bracketed percentage without one";
    // Without a volatility the cell is a lone dash: the window and the day basis are left out,
    // even though the report carries both.
    EXPECT_EQ(ui::portStrip(flat)[3], ui::stripCell("PORT VOL (ANN.)", "—"));

    const QList<ui::TableRow> rows = ui::portRows(r);
    QStringList aapl;
    for (const ui::Cell& c : rows[0].cells)
        aapl << c.text;
    // The weight of 0.79 is rounded to one decimal. The ninth text is empty because that column
    // holds the close button.
    EXPECT_EQ(aapl,
        QStringList(
            { "AAPL", "0.5000", "150.00", "195.20", "97.60", "+22.60", "+30.13%", "0.8", "" }));
    EXPECT_EQ(rows[0].cells[5].tone, ui::Tone::Pos);
    EXPECT_EQ(rows[1].cells[1].text, "3");
    EXPECT_EQ(rows[1].cells[4].text, "204,000.00");
    EXPECT_EQ(rows[1].cells[6], ui::Cell("-2.86%", ui::Tone::Neg)) << "coloured by the P&L's sign";
}

// Covers a panel that never gets a report: a loading line first, then an error in place of the
// content.
TEST_F(Portfolio, FirstReadLoadingAndFailure)
{
    server.setHandler([](const test::RecordedRequest&) { return CannedResponse { 503, "" }; });
    ui::PortfolioPanel panel;
    test::panelHost(&panel);
    panel.show();
    // No wait has run since the panel was shown, so the answer is still outstanding and the
    // loading line must already be there.
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "marking book to market…");
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(*panel.frame())), MUTED);
    ASSERT_TRUE(
        test::waitFor([&] { return panel.frame()->state() == ui::PanelFrame::State::Error; }));
    // The answer has an empty body, so there is no detail to quote and the status code stands in
    // for it.
    EXPECT_EQ(ui::TestAccess::statusLine(*panel.frame())->text(), "✗ 503");
    EXPECT_FALSE(panel.symbolField()->isVisible()) << "no form before a first report";
}

TEST_F(Portfolio, SetUpsertsAndReadsAgain)
{
    book.positions["MSFT"] = { 2, 120 };
    auto panel = open();
    EXPECT_EQ(lastRequest().target, "/v1/portfolio");
    EXPECT_EQ(shownSymbols(*panel), QStringList({ "MSFT" }));
    EXPECT_TRUE(panel->symbolField()->isVisible());
    EXPECT_EQ(panel->symbolField()->placeholderText(), "symbol…");
    EXPECT_EQ(panel->symbolField()->width(), 120);
    EXPECT_EQ(panel->qtyField()->width(), 90);
    EXPECT_EQ(panel->costField()->placeholderText(), "avg cost");
    EXPECT_FALSE(panel->errorLine()->isVisible());
    // Two units bought at 120 and marked at 100 are worth 200 against a cost of 240, a loss of 40.
    EXPECT_PRED2(test::sameInk, test::inkIn(panel->strip(), panel->strip()->valueRect(2)), RED)
        << "a loss";
    ui::DataTable* rowsTable = panel->table();
    const int tableBottom = rowsTable->mapTo(panel.get(), QPoint(0, rowsTable->height())).y();
    EXPECT_EQ(panel->symbolField()->mapTo(panel.get(), QPoint()).y() - tableBottom, 12)
        << "the form is padded 12 px below the table";
    // Header plus one row must equal the table's height exactly: less would cut the row, more
    // would leave a gap above the form.
    EXPECT_EQ(rowsTable->horizontalHeader()->height()
            + 1 * static_cast<QTableView*>(rowsTable)->rowHeight(0),
        rowsTable->height())
        << "the table shows its whole row";

    // A failed check sends nothing and keeps the fields.
    const qsizetype sent = server.requests().size();
    fill(*panel, "aapl", "0", "150");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    EXPECT_EQ(panel->errorLine()->text(), "✗ need symbol, qty > 0 and cost > 0");
    EXPECT_TRUE(panel->errorLine()->isVisible());
    EXPECT_PRED2(test::sameInk, test::inkColor(panel->errorLine()), RED);
    EXPECT_EQ(server.requests().size(), sent);
    EXPECT_EQ(panel->qtyField()->text(), "0");

    // Enter in a field sets the position: trimmed, upper-cased; the fields empty, the error goes.
    fill(*panel, " aapl ", "10", "150");
    QTest::keyClick(panel->costField(), Qt::Key_Return);
    // Two symbols can only show once the PUT has succeeded and the read after it has been
    // answered, so both requests are on record for the checks below.
    ASSERT_TRUE(test::waitFor([&] { return shownSymbols(*panel).size() == 2; }));
    const test::RecordedRequest& put = server.requests()[sent];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/v1/positions/AAPL");
    // The body carries just the numbers; the symbol travels in the URL.
    EXPECT_EQ(QJsonDocument::fromJson(put.body).object(),
        (QJsonObject { { "qty", 10 }, { "avg_cost", 150 } }));
    EXPECT_EQ(server.requests()[sent + 1].target, "/v1/portfolio");
    EXPECT_TRUE(panel->symbolField()->text().isEmpty());
    EXPECT_TRUE(panel->costField()->text().isEmpty());
    EXPECT_FALSE(panel->errorLine()->isVisible());

    // The same symbol again replaces its quantity and cost: still one row for it.
    fill(*panel, "AAPL", "0.5", "90");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    // The number of rows stays at two here, so the wait watches the quantity instead. AAPL is
    // first because the book reports in symbol order.
    ASSERT_TRUE(test::waitFor([&] { return panel->report()->positions.first().qty == 0.5; }));
    EXPECT_EQ(shownSymbols(*panel), QStringList({ "AAPL", "MSFT" }));
    ui::DataTable* table = panel->table();
    EXPECT_EQ(table->model()->index(0, 1).data().toString(), "0.5000");
    const QImage img = test::snapshot(table->viewport());
    auto rect = [&](int r, int c) { return table->visualRect(table->model()->index(r, c)); };
    // AAPL, bought at 90 and marked at 100, shows a gain in green; MSFT, bought at 120, shows its
    // loss in red.
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 3)), WHITE);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 5)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(1, 6)), RED);

    // A refused symbol shows the service's words and keeps the fields.
    book.refused = "ZZZ";
    fill(*panel, "zzz", "1", "1");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return panel->errorLine()->isVisible(); }));
    // The text comes from the detail in the 403 answer, which names the upper-cased symbol, while
    // the field keeps what was typed.
    EXPECT_EQ(panel->errorLine()->text(), "✗ no feed for ZZZ");
    EXPECT_EQ(panel->symbolField()->text(), "zzz");
    EXPECT_EQ(shownSymbols(*panel), QStringList({ "AAPL", "MSFT" })) << "nothing patched";
}

TEST_F(Portfolio, CloseOutEmptiesTheBook)
{
    book.positions["AAPL"] = { 1, 90 };
    auto panel = open();
    QPushButton* close = panel->closeButton("AAPL");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), "✕");
    EXPECT_EQ(test::shownToolTip(close->toolTip()), "close out AAPL");
    EXPECT_PRED2(test::sameInk, test::inkColor(close), MUTED);
    QTest::mouseClick(close, Qt::LeftButton);
    // The table empties through a new read after the DELETE, so this wait covers both requests.
    ASSERT_TRUE(test::waitFor([&] { return panel->report()->positions.isEmpty(); }));
    const auto deleted = std::find_if(server.requests().begin(), server.requests().end(),
        [](const test::RecordedRequest& r) { return r.method == "DELETE"; });
    ASSERT_NE(deleted, server.requests().end());
    EXPECT_EQ(deleted->target, "/v1/positions/AAPL");
    ui::DataTable* table = panel->table();
    // An empty book still has one model row, which carries the hint and spans the full width.
    ASSERT_EQ(table->model()->rowCount(), 1);
    EXPECT_EQ(table->model()->index(0, 0).data().toString(), "no positions — add one below");
    EXPECT_EQ(table->visualRect(table->model()->index(0, 0)).width(), table->viewport()->width())
        << "one row across all nine columns";
    EXPECT_TRUE(panel->symbolField()->isVisible()) << "the form stays";
}

TEST_F(Portfolio, OnlyTheNewestReadIsShownAndALateFailureKeepsTheTable)
{
    book.positions["MSFT"] = { 2, 120 };
    auto panel = open();
    const qsizetype before = server.requests().size();
    // Two quick SETs: each success reads again. The service marks the book when a read arrives;
    // the book changes between the two reads, and they answer in reverse order.
    server.setHolding(true);
    fill(*panel, "AAPL", "1", "90");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    fill(*panel, "BTC-USD", "1", "90");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    // Both PUTs have reached the book by now, though their answers are held back. Held answers
    // keep their index after release: 0 and 1 are the PUTs, 2 and 3 the reads that follow them.
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 2; }));
    server.release(0);
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 3; }));
    // Edits the book behind the panel's back, so the read already held has three holdings and the
    // next one has two. That difference tells which answer is on display.
    book.positions.remove("BTC-USD");
    server.release(1);
    ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == 4; }));
    EXPECT_EQ(server.requests()[before + 2].target, "/v1/portfolio");
    EXPECT_EQ(server.requests()[before + 3].target, "/v1/portfolio");
    server.release(3);
    ASSERT_TRUE(test::waitFor([&] { return shownSymbols(*panel).size() == 2; }));
    server.release(2); // the older read, with three holdings, arrives last
    // This wait is expected to time out, which is why its result is ignored: it gives the older
    // answer 300 ms to appear wrongly before the check.
    test::waitFor([&] { return shownSymbols(*panel).size() == 3; }, 300);
    EXPECT_EQ(shownSymbols(*panel), QStringList({ "AAPL", "MSFT" })) << "the newest read stays";
    server.setHolding(false);

    // A re-read that fails after a write: the error line says so, the table stays.
    server.setHandler([this](const test::RecordedRequest& r) {
        // Only the read fails. The PUT still goes through the book, so ETH-USD is stored there
        // while the table keeps showing the last good report.
        return r.target == "/v1/portfolio"
            ? CannedResponse { 500, R"({"detail":"marking failed"})" }
            : book.handle(r);
    });
    fill(*panel, "ETH-USD", "1", "1");
    QTest::mouseClick(ui::TestAccess::setButton(*panel), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return panel->errorLine()->isVisible(); }));
    EXPECT_EQ(panel->errorLine()->text(), "✗ marking failed");
    EXPECT_EQ(shownSymbols(*panel), QStringList({ "AAPL", "MSFT" }));
    // A failure before the first report puts the frame in its error state; once there is content,
    // a failed read must leave it in place.
    EXPECT_EQ(panel->frame()->state(), ui::PanelFrame::State::Content);
}

TEST_F(Portfolio, CopyAsCsvFromTheContextMenuPutsTheTableAsShownOnTheClipboard)
{
    book.positions["AAPL"] = { 10, 150 };
    book.positions["BTC-USD"] = { 2, 50 };
    const auto panel = open();
    ui::DataTable* table = panel->table();
    // Starts from an empty clipboard, so text left from before cannot satisfy the final
    // comparison.
    QApplication::clipboard()->clear();

    // The event needs the same point twice, in the viewport's coordinates and in the screen's.
    const QPoint at = table->visualRect(table->model()->index(0, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
    QApplication::sendEvent(table->viewport(), &click);
    ASSERT_TRUE(
        test::waitFor([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList offered;
    QAction* copy = nullptr;
    for (QAction* action : menu->actions()) {
        offered << action->text();
        if (action->text() == "Copy as CSV")
            copy = action;
    }
    EXPECT_EQ(offered, QStringList({ "Copy as CSV", "Export CSV…" }));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->shortcut(), QKeySequence("Ctrl+Shift+C"));
    // Triggering an action from code does not close its menu, so the popup is closed explicitly.
    copy->trigger();
    menu->close();

    // Marked at 100 a unit: the market value with its grouping comma is quoted, the close
    // buttons' column is no field, and every record ends in CR LF.
    EXPECT_EQ(QApplication::clipboard()->text(),
        "SYMBOL,QTY,AVG COST,LAST,MKT VAL,P&L,P&L %,WT %\r\n"
        "AAPL,10,150.00,100.00,\"1,000.00\",-500.00,-33.33%,83.3\r\n"
        "BTC-USD,2,50.00,100.00,200.00,+100.00,+100.00%,16.7\r\n");
}
