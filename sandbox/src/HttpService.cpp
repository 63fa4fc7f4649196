#include "HttpService.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

namespace sandbox {

namespace {

QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    default:
        return "OTHER";
    }
}

void send(QHttpServerResponder& responder, const Response& r)
{
    responder.write(r.body, QByteArrayLiteral("application/json"),
        static_cast<QHttpServerResponder::StatusCode>(r.status));
}

} // namespace

HttpService::HttpService(QString name, Handler handler, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_name(std::move(name))
    , m_handler(std::move(handler))
{ }

quint16 HttpService::listenLoopback(quint16 port) { return listen(QHostAddress::LocalHost, port); }

Response HttpService::dispatch(const Request& request) const
{
    try {
        return m_handler(request);
    } catch (const HttpError& e) {
        return Response::error(e.status(), e.detail());
    } catch (const std::exception& e) {
        qWarning("sandbox %s: internal error: %s", qPrintable(m_name), e.what());
        return Response::error(500, QStringLiteral("internal error"));
    }
}

bool HttpService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    if (request.body().size() > MAX_BODY_BYTES) {
        send(responder, Response::error(413, QStringLiteral("request body too large")));
        return true;
    }
    Request req;
    req.method = methodName(request.method());
    // The encoded form keeps %2F and %3A as sent, so every segment is decoded exactly once here.
    const QByteArray encodedPath = request.url().path(QUrl::FullyEncoded).toUtf8();
    if (!splitPath(encodedPath, &req.segments)) {
        send(responder, Response::error(404, QStringLiteral("not found")));
        return true;
    }
    req.query = request.query();
    req.body = request.body();
    req.authorization = request.value("Authorization");
    req.contentType = request.value("Content-Type");
    send(responder, dispatch(req));
    return true;
}

void HttpService::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    send(responder, Response::error(404, QStringLiteral("not found")));
}

} // namespace sandbox
