#pragma once

#include <QWidget>

namespace verdanix::dock {

class DropOverlay;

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

} // namespace verdanix::dock
