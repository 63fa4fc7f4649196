#pragma once

#include "HttpTypes.h"

#include <QAbstractHttpServer>

#include <functional>

namespace sandbox {

/// A loopback HTTP listener that hands every request, decoded, to one handler function.
///
/// Subclassing the abstract server (instead of QHttpServer's router) keeps raw control over
/// the encoded path, the method and the status: routing happens in the handler. Exceptions of
/// type HttpError become {"detail": ...} answers; any other exception becomes a 500, so a
/// faulty handler never takes the process down. Runs on the thread that owns it.
class HttpService : public QAbstractHttpServer
{
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request&)>;

    /// Largest body accepted; larger requests get 413 before the handler runs.
    static constexpr qsizetype MAX_BODY_BYTES = 1 << 20;

    explicit HttpService(QString name, Handler handler, QObject* parent = nullptr);

    /// Binds 127.0.0.1:@p port (0 = any free port). Returns the bound port, 0 on failure.
    quint16 listenLoopback(quint16 port);
    const QString& name() const { return m_name; }

    /// Decodes @p request and runs the handler; public so tests can route without sockets.
    Response dispatch(const Request& request) const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    QString m_name;
    Handler m_handler;
};

} // namespace sandbox
