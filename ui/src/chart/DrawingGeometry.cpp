/*
 * Does the geometry of chart drawings without touching a widget: the caller passes a Projection
 * that turns anchors into pixels and back. indexOfTime() and timeOfIndex() tie instants to
 * fractional bar positions and are what such a projection can be built on. drawingLines(),
 * noteBox() and drawingHandles() give the shapes in pixels, and hitTest() tests a press against
 * those same shapes, so what is painted from them and what can be grabbed agree. dragged() works
 * the other way, from pointer travel back to anchors.
 */
#include "chart/DrawingGeometry.h"

#include <algorithm>
#include <cmath>

namespace verdanix::chart {

namespace {

// Projects the point on the segment's line and clamps to its ends: for (0,0)-(10,0) and the point
// (13,4), t is 1.3, cut to 1, and the distance to (10,0) is 5. A segment of no length counts as
// its first point.
double distanceToSegment(const QPointF& p, const QLineF& s)
{
    const QPointF d = s.p2() - s.p1();
    const double len2 = QPointF::dotProduct(d, d);
    const double t
        = len2 > 0 ? std::clamp(QPointF::dotProduct(p - s.p1(), d) / len2, 0.0, 1.0) : 0.0;
    const QPointF nearest = s.p1() + t * d;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

/// Seconds between the two points nearest the end of the scale; a minute for a lone point.
double spacingAt(const QVector<Time>& times, bool front)
{
    if (times.size() < 2)
        return 60;
    const qsizetype n = times.size();
    return front ? double(times[1] - times[0]) : double(times[n - 1] - times[n - 2]);
}

} // namespace

// drawingLines() refuses a drawing whose anchors do not match this count, and placing a drawing
// takes as many presses.
int anchorCount(DrawingKind kind)
{
    switch (kind) {
    case DrawingKind::HLine:
    case DrawingKind::VLine:
    case DrawingKind::Text:
        return 1;
    default:
        return 2;
    }
}

const QList<double>& fibRatios()
{
    static const QList<double> ratios { 0, 0.236, 0.382, 0.5, 0.618, 0.786, 1 };
    return ratios;
}

// From 100 to 200 the ratio 0.382 lies at 200 - 100 * 0.382 = 161.8. Levels come in the order of
// fibRatios(), and drawingLines() keeps that order, so lines and levels can be paired by index.
QList<std::pair<double, double>> fibLevels(const Drawing& fib)
{
    QList<std::pair<double, double>> out;
    if (fib.anchors.size() != 2)
        return out;
    const double from = fib.anchors[0].price;
    const double to = fib.anchors[1].price;
    for (double r : fibRatios())
        out.append({ r, to + (from - to) * r });
    return out;
}

// With points at 60, 120 and 180 s, 90000 ms gives 0.5 and 30000 ms gives -0.5. An empty scale
// gives 0.
double indexOfTime(const QVector<Time>& times, qint64 timeMs)
{
    const double secs = double(timeMs) / 1000.0;
    if (times.isEmpty())
        return 0;
    if (secs <= double(times.front()))
        return (secs - double(times.front())) / spacingAt(times, true);
    if (secs >= double(times.back()))
        return double(times.size() - 1) + (secs - double(times.back())) / spacingAt(times, false);
    // Rounding up keeps a point before the instant from being taken as the upper neighbour: 90.4 s
    // searches for 91, so a point at 90 stays below. The early returns above ensure there is a
    // point on both sides.
    const auto it = std::lower_bound(times.begin(), times.end(), Time(std::ceil(secs)));
    const qsizetype hi = it - times.begin();
    const double t1 = double(times[hi]);
    const double t0 = double(times[hi - 1]);
    if (t1 == secs)
        return double(hi);
    return double(hi - 1) + (secs - t0) / (t1 - t0);
}

qint64 timeOfIndex(const QVector<Time>& times, double index)
{
    if (times.isEmpty())
        return 0;
    const qsizetype last = times.size() - 1;
    double secs;
    if (index <= 0)
        secs = double(times.front()) + index * spacingAt(times, true);
    else if (index >= double(last))
        secs = double(times.back()) + (index - double(last)) * spacingAt(times, false);
    else {
        // The index is below the last one here, so i + 1 exists.
        const qsizetype i = qsizetype(std::floor(index));
        secs = double(times[i]) + (index - double(i)) * double(times[i + 1] - times[i]);
    }
    return qint64(std::llround(secs * 1000.0));
}

QList<QLineF> drawingLines(const Drawing& d, const Projection& p)
{
    // Guards the anchor accesses below: a drawing with too few or too many anchors has no lines.
    if (d.anchors.size() != anchorCount(d.kind))
        return {};
    const QPointF a = p.toPixel(d.anchors[0]);
    const QRectF& r = p.plot;
    switch (d.kind) {
    case DrawingKind::HLine:
        return { QLineF(r.left(), a.y(), r.right(), a.y()) };
    case DrawingKind::VLine:
        return { QLineF(a.x(), r.top(), a.x(), r.bottom()) };
    case DrawingKind::Text:
        return {};
    default:
        break;
    }
    const QPointF b = p.toPixel(d.anchors[1]);
    switch (d.kind) {
    case DrawingKind::Trend:
        return { QLineF(a, b) };
    case DrawingKind::Ray: {
        const QPointF dir = b - a;
        const double len = std::hypot(dir.x(), dir.y());
        // Without a direction there is nothing to extend, and the division by `len` below would
        // fail.
        if (len == 0)
            return { QLineF(a, b) };
        // Far enough to leave the plot from any point inside it.
        const double reach = std::hypot(r.width(), r.height())
            + std::hypot(a.x() - r.center().x(), a.y() - r.center().y());
        return { QLineF(a, a + dir * (reach / len)) };
    }
    case DrawingKind::Rect: {
        const QRectF box = QRectF(a, b).normalized();
        return { QLineF(box.topLeft(), box.topRight()), QLineF(box.topRight(), box.bottomRight()),
            QLineF(box.bottomRight(), box.bottomLeft()), QLineF(box.bottomLeft(), box.topLeft()) };
    }
    case DrawingKind::Fib: {
        QList<QLineF> out;
        const double x0 = std::min(a.x(), b.x());
        const double x1 = std::max(a.x(), b.x());
        for (const auto& [ratio, price] : fibLevels(d)) {
            // Only the height is used, so the time of either anchor would do.
            const double y = p.toPixel({ d.anchors[0].timeMs, price }).y();
            out.append(QLineF(x0, y, x1, y));
        }
        return out;
    }
    default:
        return {};
    }
}

// The anchor is the bottom left corner, so the box grows upwards with the text height. Without a
// textSize function it has no size.
QRectF noteBox(const Drawing& note, const Projection& p)
{
    if (note.anchors.size() != 1)
        return {};
    const QPointF a = p.toPixel(note.anchors[0]);
    const QSizeF size = p.textSize ? p.textSize(note.text) : QSizeF(0, 0);
    return QRectF(a.x(), a.y() - size.height(), size.width(), size.height());
}

QList<QPointF> drawingHandles(const Drawing& d, const Projection& p)
{
    QList<QPointF> out;
    for (const Anchor& a : d.anchors)
        out.append(p.toPixel(a));
    const QRectF& r = p.plot;
    // The inner maximum keeps the upper bound from falling below the lower one in a plot narrower
    // than 24 pixels, which std::clamp does not allow.
    if (d.kind == DrawingKind::HLine && !out.isEmpty())
        out[0].setX(std::clamp(out[0].x(), r.left() + 12, std::max(r.left() + 12, r.right() - 12)));
    if (d.kind == DrawingKind::VLine && !out.isEmpty())
        out[0].setY(r.top() + 12);
    return out;
}

std::optional<DrawingHit> hitTest(const QList<Drawing>& drawings, const Projection& p,
    const QPointF& pos, double tolerancePx, std::optional<int> selected)
{
    // Handles come before drawings lying on top, so a selected drawing can still be reshaped under
    // another. They get one pixel more tolerance, and a selection outside the list is ignored.
    if (selected && *selected >= 0 && *selected < drawings.size()) {
        const QList<QPointF> handles = drawingHandles(drawings[*selected], p);
        for (int h = 0; h < handles.size(); ++h)
            if (std::hypot(pos.x() - handles[h].x(), pos.y() - handles[h].y()) <= tolerancePx + 1)
                return DrawingHit { *selected, h };
    }
    for (int i = int(drawings.size()) - 1; i >= 0; --i) {
        const Drawing& d = drawings[i];
        if (d.kind == DrawingKind::Text) {
            if (noteBox(d, p)
                    .adjusted(-tolerancePx, -tolerancePx, tolerancePx, tolerancePx)
                    .contains(pos))
                return DrawingHit { i, -1 };
            continue;
        }
        // Takes the inside of a rectangle; a press just outside still counts through its sides
        // below.
        if (d.kind == DrawingKind::Rect && d.anchors.size() == 2
            && QRectF(p.toPixel(d.anchors[0]), p.toPixel(d.anchors[1])).normalized().contains(pos))
            return DrawingHit { i, -1 };
        for (const QLineF& line : drawingLines(d, p))
            if (distanceToSegment(pos, line) <= tolerancePx)
                return DrawingHit { i, -1 };
    }
    return std::nullopt;
}

// Works from the drawing as it was when the drag began and from the whole travel since, so
// repeated moves do not add up rounding errors. A handle of -1 moves all anchors.
Drawing dragged(
    const Drawing& start, const Projection& p, int handle, const QPointF& from, const QPointF& to)
{
    Drawing out = start;
    const QPointF travel = to - from;
    for (int i = 0; i < out.anchors.size(); ++i) {
        if (handle >= 0 && i != handle)
            continue;
        // A grabbed anchor jumps to the pointer itself, and `from` plays no part; otherwise each
        // anchor keeps its distance to the pointer in pixels.
        const Anchor moved
            = handle >= 0 ? p.fromPixel(to) : p.fromPixel(p.toPixel(start.anchors[i]) + travel);
        if (start.kind != DrawingKind::VLine)
            out.anchors[i].price = moved.price;
        if (start.kind != DrawingKind::HLine)
            out.anchors[i].timeMs = moved.timeMs;
    }
    return out;
}

} // namespace verdanix::chart
