#pragma once

#include "lib/platform.h"

#include <QString>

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

private:
    QString m_program;
};

} // namespace verdanix::host
