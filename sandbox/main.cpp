#include "Database.h"
#include "Sandbox.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalFds[2] = { -1, -1 };

void onSignal(int)
{
    // Only async-signal-safe work here: wake the event loop through the socket pair.
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(g_signalFds[0], &c, 1);
}

/// Every client costs a descriptor; a low soft limit would let a few hundred idle sockets make
/// all three services unreachable, so the process takes all it is allowed.
void raiseDescriptorLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    raiseDescriptorLimit();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("verdanix-sandbox"));

    QString error;
    const auto options
        = sandbox::parseOptions(app.arguments(), QProcessEnvironment::systemEnvironment(), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return error.contains(QLatin1String("--help")) ? 0 : 2;
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFds) != 0) {
        std::perror("socketpair");
        return 1;
    }
    QSocketNotifier notifier(g_signalFds[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] const auto n = ::read(g_signalFds[1], &c, 1);
        QCoreApplication::quit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    try {
        sandbox::Sandbox box(*options);
        if (!box.start(&error)) {
            std::fprintf(stderr, "verdanix-sandbox: %s\n", qPrintable(error));
            return 1;
        }
        // One machine-readable line per service: scripts and tests wait for these.
        std::printf("listening data %u\n", unsigned(box.dataPort()));
        std::printf("listening analytics %u\n", unsigned(box.analyticsPort()));
        std::printf("listening gateway %u\n", unsigned(box.gatewayPort()));
        std::fflush(stdout);
        const int rc = app.exec();
        std::fprintf(stderr, "verdanix-sandbox: stopped\n");
        return rc;
    } catch (const sandbox::DatabaseError& e) {
        std::fprintf(stderr, "verdanix-sandbox: %s\n", e.what());
        return 1;
    }
}
