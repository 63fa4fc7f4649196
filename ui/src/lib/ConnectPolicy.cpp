/*
 * Reduces URLs to normalised origins and answers whether a URL's origin is on the allowed list.
 * standard() gathers the source strings, the constructor turns them into origins, and allows()
 * puts the asked URL through the same originOf(), so both sides compare as plain text. The clients
 * share one policy slot, filled by setConnectPolicy() or, failing that, by the first call of
 * connectPolicy().
 */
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
    // With -1, originOf() gives no origin to any other scheme unless the URL names its port.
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
        // "'self'" has no host, so it stays in m_sources but never becomes an origin to match.
        const QString origin = originOf(QUrl(source));
        if (!origin.isEmpty() && !m_origins.contains(origin))
            m_origins.append(origin);
    }
}

ConnectPolicy ConnectPolicy::standard(
    const Endpoints& endpoints, const QStringList& productionOrigins, const Endpoints& base)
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
    // The base addresses are the build's own or the administrator's, and always allowed.
    // Addresses configured beside them widen the policy only to this machine: whatever reaches
    // the environment never opens the way to another host.
    const auto add = [&sources](const QString& address, bool onlyLoopback) {
        const QUrl url(address);
        const QString origin = originOf(url);
        // Production origins are held here as given, so one written without its port can be listed
        // again in full form; the constructor drops such doubles from m_origins.
        if (origin.isEmpty() || sources.contains(origin) || (onlyLoopback && !isLoopbackUrl(url)))
            return;
        sources << origin;
    };
    for (const QString& address : { base.dataApi, base.analyticsApi, base.gatewayWs })
        add(address, false);
    for (const QString& address :
        { endpoints.dataApi, endpoints.analyticsApi, endpoints.gatewayWs })
        add(address, true);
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
    QString host = url.host().toLower();
    // An IPv6 address keeps its brackets, so that the origin reads back as a URL.
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return QStringLiteral("%1://%2:%3").arg(scheme, host).arg(port);
}

bool ConnectPolicy::allows(const QUrl& url) const
{
    // Path and query play no part, but the scheme does: allowing http on a port does not allow ws
    // on it.
    const QString origin = originOf(url);
    return !origin.isEmpty() && m_origins.contains(origin);
}

const ConnectPolicy& connectPolicy()
{
    // Built once from the endpoints of that moment; a later setEndpoints() does not change it. The
    // reference returned is to the shared slot, so it also shows a policy installed afterwards.
    if (!installed())
        installed() = ConnectPolicy::standard(endpoints(), {});
    return *installed();
}

void setConnectPolicy(const ConnectPolicy& policy) { installed() = policy; }

} // namespace verdanix::core
