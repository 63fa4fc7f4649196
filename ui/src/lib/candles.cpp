/*
 * Merges price ticks into one forming candle and tells the chart what to redraw. Each tick is
 * assigned to a bucket, which then updates the forming candle, starts a new one or is ignored.
 */
#include "lib/candles.h"

#include <algorithm>
#include <cmath>

namespace verdanix::core {

// A granularity below 1 counts as 1, which avoids dividing by zero. With 60, -500 ms floors to
// second -1, the quotient 0 is lowered to -1, and the bucket starts at -60.
qint64 LiveCandles::bucketOf(double tsMs, qint64 granularitySecs)
{
    const qint64 g = std::max<qint64>(granularitySecs, 1);
    const auto secs = qint64(std::floor(tsMs / 1000.0));
    // Floor division: a bucket always starts at or before the tick, also before the epoch.
    qint64 q = secs / g;
    if (secs % g != 0 && secs < 0)
        --q;
    return q * g;
}

LiveCandles::Step LiveCandles::tick(double price, double tsMs, qint64 granularitySecs, qint64 nowMs)
{
    Step step;
    const qint64 bucket = bucketOf(tsMs, granularitySecs);
    if (m_forming && m_forming->time == bucket) {
        m_forming->high = std::max(m_forming->high, price);
        m_forming->low = std::min(m_forming->low, price);
        m_forming->close = price;
        if (nowMs - m_lastRedrawMs < REDRAW_THROTTLE_MS)
            return step;
    } else if (!m_forming || bucket > m_forming->time) {
        if (m_forming)
            step.draw.append(*m_forming);
        m_forming = Candle { bucket, price, price, price, price };
        if (nowMs - m_lastStudiesMs > STUDIES_REFRESH_MS) {
            m_lastStudiesMs = nowMs;
            step.refreshStudies = true;
        }
    } else {
        // The tick belongs to a bucket before the forming candle, so nothing changes, not even the
        // redraw time.
        return step;
    }
    m_lastRedrawMs = nowMs;
    step.draw.append(*m_forming);
    return step;
}

} // namespace verdanix::core
