/*
 * Collects what the host needs at start-up into one record. Most values are constants or
 * build-time macros; the service endpoints are settled in layers, from the compiled-in set through
 * the administrator's file to the environment. The connect policy is derived last from that
 * result, so the order of steps in buildStartupRecord matters. Both upper layers add their
 * complaints to the same warnings list.
 */
#include "config.h"

#include <QDirIterator>

namespace verdanix::host {

Identity identity()
{
    return Identity {
        QStringLiteral("Verdanix"),
        QStringLiteral(VERDANIX_VERSION),
        QStringLiteral("co.verdanix.terminal"),
        QStringLiteral("verdanix-terminal"),
        QStringLiteral("Verdanix terminal — native Qt 6 desktop shell"),
    };
}

WindowConfig mainWindowConfig()
{
    return WindowConfig { QStringLiteral("main"), QStringLiteral("Verdanix"), QSize(1280, 800),
        QSize(900, 600), true };
}

QStringList productionOrigins()
{
    return {
        QStringLiteral("https://data.verdanix.co"),
        QStringLiteral("https://analytics.verdanix.co"),
        QStringLiteral("wss://gateway.verdanix.co"),
    };
}

UpdaterSettings updaterSettings()
{
    UpdaterSettings settings;
    const QString endpoint = QStringLiteral(VERDANIX_UPDATE_ENDPOINT);
    // Keeps the list truly empty when no endpoint is configured, instead of holding one blank
    // entry.
    if (!endpoint.isEmpty())
        settings.endpoints << endpoint;
    settings.pubkey = QStringLiteral(VERDANIX_UPDATE_PUBKEY);
    return settings;
}

StartupRecord buildStartupRecord(const QString& adminEndpointsPath)
{
    StartupRecord record;
    record.identity = identity();
    record.window = mainWindowConfig();
    const core::Endpoints compiled = core::compiledEndpoints();
    const std::optional<core::Endpoints> admin
        = readAdminEndpoints(adminEndpointsPath, compiled, &record.warnings);
    // Kept apart from the overridden endpoints because the policy below needs both.
    const core::Endpoints base = admin.value_or(compiled);
    record.endpoints = core::applyOverrides(
        base, [](const char* name) { return qEnvironmentVariable(name); }, &record.warnings);
    record.connectPolicy = core::ConnectPolicy::standard(
        record.endpoints, admin ? originsOf(base) : productionOrigins(), base);
    record.updater = updaterSettings();
    QDirIterator it(QStringLiteral(":/"), QDirIterator::Subdirectories);
    // The walk also yields folders, hence the file check; sorting afterwards makes the list
    // independent of the order of the walk.
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isFile())
            record.resources << path;
    }
    record.resources.sort();
    return record;
}

} // namespace verdanix::host
