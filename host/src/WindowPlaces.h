#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QTimer>

#include <optional>

class QMainWindow;

namespace verdanix::host {

/// Where a window was on this machine: its client geometry in global coordinates, the name of
/// the screen it was on and whether it was maximized.
struct WindowPlace
{
    QString screen;
    QRect rect;
    bool maximized = false;
};

/// A screen as the placement sees it: its name and its available area.
struct ScreenArea
{
    QString name;
    QRect available;
};

/// The client rectangle (menu bar included) of a first window whose content wants `content` on
/// `available`, the window manager's `frame` around it: the wanted size where it fits, else as
/// much as fits, centred. The frame never reaches outside `available`.
QRect firstWindowRect(QSize content, int menuHeight, QMargins frame, QRect available);

/// Where a remembered window goes now: on its own screen when that is still present, else on
/// `fallback`; shrunk so that with its `frame` it fits the screen's available area, and moved
/// inside it.
QRect restoreRect(const WindowPlace& stored, const QList<ScreenArea>& screens,
    const ScreenArea& fallback, QMargins frame);

/// The window places of this machine, kept in "<config home>/Verdanix/windows.json" (readable by
/// the user only). A missing or unreadable file holds no place. Keys are the caller's: "main"
/// for the main window, the group of a floating window.
class WindowPlaces
{
public:
    explicit WindowPlaces(QString path);
    /// Writes what is not written yet.
    ~WindowPlaces();

    /// "$XDG_CONFIG_HOME/Verdanix/windows.json", ~/.config when the variable is not absolute.
    static QString defaultPath();

    std::optional<WindowPlace> place(const QString& key) const;
    /// Remembers `place` under `key`; the file is written once the places stop changing for a
    /// moment (moves come in bursts while a window is dragged), or on flush().
    void remember(const QString& key, const WindowPlace& place);
    void flush();

private:
    void load();
    void write() const;

    QString m_path;
    QHash<QString, WindowPlace> m_places;
    QTimer m_writeTimer;
    bool m_dirty = false;
};

/// The screens present now, the primary one first.
QList<ScreenArea> presentScreens();

/// Keeps the main window where the user left it on this machine: places it before it is shown
/// (remembered, else the first-window size), corrects the place once the window manager has
/// added its frame, and remembers every move and resize. The floating windows of the dock are
/// remembered under their first group. `places` must outlive `window`.
void keepWindowPlace(QMainWindow& window, QSize content, WindowPlaces& places);

} // namespace verdanix::host
