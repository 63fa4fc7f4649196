#pragma once

class QMainWindow;
class QMenu;

namespace verdanix::host {

/// Adds the workspace items to the Window menu: New, Rename, Duplicate, Delete, Export and
/// Import, and the list of workspaces to switch to. They act on the terminal's workspace and do
/// nothing while signed out.
void installWorkspaceMenu(QMenu& windowMenu, QMainWindow& window);

} // namespace verdanix::host
