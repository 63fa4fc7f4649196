#pragma once

#include <QByteArray>

namespace sandbox {

/// The chart drawings one user keeps on one symbol: a small JSON document the data service
/// checks whole before it replaces the stored one.
namespace drawings {

constexpr int MAX_ITEMS = 200;
constexpr int MAX_TEXT_CHARS = 500;
constexpr int MAX_ID_CHARS = 64;
constexpr qsizetype MAX_BODY_BYTES = 256 * 1024;

/// Checks a PUT body `{"v":1,"items":[...]}` and answers its canonical compact form (known
/// fields only, in a fixed order). Throws HttpError 413 when the body is larger than
/// MAX_BODY_BYTES and 422 with the reason for anything malformed.
QByteArray canonical(const QByteArray& body);

/// The answer for a user with nothing stored.
QByteArray empty();

} // namespace drawings

} // namespace sandbox
