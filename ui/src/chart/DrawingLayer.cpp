/*
 * Lets the user place, select, drag, edit and delete drawings on the price plot. An event filter
 * on the plot turns presses, moves and keys into changes of m_drawings and of the state around it:
 * the tool, the pending first anchor, the selection, the drag and the note editor. Paint reads
 * that same state on each repaint, so a change is followed by redraw(). Changes made by the user
 * go out as edited() with the whole list once they are complete, while setDrawings() brings a list
 * in without that signal.
 */
#include "chart/DrawingLayer.h"

#include "chart/ChartWidget.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QUuid>

#include <qcustomplot.h>

#include <cmath>

namespace verdanix::chart {

namespace {

constexpr double HANDLE_RADIUS = 4;
// Used twice: projection() adds it to the measured text on both sides, and drawOne() takes it off
// again when placing the text.
constexpr double NOTE_PAD = 3;

} // namespace

/// Paints every drawing in one pass: fifty drawings cost one layerable, not a few hundred items.
class DrawingLayer::Paint final : public QCPLayerable
{
public:
    // The layer must already exist under that name. The plot becomes the QObject parent and so
    // deletes this object.
    Paint(QCustomPlot* plot, const QString& layer, DrawingLayer& owner)
        : QCPLayerable(plot, layer)
        , m_owner(owner)
    { }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override
    {
        applyAntialiasingHint(painter, true, QCP::aeItems);
    }
    // Keeps lines that run past the price plot, such as rays, from being painted over the panes.
    QRect clipRect() const override { return mParentPlot->axisRect()->rect(); }
    void draw(QCPPainter* painter) override
    {
        const Projection p = m_owner.projection();
        const int selected = m_owner.selectedIndex();
        for (int i = 0; i < m_owner.m_drawings.size(); ++i)
            drawOne(painter, p, m_owner.m_drawings[i], i == selected);
        // Between the two presses of a tool with two anchors, shows the drawing as the second
        // press would make it, with the hover point snapped the same way. It is never added to
        // m_drawings.
        if (m_owner.m_pending && m_owner.m_hover && m_owner.m_tool) {
            Drawing preview { {}, *m_owner.m_tool,
                { *m_owner.m_pending, m_owner.snapped(*m_owner.m_hover) },
                m_owner.m_style.newDrawing, {} };
            drawOne(painter, p, preview, true);
        }
    }

private:
    void drawOne(QCPPainter* painter, const Projection& p, const Drawing& d, bool selected)
    {
        QPen pen(d.color, selected ? 2 : 1);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The fill goes first, so that the sides are stroked on top of it.
        if (d.kind == DrawingKind::Rect && d.anchors.size() == 2) {
            QColor fill = d.color;
            fill.setAlphaF(0.12);
            painter->fillRect(
                QRectF(p.toPixel(d.anchors[0]), p.toPixel(d.anchors[1])).normalized(), fill);
        }
        if (d.kind == DrawingKind::Text) {
            const QRectF box = noteBox(d, p);
            painter->fillRect(box, m_owner.m_style.noteBackground);
            if (selected)
                painter->drawRect(box);
            painter->setFont(m_owner.m_style.font);
            painter->drawText(box.adjusted(NOTE_PAD, 0, -NOTE_PAD, 0),
                Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, d.text);
        }
        const QList<QLineF> lines = drawingLines(d, p);
        for (const QLineF& line : lines)
            painter->drawLine(line);
        if (d.kind == DrawingKind::Fib) {
            painter->setFont(m_owner.m_style.font);
            const QList<std::pair<double, double>> levels = fibLevels(d);
            // Levels and lines share one order, so index i names the same level in both. The bound
            // on `lines` covers a drawing with a wrong number of anchors, which has none.
            for (int i = 0; i < levels.size() && i < lines.size(); ++i)
                painter->drawText(lines[i].p1() + QPointF(2, -2),
                    QStringLiteral("%1%  %2")
                        .arg(QString::number(levels[i].first * 100, 'g', 4))
                        .arg(m_owner.m_chart->priceLabel(levels[i].second)));
        }
        // Handles come last so that they lie over the drawing's own lines and text.
        if (!selected)
            return;
        painter->setPen(QPen(m_owner.m_style.handleBorder, 1));
        painter->setBrush(m_owner.m_style.handleFill);
        for (const QPointF& h : drawingHandles(d, p))
            painter->drawEllipse(h, HANDLE_RADIUS, HANDLE_RADIUS);
    }

    DrawingLayer& m_owner;
};

DrawingLayer::DrawingLayer(ChartWidget* chart, DrawingStyle style)
    : QObject(chart)
    , m_chart(chart)
    , m_style(std::move(style))
{
    QCustomPlot* plot = chart->plot();
    // Directly under the live layer, so that the layers below share one paint buffer as before:
    // above "main" the axes would need a buffer of their own, and every repaint of the forming
    // candle would blit one more full-size buffer. The drawings keep to the price plot, clear of
    // what the axes draw.
    plot->addLayer(
        QStringLiteral("drawings"), plot->layer(QStringLiteral("axes")), QCustomPlot::limAbove);
    m_layer = plot->layer(QStringLiteral("drawings"));
    // A buffered layer can be repainted alone, which is what lets a drag redraw the drawings
    // without the candles.
    m_layer->setMode(QCPLayer::lmBuffered);
    m_paint = new Paint(plot, QStringLiteral("drawings"), *this);
    // A press on the plot takes the keys (Delete, Esc); hovering takes nothing.
    plot->setFocusPolicy(Qt::ClickFocus);
    // The filter sees the plot's events before the plot does; returning true from it keeps them
    // from the chart's own panning and zooming.
    plot->installEventFilter(this);
    connect(chart, &ChartWidget::contextMenuAboutToShow, this, &DrawingLayer::fillMenu);
}

// The chart deletes its plot before its children, this layer among them: the plot must not be
// touched here.
DrawingLayer::~DrawingLayer() = default;

// A list equal to the present one leaves a running drag alone, so handing back what edited() sent
// does no harm. Another list ends the drag, whose index belongs to the old one; the selection is
// held by id and lasts as long as that id is in the list.
void DrawingLayer::setDrawings(const QList<Drawing>& drawings)
{
    if (drawings == m_drawings)
        return;
    m_drawings = drawings;
    m_drag.reset();
    if (selectedIndex() < 0)
        m_selected.clear();
    redraw();
}

void DrawingLayer::setTool(std::optional<DrawingKind> tool)
{
    if (tool && !m_editable)
        tool.reset();
    // Dropping a pending first anchor counts as a change even when the same tool is chosen again.
    const bool changed = tool != m_tool || m_pending;
    m_tool = tool;
    m_pending.reset();
    m_hover.reset();
    if (tool) {
        m_selected.clear();
        // Esc, which drops the tool, goes to the chart the tool is for.
        m_chart->plot()->setFocus(Qt::OtherFocusReason);
    }
    redraw();
    if (changed)
        emit toolChanged();
}

// Selecting still works while this is off. A note editor left open closes without keeping its
// text, since closeEditor() checks the flag.
void DrawingLayer::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable) {
        m_drag.reset();
        setTool(std::nullopt);
    }
}

// The functions read the axes and the bar times through pointers at each call, but `plot` is a
// copy of the rect at this moment. Take a new projection for each event or repaint instead of
// storing one.
Projection DrawingLayer::projection() const
{
    QCustomPlot* plot = m_chart->plot();
    QCPAxis* x = plot->xAxis;
    QCPAxis* y = plot->yAxis2;
    const QVector<Time>* times = &m_chart->times();
    Projection p;
    p.toPixel = [x, y, times](const Anchor& a) {
        return QPointF(x->coordToPixel(indexOfTime(*times, a.timeMs)), y->coordToPixel(a.price));
    };
    p.fromPixel = [x, y, times](const QPointF& px) {
        return Anchor { timeOfIndex(*times, x->pixelToCoord(px.x())), y->pixelToCoord(px.y()) };
    };
    p.plot = QRectF(plot->axisRect()->rect());
    const QFontMetricsF metrics(m_style.font);
    // Captures the metrics by value, as the local is gone when the function is called.
    p.textSize = [metrics](const QString& text) {
        return QSizeF(metrics.horizontalAdvance(text) + 2 * NOTE_PAD, metrics.height() + NOTE_PAD);
    };
    return p;
}

int DrawingLayer::selectedIndex() const
{
    if (m_selected.isEmpty())
        return -1;
    for (int i = 0; i < m_drawings.size(); ++i)
        if (m_drawings[i].id == m_selected)
            return i;
    return -1;
}

// Rounds to the nearest bar and leaves the price free: position 7.6 becomes bar 8. Past the last
// bar it rounds to whole steps of the extended spacing. Without bars the time stays as projected,
// there being no grid to round to.
Anchor DrawingLayer::snapped(const QPointF& pos) const
{
    const Projection p = projection();
    Anchor a = p.fromPixel(pos);
    const QVector<Time>& times = m_chart->times();
    if (!times.isEmpty())
        a.timeMs = timeOfIndex(times, std::round(indexOfTime(times, a.timeMs)));
    return a;
}

Drawing DrawingLayer::snapped(Drawing d) const
{
    const QVector<Time>& times = m_chart->times();
    if (!times.isEmpty())
        for (Anchor& a : d.anchors)
            a.timeMs = timeOfIndex(times, std::round(indexOfTime(times, a.timeMs)));
    return d;
}

// The first 16 of the 32 hex digits of a random UUID.
QString DrawingLayer::newId() const { return QUuid::createUuid().toString(QUuid::Id128).left(16); }

void DrawingLayer::redraw() { m_chart->redrawLayer(m_layer); }

bool DrawingLayer::eventFilter(QObject* watched, QEvent* event)
{
    // Only Esc is taken from the note editor; other keys reach it as usual. closeEditor() deletes
    // it later, so it still exists while its own event is being handled.
    if (m_editor && watched == m_editor) {
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            closeEditor(false);
            return true;
        }
        return false;
    }
    if (watched != m_chart->plot())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() != Qt::LeftButton)
            return false;
        // An open note editor loses the focus here at the latest, which commits its text before
        // press() looks at the list.
        m_chart->plot()->setFocus(Qt::MouseFocusReason);
        return press(e->position());
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (m_drag) {
            const Projection p = projection();
            // Starts from the drawing as grabbed each time and not from the last position, so
            // snapping to bars does not build up.
            m_drawings[m_drag->index]
                = snapped(dragged(m_drag->start, p, m_drag->handle, m_drag->from, e->position()));
            m_drag->moved = true;
            redraw();
        } else if (m_pending) {
            m_hover = e->position();
            redraw();
        }
        // The crosshair follows on.
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_drag || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
            return false;
        // A press that only selected, or a drag that came back to where it began, is not reported
        // as an edit.
        const bool moved = m_drag->moved && m_drawings[m_drag->index] != m_drag->start;
        // Cleared before the signal, so a listener that calls setDrawings() finds no drag under
        // way.
        m_drag.reset();
        if (moved)
            emit edited(m_drawings);
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        // Qt sends the second press of a quick pair as a double click. It is swallowed while a
        // tool is active, so it neither places the second anchor nor resets the view.
        if (m_tool)
            return true;
        const auto hit = hitAt(e->position());
        if (!hit)
            return false; // the chart fits its view again
        if (m_editable && m_drawings[hit->index].kind == DrawingKind::Text)
            openEditor(e->position(), hit->index);
        return true;
    }
    case QEvent::ShortcutOverride: {
        // Claims the keys it has a use for now, ahead of shortcuts and the terminal's own Esc.
        auto* e = static_cast<QKeyEvent*>(event);
        // These conditions must match the KeyPress case below: accepting the override makes Qt
        // deliver the key as a plain key press, where it is then acted on.
        const bool escape = e->key() == Qt::Key_Escape && (m_tool || !m_selected.isEmpty());
        const bool remove = (e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace)
            && m_editable && selectedIndex() >= 0;
        if (escape || remove)
            e->accept();
        return false;
    }
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Escape) {
            // Esc undoes one step at a time: first the tool, then the selection, and after that it
            // is passed on.
            if (m_tool) {
                setTool(std::nullopt);
                return true;
            }
            if (!m_selected.isEmpty()) {
                m_selected.clear();
                redraw();
                return true;
            }
            return false;
        }
        if ((e->key() == Qt::Key_Delete || e->key() == Qt::Key_Backspace) && m_editable
            && selectedIndex() >= 0) {
            removeSelected();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool DrawingLayer::inPricePlot(const QPointF& pos) const
{
    return m_chart->plot()->axisRect()->rect().contains(pos.toPoint());
}

// Serves the double click and the menu. No selection is passed on, so handles are not tested and
// the hit names a drawing as a whole.
std::optional<DrawingHit> DrawingLayer::hitAt(const QPointF& pos) const
{
    // A drawing is clipped to the price plot; the part of its line that runs on under a study
    // pane is not there to take.
    if (!inPricePlot(pos))
        return std::nullopt;
    return hitTest(m_drawings, projection(), pos, m_style.tolerancePx, std::nullopt);
}

// The result tells eventFilter() whether to keep the press from the chart. An active tool comes
// first, so a new drawing can start on top of an old one.
bool DrawingLayer::press(const QPointF& pos)
{
    if (!inPricePlot(pos))
        return false;
    if (m_tool) {
        place(pos);
        return true;
    }
    const Projection p = projection();
    const int selected = selectedIndex();
    const auto hit = hitTest(m_drawings, p, pos, m_style.tolerancePx,
        selected >= 0 ? std::optional<int>(selected) : std::nullopt);
    if (!hit) {
        if (!m_selected.isEmpty()) {
            m_selected.clear();
            redraw();
        }
        return false; // pans the chart
    }
    m_selected = m_drawings[hit->index].id;
    // Keeps a copy of the drawing, which each move is worked out from and the release compares
    // with. Without editing the press selects and no more.
    if (m_editable)
        m_drag = Drag { hit->index, hit->handle, m_drawings[hit->index], pos, false };
    redraw();
    return true;
}

// A trend line takes two calls, the first storing m_pending and the second adding both anchors; a
// horizontal line is complete at the first. A note is added only once its editor commits.
void DrawingLayer::place(const QPointF& pos)
{
    const DrawingKind kind = *m_tool;
    const Anchor at = snapped(pos);
    if (kind == DrawingKind::Text) {
        // The note will stand at the snapped anchor, while the editor opens where the press was.
        m_editorAnchor = at;
        openEditor(pos, -1);
        finishTool();
        return;
    }
    if (anchorCount(kind) == 2 && !m_pending) {
        m_pending = at;
        m_hover = pos;
        redraw();
        return;
    }
    Drawing d { newId(), kind, {}, m_style.newDrawing, {} };
    if (m_pending)
        d.anchors.append(*m_pending);
    d.anchors.append(at);
    m_drawings.append(d);
    m_selected = d.id;
    finishTool();
    emit edited(m_drawings);
}

// Leaves m_selected alone, so a drawing just placed shows its handles.
void DrawingLayer::finishTool()
{
    m_tool.reset();
    m_pending.reset();
    m_hover.reset();
    redraw();
    emit toolChanged();
}

// Does not check m_editable itself; the key handler and the menu do so before it can be reached.
void DrawingLayer::removeSelected()
{
    const int i = selectedIndex();
    if (i < 0)
        return;
    m_drawings.removeAt(i);
    m_selected.clear();
    // The removal shifts later drawings down, so an index held by a drag would name another one.
    m_drag.reset();
    redraw();
    emit edited(m_drawings);
}

// An index of -1 means a new note at m_editorAnchor, which the caller sets first; otherwise the
// note at that index is edited. An editor still open is dropped without keeping its text.
void DrawingLayer::openEditor(const QPointF& pos, int index)
{
    closeEditor(false);
    m_editorIndex = index;
    m_editor = new QLineEdit(m_chart->plot());
    m_editor->setObjectName(QStringLiteral("noteEditor"));
    m_editor->setFont(m_style.font);
    m_editor->setMaxLength(500);
    m_editor->setPlaceholderText(tr("note — Enter to place, Esc to drop"));
    if (index >= 0)
        m_editor->setText(m_drawings[index].text);
    const QPoint at
        = (index >= 0 ? projection().toPixel(m_drawings[index].anchors[0]) : pos).toPoint();
    // The bottom left corner sits on the point, as in noteBox(), so the editor covers the note it
    // changes.
    m_editor->setGeometry(
        at.x(), at.y() - m_editor->sizeHint().height(), 220, m_editor->sizeHint().height());
    m_editor->installEventFilter(this);
    // Enter also raises editingFinished, but the handler below does nothing once m_editor is
    // cleared, so the note is committed once.
    connect(m_editor, &QLineEdit::returnPressed, this, [this] { closeEditor(true); });
    connect(m_editor, &QLineEdit::editingFinished, this, [this] {
        // Focus leaving the editor keeps what was typed.
        if (m_editor && !m_editor->hasFocus())
            closeEditor(true);
    });
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

void DrawingLayer::closeEditor(bool commit)
{
    if (!m_editor)
        return;
    QLineEdit* editor = m_editor;
    // Cleared before the focus moves: losing the focus can raise editingFinished, which would
    // otherwise enter this function again.
    m_editor = nullptr;
    editor->removeEventFilter(this);
    const QString text = editor->text().trimmed();
    // Deleted later because the call may come from one of the editor's own signals or events.
    editor->deleteLater();
    m_chart->plot()->setFocus(Qt::OtherFocusReason);
    if (!commit || !m_editable)
        return;
    if (m_editorIndex < 0) {
        if (text.isEmpty())
            return;
        Drawing d { newId(), DrawingKind::Text, { m_editorAnchor }, m_style.newDrawing, text };
        m_drawings.append(d);
        m_selected = d.id;
    } else if (m_editorIndex < m_drawings.size()) {
        // Unchanged text is no edit. Emptying an existing note deletes it, whereas an empty new
        // one is simply not added.
        if (text == m_drawings[m_editorIndex].text)
            return;
        if (text.isEmpty())
            m_drawings.removeAt(m_editorIndex);
        else
            m_drawings[m_editorIndex].text = text;
    }
    redraw();
    emit edited(m_drawings);
}

// The drawing under the pointer is selected as the menu opens, so the user sees which one the
// entries apply to.
void DrawingLayer::fillMenu(QMenu* menu, const QPointF& pos)
{
    const auto hit = hitAt(pos);
    if (!hit)
        return;
    const Drawing& d = m_drawings[hit->index];
    m_selected = d.id;
    redraw();
    if (d.kind == DrawingKind::HLine) {
        // Copied, since the action may run after the list has changed and `d` no longer refers to
        // this drawing.
        const double price = d.anchors[0].price;
        menu->addAction(
            tr("Alert at this level"), this, [this, price] { emit alertRequested(price); });
    }
    if (m_editable) {
        // Kept by id and not by index for the same reason: if the drawing is gone by then,
        // removeSelected() finds nothing and returns.
        const QString id = d.id;
        menu->addAction(tr("Delete drawing"), this, [this, id] {
            m_selected = id;
            removeSelected();
        });
    }
}

} // namespace verdanix::chart
