#pragma once

#include <QProcess>
#include <QString>

namespace verdanix::test {

/// A private D-Bus session bus for the test's lifetime; `address` is empty when it did not start.
class PrivateBus
{
public:
    PrivateBus()
    {
        m_daemon.start("dbus-daemon", { "--session", "--nofork", "--print-address=1" });
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~PrivateBus()
    {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    QString address;

private:
    QProcess m_daemon;
};

} // namespace verdanix::test
