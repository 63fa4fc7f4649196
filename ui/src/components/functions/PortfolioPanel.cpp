/*
 * Shows the portfolio as a strip of totals over a table of holdings, with a form that sets a
 * position and a button per row that removes one. Data takes one path: submit and closeOut send a
 * write, a successful write calls read, and read hands the fetched report to apply, which refills
 * the strip and the table. The report kept by apply also serves closeButton, which finds rows by
 * their place in it, and read, which picks where a failure is shown by whether a report exists.
 * Table rows must therefore stay in the order of the report's positions.
 */
#include "components/functions/PortfolioPanel.h"

#include "components/panel/FlowLayout.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/api.h"
#include "lib/format.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace verdanix::ui {

namespace {

// The form stands apart from the table above and close to its hint below.
constexpr QMargins FORM { 8, 12, 8, 4 };

} // namespace

namespace {

// Index of the ninth and last column. It has to match the column list set in the constructor and
// the empty last cell in portRows, since apply and closeButton both address the buttons by it.
constexpr int CLOSE_COLUMN = 8;

/// A number as the form reads it: blank is 0; anything that is not a number is none.
std::optional<double> formNumber(const QString& text)
{
    // A field holding only spaces counts as blank too. The resulting 0 is then refused by
    // parsePosition, so a blank quantity or cost never reaches the server.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

QString num(std::optional<double> v, int decimals = 2) { return core::fmt::numFixed(v, decimals); }

QLineEdit* formField(const QString& placeholder, int widthPx, const QString& name)
{
    // The field has no parent yet; the caller has to place it in a layout or give it one.
    auto* field = new QLineEdit;
    field->setAccessibleName(name);
    theme::setPlaceholder(field, placeholder);
    field->setFixedWidth(widthPx);
    theme::setRole(field, "wl-input");
    applyFont(field, style::HINT);
    return field;
}

} // namespace

std::optional<PositionInput> parsePosition(
    const QString& symbol, const QString& qty, const QString& avgCost)
{
    const QString sym = symbol.trimmed().toUpper();
    const std::optional<double> q = formNumber(qty);
    const std::optional<double> c = formNumber(avgCost);
    // A position must be markable: an infinite quantity or cost cannot travel as JSON.
    if (sym.isEmpty() || !q || !c || !std::isfinite(*q) || !std::isfinite(*c) || *q <= 0 || *c <= 0)
        return std::nullopt;
    return PositionInput { sym, *q, *c };
}

QString qtyText(double qty) { return num(qty, std::trunc(qty) != qty ? 4 : 0); }

QList<StripCell> portStrip(const core::PortfolioReport& r)
{
    QString unrealized = core::fmt::signedNum(r.unrealized);
    if (r.unrealizedPct)
        unrealized
            += QStringLiteral(" (") + core::fmt::signedNum(r.unrealizedPct) + QStringLiteral("%)");
    // Without a volatility the whole text is a dash, so the window and basis are left out as well.
    // In "%1%" the second percent sign is literal, because no digit follows it.
    const QString vol = r.volPct ? QStringLiteral("%1% · %2d window · %3d basis")
                                       .arg(core::fmt::fixed(r.volPct, 2))
                                       .arg(r.volWindow)
                                       .arg(r.basisDays)
                                 : core::fmt::DASH;
    return {
        stripCell(QStringLiteral("MKT VALUE"), num(r.marketValue)),
        stripCell(QStringLiteral("COST"), num(r.costBasis)),
        stripCell(QStringLiteral("UNREALIZED"), unrealized, signTone(r.unrealized, Tone::White)),
        stripCell(QStringLiteral("PORT VOL (ANN.)"), vol),
    };
}

QList<TableRow> portRows(const core::PortfolioReport& r)
{
    QList<TableRow> rows;
    for (const core::PortfolioPosition& p : r.positions) {
        // The sign of the unrealized amount colours both P&L cells, so the amount and its
        // percentage cannot differ in tone.
        const Tone pnl = signTone(p.unrealized);
        // Nine cells in the order of the constructor's columns; a column added or moved there must
        // be added or moved here.
        TableRow row({
            Cell(p.symbol),
            Cell(qtyText(p.qty)),
            Cell(num(p.avgCost)),
            Cell(num(p.last)),
            Cell(num(p.marketValue)),
            Cell(core::fmt::signedNum(p.unrealized), pnl),
            Cell(core::fmt::signedNum(p.unrealizedPct) + QLatin1Char('%'), pnl),
            Cell(num(p.weightPct, 1)),
            Cell(),
        });
        row.symbol = p.symbol;
        rows << row;
    }
    return rows;
}

PortfolioPanel::PortfolioPanel(QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("marking book to market…")))
    , m_body(new QWidget)
    , m_strip(new Strip)
    , m_table(new DataTable)
    , m_symbol(formField(QStringLiteral("symbol…"), 120, QStringLiteral("position symbol")))
    , m_qty(formField(QStringLiteral("qty"), 90, QStringLiteral("quantity")))
    , m_cost(formField(QStringLiteral("avg cost"), 90, QStringLiteral("average cost")))
    , m_set(new QPushButton(QStringLiteral("SET")))
    , m_errorLine(theme::plainLabel(QString()))
    , m_hint(new Hint({
          hintBold(QStringLiteral("SET")),
          hintText(
              QStringLiteral(" upserts a position (same symbol overwrites qty/cost) — entitled "
                             "feeds only, so the book stays markable.")),
      }))
{
    setObjectName(QStringLiteral("PortfolioPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame, 1);

    // Columns are right-aligned by default here so that figures line up; only the symbol column is
    // built differently.
    const auto right = [](const QString& title, Tone tone = Tone::Plain) {
        return Column(title, Qt::AlignRight, tone);
    };
    Column last = right(QStringLiteral("LAST"), Tone::White);
    last.bold = true;
    // The untitled column keeps at least 40 px for the close-out button, as it has no text of its
    // own to claim width.
    Column close(QString(), Qt::AlignRight);
    close.minPx = 40;
    m_table->setExportName(QStringLiteral("portfolio"));
    m_table->setRowsClickable(true);
    m_table->setColumns({
        symbolColumn(QStringLiteral("SYMBOL")),
        right(QStringLiteral("QTY")),
        right(QStringLiteral("AVG COST")),
        last,
        right(QStringLiteral("MKT VAL")),
        right(QStringLiteral("P&L")),
        right(QStringLiteral("P&L %")),
        right(QStringLiteral("WT %")),
        close,
    });
    m_table->setEmptyText(QStringLiteral("no positions — add one below"));

    // parsePosition upper-cases the symbol itself, so the request does not depend on this setting.
    theme::setUpperCase(m_symbol);
    m_symbol->setObjectName(QStringLiteral("symbolField"));
    m_qty->setObjectName(QStringLiteral("qtyField"));
    m_cost->setObjectName(QStringLiteral("costField"));
    theme::setRole(m_set, "secondary");
    applyFont(m_set, style::HINT);
    m_set->setCursor(Qt::PointingHandCursor);
    auto* formRow = new QWidget;
    formRow->setObjectName(QStringLiteral("form"));
    // The form wraps in a narrow panel rather than widen it.
    auto* form = new FlowLayout(formRow, 6, 6);
    form->setCenteredRows(true);
    form->setContentsMargins(FORM);
    form->addWidget(m_symbol);
    form->addWidget(m_qty);
    form->addWidget(m_cost);
    form->addWidget(m_set);

    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    theme::setRole(m_errorLine, "fn-error");
    // Stays hidden until setError receives a text.
    m_errorLine->hide();

    auto* v = new QVBoxLayout(m_body);
    v->setContentsMargins(style::FLUSH);
    // Spacing is zero so that the gaps between the parts are just the ones added explicitly below
    // and the form's own margins.
    v->setSpacing(0);
    v->addWidget(m_strip);
    v->addSpacing(10);
    v->addWidget(m_table);
    v->addWidget(formRow);
    v->addWidget(m_errorLine);
    v->addSpacing(8);
    v->addWidget(m_hint);
    m_frame->setContent(m_body);

    connect(m_set, &QPushButton::clicked, this, &PortfolioPanel::submit);
    for (QLineEdit* field : { m_symbol, m_qty, m_cost })
        connect(field, &QLineEdit::returnPressed, this, &PortfolioPanel::submit);

    // The first read comes last because its answer works on the frame, strip, table and error
    // line, which must all be set up by then.
    read();
}

// The match is exact, including case, and the first holding with the symbol wins. Null is returned
// before the first report and for a symbol that is not in it.
QPushButton* PortfolioPanel::closeButton(const QString& symbol) const
{
    if (!m_report)
        return nullptr;
    for (int row = 0; row < m_report->positions.size(); ++row)
        if (m_report->positions[row].symbol == symbol)
            return qobject_cast<QPushButton*>(
                m_table->indexWidget(m_table->tableModel()->index(row, CLOSE_COLUMN)));
    return nullptr;
}

void PortfolioPanel::submit()
{
    const std::optional<PositionInput> input
        = parsePosition(m_symbol->text(), m_qty->text(), m_cost->text());
    // Rejected input sends nothing and leaves the fields as typed, so they can be corrected.
    if (!input) {
        setError(QStringLiteral("need symbol, qty > 0 and cost > 0"));
        return;
    }
    core::putPosition(this, input->symbol, input->qty, input->avgCost,
        [this](core::Result<QList<core::Position>> answer) {
            // A failed write keeps the form's texts too, so the same position can be sent again.
            if (!answer) {
                setError(answer.error().message);
                return;
            }
            m_symbol->clear();
            m_qty->clear();
            m_cost->clear();
            // The old error is cleared before the new read, whose own failure may write to the
            // same line. The positions in the answer are not used: the table shows the marked
            // values of the full report.
            setError(QString());
            read();
        });
}

void PortfolioPanel::closeOut(const QString& symbol)
{
    // The holding is named by symbol rather than by row, so a table refilled in the meantime
    // cannot redirect the request. The form's fields are left alone.
    core::deletePosition(this, symbol, [this](core::Result<QList<core::Position>> answer) {
        if (!answer) {
            setError(answer.error().message);
            return;
        }
        setError(QString());
        read();
    });
}

void PortfolioPanel::read()
{
    // Writes are not serialised, so reads can overtake each other: only the newest one counts.
    const core::Latest::Token token = m_read.issue();
    core::fetchPortfolio(this, [this, token](core::Result<core::PortfolioReport> answer) {
        if (!m_read.isNewest(token))
            return;
        if (answer) {
            apply(*answer);
            return;
        }
        // Before a first report the failure replaces the loading line; after it, the last
        // report stays and the failure shows in the form's error line.
        if (m_report)
            setError(answer.error().message);
        else
            m_frame->showError(answer.error().message);
    });
}

void PortfolioPanel::apply(const core::PortfolioReport& report)
{
    m_report = report;
    m_strip->setCells(portStrip(report));
    // The rows must be set before the loop, which needs a model index for each row to attach its
    // button to.
    m_table->setRows(portRows(report));
    for (int row = 0; row < report.positions.size(); ++row) {
        // A copy, because the click handler outlives the report reference passed to this call.
        const QString symbol = report.positions[row].symbol;
        auto* button = new QPushButton(QStringLiteral("✕"));
        button->setObjectName(QStringLiteral("closeOut"));
        theme::setRole(button, "wl-remove");
        button->setCursor(Qt::PointingHandCursor);
        theme::setPlainToolTip(button, QStringLiteral("close out ") + symbol);
        button->setAccessibleName(QStringLiteral("close out ") + symbol);
        // Tab reaches the button, but a mouse click does not move the focus to it.
        button->setFocusPolicy(Qt::TabFocus);
        connect(button, &QPushButton::clicked, this, [this, symbol] { closeOut(symbol); });
        m_table->setIndexWidget(m_table->tableModel()->index(row, CLOSE_COLUMN), button);
    }
    // Replaces the loading line or an earlier failure message; on later reports the content is
    // already showing.
    m_frame->showContent();
}

void PortfolioPanel::setError(const QString& text)
{
    // The plain message is kept for error(), while the label gets the ✗ in front. An empty text
    // hides the label, so the lone mark is not seen.
    m_error = text;
    m_errorLine->setText(QStringLiteral("✗ ") + text);
    m_errorLine->setVisible(!text.isEmpty());
}

} // namespace verdanix::ui
