/*
 * Keeps a floating window's content filling it beneath the drop overlay and works out where on the
 * screens such a window goes. Closing, moving and resizing are passed on as signals carrying the
 * window id. Moves and resizes stay unreported until setPlaced() has been called. Remembered
 * places go through one pair of callbacks shared by the whole process; while a callback is unset,
 * recalling gives nothing and remembering does nothing.
 */
#include "dock/DockWindow.h"

#include "dock/DropOverlay.h"
#include "dock/LayoutModel.h"

#include <QCloseEvent>
#include <QWindow>

#include <algorithm>

namespace verdanix::dock {

namespace {
// The part of a window's top edge that must lie on a screen for it to be reachable.
constexpr int REACHABLE_W = 80;
constexpr int REACHABLE_H = 24;

WindowPlaceMemory& memory()
{
    static WindowPlaceMemory places;
    return places;
}
} // namespace

void setWindowPlaceMemory(WindowPlaceMemory places) { memory() = std::move(places); }

const WindowPlaceMemory& windowPlaceMemory() { return memory(); }

std::optional<QRect> recallWindowPlace(const FloatingWindow& window)
{
    const QString key = windowPlaceKey(window);
    if (!memory().recall || key.isEmpty())
        return std::nullopt;
    return memory().recall(key);
}

void rememberWindowPlace(const FloatingWindow& window, QRect global)
{
    const QString key = windowPlaceKey(window);
    if (memory().remember && !key.isEmpty())
        memory().remember(key, global);
}

// Follows the first child at each level down to a leaf and takes its first view. A null root, a
// split without children or a leaf without views gives an empty key, which recall and remember
// both skip.
QString windowPlaceKey(const FloatingWindow& window)
{
    for (const LayoutNode* node = window.root.get(); node;) {
        if (node->isLeaf())
            return node->views.value(0);
        node = node->children.empty() ? nullptr : node->children.front().get();
    }
    return {};
}

DockWindow::DockWindow(int windowId, QColor accent, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_windowId(windowId)
    , m_overlay(new DropOverlay(accent, this))
{
    setObjectName(QStringLiteral("dockWindow"));
    setAttribute(Qt::WA_StyledBackground);
}

void DockWindow::setContent(QWidget* content)
{
    m_content = content;
    // Reparenting hides a widget and stacks it above its new siblings, hence the show() here and
    // the raise() of the overlay below.
    content->setParent(this);
    content->setGeometry(rect());
    content->show();
    m_overlay->setGeometry(rect());
    m_overlay->raise();
}

void DockWindow::showInactive()
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    show();
    raise();
    // A window manager puts a window mapped without the focus below the active one, out of
    // sight; raised again once it is on screen, it shows.
    if (QWindow* handle = windowHandle()) {
        // Expose events go to the QWindow, not to this widget, and the handle is sure to exist
        // only after show().
        m_raiseWhenExposed = true;
        handle->installEventFilter(this);
    }
}

bool DockWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (m_raiseWhenExposed && watched == windowHandle() && event->type() == QEvent::Expose
        && windowHandle()->isExposed()) {
        m_raiseWhenExposed = false;
        windowHandle()->removeEventFilter(this);
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void DockWindow::setPanelTitle(const QString& title) { setWindowTitle(titleFor(title)); }

QString DockWindow::titleFor(const QString& panelTitle)
{
    QString shown = panelTitle;
    // A window title is plain text except for the "[*]" marker; doubled it shows as written.
    shown.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    return QStringLiteral("Verdanix — ") + shown;
}

void DockWindow::closeEvent(QCloseEvent* event)
{
    // The area docks the panels back and then removes the window itself.
    event->ignore();
    emit closeRequested(m_windowId);
}

void DockWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves made before the window is put at its place must not be taken for the user's.
    if (m_placed)
        emit placeChanged(m_windowId);
}

void DockWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_content)
        m_content->setGeometry(rect());
    m_overlay->setGeometry(rect());
    if (m_placed)
        emit placeChanged(m_windowId);
}

QRect placeOnScreens(QRect wanted, const QList<QRect>& screens, QRect home)
{
    const QRect grip(
        wanted.left(), wanted.top(), wanted.width(), std::min(wanted.height(), REACHABLE_H));
    for (const QRect& screen : screens) {
        const QRect seen = screen.intersected(grip);
        // A window smaller than the required part need only show its full width or height.
        if (seen.width() >= std::min(REACHABLE_W, wanted.width())
            && seen.height() >= std::min(REACHABLE_H, wanted.height()))
            return wanted;
    }
    if (home.isEmpty())
        return wanted;
    const int width = std::min(wanted.width(), home.width());
    const int height = std::min(wanted.height(), home.height());
    // QRect::right() is left + width - 1, hence the + 1. Shrinking first keeps the upper bound
    // from falling below the lower, which std::clamp requires. With home 0,0 1920x1080, an 800
    // wide window wanted at x 2500 lands at 1919 + 1 - 800 = 1120.
    const int x = std::clamp(wanted.left(), home.left(), home.right() + 1 - width);
    const int y = std::clamp(wanted.top(), home.top(), home.bottom() + 1 - height);
    return { x, y, width, height };
}

} // namespace verdanix::dock
