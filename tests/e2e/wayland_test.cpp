#include "SandboxProcess.h"
#include "testing.h"

#include "lib/SecretStore.h"
#include "lib/auth.h"

#include <QDir>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace verdanix;

namespace {
/// Pixels near the theme's amber (anti-aliased text included) in `rows` of `image`.
int amberPixels(const QImage& image, int fromRow, int toRow)
{
    int n = 0;
    for (int y = fromRow; y < std::min(toRow, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += c.red() > 200 && c.green() > 130 && c.green() < 200 && c.blue() < 60;
        }
    }
    return n;
}

/// The newest screenshot weston-screenshooter wrote into `dir`, taken now.
QImage screenshot(const QString& dir, const QProcessEnvironment& env)
{
    for (const QString& old : QDir(dir).entryList({ "wayland-screenshot-*.png" }))
        QFile::remove(QDir(dir).filePath(old));
    QProcess shooter;
    shooter.setProcessEnvironment(env);
    shooter.setWorkingDirectory(dir);
    shooter.start("weston-screenshooter", {});
    if (!shooter.waitForFinished(10000)) {
        shooter.kill();
        shooter.waitForFinished(2000);
        return {};
    }
    const QStringList shots = QDir(dir).entryList({ "wayland-screenshot-*.png" });
    return shots.isEmpty() ? QImage() : QImage(QDir(dir).filePath(shots.first()));
}

struct Stopped
{
    QProcess& process;
    ~Stopped()
    {
        process.terminate();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(2000);
    }
};
} // namespace

TEST(WaylandEndToEnd, TheTerminalComesUpUnderAHeadlessWaylandCompositor)
{
    if (QStandardPaths::findExecutable("weston").isEmpty()
        || QStandardPaths::findExecutable("weston-screenshooter").isEmpty())
        GTEST_SKIP() << "weston is not installed";
    const QString plugins = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (QDir(plugins + "/platforms").entryList({ "libqwayland-generic.so" }).isEmpty())
        GTEST_SKIP() << "the Wayland platform of Qt (qt6-wayland) is not installed";

    QTemporaryDir dir;
    const QString runtime = dir.filePath("run");
    ASSERT_TRUE(QDir().mkpath(runtime));
    QFile::setPermissions(
        runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Signed in against the sandbox; the session lands where the program looks for it when no
    // credential store answers, so the program opens the terminal with it.
    test::SandboxProcess sandbox;
    const QString dataDir = dir.filePath("data/Verdanix");
    core::installSecretStore(std::make_shared<core::FileSecretStore>(dataDir));
    QObject context;
    std::optional<core::Result<core::AuthState>> signedIn;
    core::login(&context, "alice", "verdanix", [&](auto r) { signedIn = std::move(r); });
    ASSERT_TRUE(test::waitFor([&] { return signedIn.has_value(); }, 20000));
    ASSERT_TRUE(signedIn->has_value());
    ASSERT_TRUE(core::flushSecretStore(3000));
    core::installSecretStore(std::make_shared<core::MemorySecretStore>());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM" })
        env.remove(name);
    env.insert("XDG_RUNTIME_DIR", runtime);
    env.insert("WAYLAND_DISPLAY", "verdanix-test");
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("XDG_CACHE_HOME", dir.filePath("cache"));
    env.insert("XDG_STATE_HOME", dir.filePath("state"));

    // Pixman draws pixels to read back (the headless default draws none) and --debug lets the
    // screenshooter in. The desktop shell puts its 32 px panel above the window, whose title bar
    // the program draws itself (no server-side decorations on Wayland).
    QProcess weston;
    weston.setProcessEnvironment(env);
    weston.setProcessChannelMode(QProcess::MergedChannels);
    weston.start("weston",
        { "--backend=headless-backend.so", "--use-pixman", "--socket=verdanix-test", "--width=1280",
            "--height=820", "--debug", "--idle-time=0" });
    Stopped stopWeston { weston };
    ASSERT_TRUE(test::waitFor([&] { return QFile::exists(runtime + "/verdanix-test"); }, 10000))
        << weston.readAll().toStdString();

    const core::Endpoints& endpoints = core::endpoints();
    env.insert("QT_QPA_PLATFORM", "wayland");
    env.insert("VERDANIX_DATA_API", endpoints.dataApi);
    env.insert("VERDANIX_ANALYTICS_API", endpoints.analyticsApi);
    env.insert("VERDANIX_GATEWAY_WS", endpoints.gatewayWs);
    QProcess terminal;
    terminal.setProcessEnvironment(env);
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    terminal.start(QStringLiteral(VERDANIX_EXECUTABLE), {});
    Stopped stopTerminal { terminal };

    // The top bar: its amber brand and user name under the title and menu bars (below the window
    // icon's amber), where the login screen has no amber at all, and no large amber login button.
    QImage shot;
    const bool shown = test::waitFor(
        [&] {
            shot = screenshot(dir.path(), env);
            return !shot.isNull() && amberPixels(shot, 82, 140) > 40
                && amberPixels(shot, 0, shot.height()) < 4000;
        },
        30000);
    if (!shot.isNull())
        shot.save(dir.filePath("last.png"));
    EXPECT_TRUE(shown) << "no terminal on the Wayland output; the program said:\n"
                       << terminal.readAll().toStdString();
    EXPECT_EQ(shot.width(), 1280);
    EXPECT_EQ(terminal.state(), QProcess::Running);
    if (const QByteArray keep = qgetenv("VERDANIX_WAYLAND_SHOT"); !keep.isEmpty() && !shot.isNull())
        shot.save(QString::fromLocal8Bit(keep));
}
