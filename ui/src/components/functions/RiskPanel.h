#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/reports.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace verdanix::ui {

class FactorBars;
class Hint;
class PanelFrame;
class RiskSplit;

/// `num` with `decimals` and "%": grouped, exactly that many decimals; "—" for none.
QString riskPct(std::optional<double> value, int decimals = 2);

/// MKT VALUE, VOL (ANN.), BETA · benchmark, R², 1-DAY VaR 95% (red).
QList<StripCell> riskStrip(const core::RiskReport& report);
/// "RISK DECOMPOSITION · 252d window · 252d basis".
QString riskDecompositionTitle(const core::RiskReport& report);
/// Historical and parametric VaR at 95 % and 99 % and the CVaR, every figure red.
QList<TableRow> varRows(const core::RiskReport& report);
/// One row per holding: SYMBOL, WEIGHT, RISK %, WT · RISK (drawn apart), β, VOL, RET CONTRIB.
QList<TableRow> positionRiskRows(const core::RiskReport& report);
/// "no bars for A, B — excluded from the risk model"; "" when nothing was dropped.
QString droppedText(const core::RiskReport& report);

/// RISK: the book's volatility and its systematic/specific split, VaR, factor betas and each
/// holding's share of the risk beside its weight. Reads once, when it is created.
class RiskPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit RiskPanel(QWidget* parent = nullptr);

    PanelFrame* frame() const { return m_frame; }
    QLabel* emptyLine() const { return m_empty; }
    QWidget* report() const { return m_report; }
    Strip* strip() const { return m_strip; }
    friend struct TestAccess;
    RiskSplit* split() const { return m_split; }
    FactorBars* factors() const { return m_factors; }

private:
    void render(const core::RiskReport& report);

    PanelFrame* m_frame;
    QLabel* m_empty;
    QWidget* m_report;
    Strip* m_strip;
    QLabel* m_decompositionTitle;
    QLabel* m_noOverlap;
    RiskSplit* m_split;
    DataTable* m_varTable;
    FactorBars* m_factors;
    DataTable* m_positions;
    Hint* m_dropped;
    Hint* m_closing;
};

} // namespace verdanix::ui
