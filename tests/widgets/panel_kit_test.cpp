/*
 * Exercises the pieces that panels are built from: the loading frame, key-value rows, strips,
 * tables, chips and hints, under the application's style sheet. Many checks work on pixels: a
 * widget is grabbed as an image, and the ink found in a rectangle taken from the widget's own
 * geometry is compared with the palette. The frame tests fetch descriptions from a recording
 * server that echoes the symbol as the name and can hold answers back to release them in another
 * order. Geometry is settled by events, so tests show their host and usually process events before
 * they measure.
 */
#include "TestAccess.h"
#include "ViewFixture.h"
#include "ink.h"
#include "palette.h"
#include "wheel.h"

#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "components/panel/Hint.h"
#include "components/panel/KvList.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/Strip.h"
#include "components/panel/TextFit.h"
#include "lib/analytics.h"
#include "theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace verdanix;
using test::CannedResponse;

namespace {

using namespace test::palette;

/// Kit pieces under the application's style sheet, against a recording server.
class Kit : public test::PanelFixture
{
protected:
    /// A frame holding a label, loading descriptions: the label shows the name of the last one
    /// rendered.
    struct Loaded
    {
        // Held by pointer and handed out by framed(); the label is kept beside it so tests can
        // look at what was rendered.
        std::unique_ptr<ui::PanelFrame> frame;
        QLabel* content;
        // Every rendering is recorded in order, so a stale answer that was shown briefly and then
        // replaced would still be noticed.
        QStringList rendered;

        // Hands the frame two functions, one that starts the fetch and one that renders a success.
        // The render function captures this, so a Loaded has to stay at one address while answers
        // are due.
        void load(const QString& symbol)
        {
            frame->load<core::Description>(
                [symbol](QObject* ctx, core::Callback<core::Description> done) {
                    core::fetchDescribe(ctx, symbol, std::move(done));
                },
                [this](const core::Description& d) {
                    rendered << d.name;
                    content->setText(d.name);
                });
        }
    };

    // Returns a pointer because load() captures the object's address. The frame is shown here
    // already, since isVisible() is false for any child of a window that is not shown.
    std::unique_ptr<Loaded> framed(ui::Reread reread)
    {
        auto out = std::make_unique<Loaded>();
        out->frame = std::make_unique<ui::PanelFrame>(QStringLiteral("loading…"), reread);
        test::panelHost(out->frame.get());
        out->content = ui::theme::plainLabel(QString());
        out->frame->setContent(out->content);
        out->frame->resize(500, 300);
        out->frame->show();
        return out;
    }

    // A description with nothing but a name, everything optional being null. The name goes into
    // the JSON unescaped, so it must hold no quotes or backslashes.
    static CannedResponse describe(const QString& name)
    {
        return { 200,
            QStringLiteral(R"({"symbol":"X","asset_class":"equity","name":"%1","exchange":null,)"
                           R"("currency":null,"price":null,"day_low":null,"day_high":null,)"
                           R"("week52_low":null,"week52_high":null,"volume":null,"source":"s",)"
                           R"("news_n":0,"news_score":null,"news_pos":0,"news_neg":0})")
                .arg(name)
                .toUtf8() };
    }
};

} // namespace

TEST_F(Kit, FrameShowsLoadingThenContentAndHidesItOnReread)
{
    // Dropping the first 13 characters of the target leaves the symbol, which comes back as the
    // name. The label thus tells which request was answered.
    server.setHandler([](const test::RecordedRequest& r) {
        return r.target.endsWith("/FAIL") ? CannedResponse { 404, R"({"detail":"no such symbol"})" }
                                          : describe(QString::fromUtf8(r.target.mid(13)));
    });
    auto v = framed(ui::Reread::HideContent);
    ui::PanelFrame& frame = *v->frame;

    v->load("AAPL");
    // No events have run since load(), so the answer cannot have been applied yet and the loading
    // state is certain to be seen.
    EXPECT_EQ(frame.state(), ui::PanelFrame::State::Loading);
    EXPECT_EQ(ui::TestAccess::statusLine(frame)->text(), "loading…");
    EXPECT_TRUE(ui::TestAccess::statusLine(frame)->isVisible());
    EXPECT_FALSE(frame.contentShown());
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(frame)), MUTED);
    // the status line is padded 12 px × 10 px
    const QFontMetrics fm(ui::TestAccess::statusLine(frame)->font());
    // 24 is the padding of 12 px above and 12 px below one line of text.
    EXPECT_GE(ui::TestAccess::statusLine(frame)->height(), fm.height() + 24);
    const QImage line = test::snapshot(&frame);
    EXPECT_FALSE(test::inkIn(line, QRect(0, 0, 10, line.height())).color.isValid())
        << "nothing is drawn in the left padding";
    EXPECT_FALSE(test::inkIn(line, QRect(0, 0, line.width(), 12)).color.isValid())
        << "nothing is drawn in the top padding";
    // the line sits at the top of the frame, however tall the frame is
    EXPECT_TRUE(test::inkIn(line, QRect(0, 12, line.width(), fm.height())).color.isValid());
    // Starts below the top padding, the text line and the bottom padding; ink there would mean the
    // line was centred or stretched down a tall frame.
    EXPECT_FALSE(test::inkIn(line, QRect(0, 12 + fm.height() + 12, line.width(), line.height()))
                     .color.isValid());

    ASSERT_TRUE(test::waitFor([&] { return frame.state() == ui::PanelFrame::State::Content; }));
    EXPECT_EQ(v->content->text(), "AAPL");
    EXPECT_FALSE(ui::TestAccess::statusLine(frame)->isVisible());
    EXPECT_TRUE(v->content->isVisible());
    EXPECT_EQ(v->content->mapTo(&frame, QPoint(0, 0)), QPoint(12, 10))
        << "content padded 10 px × 12 px";

    v->load("MSFT");
    EXPECT_EQ(frame.state(), ui::PanelFrame::State::Loading);
    EXPECT_FALSE(v->content->isVisible()) << "the previous content is hidden while re-reading";
    // Waits for the text rather than the state, as the new name proves that this answer, not the
    // earlier one, was rendered.
    ASSERT_TRUE(test::waitFor([&] { return v->content->text() == "MSFT"; }));

    v->load("FAIL");
    ASSERT_TRUE(test::waitFor([&] { return frame.state() == ui::PanelFrame::State::Error; }));
    EXPECT_EQ(ui::TestAccess::statusLine(frame)->text(), "✗ no such symbol");
    EXPECT_FALSE(v->content->isVisible());
    EXPECT_PRED2(test::sameInk, test::inkColor(ui::TestAccess::statusLine(frame)), RED);
    const QImage error = test::snapshot(&frame);
    // The same band that held the loading text, so an error replaces that line in place.
    EXPECT_PRED2(test::sameInk, test::inkIn(error, QRect(0, 12, error.width(), fm.height())), RED)
        << "the error line stands at the top";
}

// The counterpart of the test above: with KeepContent a re-read leaves the old content visible
// while waiting and after a failure, and the error line is put above it.
TEST_F(Kit, FrameKeepsContentOnRereadAndShowsAFailureAboveIt)
{
    server.setHandler([](const test::RecordedRequest& r) {
        return r.target.endsWith("/FAIL") ? CannedResponse { 503, "gone" }
                                          : describe(QString::fromUtf8(r.target.mid(13)));
    });
    auto v = framed(ui::Reread::KeepContent);
    ui::PanelFrame& frame = *v->frame;
    v->load("AAPL");
    ASSERT_TRUE(test::waitFor([&] { return v->content->text() == "AAPL"; }));

    v->load("FAIL");
    // Checked before any event runs, so this is the frame's look while the request is still open.
    EXPECT_FALSE(ui::TestAccess::statusLine(frame)->isVisible())
        << "no loading line once content is shown";
    EXPECT_TRUE(v->content->isVisible());
    ASSERT_TRUE(test::waitFor([&] { return frame.state() == ui::PanelFrame::State::Error; }));
    // The body "gone" is not JSON and holds no detail to quote, so the status code is shown.
    EXPECT_EQ(ui::TestAccess::statusLine(frame)->text(), "✗ 503");
    EXPECT_TRUE(ui::TestAccess::statusLine(frame)->isVisible());
    EXPECT_TRUE(v->content->isVisible()) << "the last content stays on screen";
    EXPECT_EQ(v->content->text(), "AAPL");
    EXPECT_LT(ui::TestAccess::statusLine(frame)->geometry().bottom(),
        v->content->mapTo(&frame, QPoint(0, 0)).y());
}

TEST_F(Kit, FrameFirstFailureHidesContentAndFallsBackToItsOwnText)
{
    server.answer({ 500, R"({"detail":""})" });
    auto v = framed(ui::Reread::KeepContent);
    v->frame->setFallbackError("events unavailable");
    // The fetch function calls done before it returns, so the answer arrives inside load() itself.
    // That is why the checks below need no wait.
    v->frame->load<core::Description>(
        [](QObject* ctx, core::Callback<core::Description> done) {
            done(core::fail(QString())); // a failure without a message
            Q_UNUSED(ctx);
        },
        [](const core::Description&) { FAIL() << "nothing to render"; });
    EXPECT_EQ(ui::TestAccess::statusLine(*v->frame)->text(), "✗ events unavailable");
    // KeepContent has nothing to keep before a first success, so the content stays hidden.
    EXPECT_FALSE(v->frame->contentShown());
}

// Sends two requests, answers the second first, and expects the first to be dropped when it
// finally arrives. Both re-read modes go through this, as the rule must not depend on whether
// content is hidden.
TEST_F(Kit, LoaderAppliesOnlyTheNewestAnswerWhateverTheOrder)
{
    for (const ui::Reread reread : { ui::Reread::HideContent, ui::Reread::KeepContent }) {
        SCOPED_TRACE(int(reread));
        server.clear();
        server.setHandler([](const test::RecordedRequest& r) {
            return describe(QString::fromUtf8(r.target.mid(13)));
        });
        server.setHolding(true);
        // The count is taken first because the list of held requests may not be empty on the
        // second round; the indices below are relative to it.
        const qsizetype held = server.heldCount();
        auto v = framed(reread);
        v->load("FIRST");
        v->load("SECOND");
        ASSERT_TRUE(test::waitFor([&] { return server.heldCount() == held + 2; }));
        // held + 1 is SECOND, the newer request, so it gets its answer while FIRST is still
        // waiting.
        server.release(held + 1);
        ASSERT_TRUE(test::waitFor([&] { return v->content->text() == "SECOND"; }));
        server.release(held);
        // Confirms that the requests arrived in the order they were sent; otherwise the indices
        // would name the wrong ones.
        const auto& first = server.requests()[0];
        EXPECT_TRUE(first.target.endsWith("FIRST"));
        // the stale answer arrives and is dropped
        test::waitFor([&] { return v->rendered.size() > 1; }, 300);
        // Compares the whole history, not just the label, so FIRST must not have been rendered at
        // any moment.
        EXPECT_EQ(v->rendered, QStringList { "SECOND" });
        EXPECT_EQ(v->frame->state(), ui::PanelFrame::State::Content);
        server.setHolding(false);
    }
}

TEST_F(Kit, KeyValueRowsColourTheirValuesBySign)
{
    QWidget host;
    test::panelHost(&host);
    auto* column = new QVBoxLayout(&host);
    auto* kv = new ui::KvList;
    column->addWidget(kv);
    column->addStretch(1);
    host.resize(900, 300);
    ui::KvList& list = *kv;
    // The third member decides the colour, not the text: "-0.00%" is red because its number is
    // -0.001, while exactly zero and no number at all both stay white.
    list.setRows({ { "LAST", "101.5", std::nullopt }, { "RET 1D", "1.25%", 1.25 },
        { "RET 1W", "-0.00%", -0.001 }, { "FLAT", "0.00%", 0.0 } });
    host.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list.count(), 4);
    // The host offers 900 px, so it is the list's own limit that holds it back.
    EXPECT_EQ(list.width(), 560) << "at most 560 px wide";
    const struct
    {
        int row;
        QColor value;
    } rows[] = { { 0, WHITE }, { 1, GREEN }, { 2, RED }, { 3, WHITE } };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_PRED2(test::sameInk, test::inkColor(list.valueAt(r.row)), r.value);
        // The two colours are both light, so a match with white is backed up by a mismatch with
        // the ordinary text colour.
        if (r.value == WHITE) {
            EXPECT_FALSE(test::sameInk(test::inkColor(list.valueAt(r.row)), TEXT))
                << "white, not text";
        }
        EXPECT_PRED2(test::sameInk, test::inkColor(list.labelAt(r.row)), MUTED);
        EXPECT_EQ(list.labelAt(r.row)->font().pixelSize(), 11);
        EXPECT_EQ(list.labelAt(r.row)->font().letterSpacing(), 1);
        // the value is right-aligned against the row's 8 px padding
        EXPECT_EQ(list.valueAt(r.row)->geometry().right(), list.rowWidget(r.row)->width() - 9);
    }
    // QRect::bottom() is y + height - 1, so a difference of 3 is a gap of 2 px.
    EXPECT_EQ(list.rowWidget(1)->y() - list.rowWidget(0)->geometry().bottom(), 3) << "2 px apart";
    const QImage img = test::snapshot(&host);
    // The row's geometry is relative to the list and the image shows the host, so it is shifted by
    // the list's position. The rule is the row's lowest pixel line.
    const QRect row = list.rowWidget(0)->geometry().translated(list.pos());
    EXPECT_EQ(QColor(img.pixel(row.left() + 20, row.bottom())), QColor("#161616")) << "row rule";
    EXPECT_EQ(list.labelAt(0)->text(), "LAST");
    EXPECT_EQ(list.labelAt(0)->textFormat(), Qt::PlainText);
}

// Covers both layouts of a strip: cells as wide as their text that wrap onto new lines, and equal
// columns in a grid. Resizing moves one strip through its states, so each block starts from the
// size the one before left.
TEST_F(Kit, StripCellsWrapWithTheirGapsOrShareAGrid)
{
    QWidget host;
    test::panelHost(&host);
    auto* column = new QVBoxLayout(&host);
    auto* flow = new ui::Strip;
    ui::Strip& strip = *flow;
    strip.setCells({ ui::stripCell("FILER", "Apple Inc."), ui::stripCell("CIK", "320193"),
        ui::stripCell("SOURCE", "SEC EDGAR · 10-K annual") });
    column->addWidget(&strip);
    column->addStretch(1);
    host.resize(900, 300);
    host.show();
    QCoreApplication::processEvents();
    // QRect::right() is the last pixel inside the cell, so a gap of 28 px gives a difference of
    // 29.
    EXPECT_EQ(strip.cellRect(1).x() - strip.cellRect(0).right(), 29) << "28 px gap";
    EXPECT_EQ(strip.cellRect(0).y(), strip.cellRect(2).y());
    EXPECT_PRED2(test::sameInk, test::inkIn(&strip, strip.labelRect(0)), MUTED);
    EXPECT_PRED2(test::sameInk, test::inkIn(&strip, strip.valueRect(0)), WHITE);
    EXPECT_FALSE(strip.cutsText());

    // narrower than the three cells: the third wraps 8 px below
    host.resize(strip.cellRect(0).width() + strip.cellRect(1).width() + 60, 300);
    // The host is as wide as two cells plus 60 px, which covers the gap between them and the
    // layout's margins but leaves no room for the third.
    QCoreApplication::processEvents();
    EXPECT_EQ(strip.cellRect(2).x(), 0);
    // 9 here is the 8 px gap plus the one that QRect::bottom() falls short.
    EXPECT_EQ(strip.cellRect(2).y() - strip.cellRect(0).bottom(), 9);
    EXPECT_GE(strip.height(), strip.cellRect(2).bottom() + 1) << "room for the row";
    EXPECT_FALSE(strip.cutsText());

    QWidget gridHost;
    test::panelHost(&gridHost);
    // The style's numbers are the least column width, the greatest strip width, and the label and
    // value font sizes in pixels.
    auto* g = new ui::Strip(ui::StripStyle { 120, 720, 9, 13 }, &gridHost);
    ui::Strip& grid = *g;
    grid.setCells({ ui::stripCell("A", "1"), ui::stripCell("B", "2", ui::Tone::Pos),
        ui::stripCell("C", "3"), ui::stripCell("D", "4") });
    gridHost.resize(1000, 100);
    grid.resize(1000, 80);
    gridHost.show();
    EXPECT_EQ(grid.width(), 720);
    // 720 px shared by four cells is 180 px each, above the minimum of 120, so all stay on one
    // row.
    EXPECT_EQ(grid.cellRect(1).x(), 180) << "four equal columns";
    EXPECT_PRED2(test::sameInk, test::inkIn(&grid, grid.valueRect(1)), GREEN);
    // 300 px holds two columns of 120 px but not three, so the third cell opens the second row.
    grid.resize(300, 200);
    EXPECT_EQ(grid.cellRect(2).x(), 0) << "two columns of at least 120 px";
    EXPECT_GT(grid.cellRect(2).y(), grid.cellRect(0).y());
    const QImage img = test::snapshot(&gridHost);
    // The rule lies just outside the cell, one pixel past its last column.
    EXPECT_EQ(QColor(img.pixel(grid.cellRect(0).right() + 1, 5)), QColor("#161616"))
        << "rule between cells";

    // A value wider than its column wraps within its cell, and the next row starts below it.
    grid.setCells({ ui::stripCell("FRONT", "2,533.4 JAN 27"), ui::stripCell("BACK", "2,600.5"),
        ui::stripCell("C", "3"), ui::stripCell("D", "4") });
    // 240 px is exactly two columns of the minimum width, the tightest grid that still has two.
    grid.resize(240, 200);
    const QRect front = grid.valueRect(0);
    const int line = QFontMetrics(ui::theme::font(13)).height();
    EXPECT_GE(front.height(), 2 * line) << "two lines";
    EXPECT_TRUE(grid.cellRect(0).contains(front)) << "inside its cell";
    EXPECT_FALSE(grid.cutsText()) << "wrapped, not cut";
    EXPECT_GT(grid.cellRect(2).y(), front.bottom());

    // A word wider than its column cannot wrap: the strip says it is cut.
    grid.setCells({ ui::stripCell("ID", "0123456789ABCDEFGHIJ"), ui::stripCell("B", "2") });
    grid.resize(240, 200);
    // Shows that cutsText() can report true; the checks above that expect false would mean little
    // without it.
    EXPECT_TRUE(grid.cutsText());
}

TEST_F(Kit, StripPaintsItsCellsAsLabelsOfTheirTextWould)
{
    // The cells are painted; they look as a word-wrapping muted label over a rich-text label of
    // the value's pieces did, to the pixel, whether on one line or wrapped.
    using ui::Span;
    using ui::Tone;
    // The mix matters: toned values, spans of different size and weight in one value, long text
    // that wraps, and a value containing markup that has to appear literally.
    const QList<ui::StripCell> cells {
        ui::stripCell("MKT VALUE", "12,345.68"),
        ui::stripCell("1-DAY VaR 95%", "1.80% · $1,235", Tone::Neg),
        { "RATING",
            { Span { "STRONG BUY", Tone::Pos, 0, true }, Span { " " },
                Span { "1.42", Tone::Muted, 10 } } },
        { "TARGET MEAN", { Span { "$231.50" }, Span { " " }, Span { "+12.3%", Tone::Up, 10 } } },
        ui::stripCell("SOURCE", "SEC EDGAR · 10-K annual"),
        ui::stripCell("BETA · SPY", "<b>1.05</b> &amp;"),
    };
    // An empty style gives the flowing layout, the other the grid. Each runs once with room to
    // spare and once so narrow that text wraps.
    const struct
    {
        const char* name;
        ui::StripStyle style;
        int width;
    } cases[] = {
        { "flow, one row", {}, 1200 },
        { "flow, narrow", {}, 150 },
        { "grid", { 120, 720, 9, 13 }, 720 },
        { "grid, narrow columns", { 120, 720, 9, 13 }, 250 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget host;
        test::panelHost(&host);
        auto* strip = new ui::Strip(c.style, &host);
        strip->setCells(cells);
        host.resize(c.width, 600);
        // The height comes from the strip itself for that width, so wrapped rows have their full
        // room and a wrong heightForWidth() would spoil the comparison.
        strip->resize(c.width, strip->heightForWidth(c.width));
        host.show();
        // Stands where the strip does, at the same size, with labels placed on the strip's own
        // rectangles, so one cell rectangle is valid in both images. It is shown after the labels
        // exist, since children added to a visible widget stay hidden until shown.
        QWidget reference;
        test::panelHost(&reference);
        reference.resize(host.size());
        for (int i = 0; i < cells.size(); ++i) {
            QLabel* label = ui::theme::plainLabel(cells[i].label, &reference);
            ui::theme::setRole(label, "muted");
            ui::theme::setFont(label, c.style.labelPx, QFont::Normal, 1);
            label->setWordWrap(true);
            label->setGeometry(strip->labelRect(i));
            // White is the colour for spans that bring no tone of their own, matching the default
            // the strip paints with.
            auto* value = new QLabel(ui::richText(cells[i].value, ui::theme::WHITE), &reference);
            ui::theme::setFont(value, c.style.valuePx);
            value->setTextFormat(Qt::RichText);
            value->setWordWrap(true);
            value->setGeometry(strip->valueRect(i));
            // QLabel works out its own height for the same width. If it differs from the strip's
            // rectangle, the two wrap differently, which is easier to understand here than as a
            // count of pixels.
            EXPECT_EQ(label->heightForWidth(label->width()), label->height()) << i;
            EXPECT_EQ(value->heightForWidth(value->width()), value->height()) << i;
        }
        reference.show();
        const QImage painted = test::snapshot(&host);
        const QImage wanted = test::snapshot(&reference);
        for (int i = 0; i < cells.size(); ++i) {
            const QRect cell = strip->cellRect(i);
            int differ = 0;
            // Adds one for every pixel that differs and expects none at all: exact equality,
            // without the tolerance that sameInk allows.
            for (int y = cell.top(); y <= cell.bottom(); ++y)
                for (int x = cell.left(); x <= cell.right(); ++x)
                    differ += painted.pixel(x, y) != wanted.pixel(x, y);
            EXPECT_EQ(differ, 0) << "cell " << i << " " << cells[i].label.toStdString();
        }
    }
}

TEST_F(Kit, AStripIsOneWidgetThatNamesItsCellsAndShowsTextAsItIs)
{
    // Every widget under the style sheet keeps kilobytes of computed rules; a report's strip
    // was three per cell.
    QWidget host;
    auto* strip = new ui::Strip({}, &host);
    const QString markup = QStringLiteral("<b>AAPL</b> &amp; <i>co</i>");
    strip->setCells({ ui::stripCell("FILER", markup), ui::stripCell("<u>CIK</u>", "320193"),
        ui::stripCell("SOURCE", "SEC EDGAR") });
    host.resize(900, 200);
    strip->resize(900, 100);
    host.show();
    QCoreApplication::processEvents();
    // Rules out child labels of any kind, so the cost of a strip does not grow with its cells.
    EXPECT_TRUE(strip->findChildren<QWidget*>().isEmpty());
    // With no labels for assistive tools to read, the strip's name carries the text: label and
    // value parted by a space, cells by a comma.
    EXPECT_EQ(strip->accessibleName(),
        QStringLiteral("FILER %1, <u>CIK</u> 320193, SOURCE SEC EDGAR").arg(markup));
    // Text from a service is drawn as it is: its markup takes room of its own.
    EXPECT_EQ(strip->valueRect(0).width(), ui::textWidth(ui::theme::font(13), markup));
    // A cell is as wide as the wider of its label and its value. The label is measured with its
    // letter spacing of 1, which adds to the width.
    EXPECT_EQ(strip->labelRect(1).width(),
        std::max(ui::textWidth(ui::theme::font(10, QFont::Normal, 1), "<u>CIK</u>"),
            ui::textWidth(ui::theme::font(13), "320193")));
}

// Follows one table from its empty state to three rows: an ordinary one, one with a background of
// its own, and one that spans all columns. Colours, rules, padding, tooltips and total height are
// then read from images and the model.
TEST_F(Kit, TableCellsHeaderEmptyRowAndHighlight)
{
    QWidget host;
    auto* t = new ui::DataTable;
    ui::DataTable& table = *t;
    ui::Column change("CHG", Qt::AlignRight);
    change.tooltip = "change <since> close";
    table.setColumns({ { "NAME", Qt::AlignLeft }, { "LAST", Qt::AlignRight }, change });
    table.setEmptyText("no rows");
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(&table);
    column->addStretch(1);
    host.resize(600, 400);
    host.show();
    QCoreApplication::processEvents();

    // no rows: one muted row across the whole width
    ASSERT_EQ(table.model()->rowCount(), 1);
    // The message is a model row of its own, so rowCount() is 1 for a table without data; code
    // that counts rows must allow for that.
    EXPECT_EQ(table.visualRect(table.model()->index(0, 0)).width(), table.viewport()->width());
    QImage img = test::snapshot(table.viewport());
    EXPECT_PRED2(
        test::sameInk, test::inkIn(img, table.visualRect(table.model()->index(0, 0))), MUTED);
    EXPECT_EQ(table.model()->index(0, 0).data().toString(), "no rows");

    const QColor warm("#1a1606");
    ui::Cell loser("Loser");
    loser.tooltip = "S&P 500 \"total return\"";
    // After the cells, a row takes an optional background and a flag that makes its first cell
    // span the table.
    table.setRows({
        { { { "Apple <b>Inc</b>" }, { "101.50" }, { "+1.20", ui::Tone::Pos } } },
        { { loser, { "9.00" }, { "-0.50", ui::Tone::Neg } }, warm },
        { { { "SECTOR", ui::Tone::Amber } }, std::nullopt, true },
    });
    QCoreApplication::processEvents();
    img = test::snapshot(table.viewport());
    // Looks the rectangle up at each call, so it is right after the new rows have changed the
    // column widths.
    auto rect = [&](int r, int c) { return table.visualRect(table.model()->index(r, c)); };
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 0)), TEXT);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(0, 2)), GREEN);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(1, 2)), RED);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, rect(2, 0)), AMBER);
    EXPECT_EQ(rect(2, 0).width(), table.viewport()->width()) << "a spanning row";
    // Sampled one pixel in from each cell's corner, so the highlight must reach across all columns
    // without gaps.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(QColor(img.pixel(rect(1, c).topLeft() + QPoint(1, 1))), warm)
            << "highlighted row";
    EXPECT_EQ(QColor(img.pixel(rect(0, 0).bottomLeft() + QPoint(2, 0))), QColor("#161616"))
        << "rule";
    // a right-aligned cell's text ends at its 10 px padding
    int lastInk = -1;
    // Scans the cell column by column from the left, so the last hit is the rightmost ink. A pixel
    // counts when it is far from the corner's background colour, and the bottom line is left out
    // because the rule runs there.
    const QRect last = rect(0, 1);
    for (int x = last.left(); x <= last.right(); ++x)
        for (int y = last.top(); y < last.bottom(); ++y)
            if (test::colorDistance(img.pixel(x, y), img.pixel(last.topLeft())) > 100)
                lastInk = x;
    // Two pixels of tolerance allow for the space a glyph leaves beside itself and for soft edges.
    EXPECT_NEAR(lastInk, last.right() - 10, 2);
    EXPECT_EQ(table.model()->index(0, 0).data().toString(), "Apple <b>Inc</b>")
        << "text, not markup";
    // The column's tip contains "<since>", which would vanish if it were taken for a tag; the test
    // compares what a reader would see.
    EXPECT_EQ(test::shownToolTip(
                  table.model()->headerData(2, Qt::Horizontal, Qt::ToolTipRole).toString()),
        "change <since> close");
    EXPECT_EQ(test::shownToolTip(table.model()->index(1, 0).data(Qt::ToolTipRole).toString()),
        "S&P 500 \"total return\"")
        << "a tip without markup reads as written too";
    EXPECT_EQ(table.height(), table.horizontalHeader()->height() + 3 * rect(0, 0).height())
        << "as tall as its rows: the panel scrolls";

    // The lowest two pixel lines are left out of the search, as the header's rule would otherwise
    // count as ink.
    const QImage head = test::snapshot(table.horizontalHeader());
    EXPECT_PRED2(test::sameInk,
        test::inkIn(head, QRect(0, 0, rect(0, 0).width(), head.height() - 2)), MUTED);
    EXPECT_EQ(QColor(head.pixel(5, head.height() - 1)), QColor("#1f1f1f")) << "header rule";
}

// A filling table keeps the size it is given and scrolls its own rows, unlike the table above that
// grows to hold them. Its header has a second band with titles over groups of columns.
TEST_F(Kit, FillingTableScrollsUnderItsPinnedHeaderAndGroupsTitleColumns)
{
    ui::TableStyle style;
    style.fill = true;
    style.fontPx = 11;
    ui::DataTable table(style);
    table.setColumns({ { "BID", Qt::AlignRight }, { "ASK", Qt::AlignRight }, { "", Qt::AlignRight },
        { "BID", Qt::AlignRight } });
    // A group names its title, its first column and how many columns it covers: CALLS takes 0 and
    // 1, STRIKE 2, PUTS 3.
    table.setGroups(
        { { "CALLS", 0, 2 }, { "STRIKE", 2, 1, ui::Tone::Muted, 0 }, { "PUTS", 3, 1 } });
    QList<ui::TableRow> rows;
    // Sixty rows are far more than 300 px can hold, so there is something to scroll.
    for (int i = 0; i < 60; ++i)
        rows.append({ { { QString::number(i) }, { "1" }, { "2" }, { "3" } } });
    table.setRows(rows);
    table.resize(500, 300);
    table.show();
    QCoreApplication::processEvents();
    const int headerHeight = table.horizontalHeader()->height();
    EXPECT_EQ(headerHeight, 2 * ui::TestAccess::tableHeader(table)->rowHeight())
        << "two header rows";
    table.verticalScrollBar()->setValue(table.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(table.horizontalHeader()->y(), 0);
    EXPECT_TRUE(table.horizontalHeader()->isVisible()) << "pinned while the rows scroll";
    // The lowest pixel line of the view belongs to row 59, the last, so no row stays out of reach.
    EXPECT_EQ(table.rowAt(table.viewport()->height() - 1), 59) << "scrolled to the last row";
    EXPECT_GT(table.rowAt(0), 0);
    const QImage head = test::snapshot(table.horizontalHeader());
    // The right edge of column 1, where the CALLS group ends.
    const int callsRight
        = table.horizontalHeader()->sectionPosition(1) + table.horizontalHeader()->sectionSize(1);
    const int band = ui::TestAccess::tableHeader(table)->rowHeight();
    // The same width is searched in both bands: the group title above is amber, the column titles
    // below are muted, and the header's rule is kept out again.
    EXPECT_PRED2(test::sameInk, test::inkIn(head, QRect(0, 0, callsRight, band)), AMBER);
    EXPECT_PRED2(test::sameInk, test::inkIn(head, QRect(0, band, callsRight, band - 2)), MUTED);
}

// Here the table is as tall as its forty rows and the surrounding scroll area moves it. The header
// must then shift inside the table to stay in view, stay clickable there, and return when the
// panel scrolls back.
TEST_F(Kit, TallTableKeepsItsHeaderAtTheTopOfThePanelWhileItsRowsScroll)
{
    QScrollArea area;
    test::panelHost(&area);
    area.setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* above = new QLabel("strip");
    above->setFixedHeight(200);
    auto* table = new ui::DataTable;
    ui::Column sortable("N", Qt::AlignRight);
    sortable.sortable = true;
    table->setColumns({ ui::Column("ROW"), sortable });
    QList<ui::TableRow> rows;
    for (int i = 0; i < 40; ++i)
        rows.append(ui::TableRow({ ui::Cell(QString::number(i)), ui::Cell("1") }));
    table->setRows(rows);
    column->addWidget(above);
    column->addWidget(table);
    column->addWidget(new QLabel("hint"));
    area.setWidget(body);
    area.resize(400, 300);
    area.show();
    QCoreApplication::processEvents();
    QHeaderView* header = table->horizontalHeader();
    // Measured against the scroll area's viewport, not the table, because the header's place
    // within the table is what changes.
    const auto headerTop = [&] { return header->mapTo(area.viewport(), QPoint()).y(); };
    EXPECT_EQ(headerTop(), table->mapTo(area.viewport(), QPoint()).y()) << "at home at first";

    QScrollBar* scroll = area.verticalScrollBar();
    // Puts the table's top 300 px above the view, so the header has to move down by as much to
    // stand at 0.
    scroll->setValue(table->y() + 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(headerTop(), 0) << "pinned at the top of the panel";
    // Asks which widget is on top at that point. A header in the right place but covered by rows
    // would pass the position check and fail this one.
    QWidget* top = area.viewport()->childAt(QPoint(table->x() + 20, 2));
    EXPECT_TRUE(top == header || top == header->viewport())
        << "the header, not a row, is what shows there";
    QSignalSpy clicked(table, &ui::DataTable::headerClicked);
    // The click goes to the header's viewport, which is the widget that receives the mouse in a
    // QHeaderView. Column 1 is the sortable one.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
        QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
    EXPECT_EQ(clicked.count(), 1) << "a pinned header still sorts";

    // At the far end the table may run out before the view does, so the header has to stop at the
    // table's lower edge.
    scroll->setValue(scroll->maximum());
    QCoreApplication::processEvents();
    EXPECT_LE(header->geometry().bottom(), table->viewport()->geometry().bottom())
        << "it never leaves its table";
    scroll->setValue(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->y(), 0) << "back home";
}

// Single mode first: what a click reports, and how active, idle and disabled chips look with and
// without hover. Multi mode follows, with several active chips and colours of their own.
TEST_F(Kit, ChipsReportClicksAndPaintTheirStates)
{
    QWidget host;
    test::panelHost(&host);
    auto* column = new QVBoxLayout(&host);
    auto* chips = new ui::Chips(QStringList { "1D", "5D", "1M" });
    auto* multiChips = new ui::Chips(ui::Chips::Mode::Multi);
    column->addWidget(chips);
    column->addWidget(multiChips);
    ui::Chips& single = *chips;
    single.setActive("5D");
    single.setDisabledKey("1D", "daily <series>");
    host.resize(400, 120);
    host.show();
    QSignalSpy clicks(&single, &ui::Chips::clicked);
    QTest::mouseClick(single.chip("1M"), Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1);
    EXPECT_EQ(clicks[0][0].toString(), "1M");
    // The click was on 1M, yet 5D stays checked until the owner calls setActive(). Code that
    // listens for clicked must therefore set the new state itself.
    EXPECT_TRUE(single.chip("5D")->isChecked()) << "a click only reports; the owner decides";
    EXPECT_FALSE(single.chip("1M")->isChecked());
    QTest::mouseClick(single.chip("1D"), Qt::LeftButton);
    EXPECT_EQ(clicks.size(), 1) << "a disabled chip reports nothing";
    EXPECT_EQ(test::shownToolTip(single.chip("1D")->toolTip()), "daily <series>");

    // Ink and frame for the active, the idle and the disabled chip. The last two share a frame
    // colour, so it is the ink that tells them apart.
    const struct
    {
        const char* key;
        QColor ink, frame;
    } looks[] = { { "5D", AMBER, AMBER }, { "1M", MUTED, QColor("#1f1f1f") },
        { "1D", QColor("#1f1f1f"), QColor("#1f1f1f") } };
    for (const auto& l : looks) {
        SCOPED_TRACE(l.key);
        EXPECT_PRED2(test::sameInk, test::inkColor(single.chip(l.key)), l.ink);
        EXPECT_EQ(test::frameColor(single.chip(l.key)), l.frame);
        EXPECT_EQ(single.chip(l.key)->font().pixelSize(), 9);
        EXPECT_EQ(single.chip(l.key)->font().letterSpacing(), 1);
    }
    // Hover is simulated by sending the enter event directly, which does not depend on where the
    // real pointer is.
    for (const char* key : { "1M", "1D" }) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(single.chip(key), &enter);
    }
    EXPECT_PRED2(test::sameInk, test::inkColor(single.chip("1M")), AMBER) << "amber when hovered";
    EXPECT_PRED2(test::sameInk, test::inkColor(single.chip("1D")), QColor("#1f1f1f"))
        << "no hover change when disabled";

    ui::Chips& multi = *multiChips;
    // An item has a key, a label and an optional colour; an active chip without one falls back to
    // amber.
    multi.setItems({ { "SMA", "SMA 20", QColor("#5aa9e6") }, { "RSI", "RSI 14", std::nullopt } });
    multi.setActiveKeys({ "SMA", "RSI" });
    // New chips are shown and placed from the event loop.
    ASSERT_TRUE(test::waitFor([&] {
        return multi.chip("RSI")->isVisible()
            && multi.chip("SMA")->geometry().right() < multi.chip("RSI")->geometry().left();
    }));
    EXPECT_PRED2(test::sameInk, test::inkColor(multi.chip("SMA")), QColor("#5aa9e6"));
    EXPECT_PRED2(test::sameInk, test::inkColor(multi.chip("RSI")), AMBER);
}

// Bold text is amber and plain text muted, and neither may be read as markup, although the hint's
// text is itself HTML.
TEST_F(Kit, HintEscapesItsPiecesAndBoldsAmber)
{
    QWidget host;
    test::panelHost(&host);
    auto* h = new ui::Hint(
        { ui::hintText("type "), ui::hintBold("<b>CL=F</b> GP"), ui::hintText(" & see") }, &host);
    ui::Hint& hint = *h;
    host.resize(800, 80);
    // Asks for 700 px on purpose, more than the hint accepts.
    hint.resize(700, 60);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(hint.width(), 480) << "at most 480 px wide";
    EXPECT_EQ(hint.font().pixelSize(), 11);
    // Parsing the hint's HTML back to plain text must give the original characters; an unescaped
    // "<b>" would be swallowed on the way.
    QTextDocument doc;
    doc.setHtml(hint.text());
    EXPECT_EQ(doc.toPlainText(), "type <b>CL=F</b> GP & see");
    const QImage img = test::snapshot(&host);
    // The width of the first piece tells where the bold one begins. Two pixels are left on both
    // sides so that the ink of one piece is not counted with the other's.
    const int typeWidth = QFontMetrics(hint.font()).horizontalAdvance("type ");
    EXPECT_PRED2(test::sameInk, test::inkIn(img, QRect(0, 0, typeWidth - 2, img.height())), MUTED);
    EXPECT_PRED2(test::sameInk, test::inkIn(img, QRect(typeWidth + 2, 0, 40, img.height())), AMBER);
}

// A widget set on a cell is placed at once, makes its column wide enough, and goes away with its
// row when new rows are set.
TEST_F(Kit, CellWidgetsCoverTheirCellAndWidenTheirColumn)
{
    QWidget host;
    test::panelHost(&host);
    auto* table = new ui::DataTable(ui::TableStyle {}, &host);
    table->setColumns({ { "NAME" }, { "", Qt::AlignRight } });
    table->setRows({ { { { "a" }, { "" } } }, { { { "b" }, { "" } } } });
    host.resize(500, 200);
    table->resize(500, 200);
    host.show();
    QCoreApplication::processEvents();
    const int before = table->columnWidth(1);
    auto* wide = new QPushButton("a wide button with a long label");
    table->setCellWidget(1, 1, wide);
    const QRect cell = table->visualRect(table->model()->index(1, 1));
    // One pixel less at the bottom keeps the row's rule visible under the button.
    EXPECT_EQ(wide->geometry(), cell.adjusted(0, 0, 0, -1)) << "placed at once, the rule left free";
    EXPECT_GE(table->columnWidth(1), wide->sizeHint().width());
    EXPECT_GT(table->columnWidth(1), before);
    // New rows drop the cell widgets.
    QPointer<QPushButton> gone(wide);
    // From here on the raw pointer may dangle, so the button is watched through a QPointer, which
    // turns null when it is deleted.
    table->setRows({ { { { "c" }, { "" } } } });
    EXPECT_FALSE(gone->isVisible());
    // The old widget is hidden first and deleted later. processEvents() does not carry out
    // deferred deletion by itself, so the pending events of that kind are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(table->indexWidget(table->model()->index(0, 1)), nullptr);
}

// Two widths are tried. With enough room for the figures the name alone is shortened; below that
// the table scrolls sideways, and a figure that the edge would cut is left out, since part of a
// number could be misread as another.
TEST_F(Kit, ANarrowTableCutsTextFirstAndShowsAFigureWholeOrNotAtAll)
{
    QWidget host;
    auto* table = new ui::DataTable;
    table->setColumns({ { "NAME", Qt::AlignLeft }, { "LAST", Qt::AlignRight },
        { "CHG", Qt::AlignRight }, { "%", Qt::AlignRight } });
    table->setRows({ { { { "Crude Oil West Texas Intermediate" }, { "57.29" },
        { "-0.43", ui::Tone::Neg }, { "-0.74%", ui::Tone::Neg } } } });
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table);
    column->addStretch(1);
    const auto cell = [&](int c) { return table->visualRect(table->model()->index(0, c)); };
    const QFontMetrics fm(ui::theme::font(13));
    // The three figures plus 10 px of padding on both sides of each, six in all.
    const int figures = fm.horizontalAdvance("57.29-0.43-0.74%") + 6 * 10;
    // The narrowest the name may get: room for four digits and an ellipsis, with its padding.
    const int kept = fm.horizontalAdvance("0000…") + 2 * 10;

    // Room for the figures and a cut name: the name gives way, nothing scrolls.
    host.resize(figures + kept + 40, 200);
    host.show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    EXPECT_LT(cell(0).width(), fm.horizontalAdvance("Crude Oil West Texas Intermediate"));
    // The last column ends on the view's last pixel, so no room is lost and nothing lies beyond
    // it.
    EXPECT_EQ(cell(3).right(), table->viewport()->width() - 1);
    EXPECT_PRED2(test::sameInk, test::inkIn(test::snapshot(table->viewport()), cell(3)), RED);

    // Too narrow for the figures: the table scrolls, its name cut to half the view so figures
    // fill the rest. A figure the edge cuts is not drawn, nor its title; one wholly in view is.
    // The wheel takes them across.
    host.resize(figures - 30, 200);
    QCoreApplication::processEvents();
    ASSERT_TRUE(table->horizontalScrollBar()->isVisible());
    // Half the view or the minimum, whichever is larger, so a long name cannot push every figure
    // out of sight.
    EXPECT_NEAR(cell(0).width(), std::max(kept, table->viewport()->width() / 2), 1);
    EXPECT_LT(cell(1).right(), table->viewport()->width()) << "the last price in view";
    const int edge = table->viewport()->width();
    // Counts the cut columns that were seen. Without the check at the end, a loop that met none
    // would pass without testing the rule.
    int straddled = 0;
    // Scrolls until the last column is wholly in view. The limit of 60 turns ends the loop if the
    // wheel has no effect, and the assertion after it then fails.
    for (int turn = 0; turn < 60 && cell(3).right() >= edge; ++turn) {
        SCOPED_TRACE(turn);
        const QImage body = test::snapshot(table->viewport());
        const QImage head = test::snapshot(table->horizontalHeader());
        for (int c = 1; c < 4; ++c) {
            // The part of the cell inside the view; a column that is entirely outside has nothing
            // to examine.
            const QRect seen = cell(c) & table->viewport()->rect();
            if (seen.isEmpty())
                continue;
            // The title over the visible part of the cell, without the two lowest lines where the
            // header's rule is.
            const QRect title(seen.left(), 0, seen.width(), head.height() - 2);
            // The text ends 10 px before the cell does, so a column counts as cut once the text
            // itself meets the edge. Losing some of the padding is no reason to hide a figure.
            if (cell(c).right() - 10 >= edge) {
                ++straddled;
                EXPECT_FALSE(test::inkIn(body, seen).color.isValid()) << "no part of a figure";
                EXPECT_FALSE(test::inkIn(head, title).color.isValid()) << "nor of its title";
            } else if (cell(c).left() >= 0) {
                // Reached when the text's right end is in view and the cell begins in view too. A
                // column partly scrolled out on the left meets neither condition and is not
                // checked.
                EXPECT_TRUE(test::inkIn(body, seen).color.isValid()) << "a whole figure shows";
            }
        }
        test::wheel(table->viewport(), table->viewport()->rect().center(), QPoint(-40, 0));
    }
    EXPECT_GT(straddled, 0) << "the edge cut a figure column on the way";
    ASSERT_LT(cell(3).right(), edge);
    EXPECT_PRED2(test::sameInk, test::inkIn(test::snapshot(table->viewport()), cell(3)), RED)
        << "scrolled into view, it is drawn whole";
}

// The rule for figures applied to a widget in a cell: half a button at the edge is not shown, and
// scrolling it fully into view brings it back.
TEST_F(Kit, ARowsButtonsShowOnlyWhenTheirCellIsWhollyInView)
{
    QWidget host;
    auto* table = new ui::DataTable;
    table->setColumns({ ui::symbolColumn("SYMBOL"), { "LAST", Qt::AlignRight },
        { "MKT VAL", Qt::AlignRight }, { QString(), Qt::AlignRight } });
    table->setRows({ { { { "BTC-USD" }, { "45,123.45" }, { "45,123.45" }, {} } } });
    auto* remove = new QPushButton("✕ remove");
    table->setCellWidget(0, 3, remove);
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(table);
    column->addStretch(1);
    const auto cell = [&] { return table->visualRect(table->model()->index(0, 3)); };
    // Short of the table's preferred width by half the button, which places the view's edge inside
    // the last column.
    host.resize(table->sizeHint().width() - remove->sizeHint().width() / 2, 200);
    host.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(table->horizontalScrollBar()->isVisible());
    // Makes sure the cell is partly in view; a button that lay wholly outside would prove nothing
    // about the half-visible case.
    ASSERT_LT(cell().left(), table->viewport()->width());
    EXPECT_FALSE(remove->isVisible()) << "half in view: not shown";
    // The turns are limited here as well, so a table that does not scroll ends in the assertion
    // below and not in an endless loop.
    for (int turn = 0; turn < 40 && cell().right() >= table->viewport()->width(); ++turn)
        test::wheel(table->viewport(), table->viewport()->rect().center(), QPoint(-40, 0));
    ASSERT_LT(cell().right(), table->viewport()->width());
    EXPECT_TRUE(remove->isVisible()) << "wholly in view: shown";
}
