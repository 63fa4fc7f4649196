#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QLocalSocket>
#include <QString>

#include <optional>

namespace verdanix::ctl {

/// The exit statuses of verdanix-ctl.
enum Status { OK = 0, REFUSED = 1, USAGE = 2, NO_TERMINAL = 3 };

/// The socket of the running terminal: $XDG_RUNTIME_DIR/verdanix/api.sock.
QString defaultSocketPath();

/// A blocking client of the automation API for a command-line program: one request at a time,
/// notifications read as they come.
class CtlClient
{
public:
    /// Connects; false when no terminal answers at `path`.
    bool connectTo(const QString& path, int timeoutMs = 3000);
    /// Sends a request and waits for its answer; notifications that come first are queued.
    /// None when the connection ends first.
    std::optional<QJsonObject> call(const QString& method, const QJsonObject& params = {});
    /// The next notification, waiting as long as it takes; none when the connection ends.
    std::optional<QJsonObject> nextNotification();

private:
    std::optional<QJsonObject> readMessage();

    QLocalSocket m_socket;
    QByteArray m_buffer;
    QList<QJsonObject> m_queued;
    int m_nextId = 0;
};

} // namespace verdanix::ctl
