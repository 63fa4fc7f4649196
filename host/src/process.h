#pragma once

#include "lib/platform.h"

namespace verdanix::host {

/// Relaunches the program with the same arguments, then ends this process with status 0.
class ProcessRelauncher final : public core::ProcessService
{
public:
    void restart() override;
};

} // namespace verdanix::host
