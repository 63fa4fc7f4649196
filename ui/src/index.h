#pragma once

class QMainWindow;

namespace verdanix::ui {

/// Mounts the root view into the main window and applies the terminal's style sheet.
void mountApp(QMainWindow& window);

} // namespace verdanix::ui
