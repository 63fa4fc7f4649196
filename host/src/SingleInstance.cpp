/*
 * Lets one program hold the lock and has later starts pass it their arguments. The constructor
 * settles the role: whoever gets the lock is primary and must still call listen(), while a start
 * that does not get it goes through handOver(). The message is one line holding a JSON array,
 * which read() parses, answers with TAKEN and passes on through argumentsReceived(). The primary
 * keeps the lock as long as the object lives.
 */
#include "SingleInstance.h"

#include "RuntimeFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

namespace verdanix::host {

namespace {
// The running program may be starting itself: it holds the lock before it listens.
constexpr int HAND_OVER_MS = 8000;
constexpr int RETRY_MS = 100;
const QByteArray TAKEN = "ok\n";
// A hand-off is a short line of arguments; anything longer is not one.
constexpr qint64 MAX_MESSAGE_BYTES = 64 * 1024;
} // namespace

SingleInstance::SingleInstance(const QString& folder, const QStringList& arguments, QObject* parent)
    : QObject(parent)
{
    if (folder.isEmpty())
        return;
    m_socketPath = QDir(folder).filePath(QStringLiteral("instance.sock"));
    m_lock = std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("instance.lock")));
    // A lock left by a program that died is taken over at once (its process is gone).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        m_role = Role::Primary;
        return;
    }
    m_lock.reset();
    m_role = handOver(arguments) ? Role::HandedOver : Role::Alone;
}

SingleInstance::~SingleInstance()
{
    // Members are destroyed after this body, so the lock is still held while the socket file goes,
    // and the socket of a next primary cannot be hit.
    if (m_server) {
        m_server->close();
        QFile::remove(m_socketPath);
    }
}

bool SingleInstance::handOver(const QStringList& arguments)
{
    // JSON escapes line breaks inside strings, so the one added here marks the end for
    // canReadLine().
    const QByteArray message
        = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact)
        + '\n';
    QDeadlineTimer deadline(HAND_OVER_MS);
    while (!deadline.hasExpired()) {
        if (QFile::exists(m_socketPath)) {
            if (!ownedByUser(m_socketPath)) {
                m_problem = QStringLiteral("%1 belongs to another user").arg(m_socketPath);
                return false;
            }
            QLocalSocket socket;
            socket.connectToServer(m_socketPath);
            // A missing socket or a failed connection is tried again, within the one deadline that
            // covers the whole hand-off. Once the message is sent the result is final, since a
            // second try could deliver the arguments twice.
            if (socket.waitForConnected(int(deadline.remainingTime()))) {
                socket.write(message);
                socket.flush();
                while (socket.bytesAvailable() < TAKEN.size()
                    && socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))))
                    ;
                if (socket.readAll().startsWith(TAKEN))
                    return true;
                m_problem = QStringLiteral("the running terminal did not take the arguments");
                return false;
            }
        }
        QThread::msleep(RETRY_MS);
    }
    m_problem = QStringLiteral("the running terminal does not answer on %1").arg(m_socketPath);
    return false;
}

void SingleInstance::listen()
{
    if (m_role != Role::Primary || m_server)
        return;
    // Holding the lock, any socket left there is a dead program's, unless someone else put it.
    if (QFile::exists(m_socketPath) && !ownedByUser(m_socketPath)) {
        m_problem = QStringLiteral("%1 belongs to another user").arg(m_socketPath);
        return;
    }
    // listen() fails on a socket file that is already there, so the leftover goes first.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath)) {
        m_problem = m_server->errorString();
        // Clearing the pointer lets listen() be tried again and keeps the destructor from removing
        // a socket this program did not open.
        delete std::exchange(m_server, nullptr);
        return;
    }
    QFile::setPermissions(m_socketPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Data may have arrived before readyRead was connected, so the socket is read once by
            // hand.
            read(socket);
        }
    });
}

void SingleInstance::read(QLocalSocket* socket)
{
    // A partial line stays buffered until the next readyRead.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > MAX_MESSAGE_BYTES)
            socket->abort();
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
    if (!doc.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue& value : doc.array())
        arguments << value.toString();
    // The answer goes out before the signal, so slow slots do not keep the later start waiting.
    socket->write(TAKEN);
    socket->flush();
    socket->disconnectFromServer();
    emit argumentsReceived(arguments);
}

} // namespace verdanix::host
