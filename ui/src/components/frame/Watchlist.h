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

/// The monitor's table model. A tick updates one row in place; the set of rows is rebuilt only
/// when the watchlist changes or a quote arrives for a symbol not shown yet.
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

signals:
    void waitingChanged(bool waiting);

private:
    void rebuild();
    void onQuote(const QString& symbol);

    const core::GatewayState& m_state;
    int m_fontPx = MONITOR_STEPS[0].fontPx;
    QList<core::Quote> m_rows;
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateSpan(bool waiting);
    /// Every row measured afresh: the columns may shrink.
    void sizeTextColumns();
    /// Rows `first`..`last` are new: the columns only grow to fit them.
    void measureRows(int first, int last);
    void measure(int first, int last, bool fromScratch);
    void widenFor(int row, int column);
    /// Lays the columns out in the width the table has.
    void fit();
    QList<MonitorNeeds> needs() const;
    void applyStep(int step);

    MonitorModel* m_model;
    QTableView* m_table;
    MonitorDelegate* m_delegate;
    MonitorHeader* m_header;
    QWidget* m_headerCorner;
    /// The widest text of each column, by its characters in the monospaced cells.
    std::array<QString, MONITOR_COLUMNS> m_widest;
    MonitorFit m_fit;
    bool m_fitted = false;
    bool m_fitting = false;
    bool m_refit = false;
};

} // namespace verdanix::ui
