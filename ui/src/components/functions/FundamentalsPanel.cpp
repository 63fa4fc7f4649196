/*
 * Shows a company's annual figures as a strip about the filer and three tables under one grid. The
 * constructor builds the tables in a fixed order and ends with setSymbol, which starts the read;
 * each report that arrives goes to render, which fills the strip and rebuilds the columns and rows
 * of each table. The free functions turn report data into cells and keep no state: faRows sends
 * each value through faValue for its text and faTone for its colour.
 */
#include "components/functions/FundamentalsPanel.h"

#include "components/panel/Hint.h"
#include "components/panel/PanelFrame.h"
#include "components/panel/TableGrid.h"
#include "components/panel/ViewStyle.h"
#include "lib/api.h"
#include "lib/format.h"
#include "theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// The strip stands apart from the first section; a section's title sits close to its grid.
constexpr QMargins STRIP_BOX { 8, 4, 8, 12 };
constexpr QMargins SECTION_TITLE { 8, 10, 8, 4 };

} // namespace

namespace fmt = core::fmt;

namespace {
// faTone compares row labels with this text exactly, so a label worded differently in the report
// would lose its colour for growth.
const QString REVENUE_GROWTH = QStringLiteral("REVENUE GROWTH");
constexpr int TABLE_MAX_PX = 640;
} // namespace

// The unit picks the format, and a value is not rescaled for "%": 12.3 means 12.3 percent, not
// 0.123. Per-share amounts get two decimals and no suffix, and a unit not listed here falls
// through to the magnitude format.
QString faValue(std::optional<double> value, const QString& unit)
{
    if (!value)
        return fmt::DASH;
    if (unit == u"%")
        return fmt::fixed(value, 1) + QLatin1Char('%');
    if (unit == u"x")
        return fmt::fixed(value, 2) + QLatin1Char('x');
    if (unit == u"USD/sh")
        return fmt::fixed(value, 2);
    return fmt::magnitude(value);
}

// A negative value is marked in any row, but a positive one only in the revenue growth row, so
// ordinary amounts stay uncoloured. Zero and missing values are plain.
Tone faTone(const QString& label, std::optional<double> value)
{
    if (value && *value < 0)
        return Tone::Neg;
    if (value && *value > 0 && label == REVENUE_GROWTH)
        return Tone::Pos;
    return Tone::Plain;
}

QList<StripCell> faStrip(const core::FaReport& report)
{
    return {
        stripCell(QStringLiteral("FILER"), report.name),
        stripCell(QStringLiteral("CIK"), QString::number(qint64(report.cik))),
        stripCell(QStringLiteral("SOURCE"), report.source + QStringLiteral(" · 10-K annual")),
    };
}

QList<Column> faColumns(const QStringList& years, const QList<core::FaRow>& lines)
{
    // Takes the longest of the year list and the lines, so no value is left without a column. With
    // four years and a line of five values there are six columns, counting the label's, and the
    // last has a blank title. A year of "2024-09-28" is titled "FY 2024-09".
    qsizetype count = years.size();
    for (const core::FaRow& line : lines)
        count = std::max(count, line.values.size());
    Column label(QString(), Qt::AlignLeft, Tone::Muted);
    label.px = 11;
    label.letterSpacingPx = 0.5;
    QList<Column> columns { label };
    for (qsizetype i = 0; i < count; ++i) {
        // The year and month of the fiscal-year end.
        const QString title
            = i < years.size() ? QStringLiteral("FY ") + years[i].left(7) : QString();
        columns.append(Column(title, Qt::AlignRight));
    }
    return columns;
}

// Values match the years by position alone; a missing one must keep its place in the line as an
// empty optional, which shows as a dash, or later figures would slide under the wrong year.
QList<TableRow> faRows(const QList<core::FaRow>& lines)
{
    QList<TableRow> rows;
    for (const core::FaRow& line : lines) {
        QList<Cell> cells { Cell(line.label) };
        for (const std::optional<double>& v : line.values)
            cells.append(Cell(faValue(v, line.unit), faTone(line.label, v)));
        rows.append(TableRow(cells));
    }
    return rows;
}

FundamentalsPanel::FundamentalsPanel(const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_frame(new PanelFrame(QStringLiteral("reading the filings…"), Reread::KeepContent, this))
    , m_strip(new Strip)
    , m_hint(new Hint({ hintText(QStringLiteral(
          "Figures as restated in the latest filings; EPS in USD, ROE on FY-end equity.")) }))
{
    setObjectName(QStringLiteral("FundamentalsPanel"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(style::FLUSH);
    outer->addWidget(m_frame);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(style::FLUSH);
    column->setSpacing(0);
    auto* stripBox = new QVBoxLayout;
    stripBox->setContentsMargins(STRIP_BOX);
    stripBox->addWidget(m_strip);
    column->addLayout(stripBox);
    // The statements read as one: their year columns line up and scroll sideways together.
    m_grid = new TableGrid;
    m_grid->setAccessibleName(QStringLiteral("fundamentals"));
    // The order of these titles fixes the order of m_tables, which render fills by index; a change
    // here needs the same change there.
    for (const char* title : { "INCOME STATEMENT", "BALANCE SHEET", "RATIOS" }) {
        auto* label = theme::plainLabel(QString::fromLatin1(title));
        label->setObjectName(QStringLiteral("sectionTitle"));
        theme::setRole(label, "muted");
        applyFont(label, style::LABEL);
        label->setContentsMargins(SECTION_TITLE);
        m_grid->addWidget(label);
        auto* table
            = new DataTable(TableStyle { .padV = 3, .padH = 8, .maxWidthPx = TABLE_MAX_PX });
        table->setExportName(QStringLiteral("fundamentals"));
        m_grid->addTable(table);
        m_grid->addSpacing(6);
        m_titles.append(label);
        m_tables.append(table);
    }
    column->addWidget(m_grid);
    auto* hintBox = new QVBoxLayout;
    hintBox->setContentsMargins(style::FOOT_HINT);
    hintBox->addWidget(m_hint);
    column->addLayout(hintBox);
    m_frame->setContentMargins(0, 0, 0, 0);
    m_frame->setContent(body);
    // Must stay last: the read it starts ends in render, which needs the strip and all three
    // tables to exist.
    setSymbol(symbol);
}

// Each call starts a new read through the same frame and widgets, so the panel can change company
// without being rebuilt. The symbol is captured by value, so the reader does not rely on the
// caller's string.
void FundamentalsPanel::setSymbol(const QString& symbol)
{
    m_frame->load<core::FaReport>(
        [symbol](QObject* ctx, core::Callback<core::FaReport> done) {
            core::fetchFundamentals(ctx, symbol, std::move(done));
        },
        [this](const core::FaReport& report) { render(report); });
}

void FundamentalsPanel::render(const core::FaReport& report)
{
    m_strip->setCells(faStrip(report));
    // Pointers avoid copying the lists; they stay valid because the report outlives this call.
    // Their order must match the titles in the constructor, and the loop's bound the number of
    // tables made there.
    const QList<core::FaRow>* sections[] = { &report.income, &report.balance, &report.ratios };
    for (int i = 0; i < 3; ++i) {
        m_tables[i]->setColumns(faColumns(report.years, *sections[i]));
        m_tables[i]->setRows(faRows(*sections[i]));
    }
}

} // namespace verdanix::ui
