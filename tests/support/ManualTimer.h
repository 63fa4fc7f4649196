#pragma once

#include "lib/Debounce.h"

namespace verdanix::test {

/// A timer that fires only when the test says so; it records how it was started.
class ManualTimer final : public core::Timer
{
    Q_OBJECT
public:
    void start(int delayMs) override
    {
        ++starts;
        lastDelayMs = delayMs;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    /// The wait ends now; a stopped timer does not fire.
    void fire()
    {
        if (!m_active)
            return;
        m_active = false;
        emit timeout();
    }

    int starts = 0;
    int lastDelayMs = -1;

private:
    bool m_active = false;
};

} // namespace verdanix::test
