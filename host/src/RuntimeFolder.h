#pragma once

#include <QString>

#include <tl/expected.hpp>

namespace verdanix::host {

/// The program's folder in the user's runtime folder: "$XDG_RUNTIME_DIR/verdanix" (Qt's runtime
/// location when the variable is not set), created for the user alone (mode 0700). Local sockets
/// of the program live there. Refused, with the reason, when the folder is owned by another user
/// or cannot be made private: a socket in it could be taken over or listened to.
tl::expected<QString, QString> privateRuntimeFolder();

/// Whether `path` exists and belongs to the user running the program.
bool ownedByUser(const QString& path);

} // namespace verdanix::host
