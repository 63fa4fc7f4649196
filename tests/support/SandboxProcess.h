/*
 * Starts the server program, learns its three ports from its standard output, and redirects the
 * shared endpoints and connect policy to them. Construction blocks until all three ports are known
 * or a wait fails. The destructor stops the program and sets the configured endpoints, not
 * whatever was in force before. Two objects alive at once would overwrite each other's settings.
 */
#pragma once

#include "lib/ConnectPolicy.h"
#include "lib/Endpoints.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace verdanix::test {

/// The real verdanix-sandbox program on free loopback ports with a throw-away store; the
/// terminal's endpoints and connect policy point at it for the object's lifetime.
class SandboxProcess
{
public:
    explicit SandboxProcess(int tickMs = 100)
    {
        m_process.start(QStringLiteral(VERDANIX_SANDBOX_BIN),
            { "--db", ":memory:", "--data-port", "0", "--analytics-port", "0", "--gateway-port",
                "0", "--tick-ms", QString::number(tickMs) });
        static const QRegularExpression line(QStringLiteral("^listening (\\w+) (\\d+)$"));
        QByteArray pending;
        // The 30 seconds limit each wait for output, not the whole start-up. A port of 0 means not
        // announced yet.
        while ((!m_data || !m_analytics || !m_gateway) && m_process.waitForReadyRead(30000)) {
            pending += m_process.readAllStandardOutput();
            qsizetype nl;
            // Output can arrive in pieces, so only complete lines are parsed: "listening da" stays
            // in pending until the rest comes, and the full line "listening data 41234" sets
            // m_data to 41234.
            while ((nl = pending.indexOf('\n')) >= 0) {
                const auto m = line.match(QString::fromUtf8(pending.left(nl)));
                pending.remove(0, nl + 1);
                if (!m.hasMatch())
                    continue;
                const quint16 port = quint16(m.captured(2).toUInt());
                if (m.captured(1) == "data")
                    m_data = port;
                else if (m.captured(1) == "analytics")
                    m_analytics = port;
                else if (m.captured(1) == "gateway")
                    m_gateway = port;
            }
        }
        EXPECT_TRUE(m_data && m_analytics && m_gateway) << "the sandbox did not start";
        core::setEndpoints(core::Endpoints { QStringLiteral("http://127.0.0.1:%1").arg(m_data),
            QStringLiteral("http://127.0.0.1:%1").arg(m_analytics),
            QStringLiteral("ws://127.0.0.1:%1/ws").arg(m_gateway) });
        // Built from core::endpoints(), so it must follow setEndpoints(); the other way round it
        // would be made from the old addresses.
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    }

    ~SandboxProcess()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        core::setEndpoints(core::configuredEndpoints());
        core::setConnectPolicy(core::ConnectPolicy::standard(core::endpoints(), {}));
    }

    quint16 dataPort() const { return m_data; }

private:
    QProcess m_process;
    quint16 m_data = 0;
    quint16 m_analytics = 0;
    quint16 m_gateway = 0;
};

} // namespace verdanix::test
