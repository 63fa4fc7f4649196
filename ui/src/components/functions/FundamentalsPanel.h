#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/refdata.h"

#include <QWidget>

class QLabel;

namespace verdanix::ui {

class Hint;
class PanelFrame;
class TableGrid;

/// A figure of a fundamentals line by its unit: "%" one decimal and "%", "x" two decimals and
/// "x", "USD/sh" two decimals, any other unit by magnitude (T, B, M or a grouped integer).
QString faValue(std::optional<double> value, const QString& unit);
/// Red below zero; green above zero in the revenue growth line; the table's text otherwise.
Tone faTone(const QString& label, std::optional<double> value);
/// The strip: filer, CIK as a plain integer, source.
QList<StripCell> faStrip(const core::FaReport& report);
/// A section's columns: the label column, then "FY " and the year and month of each fiscal-year
/// end (and untitled columns for lines carrying more values than there are years).
QList<Column> faColumns(const QStringList& years, const QList<core::FaRow>& lines);
/// A section's rows: the muted label, then one cell per value.
QList<TableRow> faRows(const QList<core::FaRow>& lines);

/// FA: a company's annual fundamentals from its filings, as a strip, three sections (income
/// statement, balance sheet, ratios) on one column grid and a hint. The last report stays on screen
/// while another symbol loads or after a later failure.
class FundamentalsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FundamentalsPanel(const QString& symbol, QWidget* parent = nullptr);

    /// Reads another symbol's filings; only the newest answer is applied.
    void setSymbol(const QString& symbol);

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    /// The tables of the income statement, the balance sheet and the ratios.
    DataTable* section(int index) const { return m_tables.value(index); }
    QLabel* sectionTitle(int index) const { return m_titles.value(index); }
    /// The grid the three tables share.
    TableGrid* grid() const { return m_grid; }
    Hint* hint() const { return m_hint; }

private:
    void render(const core::FaReport& report);

    PanelFrame* m_frame;
    Strip* m_strip;
    QList<QLabel*> m_titles;
    QList<DataTable*> m_tables;
    TableGrid* m_grid;
    Hint* m_hint;
};

} // namespace verdanix::ui
