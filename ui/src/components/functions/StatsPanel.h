#pragma once

#include "components/panel/KvList.h"
#include "lib/reports.h"

#include <QWidget>

namespace verdanix::ui {

class PanelFrame;

/// The rows of STAT: last, returns over four horizons, volatility, drawdown, best and worst day
/// (signed figures coloured by sign, no plus sign) and the bars behind them.
QList<KvRow> statsRows(const core::StatReport& s);

/// STAT: the return and risk statistics of one symbol as a key-value list.
class StatsPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit StatsPanel(const QString& symbol, QWidget* parent = nullptr);

    /// Reads the record of another symbol; the answer of the earlier read is dropped.
    void setSymbol(const QString& symbol);
    const QString& symbol() const { return m_symbol; }

    PanelFrame* frame() const { return m_frame; }
    KvList* list() const { return m_list; }

private:
    QString m_symbol;
    PanelFrame* m_frame;
    KvList* m_list;
};

} // namespace verdanix::ui
