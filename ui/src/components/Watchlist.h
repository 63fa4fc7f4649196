#pragma once

#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHash>
#include <QWidget>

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

signals:
    void waitingChanged(bool waiting);

private:
    void rebuild();
    void onQuote(const QString& symbol);

    const core::GatewayState& m_state;
    QList<core::Quote> m_rows;
    // A symbol keeps its id while it has a row; the row of an id changes as rows are inserted.
    QHash<QString, int> m_idOf;
    QList<int> m_rowOfId;
    QList<int> m_idOfRow;
};

/// The market monitor.
class Watchlist final : public QWidget
{
    Q_OBJECT
public:
    explicit Watchlist(const core::GatewayState& state, QWidget* parent = nullptr);

    MonitorModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }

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
    QFontMetrics cellMetrics(int column) const;

    MonitorModel* m_model;
    QTableView* m_table;
    qsizetype m_widestChars[5] = {};
};

} // namespace verdanix::ui
