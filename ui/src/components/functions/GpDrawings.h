#pragma once

#include "chart/DrawingGeometry.h"
#include "lib/drawings.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace verdanix::core {
class DrawingStore;
class Gateway;
} // namespace verdanix::core

namespace verdanix::chart {
class DrawingLayer;
}

namespace verdanix::ui {

class Chip;
class GpPanel;

chart::Drawing toChartDrawing(const core::Drawing& d);
core::Drawing toStoredDrawing(const chart::Drawing& d);

/// The side of an alert armed at `level`: "above" when the level is over the last price, else
/// "below"; none without a last price to compare with.
std::optional<QString> alertSide(double level, std::optional<double> lastPrice);

/// The drawing tools of a GP head: a chip "DRAW" that opens the list of tools; while one is
/// chosen the chip is active and names it.
class DrawingTools final : public QWidget
{
    Q_OBJECT
public:
    explicit DrawingTools(QWidget* parent = nullptr);

    /// Shows `tool` (none: no tool) as chosen.
    void setTool(std::optional<chart::DrawingKind> tool);
    Chip* chip() const { return m_chip; }
    /// The list of tools while it is open; null otherwise.
    QMenu* menu() const { return m_menu; }

signals:
    /// The user chose a tool from the list, or stopped drawing (none).
    void toolRequested(std::optional<chart::DrawingKind> tool);

private:
    void openMenu();

    Chip* m_chip;
    /// Cleared by Qt when the menu goes: a menu closes itself, or goes with this widget.
    QPointer<QMenu> m_menu;
    std::optional<chart::DrawingKind> m_tool;
};

/// The drawings of one GP chart: its drawing layer and tools, kept in step with the session's
/// store for the panel's symbol. "Alert at this level" on a horizontal line arms an alert through
/// `arm` with the side taken from `lastPrice`.
class GpDrawings final : public QObject
{
    Q_OBJECT
public:
    /// Arms an alert: symbol, "above" or "below", threshold.
    using Arm = std::function<void(const QString&, const QString&, double)>;
    using LastPrice = std::function<std::optional<double>()>;
    /// Writes a failure into the command log.
    using Report = std::function<void(const QString&)>;

    GpDrawings(
        GpPanel& panel, core::DrawingStore& store, Arm arm, LastPrice lastPrice, Report failed);

    chart::DrawingLayer* layer() const { return m_layer; }
    DrawingTools* tools() const { return m_tools; }

private:
    void pull();

    QString m_symbol;
    core::DrawingStore& m_store;
    chart::DrawingLayer* m_layer;
    DrawingTools* m_tools;
};

/// The session's drawing store, made on first use and kept by `gateway`; its failures go to the
/// command log.
core::DrawingStore& drawingStore(core::Gateway& gateway);

/// Gives a GP panel of a symbol its drawings, stored for the session of `gateway`, and arms
/// alerts from its lines as ALRT does, logging the result.
GpDrawings* attachDrawings(GpPanel& panel, core::Gateway& gateway);

} // namespace verdanix::ui
