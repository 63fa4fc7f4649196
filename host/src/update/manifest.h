#pragma once

#include "lib/Error.h"
#include "lib/platform.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace verdanix::host {

/// A semantic version (major.minor.patch, optional pre-release and build parts).
struct SemVer
{
    quint64 major = 0;
    quint64 minor = 0;
    quint64 patch = 0;
    QStringList pre; ///< dot-separated pre-release identifiers
    QString build;
};

/// Parses a strict semantic version; none when `text` is not one.
std::optional<SemVer> parseSemVer(const QString& text);

/// Precedence order: negative, zero or positive. A pre-release ranks below its release; build
/// metadata does not take part.
int compareSemVer(const SemVer& a, const SemVer& b);

/// Whether `text` is a date-time in RFC 3339 form; on failure `reason` says why.
bool isRfc3339(const QString& text, QString* reason = nullptr);

/// One download of a release: its address and the Base64 text of its minisign signature.
struct PlatformEntry
{
    QString url;
    QString signature;
};

/// The update manifest ("latest.json") as served by the update server.
struct Release
{
    QString version; ///< without leading "v"
    SemVer semver;
    std::optional<QString> notes;
    std::optional<QString> pubDate;
    /// Entries of the `platforms` object; an entry lacking `url` or `signature` is kept empty.
    QMap<QString, PlatformEntry> platforms;
    bool hasPlatforms = false;
    PlatformEntry single; ///< top-level `url` and `signature`, used without `platforms`
    QJsonObject raw;
};

/// Parses a manifest body, with the failure texts the update server's authors know.
core::Result<Release> parseManifest(const QByteArray& body);

/// The platform of this build, as it names its downloads.
struct PlatformName
{
    QString target; ///< "linux", "darwin"
    QString arch; ///< "x86_64", "aarch64"
    QString bundleType; ///< "bundle" on Linux, "app" on macOS
};

PlatformName currentPlatform();

/// The keys looked up under `platforms`, in order: target-arch-bundleType, then target-arch.
QStringList platformKeys(const PlatformName& platform);

/// The request address of an endpoint: every placeholder replaced, its percent-encoded form
/// first, then its plain form.
QString expandEndpoint(
    QString endpoint, const QString& currentVersion, const PlatformName& platform);

/// What a check offers: none when the release is not newer than `currentVersion`, the update
/// when it is, or a failure when no platform entry matches.
core::Result<std::optional<core::UpdateInfo>> evaluateRelease(
    const Release& release, const QString& currentVersion, const QStringList& keys);

} // namespace verdanix::host
