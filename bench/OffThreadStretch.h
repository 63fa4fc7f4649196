#pragma once

// How long an answer handed to a worker holds the GUI thread: the hand-off, then the delivery
// of the result; the GUI thread runs its loop in between, as it does in the terminal.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <functional>

namespace verdanix::bench {

struct Stretch
{
    qint64 longestNs = 0; ///< the longer of the hand-off and the delivery
    double wallMs = 0; ///< from the hand-off to the end of the delivery
};

/// Work the delivery runs through this is timed as the delivery.
using Timed = std::function<void(const std::function<void()>& work)>;

/// `send(timed)` hands an answer to a worker and returns; its delivery runs its work through
/// `timed`. Runs the event loop until the delivery has run.
inline Stretch offThreadStretch(const std::function<void(const Timed& timed)>& send)
{
    QElapsedTimer wall;
    wall.start();
    bool done = false;
    qint64 deliverNs = 0;
    const Timed timed = [&](const std::function<void()>& work) {
        QElapsedTimer d;
        d.start();
        work();
        deliverNs = d.nsecsElapsed();
        done = true;
    };
    QElapsedTimer t;
    t.start();
    send(timed);
    const qint64 dispatchNs = t.nsecsElapsed();
    while (!done) {
        QCoreApplication::processEvents();
        QThread::yieldCurrentThread();
    }
    return { std::max(dispatchNs, deliverNs), double(wall.nsecsElapsed()) / 1e6 };
}

} // namespace verdanix::bench
