#include "ConnectPolicy.h"

#include <optional>

namespace verdanix::core {

namespace {
int defaultPort(const QString& scheme)
{
    if (scheme == u"http" || scheme == u"ws")
        return 80;
    if (scheme == u"https" || scheme == u"wss")
        return 443;
    return -1;
}

std::optional<ConnectPolicy>& installed()
{
    static std::optional<ConnectPolicy> policy;
    return policy;
}
} // namespace

ConnectPolicy::ConnectPolicy(QStringList sources)
    : m_sources(std::move(sources))
{
    for (const QString& source : m_sources) {
        const QString origin = originOf(QUrl(source));
        if (!origin.isEmpty() && !m_origins.contains(origin))
            m_origins.append(origin);
    }
}

ConnectPolicy ConnectPolicy::standard(const Endpoints& endpoints, const QStringList& productionOrigins)
{
    QStringList sources { QStringLiteral("'self'") };
    for (const char* host : { "localhost", "127.0.0.1" }) {
        for (int port : { 6900, 6901 }) {
            sources << QStringLiteral("http://%1:%2").arg(QLatin1String(host)).arg(port)
                    << QStringLiteral("https://%1:%2").arg(QLatin1String(host)).arg(port);
        }
    }
    for (const char* host : { "127.0.0.1", "localhost" }) {
        sources << QStringLiteral("ws://%1:8080").arg(QLatin1String(host))
                << QStringLiteral("wss://%1:8080").arg(QLatin1String(host));
    }
    sources << productionOrigins;
    for (const QString& configured : { endpoints.dataApi, endpoints.analyticsApi, endpoints.gatewayWs }) {
        const QString origin = originOf(QUrl(configured));
        if (!origin.isEmpty() && !sources.contains(origin))
            sources << origin;
    }
    return ConnectPolicy(sources);
}

QString ConnectPolicy::originOf(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int port = url.port(defaultPort(scheme));
    if (port < 0)
        return {};
    return QStringLiteral("%1://%2:%3").arg(scheme, url.host().toLower()).arg(port);
}

bool ConnectPolicy::allows(const QUrl& url) const
{
    const QString origin = originOf(url);
    return !origin.isEmpty() && m_origins.contains(origin);
}

const ConnectPolicy& connectPolicy()
{
    if (!installed())
        installed() = ConnectPolicy::standard(endpoints(), {});
    return *installed();
}

void setConnectPolicy(const ConnectPolicy& policy)
{
    installed() = policy;
}

} // namespace verdanix::core
