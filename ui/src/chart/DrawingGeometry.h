#pragma once

#include "chart/ChartTypes.h"

#include <QColor>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace verdanix::chart {

/// What a drawing on the chart is. Horizontal and vertical lines and notes have one anchor, the
/// others two.
enum class DrawingKind { Trend, Ray, HLine, VLine, Rect, Fib, Text };

/// Where a drawing is held: an instant and a price. Drawings never keep pixels, so they stay on
/// the same bars and prices whatever the range, the bar size or the scale.
struct Anchor
{
    qint64 timeMs = 0; ///< epoch milliseconds
    double price = 0;
    bool operator==(const Anchor&) const = default;
};

/// One drawing as the chart shows it.
struct Drawing
{
    QString id;
    DrawingKind kind = DrawingKind::Trend;
    QList<Anchor> anchors;
    QColor color;
    QString text;
    bool operator==(const Drawing&) const = default;
};

int anchorCount(DrawingKind kind);

/// The Fibonacci retracement ratios, 0 to 1.
const QList<double>& fibRatios();
/// Price of each retracement ratio of a two-anchor drawing: 0 at the second anchor, 1 at the
/// first, so a move drawn from its start to its end shows how far a pullback has come back.
QList<std::pair<double, double>> fibLevels(const Drawing& fib);

/// The logical index (fractional between points) of an instant on a time scale of ascending
/// epoch seconds; beyond either end it goes on at the spacing of the two nearest points.
double indexOfTime(const QVector<Time>& times, qint64 timeMs);
/// The instant of a logical index; the inverse of indexOfTime.
qint64 timeOfIndex(const QVector<Time>& times, double index);

/// Converts between anchors and plot pixels, and measures note texts.
struct Projection
{
    std::function<QPointF(const Anchor&)> toPixel;
    std::function<Anchor(const QPointF&)> fromPixel;
    QRectF plot; ///< the plot area in pixels
    std::function<QSizeF(const QString&)> textSize;
};

/// The straight lines a drawing strokes, in pixels: a ray runs on past the plot; horizontal and
/// vertical lines cross the whole plot; a rectangle gives its four sides; a retracement one line
/// per level between its anchors' times. A note has none.
QList<QLineF> drawingLines(const Drawing& d, const Projection& p);
/// The box a note's text takes: right of and above its anchor.
QRectF noteBox(const Drawing& note, const Projection& p);
/// One handle per anchor, in pixels; those of horizontal and vertical lines are kept inside the
/// plot so an anchor off screen can still be grabbed.
QList<QPointF> drawingHandles(const Drawing& d, const Projection& p);

struct DrawingHit
{
    int index = -1; ///< of the drawing in the list
    int handle = -1; ///< the anchor grabbed; -1 for the drawing itself
    bool operator==(const DrawingHit&) const = default;
};

/// What a press at `pos` takes, within `tolerancePx`: a handle of the selected drawing first,
/// then the topmost (last) drawing under it. A rectangle and a note are taken anywhere inside.
std::optional<DrawingHit> hitTest(const QList<Drawing>& drawings, const Projection& p,
    const QPointF& pos, double tolerancePx, std::optional<int> selected);

/// `start` after a drag from `from` to `to` (pixels): the grabbed handle's anchor follows the
/// pointer, or the whole drawing moves by the pointer's travel. A horizontal line only changes
/// its price, a vertical one only its time.
Drawing dragged(
    const Drawing& start, const Projection& p, int handle, const QPointF& from, const QPointF& to);

} // namespace verdanix::chart
