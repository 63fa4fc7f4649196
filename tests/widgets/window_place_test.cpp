/*
 * Checks where windows are placed: the size of the first window, the fitting of a remembered
 * rectangle to the screens present, the file that keeps the places, and a real window closed and
 * opened again. The rectangles computed are client areas, so the window manager's frame is passed
 * in as margins and added back for the checks. WindowPlaces holds places in memory until they are
 * written, and a second instance on the same path reads them back.
 */
#include "WindowPlaces.h"
#include "run.h"
#include "testing.h"

#include <QFile>
#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTemporaryDir>

#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix::host;

TEST(WindowPlace, FirstWindowTakesTheWantedSizeWhereTheScreenAllowsElseTheAvailableArea)
{
    // A menu bar inside the window, the window manager's title bar and borders around it.
    const int menu = 25;
    // Left, top, right, bottom: the frame takes 2 px of width and 34 px of height.
    const QMargins frame(1, 30, 1, 4);
    const struct
    {
        const char* name;
        QRect available;
        // The wanted 1280x800 plus the 25 px menu makes 1280x825. On 1366x768 that would need 825
        // + 34 = 859 rows, so the height is cut to 734. On 1024x600 both sides are cut, to 1024 -
        // 2 and 600 - 34.
        QSize client;
    } rows[] = {
        { "roomy screen", QRect(0, 0, 1920, 1080), QSize(1280, 825) },
        { "1366x768: as tall as fits", QRect(0, 0, 1366, 768), QSize(1280, 768 - 34) },
        { "a panel at the top", QRect(0, 32, 1366, 736), QSize(1280, 736 - 34) },
        { "narrow and short", QRect(0, 0, 1024, 600), QSize(1022, 566) },
        { "exactly enough", QRect(0, 0, 1282, 859), QSize(1280, 825) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QRect rect = firstWindowRect(QSize(1280, 800), menu, frame, row.available);
        EXPECT_EQ(rect.size(), row.client);
        // Frame and all inside the available area.
        EXPECT_TRUE(row.available.contains(rect.marginsAdded(frame)));
    }
}

TEST(WindowPlace, RememberedPlaceComesBackFittedToTheScreensPresent)
{
    const QMargins frame(0, 30, 0, 0);
    // Two screens side by side: the second begins at x = 1920, so its places have global
    // coordinates from there on.
    const ScreenArea left { "DP-1", QRect(0, 0, 1920, 1080) };
    const ScreenArea right { "HDMI-1", QRect(1920, 0, 1366, 768) };
    const struct
    {
        const char* name;
        WindowPlace stored;
        QList<ScreenArea> screens;
        // A rectangle is first shrunk and then moved until it fits with its frame. With the second
        // screen gone, x = 2000 becomes 1920 - 1000 = 920. A height of 1000 becomes 768 - 30 = 738
        // below the title bar. A bottom edge at 1400 moves y up to 1080 - 500 = 580.
        QRect expected;
    } rows[] = {
        { "on its screen, as it was", { "HDMI-1", QRect(2000, 40, 1000, 600) }, { left, right },
            QRect(2000, 40, 1000, 600) },
        { "its screen is gone: onto the first one", { "HDMI-1", QRect(2000, 40, 1000, 600) },
            { left }, QRect(920, 40, 1000, 600) },
        { "too big for its screen now: shrunk", { "HDMI-1", QRect(1920, 0, 1600, 1000) },
            { left, right }, QRect(1920, 30, 1366, 738) },
        { "hanging off the bottom: moved up", { "DP-1", QRect(100, 900, 800, 500) },
            { left, right }, QRect(100, 580, 800, 500) },
        { "unknown screen name", { "", QRect(-500, -500, 800, 500) }, { left, right },
            QRect(0, 30, 800, 500) },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(restoreRect(row.stored, row.screens, row.screens.first(), frame), row.expected);
    }
}

TEST(WindowPlace, PlacesAreKeptInAUserOnlyFileUnderTheConfigFolder)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_EQ(WindowPlaces::defaultPath(), dir.filePath("Verdanix/windows.json"));
    // A relative value is not accepted, and the path falls back to .config.
    qputenv("XDG_CONFIG_HOME", "relative/ignored");
    EXPECT_TRUE(WindowPlaces::defaultPath().endsWith("/.config/Verdanix/windows.json"));
    // The variable belongs to the whole process, so it is not left set for later tests.
    qunsetenv("XDG_CONFIG_HOME");

    // The test does not create the Verdanix folder, so writing the places has to.
    const QString path = dir.filePath("Verdanix/windows.json");
    {
        WindowPlaces places(path);
        places.remember("main", { "DP-1", QRect(10, 20, 1100, 700), true });
        places.remember("fn-3-17", { "HDMI-1", QRect(2000, 50, 400, 300), false });
        EXPECT_FALSE(QFile::exists(path)); // written once the moves stop
        places.flush();
    }
    ASSERT_TRUE(QFile::exists(path));
    // The mask holds the group's and others' bits. The owner's bits are left out because their
    // exact set does not matter here.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(path) & others, QFileDevice::Permissions());
    WindowPlaces again(path);
    ASSERT_TRUE(again.place("main"));
    EXPECT_EQ(again.place("main")->rect, QRect(10, 20, 1100, 700));
    EXPECT_EQ(again.place("main")->screen, "DP-1");
    EXPECT_TRUE(again.place("main")->maximized);
    ASSERT_TRUE(again.place("fn-3-17"));
    EXPECT_EQ(again.place("fn-3-17")->screen, "HDMI-1");
    EXPECT_FALSE(again.place("other"));

    // Text that is no JSON, a negative width and a number given as a string: none of them may
    // yield a place.
    for (const QByteArray& broken : { QByteArray("not json"),
             QByteArray(R"({"main": {"x": 1, "y": 2, "width": -5, "height": 3}})"),
             QByteArray(R"({"main": {"x": "1", "y": 2, "width": 5, "height": 3}})") }) {
        SCOPED_TRACE(broken.toStdString());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(broken);
        // Closing writes the buffered bytes out before the file is read again.
        file.close();
        EXPECT_FALSE(WindowPlaces(path).place("main"));
    }
}

namespace {
/// Whether the window, frame and content, lies inside its screen's available area.
bool onScreen(const QMainWindow& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return false;
    const QRect available = screen->availableGeometry();
    const QWidget* content = window.centralWidget();
    // The content's own position is relative to the window, so it is mapped to global coordinates
    // to compare it with the screen. It is checked beside the frame, since content could reach
    // past it.
    const QRect contentRect(content->mapToGlobal(QPoint(0, 0)), content->size());
    return available.contains(window.frameGeometry()) && available.contains(contentRect);
}
} // namespace

// Under a window manager on a 1366x768 screen: the title bar is real there.
TEST(WindowPlaceOnScreen, FirstWindowFitsASmallScreenAndComesBackWhereItWasLeft)
{
    if (QGuiApplication::platformName() == "offscreen")
        GTEST_SKIP() << "a window's frame exists only under a window manager";
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QTemporaryDir dir;
    const QString path = dir.filePath("Verdanix/windows.json");
    const StartupRecord record = buildStartupRecordOnThread();
    QRect left;
    {
        // Declared before the window and so destroyed after it, which keeps the store alive while
        // the window closes.
        WindowPlaces places(path);
        std::unique_ptr<QMainWindow> window = createMainWindow(record);
        // Comes before show(), so the window has its place when it first appears.
        keepWindowPlace(*window, record.window.innerSize, places);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The frame's size is known only after the window manager has answered, hence the wait.
        ASSERT_TRUE(verdanix::test::waitFor([&] { return onScreen(*window); }, 10000))
            << "frame " << window->frameGeometry().y() << "+" << window->frameGeometry().height()
            << " client " << window->geometry().y() << " on " << available.y() << "+"
            << available.height();
        const QSize content = window->centralWidget()->size();
        // The wanted size is expected only where there is ample room for it. On a 1366x768 screen
        // the width is checked, but the height is not.
        if (available.width() >= 1300) {
            EXPECT_EQ(content.width(), 1280);
        }
        if (available.height() >= 900) {
            EXPECT_EQ(content.height(), 800);
        }

        // setGeometry() places the client area, and the 60 px from the top leave room for a title
        // bar.
        window->setGeometry(QRect(available.topLeft() + QPoint(40, 60), QSize(950, 640)));
        ASSERT_TRUE(verdanix::test::waitFor(
            [&] { return window->geometry().size() == QSize(950, 640); }, 10000));
        // Read back instead of reusing the request, because the window manager may have chosen
        // another position.
        left = window->geometry();
        // There is no flush() here: closing the window and leaving the scope must be enough to
        // write the file.
        window->close();
    }
    ASSERT_TRUE(QFile::exists(path));
    WindowPlaces places(path);
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    keepWindowPlace(*window, record.window.innerSize, places);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(verdanix::test::waitFor([&] { return window->geometry() == left; }, 10000))
        << window->geometry().x() << "," << window->geometry().y() << " "
        << window->geometry().width() << "x" << window->geometry().height();
}
