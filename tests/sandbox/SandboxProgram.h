#pragma once

#include <QProcess>
#include <QStringList>

#include <functional>

namespace sandbox::test {

/// The real verdanix-sandbox program on free loopback ports, stopped with SIGTERM when the
/// object goes.
class SandboxProgram
{
public:
    /// Starts the program with @p arguments after the port options; @p inChild runs in the
    /// child process just before the program is executed.
    explicit SandboxProgram(const QStringList& arguments, std::function<void()> inChild = {});
    ~SandboxProgram();

    /// All three ports were announced.
    bool started() const { return data && analytics && gateway; }
    bool running() const { return process.state() == QProcess::Running; }
    qint64 pid() const { return process.processId(); }
    /// Sends SIGTERM and waits; true when the program exited normally with status 0.
    bool stop();

    QProcess process;
    quint16 data = 0;
    quint16 analytics = 0;
    quint16 gateway = 0;
};

/// Reads the "listening <name> <port>" lines the program prints once it is bound.
void readListeningLines(QProcess& process, quint16* data, quint16* analytics, quint16* gateway);

} // namespace sandbox::test
