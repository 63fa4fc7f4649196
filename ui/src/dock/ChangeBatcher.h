#pragma once

#include <QObject>

namespace verdanix::dock {

/// Folds every poke() made in one turn of the event loop into one fired() at the end of that
/// turn. Destroying the batcher drops a pending emission.
class ChangeBatcher : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    void poke();
    /// Drops a pending emission.
    void cancel() { m_pending = false; }
    bool isPending() const { return m_pending; }

signals:
    void fired();

private:
    bool m_pending = false;
};

} // namespace verdanix::dock
