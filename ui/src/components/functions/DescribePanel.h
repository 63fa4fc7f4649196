#pragma once

#include "components/panel/KvList.h"
#include "lib/reports.h"

#include <QWidget>

namespace verdanix::ui {

class PanelFrame;

/// The rows of DES: name, class, exchange, currency, last, the day's and 52 weeks' ranges,
/// volume, news tone (coloured by the score) and source.
QList<KvRow> describeRows(const core::Description& d);

/// DES: the description of one symbol as a key-value list, read once for the panel's symbol.
class DescribePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit DescribePanel(const QString& symbol, QWidget* parent = nullptr);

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
