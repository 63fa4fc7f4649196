#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>

namespace sandbox {

/// Counts events per key over a sliding window of time (failed sign-ins, channels opened).
/// Times are the caller's clock in epoch milliseconds; nothing here reads a clock.
class WindowCounter
{
public:
    WindowCounter(int limit, std::int64_t windowMs);

    /// Milliseconds until @p key may have one more event at @p nowMs; 0 when it may now.
    std::int64_t waitMs(const QString& key, std::int64_t nowMs);
    void add(const QString& key, std::int64_t nowMs);
    void clear(const QString& key) { m_events.remove(key); }

private:
    void prune(std::int64_t nowMs);

    int m_limit;
    std::int64_t m_windowMs;
    QHash<QString, std::deque<std::int64_t>> m_events;
    std::int64_t m_lastSweepMs = 0;
};

/// A token bucket per key: @p perSecond tokens flow in, at most @p burst are held.
class TokenBucket
{
public:
    TokenBucket(double perSecond, double burst);

    /// Takes one token for @p key at @p nowMs; false (and nothing taken) when none is left.
    bool take(const QString& key, std::int64_t nowMs);

private:
    struct Bucket
    {
        double tokens;
        std::int64_t atMs;
    };
    double m_perSecond;
    double m_burst;
    QHash<QString, Bucket> m_buckets;
};

} // namespace sandbox
