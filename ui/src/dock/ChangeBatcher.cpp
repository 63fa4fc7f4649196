#include "dock/ChangeBatcher.h"

#include <QTimer>

namespace verdanix::dock {

void ChangeBatcher::poke()
{
    if (m_pending)
        return;
    m_pending = true;
    // The context object ties the queued call to this batcher's lifetime; the flag makes a
    // cancelled (or superseded) call a no-op, so at most one fired() per pending period.
    QTimer::singleShot(0, this, [this] {
        if (!m_pending)
            return;
        m_pending = false;
        emit fired();
    });
}

} // namespace verdanix::dock
