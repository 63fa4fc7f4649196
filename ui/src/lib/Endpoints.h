#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

namespace verdanix::core {

/// Base addresses of the three services. Compiled in at build time (DATA_API, ANALYTICS_API,
/// GATEWAY_WS); the environment variables VERDANIX_DATA_API, VERDANIX_ANALYTICS_API and
/// VERDANIX_GATEWAY_WS override them at start, for loopback addresses only.
struct Endpoints
{
    QString dataApi;
    QString analyticsApi;
    QString gatewayWs;
};

/// The addresses compiled into the program.
Endpoints compiledEndpoints();

/// Whether `url` names a host on this machine: 127.0.0.0/8, [::1] or localhost.
bool isLoopbackUrl(const QUrl& url);

/// `compiled` with the overrides that `env` returns for the three variables applied, each only
/// when it is an http(s) (services) or ws(s) (gateway) address on a loopback host. A refused
/// override keeps the compiled-in address and adds one explanatory line to `refusals`.
Endpoints applyOverrides(const Endpoints& compiled,
    const std::function<QString(const char* name)>& env, QStringList* refusals = nullptr);

/// The compiled-in addresses with the environment's loopback overrides applied; every refused
/// override is reported on stderr.
Endpoints configuredEndpoints();

/// The endpoints in force (configuredEndpoints() until setEndpoints is called).
const Endpoints& endpoints();
void setEndpoints(const Endpoints& endpoints);

} // namespace verdanix::core
