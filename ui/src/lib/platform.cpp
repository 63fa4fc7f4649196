/*
 * Holds the process-wide set of host services, created with null pointers on first use.
 */
#include "platform.h"

namespace verdanix::core {

Platform& platform()
{
    static Platform services;
    return services;
}

} // namespace verdanix::core
