#pragma once

#include "service.h"

#include <QJsonObject>
#include <QList>
#include <QString>

class QObject;

namespace verdanix::core {

/// What a chart drawing is; each kind has a fixed number of anchor points.
enum class DrawingKind { Trend, Ray, HLine, VLine, Rect, Fib, Text };

/// An anchor of a drawing: an instant (epoch ms) and a price, never a pixel.
struct DrawingPoint
{
    qint64 ts = 0;
    double price = 0;
    bool operator==(const DrawingPoint&) const = default;
};

/// One drawing a user keeps on a symbol's chart.
struct Drawing
{
    QString id;
    DrawingKind kind = DrawingKind::Trend;
    QList<DrawingPoint> points;
    QString color; ///< "#rrggbb"
    QString text; ///< the note of a text drawing
    bool operator==(const Drawing&) const = default;
};

/// The wire name of a kind ("trend", "hline", …).
QString drawingKindName(DrawingKind kind);
/// The kind of a wire name; none for a name this terminal does not know.
std::optional<DrawingKind> drawingKindFromName(const QString& name);
/// Anchor points a drawing of `kind` has: one for horizontal and vertical lines and notes, two
/// for the others.
int drawingPointCount(DrawingKind kind);

/// The body of a save: {"v":1,"items":[…]}.
QJsonObject drawingsJson(const QList<Drawing>& items);
/// The items of a {"v":1,"items":[…]} answer. An item this terminal cannot draw (a kind it does
/// not know, the wrong number of points, a number that is not finite) is left out, so one odd
/// item never hides the others; any other version, or no list, is a bad record.
QList<Drawing> readDrawings(const QJsonValue& value);

/// The user's drawings on `symbol`; none stored reads as an empty list.
void fetchDrawings(QObject* context, const QString& symbol, Callback<QList<Drawing>> done);
/// Replaces the user's drawings on `symbol` with `items`.
void saveDrawings(
    QObject* context, const QString& symbol, const QList<Drawing>& items, Callback<void> done);

} // namespace verdanix::core
