#include "process.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

namespace verdanix::host {

void ProcessRelauncher::restart()
{
    QStringList arguments = QCoreApplication::arguments();
    const QString program = QCoreApplication::applicationFilePath();
    if (!arguments.isEmpty())
        arguments.removeFirst();
    if (!QProcess::startDetached(program, arguments))
        std::fprintf(stderr, "failed to restart app: could not start %s\n", qPrintable(program));
    std::exit(0);
}

} // namespace verdanix::host
