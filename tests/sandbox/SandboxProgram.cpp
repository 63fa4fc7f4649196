/*
 * Launches the sandbox binary as a child process with its three port options set to 0 and learns
 * the real ports by parsing its standard output. The constructor reports no failure, so a caller
 * checks started() before using a port. The destructor asks with SIGTERM first and kills only if
 * that does not work.
 */
#include "SandboxProgram.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <csignal>

namespace sandbox::test {

void readListeningLines(QProcess& p, quint16* data, quint16* analytics, quint16* gateway)
{
    static const QRegularExpression line(
        QStringLiteral("^listening (data|analytics|gateway) (\\d+)$"));
    QByteArray pending;
    // A timeout or the program's exit ends the loop early, and a port not yet announced stays 0.
    while ((*data == 0 || *analytics == 0 || *gateway == 0) && p.waitForReadyRead(20000)) {
        pending += p.readAllStandardOutput();
        qsizetype nl;
        // A read can end in mid-line, so text after the last newline waits in pending for the next
        // read.
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QString text = QString::fromUtf8(pending.left(nl));
            pending.remove(0, nl + 1);
            const auto m = line.match(text);
            EXPECT_TRUE(m.hasMatch()) << "unexpected output: " << text.toStdString();
            if (!m.hasMatch())
                continue;
            const quint16 port = quint16(m.captured(2).toUInt());
            if (m.captured(1) == "data")
                *data = port;
            else if (m.captured(1) == "analytics")
                *analytics = port;
            else
                *gateway = port;
        }
    }
}

SandboxProgram::SandboxProgram(const QStringList& arguments, std::function<void()> inChild)
{
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(VERDANIX_SANDBOX_BIN,
        QStringList { "--data-port", "0", "--analytics-port", "0", "--gateway-port", "0" }
            + arguments);
    if (!process.waitForStarted())
        return;
    readListeningLines(process, &data, &analytics, &gateway);
}

SandboxProgram::~SandboxProgram()
{
    if (running() && !stop())
        process.kill();
    process.waitForFinished(5000);
}

bool SandboxProgram::stop()
{
    if (!running())
        return false;
    ::kill(pid_t(process.processId()), SIGTERM);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

} // namespace sandbox::test
