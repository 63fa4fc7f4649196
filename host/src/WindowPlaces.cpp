/*
 * Remembers where windows stood and puts them back on a screen that is present. keepWindowPlace()
 * places the main window, attaches a PlaceKeeper to it and gives the dock two callbacks over the
 * same WindowPlaces. Changes land in memory through remember(); a timer, the closing of the main
 * window or the destructor then writes them to the JSON file. Rectangles are client areas without
 * the frame, so fitting one to a screen also takes the frame's margins, which are guessed at
 * first.
 */
#include "WindowPlaces.h"

#include "dock/DockWindow.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace verdanix::host {

namespace {
Q_LOGGING_CATEGORY(lcPlaces, "verdanix.windows")

// What a title bar and borders add before the window manager has told us; corrected once the
// window is mapped.
constexpr QMargins GUESSED_FRAME(4, 28, 4, 4);
// Moves and resizes come in bursts while the user drags; the file is written once they stop.
constexpr int REMEMBER_DEBOUNCE_MS = 400;
constexpr int FRAME_CHECK_MS = 50;
// 60 looks 50 ms apart: the frame is awaited for about 3 seconds after a show.
constexpr int FRAME_CHECKS = 60;
// Shares one map with the dock's keys, so a dock window must not use it.
const QString MAIN_KEY = QStringLiteral("main");

/// Fits the client rectangle `rect` into `available` with room for the frame around it.
QRect fitInto(QRect rect, QMargins frame, QRect available)
{
    const QRect room = available.marginsRemoved(frame);
    // Size is cut before position: given a room of at least one pixel, each clamp's upper bound is
    // then not below its lower one, as std::clamp requires. In a 1920x1080 area with margins 4,
    // 28, 4, 4 the room spans x 4 to 1915, so a 400 wide rectangle at x 1800 moves to 1915 + 1 -
    // 400 = 1516.
    const int width = std::max(1, std::min(rect.width(), room.width()));
    const int height = std::max(1, std::min(rect.height(), room.height()));
    const int x = std::clamp(rect.left(), room.left(), room.right() + 1 - width);
    const int y = std::clamp(rect.top(), room.top(), room.bottom() + 1 - height);
    return { x, y, width, height };
}

QJsonObject toJson(const WindowPlace& place)
{
    return { { "screen", place.screen }, { "x", place.rect.x() }, { "y", place.rect.y() },
        { "width", place.rect.width() }, { "height", place.rect.height() },
        { "maximized", place.maximized } };
}

std::optional<WindowPlace> fromJson(const QJsonValue& value)
{
    // A value that is no object reads as an empty one and fails the check below. A missing screen
    // or maximized is accepted, as an empty name or false. A fractional width passes isDouble(),
    // but toInt() makes it 0 and the size check rejects it.
    const QJsonObject o = value.toObject();
    for (const char* key : { "x", "y", "width", "height" }) {
        if (!o.value(QLatin1String(key)).isDouble())
            return std::nullopt;
    }
    WindowPlace place { o.value("screen").toString(),
        QRect(o.value("x").toInt(), o.value("y").toInt(), o.value("width").toInt(),
            o.value("height").toInt()),
        o.value("maximized").toBool() };
    if (place.rect.width() <= 0 || place.rect.height() <= 0)
        return std::nullopt;
    return place;
}

QString configHome()
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Relative values are invalid by the base directory rules and are ignored.
    if (config.isEmpty() || QDir::isRelativePath(config))
        return QDir::homePath() + QStringLiteral("/.config");
    return config;
}

ScreenArea areaOf(const QScreen* screen)
{
    return screen ? ScreenArea { screen->name(), screen->availableGeometry() } : ScreenArea {};
}

/// The screen that holds most of `rect`, else the primary one.
QScreen* screenOf(QRect rect)
{
    QScreen* best = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect seen = screen->geometry().intersected(rect);
        // A 400x300 rectangle at x 1800 across two 1920 wide screens covers 120x300 = 36000 of the
        // first and 280x300 = 84000 of the second, which wins. On a tie the earlier screen stays.
        const qint64 area = qint64(seen.width()) * seen.height();
        if (area > most) {
            most = area;
            best = screen;
        }
    }
    return best;
}

/// Watches the main window: corrects its place once the frame is known and remembers it.
class PlaceKeeper final : public QObject
{
public:
    PlaceKeeper(QWidget& window, WindowPlaces& places)
        : QObject(&window)
        , m_window(window)
        , m_places(places)
    {
        window.installEventFilter(this);
        m_frameTimer.setInterval(FRAME_CHECK_MS);
        connect(&m_frameTimer, &QTimer::timeout, this, [this] {
            settle();
            if (m_settled || --m_frameChecks <= 0)
                m_frameTimer.stop();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != &m_window)
            return false;
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            if (m_window.isVisible()) {
                // Settling first means a corrected place is the one remembered. Events before the
                // window shows come from the program's own placing and are left out.
                settle();
                remember();
            }
            break;
        case QEvent::Show:
            // The window manager tells its frame's size some time after the window is mapped,
            // and nothing reaches the widget then; it is looked for a few times.
            m_frameChecks = FRAME_CHECKS;
            m_frameTimer.start();
            break;
        case QEvent::Close:
            m_places.flush();
            break;
        default:
            break;
        }
        return false;
    }

private:
    /// Once the window manager has framed the window, a frame that spills over the screen's
    /// available area is brought inside: the first place was only a guess of the frame's size.
    void settle()
    {
        // Equal rectangles mean that no frame has been reported yet.
        if (m_settled || m_window.frameGeometry() == m_window.geometry())
            return;
        // Set before setGeometry(), whose move and resize events come back here through the
        // filter. It is not reset, so the user may later drag the window partly off the screen.
        m_settled = true;
        if (m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
            return;
        const QScreen* screen = screenOf(m_window.frameGeometry());
        if (!screen)
            return;
        const QRect available = screen->availableGeometry();
        const QRect frame = m_window.frameGeometry();
        if (available.contains(frame))
            return;
        const QRect client = m_window.geometry();
        const QMargins margins(client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom());
        const QRect fitted = fitInto(client, margins, available);
        m_window.setGeometry(fitted);
    }

    void remember()
    {
        if (!m_window.isVisible() || (m_window.windowState() & Qt::WindowMinimized))
            return;
        const bool maximized = m_window.windowState() & Qt::WindowMaximized;
        // A maximized window keeps the place it comes back to when it is restored.
        const QRect rect = maximized ? m_window.normalGeometry() : m_window.geometry();
        if (!rect.isValid())
            return;
        const QScreen* screen = screenOf(rect);
        m_places.remember(
            MAIN_KEY, WindowPlace { screen ? screen->name() : QString(), rect, maximized });
    }

    QWidget& m_window;
    WindowPlaces& m_places;
    QTimer m_frameTimer;
    int m_frameChecks = 0;
    bool m_settled = false;
};
} // namespace

QRect firstWindowRect(QSize content, int menuHeight, QMargins frame, QRect available)
{
    const QSize client = content + QSize(0, menuHeight);
    // fitInto() puts the window at the room's top left corner, and the shift below adds half of
    // what is left. With margins 4, 28, 4, 4, content of 1200x800 and a 24 high menu in 1920x1080
    // start at 4,28 and move by 712/2 = 356 and 224/2 = 112 to 360,140.
    QRect fitted = fitInto(QRect(available.topLeft(), client), frame, available);
    // Centred in what is left.
    const QRect room = available.marginsRemoved(frame);
    fitted.translate(std::max(0, (room.width() - fitted.width()) / 2),
        std::max(0, (room.height() - fitted.height()) / 2));
    return fitted;
}

QRect restoreRect(const WindowPlace& stored, const QList<ScreenArea>& screens,
    const ScreenArea& fallback, QMargins frame)
{
    // The fallback stands in for a screen that is gone: a window 800 wide stored at x 2000 ends at
    // x 1116 on a 1920 wide primary screen with the guessed margins. With no usable area the
    // stored rectangle comes back unchanged.
    QRect available = fallback.available;
    for (const ScreenArea& screen : screens) {
        if (screen.name == stored.screen && !screen.available.isEmpty()) {
            available = screen.available;
            break;
        }
    }
    if (available.isEmpty())
        return stored.rect;
    return fitInto(stored.rect, frame, available);
}

WindowPlaces::WindowPlaces(QString path)
    : m_path(std::move(path))
{
    m_writeTimer.setSingleShot(true);
    QObject::connect(&m_writeTimer, &QTimer::timeout, [this] { flush(); });
    load();
}

QString WindowPlaces::defaultPath()
{
    return configHome() + QStringLiteral("/Verdanix/windows.json");
}

std::optional<WindowPlace> WindowPlaces::place(const QString& key) const
{
    const auto it = m_places.constFind(key);
    if (it == m_places.cend())
        return std::nullopt;
    return *it;
}

WindowPlaces::~WindowPlaces() { flush(); }

void WindowPlaces::remember(const QString& key, const WindowPlace& place)
{
    m_places.insert(key, place);
    m_dirty = true;
    // Each call restarts the timer, so a burst leads to one write, 400 ms after its last change.
    m_writeTimer.start(REMEMBER_DEBOUNCE_MS);
}

void WindowPlaces::flush()
{
    m_writeTimer.stop();
    // Nothing is written without a change since the last flush, so the timer, a close and the
    // destructor can all call this.
    if (std::exchange(m_dirty, false))
        write();
}

void WindowPlaces::load()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject all = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        // A bad entry is skipped by itself. It is gone from the file after the next write, which
        // holds just this map.
        if (const std::optional<WindowPlace> place = fromJson(it.value()))
            m_places.insert(it.key(), *place);
    }
}

void WindowPlaces::write() const
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QJsonObject all;
    for (auto it = m_places.cbegin(); it != m_places.cend(); ++it)
        all.insert(it.key(), toJson(it.value()));
    // QSaveFile fills a temporary file that commit() puts in place, so a failed write leaves the
    // previous file whole. commit() also reports an error of the write() before it.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlaces).noquote() << "window places not kept:" << file.errorString();
        return;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(all).toJson(QJsonDocument::Indented));
    if (!file.commit())
        qCWarning(lcPlaces).noquote() << "window places not kept:" << file.errorString();
}

QList<ScreenArea> presentScreens()
{
    QList<ScreenArea> areas;
    // The primary screen comes first because callers take value(0) as the fallback; an empty list
    // gives them an empty area.
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas << areaOf(primary);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas << areaOf(screen);
    }
    return areas;
}

void keepWindowPlace(QMainWindow& window, QSize content, WindowPlaces& places)
{
    // Call this before the window is shown, since PlaceKeeper starts looking for the frame at the
    // show event. `places` is held by reference and must outlive the window and the dock's
    // callbacks.
    const QList<ScreenArea> screens = presentScreens();
    const ScreenArea primary = screens.value(0);
    const QMenuBar* menus = window.menuBar();
    // A native menu bar lies outside the window and adds no height.
    const int menuHeight = menus->isNativeMenuBar() ? 0 : menus->sizeHint().height();
    QRect rect;
    bool maximized = false;
    if (const std::optional<WindowPlace> stored = places.place(MAIN_KEY)) {
        rect = restoreRect(*stored, screens, primary, GUESSED_FRAME);
        maximized = stored->maximized;
    } else if (!primary.available.isEmpty()) {
        rect = firstWindowRect(content, menuHeight, GUESSED_FRAME, primary.available);
    }
    if (rect.isValid()) {
        // The content's least size yields to a screen smaller than it.
        if (QWidget* central = window.centralWidget()) {
            // A larger minimum would push the window past the rectangle; boundedTo() can only
            // lower it.
            central->setMinimumSize(
                central->minimumSize().boundedTo(rect.size() - QSize(0, menuHeight)));
        }
        window.setGeometry(rect);
    }
    // Set after the geometry, so the window has a place to return to when restored.
    if (maximized)
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
    // The window owns the keeper as its parent and deletes it.
    new PlaceKeeper(window, places);

    dock::setWindowPlaceMemory(dock::WindowPlaceMemory {
        [&places](const QString& key) -> std::optional<QRect> {
            const std::optional<WindowPlace> stored = places.place(key);
            if (!stored)
                return std::nullopt;
            // Screens are looked up at each call, since they may have come or gone.
            const QList<ScreenArea> present = presentScreens();
            return restoreRect(*stored, present, present.value(0), GUESSED_FRAME);
        },
        [&places](const QString& key, QRect rect) {
            const QScreen* screen = screenOf(rect);
            places.remember(key, WindowPlace { screen ? screen->name() : QString(), rect, false });
        },
    });
}

} // namespace verdanix::host
