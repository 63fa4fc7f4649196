#pragma once

#include "lib/Error.h"

#include <QByteArray>
#include <QString>

namespace verdanix::host {

/// Verifies `data` against a minisign signature with libsodium. `publicKey` and `signature` are
/// the Base64 texts of a minisign public-key file and of a signature file. Both the pre-hashed
/// algorithm (BLAKE2b-512 of the data is signed) and the legacy one (the data itself) are
/// accepted; the global signature over the trusted comment must hold too.
core::Result<void> verifyMinisign(
    const QByteArray& data, const QString& publicKey, const QString& signature);

} // namespace verdanix::host
