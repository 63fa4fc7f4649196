/*
 * Exchanges JSON-RPC messages with the terminal over a local socket, one compact JSON object to a
 * line. Requests and notifications share one reader, which cuts lines out of a buffer kept between
 * calls. Notifications that arrive while an answer is awaited are queued, and the queue is emptied
 * before the socket is read for further ones.
 */
#include "CtlClient.h"

#include <QDir>
#include <QJsonDocument>
#include <QStandardPaths>

namespace verdanix::ctl {

QString defaultSocketPath()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(runtime).filePath(QStringLiteral("verdanix/api.sock"));
}

bool CtlClient::connectTo(const QString& path, int timeoutMs)
{
    m_socket.connectToServer(path);
    return m_socket.waitForConnected(timeoutMs);
}

std::optional<QJsonObject> CtlClient::readMessage()
{
    // The buffer is searched before the socket, since one read can bring several lines. After
    // "A\nB\nC" A and B are served without waiting, and C stays until its newline comes.
    for (;;) {
        const qsizetype nl = m_buffer.indexOf('\n');
        if (nl >= 0) {
            const QByteArray line = m_buffer.left(nl);
            m_buffer.remove(0, nl + 1);
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            // A line that is not a JSON object is skipped, not taken for the end of the stream.
            if (doc.isObject())
                return doc.object();
            continue;
        }
        // Bytes received before a disconnect are still read out; the end is reported once none are
        // left.
        if (m_socket.state() != QLocalSocket::ConnectedState && m_socket.bytesAvailable() == 0)
            return std::nullopt;
        if (!m_socket.waitForReadyRead(-1) && m_socket.bytesAvailable() == 0)
            return std::nullopt;
        m_buffer += m_socket.readAll();
    }
}

std::optional<QJsonObject> CtlClient::call(const QString& method, const QJsonObject& params)
{
    const int id = ++m_nextId;
    QJsonObject request { { QStringLiteral("jsonrpc"), QStringLiteral("2.0") },
        { QStringLiteral("id"), id }, { QStringLiteral("method"), method } };
    if (!params.isEmpty())
        request.insert(QStringLiteral("params"), params);
    m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    m_socket.waitForBytesWritten(-1);
    while (std::optional<QJsonObject> message = readMessage()) {
        if (message->contains(QLatin1String("method"))) {
            m_queued << *message;
            continue;
        }
        // An error about a line the terminal could not read has no id; it answers this one.
        const QJsonValue answered = message->value(QLatin1String("id"));
        // Answers with another id are dropped.
        if (answered == QJsonValue(id) || answered.isNull())
            return message;
    }
    return std::nullopt;
}

std::optional<QJsonObject> CtlClient::nextNotification()
{
    if (!m_queued.isEmpty())
        return m_queued.takeFirst();
    while (std::optional<QJsonObject> message = readMessage()) {
        if (message->contains(QLatin1String("method")))
            return message;
    }
    return std::nullopt;
}

} // namespace verdanix::ctl
