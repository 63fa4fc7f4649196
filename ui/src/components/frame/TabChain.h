#pragma once

#include <QList>

class QWidget;

namespace verdanix::ui {

/// The parts of the terminal that Tab walks, in reading order. Widgets of other panels are not
/// part of the walk: passing them would make each one the focused panel in turn, so a panel
/// between two others could never be chosen on the way back to the command bar. Another panel is
/// reached by choosing it first (Ctrl+Tab, Alt+n), which keeps the keyboard where it is.
struct TabRegions
{
    QWidget* topBar = nullptr;
    QWidget* panelClose = nullptr; ///< the focused panel's tab close button, or null
    QWidget* panel = nullptr; ///< the focused panel's frame, or null
    QWidget* side = nullptr; ///< the right column: monitor, chat, command log
    QWidget* home = nullptr; ///< the command bar
};

/// The widgets Tab stops at, in order: the top bar, the focused panel's tab close button, its
/// content, the right column, the command bar. Within a part the window's own focus order
/// holds. Only shown, enabled widgets that take the focus by Tab count.
QList<QWidget*> tabStops(const TabRegions& regions);

/// Where Tab (`next`) or Shift+Tab goes from `from`, wrapping around; from a widget that is no
/// stop itself (a panel's frame after a click) the walk goes on from its place. Null when there
/// is no stop at all.
QWidget* nextTabStop(const TabRegions& regions, QWidget* from, bool next);

} // namespace verdanix::ui
