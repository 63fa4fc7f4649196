#pragma once

#include <QWidget>

#include <functional>
#include <optional>

namespace verdanix::dock {

class DropOverlay;
struct FloatingWindow;

/// A top-level window holding a grid of its own, for a second monitor. Closing it asks for its
/// groups to be docked back; moving or resizing it is reported. It belongs to its dock area and
/// goes with it.
class DockWindow : public QWidget
{
    Q_OBJECT
public:
    DockWindow(int windowId, QColor accent, QWidget* parent);

    int windowId() const { return m_windowId; }
    /// Replaces the window's content (the root splitter of its grid); the old one is not deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    DropOverlay* overlay() const { return m_overlay; }
    /// Shows the window above the others without taking the keyboard from where it is.
    void showInactive();
    /// "Verdanix — " and the panel's title, shown as it is.
    void setPanelTitle(const QString& title);
    /// Whether the window has been put at its place yet (its grid needs a shown area for that).
    bool isPlaced() const { return m_placed; }
    void setPlaced() { m_placed = true; }

    /// The title shown for a panel's title: "[*]" in it is text, not Qt's modified marker.
    static QString titleFor(const QString& panelTitle);

signals:
    void closeRequested(int windowId);
    void placeChanged(int windowId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int m_windowId;
    QWidget* m_content = nullptr;
    DropOverlay* m_overlay;
    bool m_placed = false;
    bool m_raiseWhenExposed = false;
};

/// Where a window meant for `wanted` goes: where it is when enough of it (its top edge, where it
/// is dragged from) lies on one of `screens`; else moved and shrunk into `home`, the available
/// area of the main window's screen, so a window stored on a monitor that is gone comes back on
/// one that is there.
QRect placeOnScreens(QRect wanted, const QList<QRect>& screens, QRect home);

/// Where floating windows were on this machine, kept by the host: `recall` answers the global
/// rectangle a window last had (already fitted to the screens present), `remember` takes a new
/// one. A window is known by its first panel. Either may be empty (tests, no store).
struct WindowPlaceMemory
{
    std::function<std::optional<QRect>(const QString& key)> recall;
    std::function<void(const QString& key, QRect global)> remember;
};
void setWindowPlaceMemory(WindowPlaceMemory memory);
/// The key a floating window is remembered under: its first panel's id ("" for none).
QString windowPlaceKey(const FloatingWindow& window);
/// This machine's own place for `window`, which wins over the layout's (the layout follows the
/// user from machine to machine); none without a memory or a remembered place.
std::optional<QRect> recallWindowPlace(const FloatingWindow& window);
void rememberWindowPlace(const FloatingWindow& window, QRect global);
const WindowPlaceMemory& windowPlaceMemory();

} // namespace verdanix::dock
