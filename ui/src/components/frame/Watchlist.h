#pragma once

#include "components/frame/MonitorLayout.h"
#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QWidget>

#include <array>

class QTableView;

namespace verdanix::ui {

/// Rows of the market monitor: every quote sorted by symbol (locale-aware) when the watchlist is
/// empty, otherwise one row per watched symbol in the user's order, with a placeholder row (zeros,
/// source "—") for a symbol that has no quote yet.
QList<core::Quote> monitorRows(QList<core::Quote> quotes, const QStringList& watchlist);

/// Number cell of the monitor: "—" for exactly 0 (the provider sent none), otherwise the price
/// format: 4 fixed decimals below 100, 2 from 100 up.
QString fmtMonitor(double value);

/// The display texts of one monitor row, one per column.
struct MonitorRowTexts
{
    std::array<QString, MONITOR_COLUMNS> cells;
};

} // namespace verdanix::ui

// Moved as bytes when a row is inserted mid-table (a feed coming up with a whole universe), as
// QString itself is.
Q_DECLARE_TYPEINFO(verdanix::ui::MonitorRowTexts, Q_RELOCATABLE_TYPE);

namespace verdanix::ui {

/// The monitor's table model. A tick updates one row in place; the set of rows is rebuilt only
/// when the watchlist changes or a quote arrives for a symbol not shown yet. Each row keeps its
/// cells' texts, formatted once when its quote changes, so neither the repaint nor the column
/// layout formats them again; and the model keeps the widest text of each column, so a tick that
/// widens nothing costs the view no measuring.
class MonitorModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit MonitorModel(const core::GatewayState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    bool waiting() const { return m_rows.isEmpty(); }
    const QList<core::Quote>& rows() const { return m_rows; }
    /// The size of the type the cells ask for (LAST is semi-bold at it).
    void setFontPx(int px);
    /// The text of each column with the most characters (the cells are monospaced), over every
    /// row shown; all empty while waiting.
    const std::array<QString, MONITOR_COLUMNS>& widest() const { return m_widest; }

signals:
    void waitingChanged(bool waiting);
    /// widest() changed: measured afresh (rows went or were laid out again, so a column may
    /// shrink), or a new row or a tick brought a longer text.
    void widestChanged();

private:
    using RowTexts = MonitorRowTexts;
    static RowTexts textsOf(const core::Quote& quote);
    void rebuild();
    void onQuote(const QString& symbol, const core::Quote* quote);
    /// Grows widest() by the texts of `row` in columns `first`..`last`; true when it grew.
    bool widen(const RowTexts& row, int first, int last);

    const core::GatewayState& m_state;
    int m_fontPx = MONITOR_STEPS[0].fontPx;
    QList<core::Quote> m_rows;
    QList<RowTexts> m_texts; ///< the display texts of m_rows, row by row
    std::array<QString, MONITOR_COLUMNS> m_widest;
    // A symbol keeps its id while it has a row; the row of an id changes as rows are inserted.
    QHash<QString, int> m_idOf;
    QList<int> m_rowOfId;
    QList<int> m_idOfRow;
};

/// The market monitor. Its five columns span the panel at every width the right column takes:
/// the figures are always whole, the symbol gives way first and then the source (elided with
/// "…"), and only a column too narrow for that tightens the padding and then the type.
class Watchlist final : public QWidget
{
    Q_OBJECT
public:
    explicit Watchlist(const core::GatewayState& state, QWidget* parent = nullptr);

    MonitorModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    /// The size the cells are drawn at now, an index into MONITOR_STEPS.
    int step() const { return m_fit.step; }

signals:
    /// A row was clicked (also the first click of a double-click).
    void symbolClicked(const QString& symbol);
    void symbolDoubleClicked(const QString& symbol);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSpan(bool waiting);
    /// Lays the columns out in the width the table has.
    void fit();
    QList<MonitorNeeds> needs() const;
    void applyStep(int step);

    MonitorModel* m_model;
    QTableView* m_table;
    MonitorDelegate* m_delegate;
    MonitorHeader* m_header;
    QWidget* m_headerCorner;
    MonitorFit m_fit;
    bool m_fitted = false;
    bool m_fitting = false;
    bool m_refit = false;
};

} // namespace verdanix::ui
