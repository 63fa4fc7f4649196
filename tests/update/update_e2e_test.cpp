// The installed program updating itself: a build with the update endpoint and public key compiled
// in is installed with `cmake --install` into a temporary prefix and run in a real window under
// Xvfb, against a local server that serves a 0.1.4 release made by scripts/make-release.
#include "RecordingServer.h"
#include "testing.h"
#include "update_support.h"

#include "update/bundle.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

using namespace verdanix;

namespace {

const QColor AMBER(0xff, 0xb0, 0x00);
const QColor FAILURE_RED(0xff, 0x6b, 0x6b);

struct Finished
{
    int status = -1;
    QByteArray output;
};

Finished run(const QString& program, const QStringList& arguments, int timeoutMs,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    QProcess::ProcessChannelMode channels = QProcess::MergedChannels)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(channels);
    process.start(program, arguments);
    Finished result;
    if (process.waitForStarted() && process.waitForFinished(timeoutMs)
        && process.exitStatus() == QProcess::NormalExit)
        result.status = process.exitCode();
    result.output = process.readAll();
    return result;
}

/// What the suite shares: the keys, the release server and the build with their settings.
struct Suite
{
    test::MinisignKey key;
    test::MinisignKey other;
    test::RecordingServer server;
    QTemporaryDir releases;
    QString buildDir;
    /// Held for the life of the test process: every case of this suite runs in a process of its
    /// own and they all build into and install from the one second build folder.
    std::unique_ptr<QLockFile> buildLock;
    QString failure; ///< why the suite cannot run, if it cannot
};
Suite* suite = nullptr;

QProcessEnvironment buildEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains("CCACHE_DIR") && !QStringLiteral(VERDANIX_CCACHE_DIR).isEmpty())
        env.insert("CCACHE_DIR", QStringLiteral(VERDANIX_CCACHE_DIR));
    return env;
}

/// An X server of its own on a free display, gone with the object. The display counts as started
/// only once a client has talked to it; its messages go to a file that failures quote.
class Display
{
public:
    Display()
    {
        for (int attempt = 0; attempt < 3 && m_name.isEmpty(); ++attempt) {
            if (attempt > 0)
                std::fprintf(stderr, "Xvfb did not answer, starting another:\n%s\n",
                    qPrintable(diagnostics()));
            startServer();
        }
    }
    ~Display() { stopServer(); }
    QString name() const { return m_name; }

    /// The server's state and the end of what it printed, for a failure message.
    QString diagnostics() const
    {
        QFile log(m_log.filePath("xvfb.log"));
        const QByteArray printed = log.open(QIODevice::ReadOnly) ? log.readAll().right(3000) : "";
        return QStringLiteral("Xvfb on %1 is %2; it printed:\n%3")
            .arg(m_name.isEmpty() ? "no display" : m_name,
                m_server.state() == QProcess::Running ? "running" : "not running",
                QString::fromLocal8Bit(printed));
    }

    /// Whether a client can connect to the display now.
    bool answers() const
    {
        return !m_name.isEmpty() && m_server.state() == QProcess::Running
            && run("xdotool", { "getdisplaygeometry" }, 10000, environment()).status == 0;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_name);
        return env;
    }
    QImage screenshot() const
    {
        const Finished shot = run("import", { "-window", "root", "png:-" }, 20000, environment());
        return shot.status == 0
            ? QImage::fromData(shot.output, "PNG").convertToFormat(QImage::Format_RGB32)
            : QImage();
    }
    bool click(const QPoint& at) const
    {
        return run("xdotool",
                   { "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" },
                   10000, environment())
                   .status
            == 0;
    }
    /// The frame of the window titled `title`, once it is mapped.
    std::optional<QRect> window(const QString& title) const
    {
        const Finished found = run("xdotool",
            { "search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry",
                "--shell" },
            10000, environment());
        if (found.status != 0)
            return std::nullopt;
        QMap<QString, int> values;
        for (const QByteArray& line : found.output.split('\n')) {
            const QList<QByteArray> pair = line.split('=');
            if (pair.size() == 2)
                values.insert(QString::fromLatin1(pair[0]), pair[1].toInt());
        }
        const QRect frame(
            values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
        return frame.isEmpty() ? std::nullopt : std::optional<QRect>(frame);
    }

private:
    void startServer()
    {
        stopServer();
        // Standard error goes to a file: a pipe nobody drains while the test blocks on another
        // process would stall the server once its warnings fill it.
        m_server.setStandardErrorFile(m_log.filePath("xvfb.log"), QIODevice::Append);
        m_server.start(
            "Xvfb", { "-displayfd", "1", "-screen", "0", "1440x900x24", "-nolisten", "tcp" });
        if (!m_server.waitForStarted())
            return;
        test::waitFor(
            [&] { return m_server.canReadLine() || m_server.state() != QProcess::Running; }, 15000);
        const QByteArray number = m_server.readLine().trimmed();
        if (number.isEmpty())
            return;
        m_name = ":" + QString::fromLatin1(number);
        if (!test::waitFor(
                [&] { return answers() || m_server.state() != QProcess::Running; }, 15000)
            || !answers())
            stopServer(); // leaves the name empty, so the constructor tries again
    }
    void stopServer()
    {
        m_name.clear();
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    QTemporaryDir m_log;
    QProcess m_server;
    QString m_name;
};

/// The centre of the solid amber block in the bottom-right corner of `window`: the banner's enabled
/// button. Its 1 px border and the amber version text are never solid over 7 × 7 pixels.
std::optional<QPoint> findButton(const QImage& screen, const QRect& window)
{
    const QRect corner = QRect(window.right() - 400, window.bottom() - 70, 400, 70)
                             .intersected(screen.rect().adjusted(3, 3, -3, -3));
    const auto solid = [&](int cx, int cy) {
        for (int y = cy - 3; y <= cy + 3; ++y) {
            for (int x = cx - 3; x <= cx + 3; ++x) {
                if (screen.pixelColor(x, y).rgb() != AMBER.rgb())
                    return false;
            }
        }
        return true;
    };
    QRect block;
    for (int y = corner.top(); y <= corner.bottom(); ++y) {
        for (int x = corner.left(); x <= corner.right(); ++x) {
            if (solid(x, y))
                block |= QRect(x, y, 1, 1);
        }
    }
    if (block.isEmpty())
        return std::nullopt;
    return block.center();
}

/// Whether the banner's row, left of the button, shows the failure's red.
bool showsFailure(const QImage& screen, const QPoint& button)
{
    for (int y = button.y() - 8; y <= button.y() + 8; ++y) {
        for (int x = qMax(0, button.x() - 600); x < button.x(); ++x) {
            if (screen.pixelColor(x, y).rgb() == FAILURE_RED.rgb())
                return true;
        }
    }
    return false;
}

class UpdateEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        suite = new Suite;
        if (!suite->key.isValid() || !suite->other.isValid()) {
            suite->failure = "the minisign command did not make keys";
            return;
        }
        suite->server.setHandler([](const test::RecordedRequest& request) -> test::CannedResponse {
            QFile file(QDir(suite->releases.path())
                           .filePath(QString::fromUtf8(request.target).section('/', -1)));
            if (!request.target.contains("..") && file.open(QIODevice::ReadOnly))
                return { 200, file.readAll(), "application/octet-stream" };
            return { 404, "{}" };
        });
        // The deployment settings are compiled in, so the program under test is built with the
        // server's address and the test key: a second build folder beside this one, which the
        // shared compiler cache fills quickly as long as the flags are those of this build.
        suite->buildDir = QStringLiteral(VERDANIX_BINARY_DIR) + "-update-e2e";
        suite->buildLock = std::make_unique<QLockFile>(suite->buildDir + ".lock");
        suite->buildLock->setStaleLockTime(0);
        if (!suite->buildLock->lock()) {
            suite->failure = "could not take the lock of the second build folder";
            return;
        }
        const QStringList configure { "-S", VERDANIX_SOURCE_DIR, "-B", suite->buildDir, "-G",
            "Ninja", "-DCMAKE_BUILD_TYPE=" VERDANIX_BUILD_TYPE,
            "-DVERDANIX_SANITIZE=" VERDANIX_SANITIZE, "-DVERDANIX_WERROR=" VERDANIX_WERROR,
            "-DVERDANIX_BUILD_TESTS=OFF", "-DVERDANIX_BUILD_BENCH=OFF",
            "-DVERDANIX_BUILD_SANDBOX=OFF",
            "-DVERDANIX_UPDATE_ENDPOINT=" + suite->server.baseUrl() + "/latest.json",
            "-DVERDANIX_UPDATE_PUBKEY=" + suite->key.publicKeyText() };
        for (const QStringList& step : { configure,
                 QStringList { "--build", suite->buildDir, "--target", "verdanix",
                     "verdanix-update-helper", "verdanix-ctl" } }) {
            const Finished done = run(VERDANIX_CMAKE_COMMAND, step, 3'000'000, buildEnvironment());
            if (done.status != 0) {
                suite->failure = "building the program failed:\n"
                    + QString::fromLocal8Bit(done.output.right(4000));
                return;
            }
        }
    }

    static void TearDownTestSuite()
    {
        delete suite;
        suite = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(suite->failure.isEmpty()) << suite->failure.toStdString(); }

    /// `cmake --install` of the build into `prefix`.
    void install(const QString& prefix)
    {
        const Finished done = run(
            VERDANIX_CMAKE_COMMAND, { "--install", suite->buildDir, "--prefix", prefix }, 120000);
        ASSERT_EQ(done.status, 0) << done.output.toStdString();
    }

    /// A 0.1.4 release of `tree`, signed with `secretKey`, published on the server.
    void publish(const QString& tree, const QString& secretKey)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VERDANIX_UPDATE_ENDPOINT", suite->server.baseUrl() + "/latest.json");
        env.insert("VERDANIX_RELEASE_TREE", tree);
        const Finished done = run(VERDANIX_SOURCE_DIR "/scripts/make-release",
            { "0.1.4", secretKey, suite->releases.path() }, 60000, env);
        ASSERT_EQ(done.status, 0) << done.output.toStdString();
    }

    /// The installed program in a window on `display`, with a home of its own.
    void start(QProcess& app, const QString& prefix, const Display& display)
    {
        QProcessEnvironment env = display.environment();
        env.insert("QT_QPA_PLATFORM", "xcb");
        env.remove("DBUS_SESSION_BUS_ADDRESS"); // the session stays in a file under the home
        for (const char* name :
            { "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
            const QString dir = work.filePath(QStringLiteral("home/%1").arg(name));
            QDir().mkpath(dir);
            QFile::setPermissions(
                dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(name, dir);
        }
        env.insert("VERDANIX_UPDATE_MARK", mark());
        app.setProcessEnvironment(env);
        app.setProcessChannelMode(QProcess::MergedChannels);
        app.start(prefix + "/bin/verdanix", { "relaunch-argument" });
        ASSERT_TRUE(app.waitForStarted());
    }

    /// Starts the installed program on `display` and waits for its window to be mapped. A program
    /// that could not reach the X server is started once more, so a failure below is the program's
    /// own; whatever happened goes to `why`.
    std::optional<QRect> startInWindow(
        QProcess& app, const QString& prefix, const Display& display, std::string& why)
    {
        std::optional<QRect> window;
        for (int attempt = 0; attempt < 2; ++attempt) {
            start(app, prefix, display);
            test::waitFor(
                [&] {
                    return (window = display.window("Verdanix")).has_value()
                        || app.state() == QProcess::NotRunning;
                },
                30000);
            if (window)
                return window;
            const QByteArray printed = app.readAll();
            why += printed.toStdString() + display.diagnostics().toStdString() + "\n";
            if (app.state() != QProcess::NotRunning || !printed.contains("could not connect"))
                break;
            std::fprintf(stderr, "the program could not reach the display, starting it again\n%s",
                why.c_str());
        }
        app.kill();
        app.waitForFinished(10000);
        return std::nullopt;
    }

    QString mark() const { return work.filePath("mark"); }

    QTemporaryDir work;
};

} // namespace

TEST_F(UpdateEndToEnd, InstallGivesASelfContainedBundle)
{
    const QString prefix = work.filePath("verdanix");
    install(prefix);
    EXPECT_TRUE(QFileInfo(prefix + "/bin/verdanix").isExecutable());
    EXPECT_TRUE(QFileInfo(prefix + "/libexec/verdanix/verdanix-update-helper").isExecutable());
    QFile entry(prefix + "/share/applications/co.verdanix.terminal.desktop");
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray desktop = entry.readAll();
    EXPECT_TRUE(desktop.contains("\nExec=" + QFile::encodeName(prefix) + "/bin/verdanix\n"))
        << desktop.toStdString();
    EXPECT_TRUE(desktop.contains("\nIcon=co.verdanix.terminal\n"));
    for (const int size : { 32, 128, 256 }) {
        SCOPED_TRACE(size);
        const QImage icon(
            QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/co.verdanix.terminal.png")
                .arg(prefix)
                .arg(size));
        EXPECT_EQ(icon.size(), QSize(size, size));
    }
    // The marker names exactly what was installed, so the tree is a bundle of its own.
    EXPECT_TRUE(host::checkBundleTree(prefix).has_value());
    EXPECT_EQ(host::locateBundle(prefix + "/bin/verdanix"), prefix);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Standard output only: Qt may warn on standard error about the environment it runs in.
    const Finished version = run(
        prefix + "/bin/verdanix", { "--version" }, 30000, env, QProcess::ForwardedErrorChannel);
    EXPECT_EQ(version.output.trimmed(), "Verdanix 0.1.3");
}

TEST_F(UpdateEndToEnd, TheBannerInstallsTheUpdateAndTheRelaunchRunsTheNewProgram)
{
    const QString prefix = work.filePath("opt/verdanix");
    install(prefix);
    const QString tree = work.filePath("release-tree");
    test::writeBundle(tree, "new program 0.1.4");
    publish(tree, suite->key.secretKeyPath());
    suite->server.clear();

    Display display;
    ASSERT_FALSE(display.name().isEmpty()) << display.diagnostics().toStdString();
    QProcess app;
    std::string why;
    const std::optional<QRect> window = startInWindow(app, prefix, display, why);
    ASSERT_TRUE(window.has_value()) << why;

    QImage screen;
    std::optional<QPoint> button;
    ASSERT_TRUE(test::waitFor(
        [&] {
            screen = display.screenshot();
            button = findButton(screen, *window);
            return button.has_value();
        },
        30000))
        << "no update banner\n"
        << app.readAll().toStdString();
    screen.save(QStringLiteral(VERDANIX_BINARY_DIR "/update-e2e-banner.png"));
    ASSERT_FALSE(suite->server.requests().isEmpty());
    EXPECT_EQ(suite->server.requests().first().target, "/latest.json");

    ASSERT_TRUE(display.click(*button));
    ASSERT_TRUE(
        test::waitFor([&] { return QFile::exists(mark()) && QFileInfo(mark()).size() > 0; }, 60000))
        << "the new program did not run\n"
        << app.readAll().toStdString();
    ASSERT_TRUE(test::waitFor([&] { return app.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);

    QFile written(mark());
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new program 0.1.4\nrelaunch-argument\n")
        << "the new program, with the same arguments";
    EXPECT_EQ(test::snapshot(prefix), test::snapshot(tree));
    EXPECT_EQ(test::entriesOf(work.filePath("opt")), QStringList { "verdanix" });
    const QStringList downloads { suite->server.requests().last().target };
    EXPECT_TRUE(downloads.first().endsWith(".tar.gz"));
}

TEST_F(UpdateEndToEnd, AnArchiveSignedWithAnotherKeyShowsTheFailureAndChangesNothing)
{
    const QString prefix = work.filePath("opt/verdanix");
    install(prefix);
    const auto before = test::snapshot(prefix);
    const QString tree = work.filePath("release-tree");
    test::writeBundle(tree, "forged program");
    publish(tree, suite->other.secretKeyPath());

    Display display;
    ASSERT_FALSE(display.name().isEmpty()) << display.diagnostics().toStdString();
    QProcess app;
    std::string why;
    const std::optional<QRect> window = startInWindow(app, prefix, display, why);
    ASSERT_TRUE(window.has_value()) << why;
    QImage screen;
    std::optional<QPoint> button;
    ASSERT_TRUE(test::waitFor(
        [&] {
            screen = display.screenshot();
            button = findButton(screen, *window);
            return button.has_value();
        },
        60000))
        << "no update banner\n"
        << app.readAll().toStdString();
    ASSERT_TRUE(display.click(*button));
    // The button comes back, and the text beside it turns to the failure.
    ASSERT_TRUE(test::waitFor(
        [&] {
            screen = display.screenshot();
            button = findButton(screen, *window);
            return button && showsFailure(screen, *button);
        },
        60000))
        << app.readAll().toStdString();
    screen.save(QStringLiteral(VERDANIX_BINARY_DIR "/update-e2e-failure.png"));

    EXPECT_EQ(app.state(), QProcess::Running);
    EXPECT_FALSE(QFile::exists(mark()));
    EXPECT_EQ(test::snapshot(prefix), before);
    EXPECT_EQ(test::entriesOf(work.filePath("opt")), QStringList { "verdanix" });
    app.kill();
    app.waitForFinished(10000);
}

TEST_F(UpdateEndToEnd, TheFixedHelperInstallsOnlyWhatTheCompiledKeySigned)
{
    const QString prefix = work.filePath("opt/verdanix");
    install(prefix);
    const auto before = test::snapshot(prefix);
    const QString helper = prefix + "/libexec/verdanix/verdanix-update-helper";
    const QString archive = work.filePath("update.tar.gz");
    const QString signature = work.filePath("update.tar.gz.sig");
    const auto writeFile = [](const QString& path, const QByteArray& data) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
    };
    const QByteArray packed
        = test::makeTarGz(test::bundleEntries("verdanix-0.1.4", "new program 0.1.4"));
    ASSERT_TRUE(writeFile(archive, packed));

    // Another key: refused, nothing changed.
    ASSERT_TRUE(writeFile(signature, suite->other.sign(packed).toLatin1()));
    Finished done = run(helper, { archive, signature }, 60000);
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(done.output.contains("different key")) << done.output.toStdString();
    EXPECT_EQ(test::snapshot(prefix), before);

    // A helper outside its bundle installs nowhere.
    QFile::copy(helper, work.filePath("stray-helper"));
    ASSERT_TRUE(writeFile(signature, suite->key.sign(packed).toLatin1()));
    done = run(work.filePath("stray-helper"), { archive, signature }, 60000);
    EXPECT_EQ(done.status, 1);
    EXPECT_TRUE(done.output.contains("Failed to determine updater package extract path."))
        << done.output.toStdString();
    EXPECT_EQ(test::snapshot(prefix), before);

    // The compiled-in key: the bundle the helper belongs to is replaced.
    done = run(helper, { archive, signature }, 60000);
    EXPECT_EQ(done.status, 0) << done.output.toStdString();
    EXPECT_TRUE(test::snapshot(prefix).contains("bin/verdanix"));
    EXPECT_FALSE(test::snapshot(prefix).contains("libexec/verdanix/verdanix-update-helper"));
    EXPECT_EQ(test::entriesOf(work.filePath("opt")), QStringList { "verdanix" });
}
