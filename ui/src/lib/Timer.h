#pragma once

#include <QObject>
#include <QTimer>

namespace verdanix::core {

class TimerDriver;

/// A single-shot timer on the injectable clock: the debounces, lifetimes and retry delays of the
/// program run on it, so tests drive them by advancing a fake clock instead of sleeping. Without
/// a driver installed it is a plain QTimer. GUI thread only.
class Timer final : public QObject
{
    Q_OBJECT
public:
    explicit Timer(int intervalMs = 0, QObject* parent = nullptr);
    ~Timer() override;

    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }
    /// (Re)starts the timer: it fires `interval()` ms from now, once.
    void start();
    void start(int ms);
    void stop();
    bool isActive() const;
    /// When a started timer fires, in epoch ms of the clock it was started on.
    qint64 deadlineMs() const { return m_deadlineMs; }

signals:
    void timeout();

private:
    friend class TimerDriver;
    void fire();

    int m_intervalMs;
    qint64 m_deadlineMs = 0;
    QTimer m_qtimer;
    TimerDriver* m_driver = nullptr; ///< the driver this timer is scheduled with, if any
};

/// Runs the core timers instead of the event loop's clock (tests). While one is installed, every
/// Timer started schedules itself here and fires only when the driver says so.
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
    QList<Timer*> scheduled() const { return m_scheduled; }
    /// Fires one scheduled timer.
    static void fire(Timer* timer) { timer->fire(); }

private:
    friend class Timer;
    void schedule(Timer* timer);
    void cancel(Timer* timer);

    QList<Timer*> m_scheduled;
};

} // namespace verdanix::core
