#include "api/ApiServer.h"

#include "api/ApiConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/stat.h>

namespace verdanix::api {

ApiServer::ApiServer(TerminalPort& port, ApiLimits limits, core::ClockFn clock, QObject* parent)
    : QObject(parent)
    , m_port(port)
    , m_limits(limits)
    , m_clock(std::move(clock))
    , m_server(new QLocalServer(this))
{
    // Each loop below walks a copy: a client that cannot keep up leaves the list while it runs.
    connect(m_server, &QLocalServer::newConnection, this, &ApiServer::onNewConnection);
    connect(&m_port, &TerminalPort::quoteChanged, this, [this](const QString& symbol) {
        for (ApiConnection* client : QList<ApiConnection*>(m_clients))
            client->onQuote(symbol);
    });
    connect(&m_port, &TerminalPort::alertFired, this, [this](const QJsonObject& alert) {
        for (ApiConnection* client : QList<ApiConnection*>(m_clients))
            client->onAlert(alert);
    });
    connect(&m_port, &TerminalPort::logWritten, this, [this](const QString& line) {
        for (ApiConnection* client : QList<ApiConnection*>(m_clients))
            client->onLog(line);
    });
}

ApiServer::~ApiServer()
{
    close();
    // Clients already dropped wait for their deferred deletion; they go now, while the list
    // they leave on the way out still exists.
    qDeleteAll(findChildren<ApiConnection*>(QString(), Qt::FindDirectChildrenOnly));
}

bool ApiServer::isListening() const { return m_server->isListening(); }

ApiResult<void> ApiServer::listen(const QString& socketPath)
{
    close();
    if (QFileInfo(socketPath).isSymLink() || QFileInfo::exists(socketPath)) {
        // A terminal that still answers keeps its socket; a file nobody answers is left over.
        QLocalSocket probe;
        probe.connectToServer(socketPath);
        if (probe.waitForConnected(500))
            return refuse(code::FAILED,
                QStringLiteral("another terminal serves the API at %1").arg(socketPath));
        QFile::remove(socketPath);
    }
    if (!m_server->listen(socketPath))
        return refuse(code::FAILED,
            QStringLiteral("cannot serve the API at %1: %2")
                .arg(socketPath, m_server->errorString()));
    // The folder already keeps other users out; the socket's own mode says the same.
    if (::chmod(QFile::encodeName(socketPath).constData(), 0600) != 0) {
        m_server->close();
        return refuse(
            code::FAILED, QStringLiteral("cannot restrict %1 to its owner").arg(socketPath));
    }
    m_path = socketPath;
    return {};
}

void ApiServer::close()
{
    const QList<ApiConnection*> clients = std::exchange(m_clients, {});
    for (ApiConnection* client : clients)
        delete client;
    if (m_server->isListening())
        m_server->close();
    m_path.clear();
}

void ApiServer::onNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        auto* client = new ApiConnection(*this, socket);
        if (m_clients.size() >= m_limits.maxClients) {
            client->refuseAndClose(code::TOO_MANY_CLIENTS,
                QStringLiteral("too many clients: at most %1 at a time").arg(m_limits.maxClients));
            continue;
        }
        m_clients << client;
        emit clientCountChanged(clientCount());
    }
}

void ApiServer::forget(ApiConnection* client)
{
    if (m_clients.removeOne(client))
        emit clientCountChanged(clientCount());
}

} // namespace verdanix::api
