#include "process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace verdanix::host {

ProcessRelauncher::ProcessRelauncher(QString program)
    : m_program(std::move(program))
{ }

void ProcessRelauncher::restart()
{
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    if (m_beforeRestart)
        std::exchange(m_beforeRestart, {})();
    if (!QProcess::startDetached(m_program, arguments))
        std::fprintf(stderr, "failed to restart app: could not start %s\n", qPrintable(m_program));
    // Leave through the event loop so the window and the services are torn down in order; the
    // exit status is 0 either way.
    if (QCoreApplication::instance())
        QCoreApplication::exit(0);
    else
        std::exit(0);
}

} // namespace verdanix::host
