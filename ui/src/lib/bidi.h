#pragma once

#include <QString>

namespace verdanix::core {

/// Service or user text made safe to show beside other text: when it holds right-to-left
/// letters or direction controls, it comes back wrapped in FIRST STRONG ISOLATE (U+2068) and
/// POP DIRECTIONAL ISOLATE (U+2069), its own unmatched isolates closed and stray closers
/// dropped, so nothing in it (an RIGHT-TO-LEFT OVERRIDE, U+202E) reorders what follows it.
/// Plain left-to-right text comes back as it is.
QString isolated(const QString& text);

} // namespace verdanix::core
