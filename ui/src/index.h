#pragma once

#include <QString>

class QMainWindow;

namespace verdanix::ui {

class PanelKeys;

/// Mounts the root view into the main window and applies the terminal's style sheet.
void mountApp(QMainWindow& window);

/// Moves the focused panel's group of the terminal in `window` into a window of its own.
/// Returns false when there is no focused panel (signed out, or an empty workspace).
bool movePanelToNewWindow(QMainWindow& window);

/// The panel keys (close, next, previous, choose, maximise) acting on the workspace of the
/// terminal in `window`, whichever session it belongs to; owned by the window.
PanelKeys* createPanelKeys(QMainWindow& window);
/// Submits `line` in the terminal of `window` as if typed with Shift+Enter; before sign-in, once
/// the user has signed in.
void runCommand(QMainWindow& window, const QString& line);

} // namespace verdanix::ui
