#pragma once

#include "Endpoints.h"

#include <QStringList>
#include <QUrl>

namespace verdanix::core {

/// The origins the terminal may connect to. Every HTTP and WebSocket request of the clients is
/// checked against it before anything is sent; a request to any other origin fails at once.
class ConnectPolicy
{
public:
    ConnectPolicy() = default;
    explicit ConnectPolicy(QStringList sources);

    /// The standard policy: the loopback development origins of the three services, the given
    /// production origins, the origins of the `base` endpoints (the compiled-in ones, or those an
    /// administrator set in their place), and those origins of `endpoints` that are on a loopback
    /// host (any other configured host is not admitted).
    static ConnectPolicy standard(const Endpoints& endpoints, const QStringList& productionOrigins,
        const Endpoints& base = compiledEndpoints());

    /// "scheme://host:port" with lower-case scheme and host and the scheme's default port filled
    /// in; empty for a URL that has no network origin.
    static QString originOf(const QUrl& url);

    bool allows(const QUrl& url) const;

    /// The sources in order, as "'self'" followed by origins.
    const QStringList& sources() const { return m_sources; }

private:
    QStringList m_sources;
    QStringList m_origins; // normalised, for matching
};

/// The policy in force for the clients. Until one is installed it is the standard policy of the
/// current endpoints without production origins.
const ConnectPolicy& connectPolicy();
void setConnectPolicy(const ConnectPolicy& policy);

} // namespace verdanix::core
