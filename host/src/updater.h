#pragma once

#include "config.h"
#include "lib/platform.h"

#include <QObject>

namespace verdanix::host {

/// The updater service. With no update endpoint configured the check finds nothing and sends
/// nothing; download and install are refused.
class Updater final : public QObject, public core::UpdaterService
{
    Q_OBJECT
public:
    Updater(UpdaterSettings settings, QString currentVersion, QObject* parent = nullptr);

    void check(QObject* context, std::function<void(core::Result<std::optional<core::UpdateInfo>>)> done) override;
    void downloadAndInstall(QObject* context, const core::UpdateInfo& update,
        std::function<void(core::Result<void>)> done) override;

private:
    UpdaterSettings m_settings;
    QString m_currentVersion;
};

} // namespace verdanix::host
