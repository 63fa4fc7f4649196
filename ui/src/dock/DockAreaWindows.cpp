#include "dock/DockArea.h"

#include "dock/DockWindow.h"

#include <QApplication>
#include <QScreen>

// Where the floating windows of the area open, and keeping their places.
namespace verdanix::dock {

void DockArea::placeWindow(DockWindow* window)
{
    const FloatingWindow* floating = m_model.window(window->windowId());
    if (!floating || !isVisible())
        return;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen* home = screen();
    const QRect wanted = recallWindowPlace(*floating).value_or(floating->rect.translated(origin));
    const QRect placed
        = placeOnScreens(wanted, screens, home ? home->availableGeometry() : QRect());
    window->setGeometry(placed);
    // A window that comes back (a restored layout) or opens beside the main one leaves the
    // keyboard where it is: typing goes on into the command bar. Window managers do so for a
    // window shown inactive; the re-activation covers platforms that activate every new window.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    window->showInactive();
    if (!window->focusWidget())
        window->setFocus(Qt::OtherFocusReason);
    if (focus && focus->window() != window)
        focus->window()->activateWindow();
    window->setPlaced();
    // Kept as placed, so the next save stores where the window really is.
    m_model.setWindowRect(window->windowId(), placed.translated(-origin));
}

void DockArea::onWindowPlaceChanged(int windowId)
{
    DockWindow* window = m_windows.value(windowId);
    if (m_disposed || m_rearranging || !window || !window->isVisible() || !isVisible())
        return;
    const QRect rect = window->geometry().translated(-mapToGlobal(QPoint(0, 0)));
    if (const FloatingWindow* floating = m_model.window(windowId))
        rememberWindowPlace(*floating, window->geometry());
    if (m_model.setWindowRect(windowId, rect))
        changed();
}

} // namespace verdanix::dock
