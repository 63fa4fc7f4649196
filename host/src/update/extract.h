#pragma once

#include "lib/Error.h"

#include <QByteArray>
#include <QString>

namespace verdanix::host {

/// Most bytes an update may unpack to.
inline constexpr qint64 MAX_EXTRACTED_BYTES = qint64(1) << 30;

/// Extracts a gzip-compressed tar whose entries lie under one top-level folder into
/// `destination` (an existing, empty folder), dropping the first path component of every entry.
/// Refuses absolute paths, "..", links that point outside `destination`, device files, FIFOs and
/// sockets, and more than `maxBytes` of file data. On failure the caller removes `destination`.
core::Result<void> extractBundle(
    const QByteArray& archive, const QString& destination, qint64 maxBytes = MAX_EXTRACTED_BYTES);

} // namespace verdanix::host
