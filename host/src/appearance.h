#pragma once

class QWidget;

namespace verdanix::host {

/// Asks the platform to draw the window's title bar and frame in the dark appearance: the
/// application-wide dark appearance on macOS, the dark theme variant hint that X11 window
/// managers read on Linux. Returns whether the platform took the request; elsewhere (Wayland,
/// offscreen) nothing is done.
bool useDarkTitleBar(QWidget& window);

} // namespace verdanix::host
