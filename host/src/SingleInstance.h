#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace verdanix::host {

/// One terminal per user. The first program to start takes the instance lock in the private
/// runtime folder and listens on "instance.sock" there; a later one hands its command-line
/// arguments over that socket (the running one answers once it has them) and ends. The socket
/// is the user's alone (mode 0600); one owned by another user is never spoken to. The lock and
/// the hand-off need no display, so a later start ends before it opens one.
class SingleInstance final : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary, ///< this program runs the terminal
        HandedOver, ///< the running one took the arguments; this one ends
        Alone, ///< no runtime folder or socket to share: runs on its own, as before
    };

    /// Takes the instance lock, or hands `arguments` to the program holding it. `folder` is the
    /// private runtime folder; empty means none (Role::Alone).
    SingleInstance(const QString& folder, const QStringList& arguments, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role role() const { return m_role; }
    /// The primary starts listening for later starts; needs the application's event loop.
    void listen();
    /// Why the hand-off or the listening failed, for the log; "" when all went well.
    QString problem() const { return m_problem; }
    QString socketPath() const { return m_socketPath; }

signals:
    /// A later start handed these arguments over.
    void argumentsReceived(const QStringList& arguments);

private:
    bool handOver(const QStringList& arguments);
    void read(QLocalSocket* socket);

    Role m_role = Role::Alone;
    QString m_problem;
    QString m_socketPath;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace verdanix::host
