#include "Endpoints.h"

#include <QtGlobal>

#include <optional>

namespace verdanix::core {

namespace {
QString fromEnv(const char* name, const char* fallback)
{
    const QString value = qEnvironmentVariable(name).trimmed();
    return value.isEmpty() ? QString::fromUtf8(fallback) : value;
}

std::optional<Endpoints>& current()
{
    static std::optional<Endpoints> endpoints;
    return endpoints;
}
} // namespace

Endpoints configuredEndpoints()
{
    return Endpoints {
        fromEnv("VERDANIX_DATA_API", VERDANIX_DATA_API),
        fromEnv("VERDANIX_ANALYTICS_API", VERDANIX_ANALYTICS_API),
        fromEnv("VERDANIX_GATEWAY_WS", VERDANIX_GATEWAY_WS),
    };
}

const Endpoints& endpoints()
{
    if (!current())
        current() = configuredEndpoints();
    return *current();
}

void setEndpoints(const Endpoints& endpoints)
{
    current() = endpoints;
}

} // namespace verdanix::core
