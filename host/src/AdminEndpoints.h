#pragma once

#include "lib/Endpoints.h"

#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

namespace verdanix::host {

/// Where an administrator points every user's terminal at the company's own services.
inline constexpr const char* ADMIN_ENDPOINTS_PATH = "/etc/verdanix/endpoints.conf";

/// Reads the administrator's endpoints file: lines `key = value` with the keys data_api,
/// analytics_api and gateway_ws, blank lines and lines starting with '#'.
///
/// The file counts only when it is a regular file owned by `trustedOwner` (root) and writable by
/// nobody else; otherwise it is ignored and one line in `warnings` says why. No file: none, and no
/// warning. A value that is not an http(s) address (services) or a ws(s) address with no path
/// beyond /ws (gateway), or that carries user info, a query or a fragment, is refused with a line
/// in `warnings`; the `compiled` value stays for that key, as it does for a key the file leaves
/// out.
std::optional<core::Endpoints> readAdminEndpoints(const QString& path,
    const core::Endpoints& compiled, QStringList* warnings, uid_t trustedOwner = 0);

/// The origins of `endpoints`, in the order data, analytics, gateway, without repeats.
QStringList originsOf(const core::Endpoints& endpoints);

} // namespace verdanix::host
