#pragma once

#include "Error.h"
#include "http.h"
#include "json.h"

#include <QJsonValue>
#include <QString>

#include <functional>
#include <optional>

class QObject;

namespace verdanix::core {

template <typename T> using Callback = std::function<void(Result<T>)>;

/// How a non-success status becomes the error text.
enum class FailureRule {
    NounStatus, ///< "<noun> <status>"; the body is not read
    DetailOrNounStatus, ///< the body's non-empty "detail", else "<noun> <status>"
    DetailOrStatus, ///< the body's non-empty "detail", else "<status>" alone
};

QString failureMessage(FailureRule rule, const QString& noun, const HttpResponse& response);

/// One REST call of a service client: `base` + `encodedPath`, the session's bearer header, a
/// JSON body with its content type when `body` is given.
struct ServiceCall
{
    QString base;
    QByteArray method;
    QByteArray encodedPath;
    std::optional<QJsonValue> body;
    QString noun;
    FailureRule rule = FailureRule::NounStatus;
    /// Who answers, as the user knows it ("analytics service"): named when its answer is not
    /// readable.
    QString service;
};

/// The text of a success answer that is no JSON: "analytics service sent an unreadable answer
/// (200)".
QString unreadableAnswer(const QString& service, int status);

/// Sends the call; a success answer is handed over as the raw response (body unread).
void sendServiceCall(QObject* context, const ServiceCall& call, Callback<HttpResponse> done);

/// Sends the call and parses a success body as JSON; a body that is no JSON fails with
/// `unreadableAnswer`.
void sendJsonCall(QObject* context, const ServiceCall& call, Callback<QJsonValue> done);

/// Sends the call and converts the parsed JSON with `read`; a record that `read` finds bad
/// (json::BadRecord) fails the call with its message.
template <typename T, typename Read>
void sendCall(QObject* context, const ServiceCall& call, Read read, Callback<T> done)
{
    sendJsonCall(
        context, call, [read = std::move(read), done = std::move(done)](Result<QJsonValue> json) {
            if (!json) {
                done(tl::unexpected(json.error()));
                return;
            }
            std::optional<T> value;
            try {
                value.emplace(read(*json));
            } catch (const json::BadRecord& bad) {
                done(fail(bad.message));
                return;
            }
            done(std::move(*value));
        });
}

} // namespace verdanix::core
