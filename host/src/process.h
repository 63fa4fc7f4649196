#pragma once

#include "lib/platform.h"

#include <QString>

#include <functional>

namespace verdanix::host {

/// Relaunches the program with the same arguments, then ends this process with status 0.
class ProcessRelauncher final : public core::ProcessService
{
public:
    /// `program` is the executable to start again, fixed when the process starts: an update
    /// replaces the file behind the running program, and a bundle's bin/verdanix is then the new
    /// version.
    explicit ProcessRelauncher(QString program);
    void restart() override;
    /// Runs right before the new process starts: what the new one must be able to take (the
    /// instance lock) is let go of there.
    void setBeforeRestart(std::function<void()> release) { m_beforeRestart = std::move(release); }

private:
    QString m_program;
    std::function<void()> m_beforeRestart;
};

} // namespace verdanix::host
