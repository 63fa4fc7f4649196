#pragma once

#include "api/ApiError.h"
#include "api/TerminalPort.h"
#include "lib/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;

namespace verdanix::api {

class ApiConnection;

/// The limits that keep one script from hurting the terminal or the others.
struct ApiLimits
{
    int maxClients = 16;
    qint64 maxLineBytes = 1 << 20; ///< a request line, its newline excluded
    int requestsPerSecond = 100; ///< per client; beyond that requests are refused
    /// Output a client has not read yet, beyond which it is dropped (as the gateway drops a
    /// connection that does not read).
    qint64 maxPendingBytes = 8 << 20;
    int quoteIntervalMs = 100; ///< at most one quote notification per symbol and client
};

/// The automation API: JSON-RPC 2.0, one JSON object per line each way, on a Unix socket that
/// only the user can reach. Every request is answered on the GUI thread from `port`; a client
/// that does not read its answers is dropped, never waited for.
class ApiServer final : public QObject
{
    Q_OBJECT
public:
    /// `clock` (epoch ms; the system clock when empty) paces the request limit and quote
    /// conflation.
    explicit ApiServer(TerminalPort& port, ApiLimits limits = {}, core::ClockFn clock = {},
        QObject* parent = nullptr);
    ~ApiServer() override;

    /// Serves on `socketPath` inside a folder prepared by prepareFolder(). A socket file left by
    /// a terminal that ended is replaced; one that a running terminal serves is not.
    ApiResult<void> listen(const QString& socketPath);
    void close();
    QString path() const { return m_path; }
    bool isListening() const;
    int clientCount() const { return int(m_clients.size()); }

    TerminalPort& port() { return m_port; }
    const ApiLimits& limits() const { return m_limits; }
    qint64 now() const { return m_clock ? m_clock() : core::nowMs(); }

signals:
    void clientCountChanged(int count);

private:
    friend class ApiConnection;
    void onNewConnection();
    void forget(ApiConnection* client);

    TerminalPort& m_port;
    ApiLimits m_limits;
    core::ClockFn m_clock;
    QLocalServer* m_server;
    QString m_path;
    QList<ApiConnection*> m_clients;
};

} // namespace verdanix::api
