#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace verdanix::core {

/// A restartable one-shot timer. Views that wait (a debounce) take one, so tests fire it by hand
/// instead of sleeping.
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

/// The real timer: a single-shot QTimer.
class SystemTimer final : public Timer
{
    Q_OBJECT
public:
    explicit SystemTimer(QObject* parent = nullptr);
    void start(int delayMs) override;
    void stop() override;
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

/// Hands on the newest of a stream of values once it has stood still for `delayMs`: every push
/// restarts the wait, so only the last value of a burst settles. GUI thread only.
class Debounce final : public QObject
{
    Q_OBJECT
public:
    /// Takes over `timer`; a SystemTimer when null.
    Debounce(int delayMs, Timer* timer = nullptr, QObject* parent = nullptr);

    void push(const QString& value);
    /// Drops the waiting value.
    void cancel();
    bool pending() const { return m_timer->isActive(); }
    int delayMs() const { return m_delayMs; }

signals:
    void settled(const QString& value);

private:
    int m_delayMs;
    Timer* m_timer;
    QString m_value;
};

} // namespace verdanix::core
