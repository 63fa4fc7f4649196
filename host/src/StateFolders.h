#pragma once

#include <QString>

namespace verdanix::host {

/// The user's state folder: $XDG_STATE_HOME when it is an absolute path, else ~/.local/state.
QString stateHome();

/// The folder of the program's state (history, log): "<state home>/Verdanix".
QString stateDirectory();

/// Moves the command histories kept in `from` by earlier versions into `to`, once: each file is
/// moved unless `to` holds one of that name already (the newer one stays, and so does the old),
/// and `from` is removed when that leaves it empty. Nothing happens when `from` does not exist.
/// Returns the number of files moved; a file that cannot be moved is logged and left in place.
int migrateHistories(const QString& from, const QString& to);

} // namespace verdanix::host
