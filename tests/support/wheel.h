#pragma once

#include <QApplication>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <QWidget>

namespace verdanix::test {

/// A turn of the mouse wheel over `target` at `local`, as the window system delivers it: a
/// spontaneous event, so a widget that cannot scroll that way passes it on to its parents.
/// `angleDelta` in eighths of a degree (120 is one notch; x is sideways).
inline void wheel(QWidget* target, QPoint local, QPoint angleDelta)
{
    QWheelEvent event(local, target->mapToGlobal(local), QPoint(), angleDelta, Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    // As the test library delivers its keys: sendEvent() would clear the mark.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(target, &event);
}

} // namespace verdanix::test
