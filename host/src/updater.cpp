#include "updater.h"

#include <QTimer>

namespace verdanix::host {

Updater::Updater(UpdaterSettings settings, QString currentVersion, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_currentVersion(std::move(currentVersion))
{
}

void Updater::check(QObject* context, std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done)
{
    // Manifest fetching and verification arrive with the update feature; until then no build
    // offers an update, configured endpoint or not.
    QTimer::singleShot(0, context, [done = std::move(done)] { done(std::optional<core::UpdateInfo>()); });
}

void Updater::downloadAndInstall(QObject* context, const core::UpdateInfo&, std::function<void(core::Result<void>)> done)
{
    QTimer::singleShot(0, context, [done = std::move(done)] { done(core::fail(QStringLiteral("update failed"))); });
}

} // namespace verdanix::host
