#pragma once

#include "ServiceLimits.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace sandbox {

/// Start-up settings of the sandbox process.
struct SandboxOptions
{
    quint16 dataPort = 6900;
    quint16 analyticsPort = 6901;
    quint16 gatewayPort = 8080;
    QString dbPath; ///< ":memory:" for a throw-away store
    std::uint64_t seed = 42;
    int tickMs = 250; ///< period of the live market ticks
    QString samplePassword = QStringLiteral("verdanix");
    int registrationsPerMinute = 5; ///< accounts one address may register per minute
    GatewayOptions gateway; ///< limits of the gateway (its tick period is tickMs above)
    HttpOptions http; ///< limits of both REST listeners

    /// Default store: "verdanix/sandbox.db" in the user's data folder.
    static QString defaultDbPath();
};

/// Parses the command line (argv[0] first). The sample password comes from
/// --sample-password, else VERDANIX_SANDBOX_PASSWORD in @p env, else the default. Returns none
/// and fills @p error on a bad option or value.
std::optional<SandboxOptions> parseOptions(
    const QStringList& arguments, const QProcessEnvironment& env, QString* error);

} // namespace sandbox
