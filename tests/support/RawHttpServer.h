#pragma once

#include <QByteArrayList>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace verdanix::test {

/// A loopback HTTP peer that answers every request with the same raw bytes and then closes the
/// connection once the whole request is in, so a test can send what no well-behaved server sends: a
/// status line followed by a body cut short, or headers a real server would add. Records the head
/// of each request.
class RawHttpServer final : public QTcpServer
{
public:
    explicit RawHttpServer(QByteArray reply)
        : m_reply(std::move(reply))
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray& pending = m_pending[socket];
                    pending += socket->readAll();
                    const qsizetype end = pending.indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    // The whole request, body included, before the reply: a peer that acts on a
                    // request has read all of it.
                    const QByteArray head = pending.left(end + 4);
                    if (pending.size() - head.size() < contentLength(head))
                        return;
                    m_pending.remove(socket);
                    heads << head;
                    socket->write(m_reply);
                    socket->flush();
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    void setReply(QByteArray reply) { m_reply = std::move(reply); }

    /// The request line and headers of every request, in arrival order.
    QByteArrayList heads;

private:
    static qsizetype contentLength(const QByteArray& head)
    {
        for (const QByteArray& line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                return line.mid(15).trimmed().toLongLong();
        }
        return 0;
    }

    QByteArray m_reply;
    QHash<QTcpSocket*, QByteArray> m_pending;
};

} // namespace verdanix::test
