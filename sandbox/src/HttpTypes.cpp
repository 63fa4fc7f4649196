/*
 * Shapes handler results into JSON answers and decodes the parts of a request that handlers read.
 * The path is split before the handler runs inside respond(), where a thrown HttpError, such as
 * the 422 from parseJsonObject(), becomes an error body. A deferred answer carries a function to
 * call instead of a finished body.
 */
#include "HttpTypes.h"

#include <QJsonParseError>
#include <QUrl>

#include <cmath>

namespace sandbox {

// A key that is present with an empty value yields the empty string, not the fallback; of repeated
// keys the first one counts.
QString Request::queryValue(const QString& key, const QString& fallback) const
{
    if (!query.hasQueryItem(key))
        return fallback;
    return query.queryItemValue(key, QUrl::FullyDecoded);
}

Response Response::json(const QJsonValue& value, int status)
{
    Response r;
    r.status = status;
    if (value.isObject())
        r.body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    else if (value.isArray())
        r.body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    else if (value.isNull() || value.isUndefined())
        r.body = "null";
    else {
        // Scalars: QJsonDocument only wraps containers, so wrap and strip.
        QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
        // The number 42 is serialized as [42]; dropping the first and last byte leaves 42.
        r.body = wrapped.mid(1, wrapped.size() - 2);
    }
    return r;
}

Response Response::error(int status, const QString& detail)
{
    return json(QJsonObject { { "detail", detail } }, status);
}

Response Response::deferred(std::function<void(Deliver)> start)
{
    Response r;
    r.later = std::move(start);
    return r;
}

Response respond(const QString& service, const std::function<Response()>& handler)
{
    // HttpError derives from std::exception, so its catch has to come first, or each deliberate
    // status would turn into a 500.
    try {
        return handler();
    } catch (const HttpError& e) {
        return Response::error(e.status(), e.detail());
    } catch (const std::exception& e) {
        qWarning("sandbox %s: internal error: %s", qPrintable(service), e.what());
        return Response::error(500, QStringLiteral("internal error"));
    }
}

QJsonObject parseJsonObject(const QByteArray& body)
{
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &err);
    if (err.error != QJsonParseError::NoError)
        throw HttpError(422, QStringLiteral("malformed JSON body: %1").arg(err.errorString()));
    if (!doc.isObject())
        throw HttpError(422, QStringLiteral("request body must be a JSON object"));
    return doc.object();
}

bool splitPath(const QByteArray& encodedPath, QStringList* segments)
{
    segments->clear();
    if (!encodedPath.startsWith('/'))
        return false;
    // Splitting comes before decoding: /a%2Fb/c gives the two segments "a/b" and "c", where
    // decoding first would give three.
    const QList<QByteArray> raw = encodedPath.mid(1).split('/');
    for (const QByteArray& part : raw) {
        // The path "/" alone, a trailing slash and a doubled slash each leave an empty part and
        // are refused here.
        if (part.isEmpty())
            return false;
        const QByteArray bytes = QByteArray::fromPercentEncoding(part);
        const QString decoded = QString::fromUtf8(bytes);
        // Round-trip check rejects byte sequences that are not UTF-8.
        if (decoded.toUtf8() != bytes)
            return false;
        if (decoded == QLatin1String(".") || decoded == QLatin1String(".."))
            return false;
        if (decoded.contains(QChar(0)))
            return false;
        segments->append(decoded);
    }
    return true;
}

QJsonValue numberOrNull(double v)
{
    if (!std::isfinite(v))
        return QJsonValue(QJsonValue::Null);
    return QJsonValue(v);
}

} // namespace sandbox
