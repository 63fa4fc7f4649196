/*
 * Turns one risk report into a strip, tables, drawings and notes. The free functions only format:
 * they take the report and return cells, rows or text without touching a widget. The constructor
 * builds the whole widget tree, then starts the load, whose result goes to render(). render()
 * fills the widgets and chooses what is visible: the note for an empty book or the report, and
 * within the report the split or the line that replaces it.
 */
#include "components/functions/RiskPanel.h"

#include "components/functions/RiskDrawings.h"
#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/ViewStyle.h"
#include "lib/analytics.h"
#include "lib/format.h"
#include "theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// Shared by the titles, the padded blocks and the no-overlap line, so that their left edges agree.
// The tables use the same 12 px as their cell and header padding.
constexpr int SIDE = 12;
// Zero-based place of WT · RISK in m_positions: SYMBOL 0, WEIGHT 1, RISK % 2, WT · RISK 3. It has
// to move with the column list in the constructor and with the blank cell in positionRiskRows().
constexpr int WT_RISK_COLUMN = 3;

// The kit's section title, spaced a little wider, with the panel's side padding.
constexpr FontRole TITLE_FONT = [] {
    FontRole f = style::LABEL;
    f.letterSpacingPx = 1.5;
    return f;
}();

QLabel* riskTitle(const QString& text)
{
    QLabel* l = sectionTitle(text, TITLE_FONT);
    l->setContentsMargins(SIDE, 11, SIDE, 4);
    // A long title wraps in a narrow panel rather than widen it.
    l->setWordWrap(true);
    return l;
}

/// A block at most `maxWidth` wide with the panel's side padding.
QWidget* padded(QWidget* inner, int maxWidth = 560 + 2 * SIDE)
{
    // The qualification is needed: this two-argument helper hides the shared three-argument
    // padded(), so an unqualified call would not compile. The default limit is 560 + 2 * 12 = 584.
    return ui::padded(inner, SIDE, maxWidth);
}

constexpr TableStyle RISK_TABLE = [] {
    TableStyle st = style::LABELLED_TABLE;
    st.padH = 12;
    st.headPadV = 4;
    st.headPadH = 12;
    st.maxWidthPx = 640;
    return st;
}();

QString num(std::optional<double> v, int decimals = 2) { return core::fmt::numFixed(v, decimals); }

} // namespace

QString riskPct(std::optional<double> value, int decimals)
{
    // The missing case is settled before the sign is appended, so it reads as a bare dash.
    return value ? num(value, decimals) + QLatin1Char('%') : core::fmt::DASH;
}

QList<StripCell> riskStrip(const core::RiskReport& r)
{
    const QString r2
        = r.r2 ? QString::number(wholePercent(*r.r2)) + QLatin1Char('%') : core::fmt::DASH;
    return {
        stripCell(QStringLiteral("MKT VALUE"), num(r.marketValue)),
        stripCell(QStringLiteral("VOL (ANN.)"), riskPct(r.volPct)),
        stripCell(QStringLiteral("BETA · ") + r.benchmark, num(r.beta)),
        stripCell(QStringLiteral("R²"), r2),
        stripCell(QStringLiteral("1-DAY VaR 95%"),
            riskPct(r.varHist95Pct) + QStringLiteral(" · ") + core::fmt::usd(r.var95Usd),
            Tone::Neg),
    };
}

QString riskDecompositionTitle(const core::RiskReport& r)
{
    // The "d" after each marker is literal text: a window of 60 and a basis of 252 give "60d
    // window · 252d basis".
    return QStringLiteral("RISK DECOMPOSITION · %1d window · %2d basis")
        .arg(r.window)
        .arg(r.basisDays);
}

QList<TableRow> varRows(const core::RiskReport& r)
{
    // The figures carry no tone of their own; the red comes from the columns set up in the
    // constructor. Only the historical method has a CVaR in the report, so the parametric row ends
    // in a muted dash.
    return {
        TableRow({ Cell(QStringLiteral("Historical"), Tone::Text), Cell(riskPct(r.varHist95Pct)),
            Cell(riskPct(r.varHist99Pct)), Cell(riskPct(r.cvar95Pct)) }),
        TableRow({ Cell(QStringLiteral("Parametric"), Tone::Text), Cell(riskPct(r.varParam95Pct)),
            Cell(riskPct(r.varParam99Pct)), Cell(core::fmt::DASH, Tone::Muted) }),
    };
}

QList<TableRow> positionRiskRows(const core::RiskReport& r)
{
    QList<TableRow> rows;
    for (const core::RiskPosition& p : r.positions) {
        // Here the percent sign follows in both cases, so a missing contribution reads "—%", while
        // the riskPct() cells of the same row show a bare dash.
        const QString ret
            = (p.returnContribPct ? core::fmt::signedNum(p.returnContribPct, 1) : core::fmt::DASH)
            + QLatin1Char('%');
        // The cells follow the order of the columns set on m_positions. The fourth stays blank
        // because render() lays a MiniBars over it.
        TableRow row({
            Cell(p.symbol),
            Cell(riskPct(p.weightPct, 1)),
            Cell(riskPct(p.riskContribPct, 1)),
            Cell(),
            Cell(num(p.beta)),
            Cell(riskPct(p.volPct, 1)),
            Cell(ret, signTone(p.returnContribPct)),
        });
        row.symbol = p.symbol;
        rows << row;
    }
    return rows;
}

QString droppedText(const core::RiskReport& r)
{
    // render() takes the empty text as the signal to hide the note.
    if (r.dropped.isEmpty())
        return {};
    return QStringLiteral("no bars for ") + r.dropped.join(QStringLiteral(", "))
        + QStringLiteral(" — excluded from the risk model");
}

// The widgets are created without a parent and are adopted when a layout takes them in, so a new
// member also has to be added to a layout below. The decomposition title starts blank because its
// text depends on the report.
RiskPanel::RiskPanel(QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("computing risk model…")))
    , m_empty(theme::plainLabel(
          QStringLiteral("no positions — add holdings in PORT, then RISK decomposes them")))
    , m_report(new QWidget)
    , m_strip(new Strip)
    , m_decompositionTitle(riskTitle(QString()))
    , m_noOverlap(theme::plainLabel(QStringLiteral("no benchmark overlap for a systematic split")))
    , m_split(new RiskSplit)
    , m_varTable(new DataTable(RISK_TABLE))
    , m_factors(new FactorBars)
    , m_positions(new DataTable(RISK_TABLE))
    , m_dropped(new Hint)
    , m_closing(new Hint({
          hintBold(QStringLiteral("Risk %")),
          hintText(QStringLiteral(" is each holding's share of total portfolio volatility (CCTR) — "
                                  "a name well above its weight is a concentration. ")),
          hintBold(QStringLiteral("Factor β")),
          hintText(QStringLiteral(" is univariate sensitivity (correlated factors overlap). ")),
          hintBold(QStringLiteral("VaR")),
          hintText(QStringLiteral(" is the 1-day loss not exceeded at the stated confidence; CVaR "
                                  "is the average loss beyond it.")),
      }))
{
    setObjectName(QStringLiteral("RiskPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(style::FLUSH);
    column->addWidget(m_frame, 1);

    theme::setRole(m_empty, "muted");
    m_empty->setObjectName(QStringLiteral("emptyLine"));
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(style::EMPTY_NOTE);
    theme::setRole(m_noOverlap, "muted");
    m_noOverlap->setContentsMargins(SIDE, 0, SIDE, 0);

    // The four columns match the cells of varRows() one for one; the Tone::Neg here is what
    // colours the figures.
    m_varTable->setExportName(QStringLiteral("value-at-risk"));
    m_varTable->setColumns({
        Column(QStringLiteral("METHOD"), Qt::AlignLeft),
        Column(QStringLiteral("95%"), Qt::AlignRight, Tone::Neg),
        Column(QStringLiteral("99%"), Qt::AlignRight, Tone::Neg),
        Column(QStringLiteral("CVaR 95%"), Qt::AlignRight, Tone::Neg),
    });
    Column wtRisk(QStringLiteral("WT · RISK"), Qt::AlignLeft);
    // The cell under the drawing holds no text to size the column by, so the width is reserved
    // here: 90 for the bars plus the 12 px cell padding on both sides, 114 in all.
    wtRisk.minPx = 90 + 2 * 12;
    m_positions->setExportName(QStringLiteral("risk-contributions"));
    m_positions->setRowsClickable(true);
    m_positions->setColumns({
        symbolColumn(QStringLiteral("SYMBOL")),
        Column(QStringLiteral("WEIGHT"), Qt::AlignRight),
        Column(QStringLiteral("RISK %"), Qt::AlignRight),
        wtRisk,
        Column(QStringLiteral("β"), Qt::AlignRight),
        Column(QStringLiteral("VOL"), Qt::AlignRight),
        Column(QStringLiteral("RET CONTRIB"), Qt::AlignRight),
    });

    auto* v = new QVBoxLayout(m_report);
    v->setContentsMargins(style::SECTION_COLUMN);
    v->setSpacing(0);
    // The strip lifts the width limit that the other padded blocks keep, so it can use the full
    // panel width.
    v->addWidget(padded(m_strip, QWIDGETSIZE_MAX));
    v->addWidget(m_decompositionTitle);
    v->addWidget(m_noOverlap);
    v->addWidget(padded(m_split));
    v->addWidget(riskTitle(QStringLiteral("VALUE AT RISK · 1-DAY")));
    v->addWidget(m_varTable);
    v->addWidget(riskTitle(QStringLiteral("FACTOR EXPOSURES · β to proxy ETFs (univariate)")));
    v->addWidget(padded(m_factors));
    v->addWidget(riskTitle(QStringLiteral("POSITION RISK · contribution vs weight")));
    v->addWidget(m_positions);
    v->addSpacing(10);
    v->addWidget(padded(m_dropped));
    v->addSpacing(6);
    v->addWidget(padded(m_closing));

    auto* body = new QWidget;
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(style::FLUSH);
    b->addWidget(m_empty);
    b->addWidget(m_report);
    m_frame->setContentMargins(0, 0, 0, 0);
    m_frame->setContent(body);
    m_empty->hide();

    // Loading comes last because render() relies on everything built above. For example, it
    // reaches for m_split->parentWidget(), which is the padding wrapper only once padded() has
    // run.
    m_frame->load<core::RiskReport>(
        [](QObject* ctx, core::Callback<core::RiskReport> done) {
            core::fetchRisk(ctx, std::move(done));
        },
        [this](const core::RiskReport& r) { render(r); });
}

void RiskPanel::render(const core::RiskReport& r)
{
    const bool empty = r.positions.isEmpty();
    m_empty->setVisible(empty);
    m_report->setVisible(!empty);
    // With no positions nothing below is filled; the hidden report keeps whatever it held before.
    if (empty)
        return;
    m_strip->setCells(riskStrip(r));
    m_decompositionTitle->setText(riskDecompositionTitle(r));
    m_noOverlap->setVisible(!r.r2);
    // The wrapper made by padded() is toggled rather than the drawing itself, so its padding
    // disappears too. Together with the line above, exactly one of the note and the split is
    // shown, depending on whether R² exists.
    m_split->parentWidget()->setVisible(r.r2.has_value());
    if (r.r2)
        m_split->setSplit(*r.r2, splitLegend(r));
    m_varTable->setRows(varRows(r));
    m_factors->setFactors(r.factors);
    // The rows have to be in place before the charts, since the indexes below address them.
    // positionRiskRows() adds one row per position in report order, so the same number addresses
    // r.positions and the model.
    m_positions->setRows(positionRiskRows(r));
    // The mini chart sits over its empty cell, inset by the cell padding.
    for (int row = 0; row < r.positions.size(); ++row) {
        const core::RiskPosition& p = r.positions[row];
        // MiniBars receives the table's own padH, so the drawing is inset by the padding actually
        // in use rather than by a second copy of the number.
        m_positions->setIndexWidget(m_positions->tableModel()->index(row, WT_RISK_COLUMN),
            new MiniBars(p.weightPct, p.riskContribPct, m_positions->tableStyle().padH));
    }
    const QString dropped = droppedText(r);
    m_dropped->setPieces({ hintText(dropped) });
    // Hides the wrapper along with the note, so no padded blank block is left when nothing was
    // dropped.
    m_dropped->parentWidget()->setVisible(!dropped.isEmpty());
}

} // namespace verdanix::ui
