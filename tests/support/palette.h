#pragma once

#include <QColor>

namespace verdanix::test::palette {

// The colours a user sees, written out rather than read from the theme, so that a test of a
// view fails when the theme's colour of a role changes by mistake.
inline const QColor WHITE("#ffffff");
inline const QColor TEXT("#d0d0d0");
inline const QColor MUTED("#6a6a6a");
inline const QColor META("#555555");
inline const QColor PANEL("#101010");
inline const QColor GREEN("#39d353");
inline const QColor RED("#ff5555");
inline const QColor DOWN("#ff5563");
inline const QColor AMBER("#ffb000");
inline const QColor BLUE("#5aa9e6");

} // namespace verdanix::test::palette
