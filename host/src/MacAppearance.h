#pragma once

namespace verdanix::host {

/// Forces the application's windows into the dark appearance (title bars included).
void useDarkAppAppearance();

} // namespace verdanix::host
