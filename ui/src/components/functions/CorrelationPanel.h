#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Spans.h"
#include "components/panel/Strip.h"
#include "lib/reports.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// "—" for none, else fixed notation with 2 decimals.
QString corrFmt(std::optional<double> value);

/// How a matrix cell is shaded.
struct Heat
{
    bool diagonal = false; ///< faint text, no background
    std::optional<QColor> hue; ///< green at or above zero, red below; none for a null value
    double opacity = 0; ///< |v| × 0.34, to 3 decimals

    /// The background to paint, if any.
    std::optional<QColor> background() const;
    bool operator==(const Heat&) const = default;
};

/// The shade of the cell holding `value`; `diagonal` for a symbol against itself.
Heat heat(std::optional<double> value, bool diagonal);

/// BASKET, BENCHMARK (" · NO FEED" without its feed), WINDOW, BASIS.
QList<StripCell> corrStrip(const core::CorrReport& report);
/// "ρ" and one column per symbol.
QList<Column> corrColumns(const core::CorrReport& report);
/// One row per symbol, then the beta row (ruled off) and the volatility row.
QList<TableRow> corrRows(const core::CorrReport& report);
/// The missing benchmark feed, the dropped symbols, how to curate the basket.
Spans corrHint(const core::CorrReport& report);

/// CORR: pairwise correlations of the watchlist's daily returns as a heat map, each symbol's
/// beta and volatility below. Reads once, when it is created.
class CorrelationPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit CorrelationPanel(QWidget* parent = nullptr);

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    DataTable* table() const { return m_table; }
    Hint* hint() const { return m_hint; }

private:
    PanelFrame* m_frame;
    Strip* m_strip;
    DataTable* m_table;
    Hint* m_hint;
};

} // namespace verdanix::ui
