/*
 * Converts chart drawings to and from their versioned JSON form, and loads or saves them through
 * the data service. One table ties each kind to its wire name and point count, and both directions
 * consult it. Reading is strict about the envelope and lenient about its items: a wrong version
 * throws, while a malformed drawing is dropped alone. A save sends the whole list for a symbol,
 * not a change to it.
 */
#include "drawings.h"

#include "Endpoints.h"
#include "http.h"
#include "json.h"

#include <QJsonArray>

#include <cmath>

namespace verdanix::core {

namespace {

struct KindName
{
    DrawingKind kind;
    QLatin1String name;
    int points;
};

// A kind needs a row here to be written under its own name and read back; the first row also
// serves as the fallback of entry().
constexpr KindName KINDS[] = {
    { DrawingKind::Trend, QLatin1String("trend"), 2 },
    { DrawingKind::Ray, QLatin1String("ray"), 2 },
    { DrawingKind::HLine, QLatin1String("hline"), 1 },
    { DrawingKind::VLine, QLatin1String("vline"), 1 },
    { DrawingKind::Rect, QLatin1String("rect"), 2 },
    { DrawingKind::Fib, QLatin1String("fib"), 2 },
    { DrawingKind::Text, QLatin1String("text"), 1 },
};

const KindName& entry(DrawingKind kind)
{
    for (const KindName& k : KINDS)
        if (k.kind == kind)
            return k;
    return KINDS[0];
}

std::optional<Drawing> readItem(const QJsonValue& value)
{
    // A value that is not an object reads as an empty one. It then has zero points and fails the
    // count check below, as every kind in the table needs at least one.
    const QJsonObject o = value.toObject();
    const std::optional<DrawingKind> kind
        = drawingKindFromName(json::str(o, QLatin1String("kind")));
    const QJsonArray points = o.value(QLatin1String("points")).toArray();
    // The kind is tested first because the point count can only be looked up for a known one.
    if (!kind || points.size() != drawingPointCount(*kind))
        return std::nullopt;
    Drawing d { json::str(o, QLatin1String("id")), *kind, {}, json::str(o, QLatin1String("color")),
        json::str(o, QLatin1String("text")) };
    for (const QJsonValue& p : points) {
        const QJsonObject po = p.toObject();
        const QJsonValue ts = po.value(QLatin1String("ts"));
        const QJsonValue price = po.value(QLatin1String("price"));
        // Beyond ±2^53 ms an instant is no longer a date anyone can chart.
        if (!ts.isDouble() || !price.isDouble() || !std::isfinite(price.toDouble())
            || !(std::abs(ts.toDouble()) < 9007199254740992.0))
            return std::nullopt;
        // The bound checked above keeps this cast defined and, written as a negated less-than,
        // also turns away NaN. A fractional timestamp loses its fraction: 1500.7 becomes 1500.
        d.points.append({ qint64(ts.toDouble()), price.toDouble() });
    }
    return d;
}

} // namespace

QString drawingKindName(DrawingKind kind) { return entry(kind).name; }

std::optional<DrawingKind> drawingKindFromName(const QString& name)
{
    for (const KindName& k : KINDS)
        if (name == k.name)
            return k.kind;
    return std::nullopt;
}

int drawingPointCount(DrawingKind kind) { return entry(kind).points; }

QJsonObject drawingsJson(const QList<Drawing>& items)
{
    QJsonArray list;
    for (const Drawing& d : items) {
        // Timestamps travel as doubles: those within ±2^53, the range readItem accepts, pass
        // through the conversion unchanged.
        QJsonArray points;
        for (const DrawingPoint& p : d.points)
            points.append(QJsonObject {
                { QStringLiteral("ts"), double(p.ts) }, { QStringLiteral("price"), p.price } });
        QJsonObject o { { QStringLiteral("id"), d.id },
            { QStringLiteral("kind"), drawingKindName(d.kind) },
            { QStringLiteral("points"), points }, { QStringLiteral("color"), d.color } };
        if (!d.text.isEmpty())
            o.insert(QStringLiteral("text"), d.text);
        list.append(o);
    }
    return QJsonObject { { QStringLiteral("v"), 1 }, { QStringLiteral("items"), list } };
}

QList<Drawing> readDrawings(const QJsonValue& value)
{
    const QJsonObject o = value.toObject();
    const QJsonValue items = o.value(QLatin1String("items"));
    // A missing or non-numeric version reads as 0 and so fails here too.
    if (o.value(QLatin1String("v")).toDouble() != 1 || !items.isArray())
        throw json::BadRecord { QStringLiteral("drawings in a format this terminal cannot read") };
    QList<Drawing> out;
    for (const QJsonValue& item : items.toArray())
        if (std::optional<Drawing> d = readItem(item))
            out.append(std::move(*d));
    return out;
}

void fetchDrawings(QObject* context, const QString& symbol, Callback<QList<Drawing>> done)
{
    sendCall<QList<Drawing>>(context,
        ServiceCall { endpoints().dataApi, "GET", "/v1/drawings/" + encodeComponent(symbol),
            std::nullopt, QStringLiteral("drawings"), FailureRule::DetailOrNounStatus,
            QStringLiteral("data service") },
        readDrawings, std::move(done));
}

void saveDrawings(
    QObject* context, const QString& symbol, const QList<Drawing>& items, Callback<void> done)
{
    sendServiceCall(context,
        ServiceCall { endpoints().dataApi, "PUT", "/v1/drawings/" + encodeComponent(symbol),
            QJsonValue(drawingsJson(items)), QStringLiteral("drawings"),
            FailureRule::DetailOrNounStatus, QStringLiteral("data service") },
        [done = std::move(done)](Result<HttpResponse> answer) {
            // The body of the answer is ignored: success carries no value, and an error is passed
            // on to the caller.
            if (!answer) {
                done(tl::unexpected(answer.error()));
                return;
            }
            done({});
        });
}

} // namespace verdanix::core
