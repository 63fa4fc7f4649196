/*
 * Turns a client's JSON list of chart drawings into the form that is stored, or throws at the
 * first thing wrong with it. canonical() checks the envelope, then passes each entry to item(),
 * which builds a new object from checked values instead of editing the input, so unknown fields
 * drop out. The set of ids seen so far is the one piece of state shared between entries, and it
 * lives for a single call.
 */
#include "Drawings.h"

#include "HttpTypes.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace sandbox::drawings {

namespace {

// The index counts from 0, so the first drawing is reported as "item 0". Since this never returns,
// callers go on as if the check had passed.
[[noreturn]] void refuse(int index, const QString& why)
{
    // The reason is substituted last, so a "%1" inside client text quoted in it is left as it
    // stands.
    throw HttpError(422, QStringLiteral("item %1: %2").arg(index).arg(why));
}

// Doubles as the list of known kinds: 0 means unknown, and item() refuses it. A new kind needs an
// entry here and in that error message.
int pointsFor(const QString& kind)
{
    if (kind == QLatin1String("hline") || kind == QLatin1String("vline")
        || kind == QLatin1String("text"))
        return 1;
    if (kind == QLatin1String("trend") || kind == QLatin1String("ray")
        || kind == QLatin1String("rect") || kind == QLatin1String("fib"))
        return 2;
    return 0;
}

double finite(const QJsonObject& o, const char* key, int index)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined())
        refuse(index, QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    // QJsonDocument reads 1e400 as infinity and keeps it a number: check the value itself.
    if (!v.isDouble() || !std::isfinite(v.toDouble()))
        refuse(index, QStringLiteral("\"%1\" must be a finite number").arg(QLatin1String(key)));
    return v.toDouble();
}

// For an optional field, absent and null both give an empty string; a required one must be
// present, and null fails as not being text.
QString text(const QJsonObject& o, const char* key, int index, bool optional)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || (optional && v.isNull())) {
        if (!optional)
            refuse(index, QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
        return {};
    }
    if (!v.isString())
        refuse(index, QStringLiteral("\"%1\" must be text").arg(QLatin1String(key)));
    return v.toString();
}

QJsonObject item(const QJsonValue& value, int index, QSet<QString>& ids)
{
    if (!value.isObject())
        refuse(index, QStringLiteral("must be an object"));
    const QJsonObject o = value.toObject();
    const QString id = text(o, "id", index, false);
    if (id.isEmpty() || id.size() > MAX_ID_CHARS)
        refuse(index, QStringLiteral("\"id\" must be 1 to %1 characters").arg(MAX_ID_CHARS));
    if (ids.contains(id))
        refuse(index, QStringLiteral("duplicate id \"%1\"").arg(id));
    // Ids need to be unique only within one body, and the comparison is case-sensitive.
    ids.insert(id);
    const QString kind = text(o, "kind", index, false);
    const int want = pointsFor(kind);
    if (!want)
        refuse(index,
            QStringLiteral("unknown kind \"%1\": use trend, ray, hline, vline, rect, fib or text")
                .arg(kind.left(40)));
    const QJsonValue pts = o.value(QLatin1String("points"));
    if (!pts.isArray())
        refuse(index, QStringLiteral("\"points\" must be a list"));
    // The count must match exactly: a "trend" with three points is refused, not cut to two.
    if (pts.toArray().size() != want)
        refuse(index,
            QStringLiteral("a %1 takes %2 point%3, not %4")
                .arg(kind)
                .arg(want)
                .arg(want == 1 ? "" : "s")
                .arg(pts.toArray().size()));
    QJsonArray points;
    for (const QJsonValue& p : pts.toArray()) {
        if (!p.isObject())
            refuse(index, QStringLiteral("each point must be an object"));
        const QJsonObject po = p.toObject();
        points.append(QJsonObject {
            { "ts", finite(po, "ts", index) }, { "price", finite(po, "price", index) } });
    }
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    const QString color = text(o, "color", index, false);
    if (!colour.match(color).hasMatch())
        refuse(index, QStringLiteral("\"color\" must be #rrggbb"));
    const QString note = text(o, "text", index, true);
    if (note.size() > MAX_TEXT_CHARS)
        refuse(index, QStringLiteral("\"text\" is longer than %1 characters").arg(MAX_TEXT_CHARS));
    QJsonObject out { { "id", id }, { "kind", kind }, { "points", points }, { "color", color } };
    // Missing, null and "" notes all end up as no "text" key, so equal drawings get equal output.
    if (!note.isEmpty())
        out.insert(QStringLiteral("text"), note);
    return out;
}

} // namespace

QByteArray canonical(const QByteArray& body)
{
    // Checked before parsing, so an oversized body costs no JSON work. Exactly 262144 bytes still
    // passes.
    if (body.size() > MAX_BODY_BYTES)
        throw HttpError(
            413, QStringLiteral("drawings larger than %1 KiB").arg(MAX_BODY_BYTES / 1024));
    const QJsonObject doc = parseJsonObject(body);
    const QJsonValue v = doc.value(QLatin1String("v"));
    // The number 1.0 passes as well, but the string "1" does not.
    if (!v.isDouble() || v.toDouble() != 1)
        throw HttpError(422, QStringLiteral("\"v\" must be 1"));
    const QJsonValue list = doc.value(QLatin1String("items"));
    if (!list.isArray())
        throw HttpError(422, QStringLiteral("\"items\" must be a list"));
    const QJsonArray in = list.toArray();
    if (in.size() > MAX_ITEMS)
        throw HttpError(422,
            QStringLiteral("%1 drawings: at most %2 per symbol").arg(in.size()).arg(MAX_ITEMS));
    QJsonArray items;
    QSet<QString> ids;
    // One bad entry rejects the whole body, as the exception leaves before anything is returned.
    for (int i = 0; i < in.size(); ++i)
        items.append(item(in[i], i, ids));
    return QJsonDocument(QJsonObject { { "v", 1 }, { "items", items } })
        .toJson(QJsonDocument::Compact);
}

// Has the same shape as a stored document, so readers need no special case, and canonical() would
// accept it.
QByteArray empty() { return QByteArrayLiteral("{\"v\":1,\"items\":[]}"); }

} // namespace sandbox::drawings
