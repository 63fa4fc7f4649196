#pragma once

#include "api/ApiError.h"

#include <QString>

#include <functional>
#include <optional>

namespace verdanix::api {

/// The name of the API's socket inside the terminal's runtime folder.
inline constexpr char SOCKET_NAME[] = "api.sock";

/// Who owns a path (without following a final link), or none when it cannot be read.
using OwnerOf = std::function<std::optional<uint>(const QString& path)>;
/// The owner as the file system reports it.
std::optional<uint> fileOwner(const QString& path);
/// The user this process runs as.
uint processUser();

/// The terminal's runtime folder: "verdanix" in the user's runtime folder (XDG_RUNTIME_DIR).
QString runtimeFolder(const QString& userRuntimeDir);

/// Makes `folder` ready to hold the socket: created with mode 0700 when missing, set to 0700
/// when it is ours with a wider mode. Refused when it is not a folder (a link included), or when
/// `owner` says it belongs to anyone but `user`: whoever owns it could read the socket's traffic
/// or put a socket of their own in its place.
ApiResult<void> prepareFolder(
    const QString& folder, const OwnerOf& owner = fileOwner, uint user = processUser());

} // namespace verdanix::api
