#pragma once

#include "Error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;
class QNetworkAccessManager;

namespace verdanix::core {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct HttpRequest
{
    QByteArray method;
    QUrl url;
    HeaderList headers;
    std::optional<QByteArray> body; ///< none: the request carries no body at all
};

struct HttpResponse
{
    int status = 0;
    QByteArray body;
};

using HttpCallback = std::function<void(Result<HttpResponse>)>;

/// Sends one request and calls `done` on the GUI thread with the status and body, or with the
/// transport's own failure text (also when the connection broke after the status arrived). A URL
/// outside the connect policy fails without anything being sent. When `context` is destroyed
/// first, `done` never runs. No time-out, no retry, no cookies kept or sent, and redirects are
/// not followed (a 3xx is an answer like any other).
void sendRequest(QObject* context, const HttpRequest& request, HttpCallback done);

/// Percent-encodes text as one URI component: UTF-8 bytes, everything but ASCII letters, digits
/// and - _ . ! ~ * ' ( ) written as %XX.
QByteArray encodeComponent(const QString& text);

/// Builds a URL from a base address and an already-encoded path and query, keeping the encoding
/// exactly as given.
QUrl joinUrl(const QString& base, const QByteArray& encodedPathAndQuery);

/// The network access manager of the GUI thread (created on first use).
QNetworkAccessManager& networkManager();

/// Message of a non-success answer: the body's non-empty "detail" text when the body is a JSON
/// object carrying one, otherwise none.
std::optional<QString> detailOf(const QByteArray& body);

/// Parses a success body; the failure text is the JSON parser's.
Result<QJsonValue> parseJsonBody(const QByteArray& body);

} // namespace verdanix::core
