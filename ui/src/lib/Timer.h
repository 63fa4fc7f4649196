#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

namespace verdanix::core {

class TimerDriver;

/// A restartable one-shot timer. The program's waits (debounces, lifetimes, retry delays) run on
/// one, so tests drive them instead of sleeping: by advancing a fake clock that drives every
/// SystemTimer, or by firing a timer of their own by hand.
class Timer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    /// Starts the wait anew: `timeout` follows `delayMs` after the last start unless stopped.
    virtual void start(int delayMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

/// The real timer, on the injectable clock: a single-shot QTimer, unless a TimerDriver is
/// installed (tests), which then decides when it fires. GUI thread only.
class SystemTimer final : public Timer
{
    Q_OBJECT
public:
    explicit SystemTimer(QObject* parent = nullptr);
    ~SystemTimer() override;

    void start(int delayMs) override;
    void stop() override;
    bool isActive() const override;
    /// When a started timer fires, in epoch ms of the clock it was started on.
    qint64 deadlineMs() const { return m_deadlineMs; }

private:
    friend class TimerDriver;
    void fire();

    qint64 m_deadlineMs = 0;
    QTimer m_timer;
    TimerDriver* m_driver = nullptr; ///< the driver this timer is scheduled with, if any
};

/// Runs the system timers instead of the event loop (tests). While one is installed, every
/// SystemTimer started schedules itself here and fires only when the driver says so.
class TimerDriver
{
public:
    virtual ~TimerDriver();

protected:
    TimerDriver() = default;
    /// Makes this the driver of the timers started from now on.
    void install();
    /// Stops driving: timers scheduled here are forgotten (they never fire).
    void uninstall();
    /// The scheduled timers, soonest first (ties in the order they were started).
    QList<SystemTimer*> scheduled() const { return m_scheduled; }
    /// Fires one scheduled timer.
    static void fire(SystemTimer* timer) { timer->fire(); }

private:
    friend class SystemTimer;
    void schedule(SystemTimer* timer);
    void cancel(SystemTimer* timer);

    QList<SystemTimer*> m_scheduled;
};

} // namespace verdanix::core
