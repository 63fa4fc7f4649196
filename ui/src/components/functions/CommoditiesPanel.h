#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/refdata.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// The board's sectors, in the order it shows them.
inline const QStringList CMDTY_SECTORS { QStringLiteral("ENERGY"), QStringLiteral("METALS"),
    QStringLiteral("AGRICULTURE") };

/// Commodity price: "—" for none, else grouped with at most 3 decimals below 10 in size and at
/// most 2 otherwise, trailing zeros dropped (2500.5 → "2,500.5").
QString cmdtyPx(std::optional<double> value);
/// "+" above zero, the number grouped with at most 2 decimals, "%"; "—" for none.
QString cmdtySignedPct(std::optional<double> value);
/// "+" above zero, then the price format; "—" for none.
QString cmdtySignedChange(std::optional<double> value);

/// Table rows and what a click on each row asks for ("" for a sector caption).
struct CommandRows
{
    QList<TableRow> rows;
    QStringList commands;
};

/// The board: each known sector that has rows, its caption, then its rows in the service's order.
/// A click on a row asks for "SYM CMDTY".
CommandRows boardRows(const core::CommodityBoard& board);

/// The points of a term structure in its 560 × 150 drawing, one decimal: point i of n at
/// x = 28 + i × 504 ÷ (n − 1), y = 18 + (1 − (price − lo) ÷ span) × 114, span 1 when flat.
QList<QPointF> curveGeometry(const QList<double>& prices);

/// The badge over a curve ("CONTANGO", "BACKWARDATION", …); "" when the curve is flat or has
/// fewer than two points.
QString curveBadge(const core::CommodityCurve& curve);
/// The badge's colour by shape: blue for contango, amber for backwardation, muted otherwise.
QColor curveBadgeColor(const QString& shape);

/// FRONT, BACK, FRONT→BACK, CONTRACTS.
QList<StripCell> curveStrip(const core::CommodityCurve& curve);

/// One row per contract; a click asks for "SYM GP".
CommandRows contractRows(const core::CommodityCurve& curve);

/// A shape badge: black bold 9 px capitals on a coloured block.
class ShapeBadge final : public QWidget
{
    Q_OBJECT
public:
    explicit ShapeBadge(QWidget* parent = nullptr);
    void setBadge(const QString& text, const QColor& color);
    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

/// The term structure: an amber line through the contracts and a dot on each, the 560 × 150
/// view box stretched to the widget (at most 560 px wide, 150 px high).
class CurveDrawing final : public QWidget
{
    Q_OBJECT
public:
    explicit CurveDrawing(QWidget* parent = nullptr);
    /// Points in view-box coordinates.
    void setPoints(const QList<QPointF>& points);
    const QList<QPointF>& points() const { return m_points; }
    /// The points where they are drawn in the widget.
    QList<QPointF> drawnPoints() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPointF> m_points;
};

/// CMDTY: without a symbol the front-month board, grouped by sector, whose rows open the
/// commodity's curve; with one the commodity's futures curve, whose contracts open their charts.
/// Reads once, when it is created.
class CommoditiesPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit CommoditiesPanel(const QString& symbol, QWidget* parent = nullptr);

    bool boardMode() const { return m_symbol.isEmpty(); }
    PanelFrame* frame() const { return m_frame; }
    /// The board's hint (null for a curve).
    Hint* hint() const { return m_hint; }
    /// The board's table, or the curve's contract table.
    DataTable* table() const { return m_table; }
    // The curve's parts.
    QLabel* symbolLabel() const { return m_symbolLabel; }
    QLabel* nameLabel() const { return m_nameLabel; }
    ShapeBadge* badge() const { return m_badge; }
    friend struct TestAccess;
    Strip* strip() const { return m_strip; }
    CurveDrawing* drawing() const { return m_drawing; }

signals:
    /// A command the user asked for by a click, to open in a new panel.
    void commandRequested(const QString& line);

private:
    void buildBoard();
    void buildCurve();
    void showCurve(const core::CommodityCurve& curve);

    QString m_symbol;
    QStringList m_commands;
    PanelFrame* m_frame = nullptr;
    Hint* m_hint = nullptr;
    DataTable* m_table = nullptr;
    QLabel* m_symbolLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    ShapeBadge* m_badge = nullptr;
    QLabel* m_unavailable = nullptr;
    Strip* m_strip = nullptr;
    CurveDrawing* m_drawing = nullptr;
};

} // namespace verdanix::ui
