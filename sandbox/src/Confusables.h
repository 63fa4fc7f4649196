#pragma once

#include <QString>

namespace sandbox {

/// The Unicode confusable skeleton (UTS #39, through ICU's spoof checker) of @p name: two
/// names with the same skeleton look alike ("Alice" and "AIice", or a Latin name and its
/// Cyrillic double). Case counts; callers compare names without case besides.
QString confusableSkeleton(const QString& name);

/// Whether @p name mixes scripts beyond what one writing system uses together (Latin with
/// Cyrillic, say), by ICU's "highly restrictive" level: such names are how lookalikes are made.
bool mixesScripts(const QString& name);

} // namespace sandbox
