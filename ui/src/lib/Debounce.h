#pragma once

#include "Timer.h"

#include <QObject>
#include <QString>

namespace verdanix::core {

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
