#pragma once

#include <QString>

namespace verdanix::core {

/// Base addresses of the three services. Compiled in at build time (DATA_API, ANALYTICS_API,
/// GATEWAY_WS); the environment variables VERDANIX_DATA_API, VERDANIX_ANALYTICS_API and
/// VERDANIX_GATEWAY_WS override them at start.
struct Endpoints
{
    QString dataApi;
    QString analyticsApi;
    QString gatewayWs;
};

/// The compiled-in addresses with the environment overrides applied.
Endpoints configuredEndpoints();

/// The endpoints in force (configuredEndpoints() until setEndpoints is called).
const Endpoints& endpoints();
void setEndpoints(const Endpoints& endpoints);

} // namespace verdanix::core
