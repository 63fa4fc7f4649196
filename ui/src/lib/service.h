#pragma once

#include "Error.h"
#include "http.h"
#include "json.h"

#include <QFutureWatcher>
#include <QJsonValue>
#include <QString>
#include <QtConcurrent>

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

/// Parses `body` as JSON and converts it with `read` on a worker thread of the global pool, then
/// calls `done` on the thread of `context` (the GUI thread), never after `context` is gone. A body
/// that is no JSON fails with `unreadableAnswer(service, status)`, a bad record with its message.
/// `read` must touch nothing but its argument.
template <typename T, typename Read>
void decodeOffThread(
    QObject* context, QByteArray body, int status, QString service, Read read, Callback<T> done)
{
    auto* watcher = new QFutureWatcher<Result<T>>(context);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, watcher, [watcher, done = std::move(done)] {
            watcher->deleteLater();
            // Taken, not copied: a copy would share every list with the one the future keeps,
            // and the first write to each would copy it whole on this thread.
            done(watcher->future().takeResult());
        });
    watcher->setFuture(
        QtConcurrent::run([body = std::move(body), status, service = std::move(service),
                              read = std::move(read)]() -> Result<T> {
            Result<QJsonValue> json = parseJsonBody(body);
            if (!json)
                return fail(unreadableAnswer(service, status));
            try {
                return read(*json);
            } catch (const json::BadRecord& bad) {
                return fail(bad.message);
            }
        }));
}

/// sendCall for answers that may be large (years of bars): the parse and `read` run off the GUI
/// thread, so that no answer of any size stalls it; `done` runs on the GUI thread as with
/// sendCall, in the order the decodes finish.
template <typename T, typename Read>
void sendCallOffThread(QObject* context, const ServiceCall& call, Read read, Callback<T> done)
{
    sendServiceCall(context, call,
        [context, service = call.service, read = std::move(read), done = std::move(done)](
            Result<HttpResponse> answer) mutable {
            if (!answer) {
                done(tl::unexpected(answer.error()));
                return;
            }
            decodeOffThread<T>(context, std::move(answer->body), answer->status, service,
                std::move(read), std::move(done));
        });
}

} // namespace verdanix::core
