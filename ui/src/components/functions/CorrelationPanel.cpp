/*
 * Turns one correlation report into a summary strip, a shaded matrix with beta and volatility
 * rows, and a hint. The constructor builds the widgets and starts the only read; its answer fills
 * all of them from the same report. The corr functions are plain conversions that keep no state.
 * Columns, matrix rows, betas and volatilities are matched by position, so they must all follow
 * the order of the report's symbols.
 */
#include "components/functions/CorrelationPanel.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"
#include "theme.h"

#include <QVBoxLayout>

#include <cmath>

namespace verdanix::ui {

QString corrFmt(std::optional<double> value) { return core::fmt::fixed(value, 2); }

// The opacity becomes the alpha of the hue, so the colour of the table behind shows through.
// Diagonal and null cells get no background at all, which differs from a zero value: that has a
// hue with alpha 0.
std::optional<QColor> Heat::background() const
{
    if (diagonal || !hue)
        return std::nullopt;
    QColor c = *hue;
    c.setAlphaF(float(opacity));
    return c;
}

// The diagonal is tested first, so a symbol against itself is never coloured, whatever its value.
// A value of −0.5 gives red at 0.17, and 0.333 gives green at 0.113 (0.11322 rounded).
// Correlations within ±1 stay at or below 0.34.
Heat heat(std::optional<double> value, bool diagonal)
{
    if (diagonal)
        return Heat { true, std::nullopt, 0 };
    if (!value)
        return {};
    return Heat { false, *value >= 0 ? theme::GREEN : theme::RED,
        std::round(std::fabs(*value) * 0.34 * 1000) / 1000 };
}

QList<StripCell> corrStrip(const core::CorrReport& r)
{
    return {
        stripCell(QStringLiteral("BASKET"),
            QString::number(r.symbols.size()) + QStringLiteral(" SYMBOLS")),
        stripCell(QStringLiteral("BENCHMARK"),
            r.benchmark + (r.benchOk ? QString() : QStringLiteral(" · NO FEED"))),
        stripCell(
            QStringLiteral("WINDOW"), QString::number(r.window) + QStringLiteral(" ALIGNED DAYS")),
        stripCell(QStringLiteral("BASIS"), QString::number(r.basisDays) + QLatin1Char('D')),
    };
}

QList<Column> corrColumns(const core::CorrReport& r)
{
    // The symbols and the β and VOL labels down the side stay whole.
    QList<Column> columns { symbolColumn(QStringLiteral("ρ"), Tone::Plain) };
    for (const QString& s : r.symbols)
        columns << Column(s, Qt::AlignRight);
    return columns;
}

QList<TableRow> corrRows(const core::CorrReport& r)
{
    QList<TableRow> rows;
    for (qsizetype i = 0; i < r.symbols.size(); ++i) {
        QList<Cell> cells { Cell(r.symbols[i], Tone::Amber) };
        // value(i) returns an empty list when the matrix has fewer rows than there are symbols;
        // the row then holds just its label.
        const QList<std::optional<double>> values = r.matrix.value(i);
        for (qsizetype j = 0; j < values.size(); ++j) {
            const Heat h = heat(values[j], i == j);
            Cell c(corrFmt(values[j]), h.diagonal ? Tone::Faint : Tone::Plain);
            c.background = h.background();
            cells << c;
        }
        TableRow row(cells);
        // Any cell of a row stands for the row's symbol.
        row.symbol = r.symbols[i];
        rows << row;
    }
    QList<Cell> betas { Cell(QStringLiteral("β ") + r.benchmark, Tone::Muted) };
    // The null test comes before the comparison: a missing beta has no sign and stays plain.
    for (const std::optional<double>& b : r.betas)
        betas << Cell(corrFmt(b), b && *b < 0 ? Tone::Neg : Tone::Plain);
    TableRow betaRow(betas);
    betaRow.ruleAbove = true;
    rows << betaRow;
    QList<Cell> vols { Cell(QStringLiteral("VOL"), Tone::Muted) };
    // The percent sign is added only to a real value, so a missing volatility shows a bare dash.
    for (const std::optional<double>& v : r.vols)
        vols << Cell(v ? core::fmt::fixed(v, 1) + QLatin1Char('%') : core::fmt::DASH, Tone::Muted);
    rows << TableRow(vols);
    return rows;
}

// Up to two notes come before the closing advice, which is always there. Each note ends in a space
// because the pieces are joined as they stand.
Spans corrHint(const core::CorrReport& r)
{
    Spans pieces;
    if (!r.benchOk)
        pieces << hintText(QStringLiteral("β needs the "))
               << hintBold(QStringLiteral("md.") + r.benchmark)
               << hintText(QStringLiteral(" feed — the benchmark is fetched under your own "
                                          "entitlements. "));
    if (!r.dropped.isEmpty())
        pieces << hintText(QStringLiteral("Dropped (no feed or no bars): ")
            + r.dropped.join(QStringLiteral(", ")) + QStringLiteral(". "));
    pieces << hintText(QStringLiteral("The basket is your watchlist — curate it with "))
           << hintBold(QStringLiteral("W")) << hintText(QStringLiteral(", then rerun "))
           << hintBold(QStringLiteral("CORR")) << hintText(QStringLiteral("."));
    return pieces;
}

CorrelationPanel::CorrelationPanel(QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("aligning returns…")))
    , m_strip(new Strip)
    , m_table(nullptr)
    , m_hint(new Hint)
{
    setObjectName(QStringLiteral("CorrelationPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame, 1);

    m_table = new DataTable(style::denseTable(11, 4, 8));
    m_table->setExportName(QStringLiteral("correlation"));
    m_table->setRowsClickable(true);

    auto* body = new QWidget;
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(style::FLUSH);
    v->setSpacing(12);
    v->addWidget(m_strip);
    // Aligned left so that the table keeps its own width instead of being stretched across the
    // panel.
    v->addWidget(m_table, 0, Qt::AlignLeft);
    v->addWidget(m_hint);
    m_frame->setContent(body);

    // Started last, when the strip, table and hint that the answer fills all exist.
    m_frame->load<core::CorrReport>(
        [](QObject* ctx, core::Callback<core::CorrReport> done) {
            core::fetchCorr(ctx, std::move(done));
        },
        [this](const core::CorrReport& r) {
            m_strip->setCells(corrStrip(r));
            // The columns depend on the report's symbols, so they are set before the rows that
            // have to fit them.
            m_table->setColumns(corrColumns(r));
            m_table->setRows(corrRows(r));
            m_hint->setPieces(corrHint(r));
        });
}

} // namespace verdanix::ui
