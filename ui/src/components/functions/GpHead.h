#pragma once

#include "lib/chartprefs.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace verdanix::ui {

class Chip;
class Chips;
class FlowLayout;

/// The strip above a GP chart: the bar-size label and the range chips. 1D is disabled for
/// daily-only symbols.
class GpHead final : public QWidget
{
    Q_OBJECT
public:
    GpHead(const QString& symbol, const QString& range, QWidget* parent = nullptr);
    /// Shows the resolved `range` as active and its plan label.
    void setRange(const QString& range);
    /// Shows the chart type and the scale on their menu chips.
    void setPrefs(const core::ChartPrefs& prefs);
    QLabel* label() const { return m_label; }
    Chips* chips() const { return m_chips; }
    friend struct TestAccess;
    /// Puts a control of the chart (the drawing tools) into the strip, left of the type chip.
    void addControl(QWidget* control);

signals:
    void rangeClicked(const QString& range);
    void typeClicked(core::ChartType type);
    void scaleClicked(core::PriceScaleKind scale);

private:
    QString m_symbol;
    QLabel* m_label;
    Chip* m_type;
    Chip* m_scale;
    Chips* m_chips;
    FlowLayout* m_controls = nullptr;
};

} // namespace verdanix::ui
