/*
 * Settles the three service addresses, starting from the compiled-in ones and letting an
 * environment variable replace each. Every address is decided on its own, so a refused override
 * leaves the other two untouched. The first endpoints() call reads the environment and keeps the
 * result; later changes to the variables have no effect, and setEndpoints() replaces the whole
 * set.
 */
#include "Endpoints.h"

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>

#include <cstdio>
#include <optional>

namespace verdanix::core {

namespace {
std::optional<Endpoints>& current()
{
    static std::optional<Endpoints> endpoints;
    return endpoints;
}

QString override(const char* name, const QString& compiled, const QStringList& schemes,
    const std::function<QString(const char*)>& env, QStringList* refusals)
{
    // An unset or blank variable keeps the compiled address without a refusal line.
    const QString value = env(name).trimmed();
    if (value.isEmpty())
        return compiled;
    const QUrl url(value, QUrl::StrictMode);
    if (url.isValid() && schemes.contains(url.scheme().toLower()) && isLoopbackUrl(url))
        return value;
    // The connect policy admits what is configured here, so an outside address would let
    // anybody who can set the environment point the terminal, and the session's token, at it.
    if (refusals)
        refusals->append(QStringLiteral("%1=%2 refused: only a loopback address (127.0.0.0/8, "
                                        "[::1], localhost) may replace the built-in one; using %3")
                             .arg(QLatin1String(name), value, compiled));
    return compiled;
}
} // namespace

Endpoints compiledEndpoints()
{
    return Endpoints {
        QStringLiteral(VERDANIX_DATA_API),
        QStringLiteral(VERDANIX_ANALYTICS_API),
        QStringLiteral(VERDANIX_GATEWAY_WS),
    };
}

bool isLoopbackUrl(const QUrl& url)
{
    const QString host = url.host();
    if (host.isEmpty())
        return false;
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Endpoints applyOverrides(const Endpoints& compiled,
    const std::function<QString(const char* name)>& env, QStringList* refusals)
{
    const QStringList rest { QStringLiteral("http"), QStringLiteral("https") };
    const QStringList socket { QStringLiteral("ws"), QStringLiteral("wss") };
    return Endpoints {
        override("VERDANIX_DATA_API", compiled.dataApi, rest, env, refusals),
        override("VERDANIX_ANALYTICS_API", compiled.analyticsApi, rest, env, refusals),
        override("VERDANIX_GATEWAY_WS", compiled.gatewayWs, socket, env, refusals),
    };
}

Endpoints configuredEndpoints()
{
    QStringList refusals;
    const Endpoints endpoints = applyOverrides(
        compiledEndpoints(), [](const char* name) { return qEnvironmentVariable(name); },
        &refusals);
    for (const QString& line : refusals)
        std::fprintf(stderr, "verdanix: %s\n", line.toLocal8Bit().constData());
    return endpoints;
}

const Endpoints& endpoints()
{
    if (!current())
        current() = configuredEndpoints();
    return *current();
}

void setEndpoints(const Endpoints& endpoints) { current() = endpoints; }

} // namespace verdanix::core
