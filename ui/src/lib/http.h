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

/// The largest answer body taken in. The biggest legitimate answers (a year of minute bars, a
/// full roster) are a few MiB; a body past this is a fault or an attack, and holding it would
/// cost the process its memory. Refused from the announced length, or while it arrives.
inline constexpr qint64 MAX_BODY_BYTES = 16 * 1024 * 1024;

/// How long a request may wait for its whole answer. A service that accepts a request and never
/// answers would otherwise leave the waiting view (a LOGIN button at "…") stuck for good.
inline constexpr int REQUEST_TIMEOUT_MS = 30'000;

/// Object name of a request's deadline timer, so tests can tell it from the program's own waits.
inline constexpr const char* REQUEST_DEADLINE_NAME = "verdanix.http.deadline";

/// The failure texts of the two limits above.
QString bodyTooLargeMessage();
QString requestTimedOutMessage();

/// Sends one request and calls `done` on the GUI thread with the status and body, or with the
/// transport's own failure text (also when the connection broke after the status arrived). A URL
/// outside the connect policy fails without anything being sent. When `context` is destroyed
/// first, `done` never runs. No retry, no cookies kept or sent, and redirects are not followed (a
/// 3xx is an answer like any other). A body past MAX_BODY_BYTES and an answer that is not whole
/// after REQUEST_TIMEOUT_MS (on the injectable clock) fail the request. A request that is not
/// GET or HEAD is never sent twice: when its connection closes before the answer, it fails.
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
