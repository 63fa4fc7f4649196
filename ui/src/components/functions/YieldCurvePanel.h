#pragma once

#include "components/panel/DataTable.h"
#include "components/panel/Strip.h"
#include "lib/refdata.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace verdanix::ui {

class Hint;
class PanelFrame;

/// Basis points: "—" for none, else one decimal with "+" above zero ("0.0" at zero).
QString bpsText(std::optional<double> value);

/// AS OF, 2s10s (marked " · INVERTED" below zero), 3M10Y, SOURCE.
QList<StripCell> ycStrip(const core::YieldCurve& curve);

/// One row per tenor: TENOR, YIELD, Δ1D BPS, Δ1M BPS.
QList<TableRow> ycRows(const core::YieldCurve& curve);

/// The points of the curve in its 560 × 150 drawing, one decimal: point i of n at
/// x = 28 + i × 504 ÷ max(n − 1, 1), y = 14 + (1 − (yield − lo) ÷ span) × 114, span 1 when flat.
QList<QPointF> ycGeometry(const QList<double>& yields);

/// A text of the drawing, at its baseline point in the view box.
struct DrawingLabel
{
    QString text;
    QPointF at;
    Qt::Alignment align; ///< AlignLeft: starts at `at`; AlignHCenter: centred; AlignRight: ends
    bool operator==(const DrawingLabel&) const = default;
};

/// The tenor under each point (y = 144), the highest yield top left at (28, 10) and the lowest
/// top right, ending at (532, 10). None without points.
QList<DrawingLabel> ycLabels(const core::YieldCurve& curve);

/// The curve's shape: the 560 × 150 view box scaled to the widget's width up to 620 px, aspect
/// kept and centred; an amber line with a dot per tenor and muted 9 px labels.
class YieldCurveDrawing final : public QWidget
{
    Q_OBJECT
public:
    explicit YieldCurveDrawing(QWidget* parent = nullptr);
    void setCurve(const QList<QPointF>& points, const QList<DrawingLabel>& labels);
    const QList<QPointF>& points() const { return m_points; }
    const QList<DrawingLabel>& labels() const { return m_labels; }
    /// Where the view box lies in the widget.
    QRectF viewRect() const;
    /// The points where they are drawn in the widget.
    QList<QPointF> drawnPoints() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPointF> m_points;
    QList<DrawingLabel> m_labels;
};

/// YC: the par yield curve of the latest business day; its strip, drawing, tenor table and hint.
/// Reads once, when it is created.
class YieldCurvePanel final : public QWidget
{
    Q_OBJECT
public:
    explicit YieldCurvePanel(QWidget* parent = nullptr);

    PanelFrame* frame() const { return m_frame; }
    Strip* strip() const { return m_strip; }
    YieldCurveDrawing* drawing() const { return m_drawing; }
    DataTable* table() const { return m_table; }
    Hint* hint() const { return m_hint; }

private:
    PanelFrame* m_frame;
    Strip* m_strip;
    YieldCurveDrawing* m_drawing;
    DataTable* m_table;
    Hint* m_hint;
};

} // namespace verdanix::ui
