/*
 * Answers HTTP requests on a loopback port from a replaceable handler and keeps a copy of each
 * request for the test to inspect. An incoming request is recorded, passed to the handler, and
 * then either answered at once or parked with its finished response until release() sends it. The
 * handler runs on arrival even while holding, so replacing it later leaves parked answers as they
 * were.
 */
#include "RecordingServer.h"

#include <QHostAddress>
#include <QHttpServerRequest>

namespace verdanix::test {

namespace {
QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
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
    case QHttpServerRequest::Method::Connect:
        return "CONNECT";
    case QHttpServerRequest::Method::Trace:
        return "TRACE";
    default:
        return "UNKNOWN";
    }
}
} // namespace

// Names match without regard to case. A header with an empty value counts as present, which the
// result of header() alone cannot show.
bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

RecordingServer::RecordingServer()
{
    m_port = listen(QHostAddress::LocalHost, 0);
    m_handler = [](const RecordedRequest&) { return CannedResponse {}; };
}

RecordingServer::~RecordingServer() = default;

QString RecordingServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void RecordingServer::setHandler(std::function<CannedResponse(const RecordedRequest&)> handler)
{
    m_handler = std::move(handler);
}

void RecordingServer::answer(CannedResponse response)
{
    m_handler = [response](const RecordedRequest&) { return response; };
}

// Affects only requests that arrive afterwards; turning it off does not send the answers already
// parked.
void RecordingServer::setHolding(bool holding) { m_holding = holding; }

void RecordingServer::release(qsizetype index)
{
    // A released slot is emptied, not erased, so indexes stay fixed: after release(0) the second
    // held request is still number 1. A second release of the same index does nothing, and at()
    // throws for an index out of range.
    std::optional<Held>& held = m_held.at(size_t(index));
    if (!held)
        return;
    send(*held->responder, held->response);
    held.reset();
}

void RecordingServer::send(QHttpServerResponder& responder, const CannedResponse& response)
{
    responder.write(
        response.body, response.contentType, QHttpServerResponder::StatusCode(response.status));
}

bool RecordingServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    RecordedRequest recorded {
        methodName(request.method()),
        request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority),
        request.headers(),
        request.body(),
    };
    // Recorded before the handler runs, so the handler already finds this request last in
    // requests().
    m_requests.append(recorded);
    const CannedResponse response = m_handler(recorded);
    auto responder = std::make_unique<QHttpServerResponder>(makeResponder(request, socket));
    if (m_holding) {
        m_held.push_back(Held { std::move(responder), response });
        return true;
    }
    send(*responder, response);
    return true;
}

// handleRequest() returns true on both of its paths, so no request is left over for this.
void RecordingServer::missingHandler(const QHttpServerRequest&, QTcpSocket*) { }

} // namespace verdanix::test
