#pragma once

#include "lib/Error.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace verdanix::host {

/// The file at a bundle's root that marks the folder as a Verdanix bundle. Its first line is
/// BUNDLE_MARKER_HEADER; every further line names one file of the bundle, relative to its root.
inline constexpr const char* BUNDLE_MARKER = ".verdanix-bundle";
inline constexpr const char* BUNDLE_MARKER_HEADER = "Verdanix bundle";
/// The program inside a bundle.
inline constexpr const char* BUNDLE_PROGRAM = "bin/verdanix";
/// The fixed helper that installs an update with administrator rights.
inline constexpr const char* UPDATE_HELPER = "libexec/verdanix/verdanix-update-helper";

/// Succeeds when `dir` holds a Verdanix bundle and nothing else: the marker is there and names
/// every file and link below `dir`. A prefix shared with other programs (/usr, ~/.local) never
/// passes, so it is never moved.
core::Result<void> checkBundleTree(const QString& dir);

/// The bundle folder of the program at `executable`: DIR when the (link-resolved) path is
/// DIR/`relativeProgram` and DIR passes checkBundleTree; none otherwise.
std::optional<QString> locateBundle(
    const QString& executable, const QString& relativeProgram = QLatin1String(BUNDLE_PROGRAM));

/// The file-system steps of an install, replaceable so that tests can make any of them fail.
/// Each failing step sets `*error` to an errno value.
struct FileOps
{
    std::function<std::optional<QString>(const QString& parent, const QString& prefix, int* error)>
        makeTempDir;
    std::function<bool(const QString& from, const QString& to, int* error)> rename;
    std::function<bool(const QString& path)> removeTree;
};

FileOps systemFileOps();

enum class InstallOutcome {
    Installed,
    /// The bundle's folder refused the change for lack of rights; nothing was changed.
    NeedsPrivileges,
};

/// Replaces the bundle at `bundle` with the one packed in `archive` (already verified): extracts
/// it into a fresh folder beside the bundle, moves the current bundle into a backup folder, moves
/// the new one into place, then removes the backup. Any failure before the new bundle is in place
/// leaves the current bundle as it was and removes what was made.
core::Result<InstallOutcome> installBundle(
    const QByteArray& archive, const QString& bundle, const FileOps& ops = systemFileOps());

/// Everything an install does after the download: verify the signature before anything touches
/// the disk, locate the bundle of `executable`, install.
core::Result<InstallOutcome> verifyAndInstall(const QByteArray& archive, const QString& signature,
    const QString& publicKey, const QString& executable,
    const QString& relativeProgram = QLatin1String(BUNDLE_PROGRAM),
    const FileOps& ops = systemFileOps());

} // namespace verdanix::host
