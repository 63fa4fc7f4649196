#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHttpServerResponder>
#include <QList>
#include <QPair>
#include <QString>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace verdanix::test {

/// One request as it reached the server: the raw method, the path and query exactly as
/// percent-encoded on the wire, the headers and the body.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const;
};

struct CannedResponse
{
    int status = 200;
    QByteArray body = "null";
    QByteArray contentType = "application/json";
};

/// An in-process HTTP server on a loopback port that records every request and answers with the
/// canned response of its handler. With holding on, answers are parked until released, so a test
/// can choose the order in which concurrent requests complete.
class RecordingServer final : public QAbstractHttpServer
{
    Q_OBJECT
public:
    RecordingServer();
    ~RecordingServer() override;

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>"
    QString baseUrl() const;

    void setHandler(std::function<CannedResponse(const RecordedRequest&)> handler);
    /// Answers every request with the same response.
    void answer(CannedResponse response);

    void setHolding(bool holding);
    qsizetype heldCount() const { return qsizetype(m_held.size()); }
    /// Held requests not released yet.
    qsizetype parkedCount() const
    {
        return std::count_if(
            m_held.cbegin(), m_held.cend(), [](const auto& held) { return held.has_value(); });
    }
    /// Sends the parked answer of the index-th held request (in arrival order).
    void release(qsizetype index);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    void clear() { m_requests.clear(); }

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Held
    {
        std::unique_ptr<QHttpServerResponder> responder;
        CannedResponse response;
    };
    static void send(QHttpServerResponder& responder, const CannedResponse& response);

    quint16 m_port = 0;
    std::function<CannedResponse(const RecordedRequest&)> m_handler;
    QList<RecordedRequest> m_requests;
    bool m_holding = false;
    std::deque<std::optional<Held>> m_held;
};

} // namespace verdanix::test
