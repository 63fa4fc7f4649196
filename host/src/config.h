#pragma once

#include "AdminEndpoints.h"
#include "lib/ConnectPolicy.h"
#include "lib/Endpoints.h"

#include <QSize>
#include <QString>
#include <QStringList>

namespace verdanix::host {

/// Identity of the program, fixed at build time.
struct Identity
{
    QString productName;
    QString version;
    QString bundleIdentifier;
    QString packageName;
    QString description;
};

/// The one main window.
struct WindowConfig
{
    QString label; ///< object name
    QString title;
    QSize innerSize;
    QSize minimumInnerSize;
    bool dark = true;
};

/// Deployment settings of the updater. No endpoint: the update check does nothing.
struct UpdaterSettings
{
    QStringList endpoints;
    QString pubkey; ///< Base64 text of the minisign public-key file
};

/// Everything the host reads at start-up, built once on the start-up thread.
struct StartupRecord
{
    Identity identity;
    WindowConfig window;
    core::Endpoints endpoints;
    core::ConnectPolicy connectPolicy;
    UpdaterSettings updater;
    QStringList resources; ///< paths of the compiled-in resources
    /// What start-up refused or ignored (the administrator's file, environment overrides), one
    /// line each, for stderr and the log.
    QStringList warnings;
};

Identity identity();
WindowConfig mainWindowConfig();
/// The production origins of the three services, allowed beside the loopback ones.
QStringList productionOrigins();
UpdaterSettings updaterSettings();

/// Builds the start-up record. Thread-safe: reads only constants, the environment, resources and
/// the administrator's endpoints file at `adminEndpointsPath`. With that file, its addresses and
/// their origins take the place of the compiled-in ones; the environment's loopback overrides
/// apply on top of either.
StartupRecord buildStartupRecord(
    const QString& adminEndpointsPath = QString::fromLatin1(ADMIN_ENDPOINTS_PATH));

} // namespace verdanix::host
