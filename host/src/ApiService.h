#pragma once

#include <QString>

class QMainWindow;

namespace verdanix::host {

/// Serves the automation API of the terminal in `window` at
/// $XDG_RUNTIME_DIR/verdanix/api.sock for as long as the window lives. Returns the line that
/// Help › About shows: the socket's path, or why there is none. A socket folder another user owns
/// is refused and reported, and the terminal runs on without the API.
QString serveApi(QMainWindow& window);

/// What Help › About says of the API: set once the API is served or turned off.
QString& apiStatus();

} // namespace verdanix::host
