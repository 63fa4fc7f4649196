#pragma once

#include "chart/DrawingGeometry.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>

#include <optional>

class QCPLayer;
class QLineEdit;
class QMenu;

namespace verdanix::chart {

class ChartWidget;

/// Look of the drawings' handles, previews and notes.
struct DrawingStyle
{
    QColor handleFill;
    QColor handleBorder;
    QColor noteBackground;
    QColor newDrawing; ///< colour of a drawing made with a tool
    QFont font;
    double tolerancePx = 5; ///< how near a press must come to take a drawing
};

/// The drawings of one chart, on a buffered layer of their own above the series, and their
/// editing. With a tool chosen, a press places an anchor (two for lines, rectangles and
/// retracements, with a preview following the pointer in between); a note asks for its text in
/// place. Without one, a press takes a drawing or the handle of the selected one and a drag moves
/// it; a press elsewhere pans the chart as before. Delete removes the selected drawing; Esc
/// drops the tool, or else the selection. Anchors are converted through the chart's axes on every
/// paint and snap to bar times, so drawings stay on their bars and prices across ranges.
///
/// The layer tells the owner of each finished edit with edited() and never stores anything; the
/// owner hands the set back through setDrawings() (possibly changed elsewhere). Pointer hover
/// never takes keyboard focus; a press on the plot does. GUI thread only.
class DrawingLayer final : public QObject
{
    Q_OBJECT
public:
    DrawingLayer(ChartWidget* chart, DrawingStyle style);
    ~DrawingLayer() override;

    /// Shows `drawings`; the selection follows its drawing by id. A drag in progress is dropped.
    void setDrawings(const QList<Drawing>& drawings);
    const QList<Drawing>& drawings() const { return m_drawings; }
    /// Chooses the tool of the next presses (and gives the chart the keys); none to stop drawing.
    void setTool(std::optional<DrawingKind> tool);
    std::optional<DrawingKind> tool() const { return m_tool; }
    /// Whether edits are taken (false while the set has not been read).
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    /// Id of the selected drawing; "" for none.
    const QString& selectedId() const { return m_selected; }
    /// The conversion between anchors and the plot's pixels as the chart shows it now.
    Projection projection() const;
    QCPLayer* layer() const { return m_layer; }
    ChartWidget* chartWidget() const { return m_chart; }
    /// The in-place editor of a note's text while it is open; null otherwise.
    QLineEdit* noteEditor() const { return m_editor; }

signals:
    /// The user finished an edit; `drawings` is the whole new set.
    void edited(const QList<Drawing>& drawings);
    /// The tool was chosen, used up or dropped.
    void toolChanged();
    /// "Alert at this level" on a horizontal line.
    void alertRequested(double price);

private:
    class Paint;
    friend class Paint;

    struct Drag
    {
        int index = -1;
        int handle = -1;
        Drawing start;
        QPointF from;
        bool moved = false;
    };

    bool eventFilter(QObject* watched, QEvent* event) override;
    /// Whether `pos` (plot coordinates) lies in the price plot, where drawings are drawn.
    bool inPricePlot(const QPointF& pos) const;
    /// The topmost drawing at `pos`; none outside the price plot.
    std::optional<DrawingHit> hitAt(const QPointF& pos) const;
    bool press(const QPointF& pos);
    void place(const QPointF& pos);
    void finishTool();
    void removeSelected();
    void openEditor(const QPointF& pos, int index);
    void closeEditor(bool commit);
    void fillMenu(QMenu* menu, const QPointF& pos);
    int selectedIndex() const;
    Anchor snapped(const QPointF& pos) const;
    Drawing snapped(Drawing d) const;
    QString newId() const;
    void redraw();

    ChartWidget* m_chart;
    DrawingStyle m_style;
    QCPLayer* m_layer = nullptr;
    Paint* m_paint = nullptr;
    QList<Drawing> m_drawings;
    std::optional<DrawingKind> m_tool;
    bool m_editable = true;
    QString m_selected;
    std::optional<Drag> m_drag;
    /// The first anchor of a two-anchor drawing being placed, and where the pointer is.
    std::optional<Anchor> m_pending;
    std::optional<QPointF> m_hover;
    QLineEdit* m_editor = nullptr;
    /// The note the editor edits (-1: a new note at m_editorAnchor).
    int m_editorIndex = -1;
    Anchor m_editorAnchor;
};

} // namespace verdanix::chart
