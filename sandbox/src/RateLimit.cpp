#include "RateLimit.h"

#include <algorithm>

namespace sandbox {

WindowCounter::WindowCounter(int limit, std::int64_t windowMs)
    : m_limit(limit)
    , m_windowMs(windowMs)
{ }

void WindowCounter::prune(std::int64_t nowMs)
{
    // Keys nobody uses any more go once a window, so guessed names cannot pile up.
    if (nowMs - m_lastSweepMs < m_windowMs)
        return;
    m_lastSweepMs = nowMs;
    for (auto it = m_events.begin(); it != m_events.end();) {
        if (it->empty() || it->back() <= nowMs - m_windowMs)
            it = m_events.erase(it);
        else
            ++it;
    }
}

std::int64_t WindowCounter::waitMs(const QString& key, std::int64_t nowMs)
{
    prune(nowMs);
    const auto it = m_events.find(key);
    if (it == m_events.end())
        return 0;
    std::deque<std::int64_t>& times = *it;
    while (!times.empty() && times.front() <= nowMs - m_windowMs)
        times.pop_front();
    if (qsizetype(times.size()) < m_limit)
        return 0;
    // The oldest event that still counts has to leave the window first.
    return times[times.size() - std::size_t(m_limit)] + m_windowMs - nowMs;
}

void WindowCounter::add(const QString& key, std::int64_t nowMs)
{
    std::deque<std::int64_t>& times = m_events[key];
    times.push_back(nowMs);
    // Only the newest `limit` events ever decide a wait.
    while (qsizetype(times.size()) > m_limit)
        times.pop_front();
}

TokenBucket::TokenBucket(double perSecond, double burst)
    : m_perSecond(perSecond)
    , m_burst(burst)
{ }

bool TokenBucket::take(const QString& key, std::int64_t nowMs)
{
    auto it = m_buckets.find(key);
    if (it == m_buckets.end())
        it = m_buckets.insert(key, Bucket { m_burst, nowMs });
    const double refill
        = double(std::max<std::int64_t>(0, nowMs - it->atMs)) / 1000.0 * m_perSecond;
    it->tokens = std::min(m_burst, it->tokens + refill);
    it->atMs = std::max(it->atMs, nowMs);
    if (it->tokens < 1)
        return false;
    it->tokens -= 1;
    return true;
}

} // namespace sandbox
