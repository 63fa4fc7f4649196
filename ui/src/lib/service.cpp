/*
 * Sends REST calls and turns each outcome into one Result for the caller's callback. sendJsonCall
 * wraps sendServiceCall, which builds the request and hands it to sendRequest; the answer travels
 * back through the same layers, and an error found in an inner one reaches the caller without any
 * parsing. Errors from sendRequest pass through unchanged, while a status outside 200 to 299 or an
 * unparsable body gets its text here.
 */
#include "service.h"

#include "auth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace verdanix::core {

QString failureMessage(FailureRule rule, const QString& noun, const HttpResponse& response)
{
    const QString status = QString::number(response.status);
    switch (rule) {
    case FailureRule::NounStatus:
        return noun + QLatin1Char(' ') + status;
    case FailureRule::DetailOrNounStatus:
        return detailOf(response.body).value_or(noun + QLatin1Char(' ') + status);
    case FailureRule::DetailOrStatus:
        return detailOf(response.body).value_or(status);
    }
    // Reached when `rule` holds none of the listed values, since each case returns.
    return status;
}

void sendServiceCall(QObject* context, const ServiceCall& call, Callback<HttpResponse> done)
{
    HttpRequest request { call.method, joinUrl(call.base, call.encodedPath), authHeaders(),
        std::nullopt };
    if (call.body) {
        request.headers.append(
            qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        // QJsonDocument holds only objects and arrays; every body we send is an object.
        request.body = QJsonDocument(call.body->toObject()).toJson(QJsonDocument::Compact);
    }
    // The lambda copies what it needs out of `call`, which is a reference and may be gone by the
    // time the answer arrives.
    sendRequest(context, request,
        [rule = call.rule, noun = call.noun, done = std::move(done)](Result<HttpResponse> answer) {
            if (!answer) {
                done(tl::unexpected(answer.error()));
                return;
            }
            // A 304 fails here just as a 404 does.
            if (answer->status < 200 || answer->status > 299) {
                done(fail(failureMessage(rule, noun, *answer)));
                return;
            }
            done(std::move(*answer));
        });
}

QString unreadableAnswer(const QString& service, int status)
{
    return QStringLiteral("%1 sent an unreadable answer (%2)").arg(service).arg(status);
}

void sendJsonCall(QObject* context, const ServiceCall& call, Callback<QJsonValue> done)
{
    sendServiceCall(context, call,
        [service = call.service, done = std::move(done)](Result<HttpResponse> answer) {
            if (!answer) {
                done(tl::unexpected(answer.error()));
                return;
            }
            Result<QJsonValue> json = parseJsonBody(answer->body);
            // The parser's own words ("illegal number") tell the user nothing; who answered
            // and how does.
            if (!json)
                done(fail(unreadableAnswer(service, answer->status)));
            else
                done(std::move(json));
        });
}

} // namespace verdanix::core
