#pragma once

#include "lib/Clock.h"
#include "lib/Timer.h"
#include "lib/http.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>
#include <functional>

namespace verdanix::test {

/// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it held.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// Ends the current turn of the event loop as far as the program's batched work goes: what views
/// put off to the end of the turn (a rail, a relayout, the toasts of a burst) runs now.
inline void endTurn() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

/// Requests of the program that are on their way and not answered yet. A request is made at once
/// when the program sends it, so "nothing was sent" can be checked right after the action.
inline int requestsInFlight()
{
    int n = 0;
    const auto replies = core::networkManager().findChildren<QNetworkReply*>(
        QString(), Qt::FindDirectChildrenOnly);
    for (const QNetworkReply* reply : replies)
        n += !reply->isFinished();
    return n;
}

/// Counts the answers the program has received since it was made; an answer's callbacks have
/// run by the time it is counted and the event loop turns again.
class AnswersSeen
{
public:
    AnswersSeen()
    {
        m_connection = QObject::connect(&core::networkManager(), &QNetworkAccessManager::finished,
            [this](QNetworkReply*) { ++m_count; });
    }
    ~AnswersSeen() { QObject::disconnect(m_connection); }
    AnswersSeen(const AnswersSeen&) = delete;
    AnswersSeen& operator=(const AnswersSeen&) = delete;

    int count() const { return m_count; }

private:
    QMetaObject::Connection m_connection;
    int m_count = 0;
};

/// A clock the test sets by hand; installed for its lifetime. After driveTimers() the program's
/// timers (core::SystemTimer: debounces, lifetimes, retry delays) run on it too: advancing the
/// clock fires, in order, every timer that falls due, with the clock reading each one's deadline.
class FakeClock final : public core::TimerDriver
{
public:
    explicit FakeClock(qint64 startMs = 1'765'800'000'000)
        : m_now(startMs)
    {
        core::setClock([this] { return m_now; });
    }
    ~FakeClock() override
    {
        uninstall();
        core::setClock({});
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    /// From now on, timers started run on this clock instead of the event loop's.
    void driveTimers() { install(); }
    /// Timers started on this clock that have not fired or been stopped, apart from the deadlines
    /// of requests on their way (those belong to the request, not to whoever sent it).
    qsizetype pendingTimers() const
    {
        const QList<core::SystemTimer*> due = scheduled();
        return std::count_if(due.cbegin(), due.cend(), [](const core::SystemTimer* t) {
            return t->objectName() != QLatin1String(core::REQUEST_DEADLINE_NAME);
        });
    }

    qint64 now() const { return m_now; }
    void set(qint64 ms)
    {
        if (ms < m_now) {
            m_now = ms;
            return;
        }
        advance(ms - m_now);
    }
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (QList<core::SystemTimer*> due = scheduled();
             !due.isEmpty() && due.first()->deadlineMs() <= target; due = scheduled()) {
            m_now = std::max(m_now, due.first()->deadlineMs());
            fire(due.first());
        }
        m_now = target;
    }

private:
    qint64 m_now;
};

} // namespace verdanix::test
