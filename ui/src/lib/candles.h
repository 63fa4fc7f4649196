#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

namespace verdanix::core {

/// One candle of a price chart; `time` is the bucket start in epoch seconds.
struct Candle
{
    qint64 time = 0;
    double open = 0;
    double high = 0;
    double low = 0;
    double close = 0;
    /// Traded volume of the bar; 0 where the market reports none.
    double volume = 0;
    bool operator==(const Candle&) const = default;
};

/// Folds live ticks into the forming candle of a chart. Pure logic: the caller passes the current
/// time (epoch milliseconds, from the injected clock) and applies the returned step to its series.
///
/// Buckets follow each tick's own timestamp, so a replayed burst of old-stamped ticks builds every
/// missing candle through the same path as live data. Within one bucket the forming candle is
/// redrawn at most once per REDRAW_THROTTLE_MS (every tick is still merged); the first tick of a
/// new bucket is always drawn, after the previous candle's final state, so throttled merges are
/// never lost. A bucket roll asks for a studies refresh at most once per STUDIES_REFRESH_MS.
class LiveCandles
{
public:
    static constexpr qint64 REDRAW_THROTTLE_MS = 500;
    static constexpr qint64 STUDIES_REFRESH_MS = 15'000;

    /// What one tick asks of the chart.
    struct Step
    {
        /// Candles to push to the series as "update last point", in this order (none when the tick
        /// was ignored or its redraw throttled).
        QList<Candle> draw;
        /// A candle closed and the studies are due for a refresh.
        bool refreshStudies = false;
        bool operator==(const Step&) const = default;
    };

    /// Replaces the forming candle (after a history load: a copy of the last bar, or none).
    void reset(std::optional<Candle> forming) { m_forming = forming; }

    /// Folds a tick of `price` stamped `tsMs` into candles of `granularitySecs`; `nowMs` is the
    /// current time, used for the redraw throttle and the studies refresh limit only.
    Step tick(double price, double tsMs, qint64 granularitySecs, qint64 nowMs);

    const std::optional<Candle>& forming() const { return m_forming; }
    qint64 lastRedrawMs() const { return m_lastRedrawMs; }
    qint64 lastStudiesRefreshMs() const { return m_lastStudiesMs; }

    /// Start of the bucket, in epoch seconds, that a tick stamped `tsMs` belongs to.
    static qint64 bucketOf(double tsMs, qint64 granularitySecs);

private:
    std::optional<Candle> m_forming;
    qint64 m_lastRedrawMs = 0;
    qint64 m_lastStudiesMs = 0;
};

} // namespace verdanix::core
