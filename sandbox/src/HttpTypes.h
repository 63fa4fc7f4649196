#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <stdexcept>

namespace sandbox {

/// One decoded request as the services see it. Path segments are percent-decoded exactly once,
/// so "dm%3Aalice%3Abob" arrives as "dm:alice:bob" and an encoded slash stays inside its segment.
struct Request
{
    QByteArray method; ///< upper case: GET, PUT, POST, DELETE, ...
    QStringList segments; ///< decoded path segments, without the empty leading one
    QUrlQuery query;
    QByteArray body;
    QByteArray authorization; ///< raw "Authorization" header value, empty when absent
    QByteArray contentType;
    QString peer; ///< the client's address

    /// Decoded value of query key @p key, or @p fallback when absent.
    QString queryValue(const QString& key, const QString& fallback = {}) const;
    bool hasQuery(const QString& key) const { return query.hasQueryItem(key); }
};

/// One answer: status and JSON body, or a promise of one.
struct Response
{
    using Deliver = std::function<void(const Response&)>;

    int status = 200;
    QByteArray body;
    /// Set for an answer that comes later (work done on another thread): the server calls it
    /// once with the function that sends the answer, which must run on the server's thread.
    std::function<void(Deliver)> later;

    static Response json(const QJsonValue& value, int status = 200);
    static Response error(int status, const QString& detail);
    static Response deferred(std::function<void(Deliver)> start);
};

/// Thrown anywhere inside a request handler; the server turns it into {"detail": ...}.
class HttpError : public std::runtime_error
{
public:
    HttpError(int status, const QString& detail)
        : std::runtime_error(detail.toStdString())
        , m_status(status)
        , m_detail(detail)
    { }
    int status() const { return m_status; }
    const QString& detail() const { return m_detail; }

private:
    int m_status;
    QString m_detail;
};

/// Runs @p handler and turns what it throws into an answer: HttpError into its status and
/// detail, anything else into a 500 (logged under @p service) so a fault never ends the process.
Response respond(const QString& service, const std::function<Response()>& handler);

/// Parses a request body as a JSON object; anything else is a 422.
QJsonObject parseJsonObject(const QByteArray& body);

/// Splits an encoded path into decoded segments. Returns false for paths that cannot name a
/// resource (empty segments, "." or ".." in any form, invalid UTF-8 after decoding).
bool splitPath(const QByteArray& encodedPath, QStringList* segments);

/// A JSON number that may be absent: NaN and infinities become null.
QJsonValue numberOrNull(double v);

} // namespace sandbox
