#pragma once

#include "config.h"

#include <functional>
#include <memory>

class QMainWindow;

namespace verdanix::host {

/// Builds and runs the host: registers the host services, builds the start-up record on its own
/// short-lived thread, runs the event loop and creates the main window once the loop is ready.
/// Returns the event loop's exit status.
int run(int argc, char** argv);

/// Builds the start-up record on a thread named for the job with an 8 MiB stack and waits for it.
/// Ends the process on failure as the host's failure rules say.
StartupRecord buildStartupRecordOnThread(
    const std::function<StartupRecord()>& build = [] { return buildStartupRecord(); });

/// Creates the main window from the configuration, with its menus and the root view mounted.
std::unique_ptr<QMainWindow> createMainWindow(const StartupRecord& record);

} // namespace verdanix::host
