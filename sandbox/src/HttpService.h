#pragma once

#include "HttpTypes.h"
#include "ServiceLimits.h"

#include <QAbstractHttpServer>

#include <functional>

namespace sandbox {

/// A loopback HTTP listener that hands every request, decoded, to one handler function.
///
/// Subclassing the abstract server (instead of QHttpServer's router) keeps raw control over
/// the encoded path, the method and the status: routing happens in the handler. Exceptions of
/// type HttpError become {"detail": ...} answers; any other exception becomes a 500, so a
/// faulty handler never takes the process down. A handler may also answer later
/// (Response::deferred). Runs on the thread that owns it.
///
/// Every connection is watched below the HTTP parser: a body over the limit is refused on its
/// Content-Length before it is read (413), a body without a Content-Length is refused (411),
/// oversized headers too (431); a request that does not arrive whole in time gets 408, and an
/// idle connection is closed. Requests whose Host is not this listener's loopback address are
/// refused (421), which keeps pages that rebind a name to 127.0.0.1 out.
class HttpService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request&)>;

    explicit HttpService(
        QString name, Handler handler, HttpOptions options = {}, QObject* parent = nullptr);

    /// Binds 127.0.0.1:@p port (0 = any free port). Returns the bound port, 0 on failure.
    quint16 listenLoopback(quint16 port);
    const QString& name() const { return m_name; }

    /// Decodes @p request and runs the handler; public so tests can route without sockets.
    Response dispatch(const Request& request) const;

    /// Whether a Host header value names this service at 127.0.0.1, localhost or [::1] on
    /// @p port (a Host without a port is taken as meant for it).
    static bool isOwnHost(const QByteArray& host, quint16 port);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QString m_name;
    Handler m_handler;
    HttpOptions m_options;
    quint16 m_port = 0;
};

} // namespace sandbox
