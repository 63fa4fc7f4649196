#include "run.h"

#include "KeychainStore.h"
#include "LogFile.h"
#include "StateFolders.h"
#include "appearance.h"
#ifdef Q_OS_MACOS
#include "MacNotificationService.h"
#endif
#include "notifications.h"
#include "process.h"
#include "updater.h"

#include "components/functions/GpExport.h"
#include "index.h"
#include "lib/CommandHistory.h"
#include "lib/ConnectPolicy.h"
#include "lib/Endpoints.h"
#include "lib/StartupTrace.h"
#include "lib/auth.h"
#include "lib/platform.h"
#include "theme.h"

#include <QAction>
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QKeySequence>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

namespace verdanix::host {

namespace {
constexpr size_t CONTEXT_STACK_BYTES = 8 * 1024 * 1024;
constexpr int FAILURE_STATUS = 101;
constexpr int USAGE_STATUS = 2;
// How long the end of the program waits for the credential store to take the last change.
constexpr int SESSION_FLUSH_MS = 3000;

[[noreturn]] void stop(const QString& message)
{
    std::fprintf(stderr, "%s\n", qPrintable(message));
    std::fflush(stderr);
    std::exit(FAILURE_STATUS);
}

struct ContextJob
{
    const std::function<StartupRecord()>* build = nullptr;
    StartupRecord record;
    std::exception_ptr failure;
};

void* buildContext(void* argument)
{
    auto* job = static_cast<ContextJob*>(argument);
#ifdef __linux__
    // Named from inside, before any work: the kernel keeps 15 characters.
    pthread_setname_np(pthread_self(), "gen-context");
#endif
    try {
        job->record = (*job->build)();
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

QString describe(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

/// Declares, hidden from the usage, the options that the GUI application takes for itself
/// (-platform, -style, …), so that the early parse does not refuse them.
void acceptToolkitOptions(QCommandLineParser& parser)
{
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const char* const withValue[] = { "platform", "platformpluginpath", "platformtheme", "plugin",
        "qmljsdebugger", "qwindowgeometry", "qwindowicon", "qwindowtitle", "session", "display",
        "geometry", "title", "name", "style", "stylesheet" };
    const char* const flags[] = { "reverse", "widgetcount", "nograb", "dograb", "sync" };
    const auto hide = [&parser](QCommandLineOption option) {
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    for (const char* name : withValue)
        hide(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : flags)
        hide(QCommandLineOption(QString::fromLatin1(name)));
}

void applyDarkAppearance(QApplication& app)
{
    app.setStyle(ui::theme::createStyle());
    app.setPalette(ui::theme::palette());
}

/// Runs a text-editing slot ("cut", "copy", …) on the focused text field, if any.
void editFocused(const char* slot)
{
    QWidget* focus = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus)
        || qobject_cast<QPlainTextEdit*>(focus))
        QMetaObject::invokeMethod(focus, slot);
}

void installMenus(QMainWindow& window, const StartupRecord& record)
{
    QMenuBar* bar = window.menuBar();
    const QString product = record.identity.productName;

    QMenu* appMenu = bar->addMenu(product);
    QAction* about
        = appMenu->addAction(QStringLiteral("About %1").arg(product), &window, [&window, record] {
              QMessageBox::about(&window, record.identity.productName,
                  QStringLiteral("%1 %2\n%3")
                      .arg(record.identity.productName, record.identity.version,
                          record.identity.description));
          });
    about->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator();
    QAction* hide = appMenu->addAction(
        QStringLiteral("Hide %1").arg(product), &window, &QWidget::showMinimized);
    hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    appMenu->addSeparator();
    QAction* quit
        = appMenu->addAction(QStringLiteral("Quit %1").arg(product), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    QMenu* fileMenu = bar->addMenu(QStringLiteral("File"));
    ui::addChartExportActions(fileMenu, &window);
    fileMenu->addSeparator();
    QAction* close = fileMenu->addAction(QStringLiteral("Close Window"), &window, &QWidget::close);
    close->setShortcut(QKeySequence::Close);

    QMenu* editMenu = bar->addMenu(QStringLiteral("Edit"));
    const struct
    {
        const char* label;
        QKeySequence::StandardKey key;
        const char* slot;
    } edits[] = {
        { "Undo", QKeySequence::Undo, "undo" },
        { "Redo", QKeySequence::Redo, "redo" },
        { nullptr, QKeySequence::UnknownKey, nullptr },
        { "Cut", QKeySequence::Cut, "cut" },
        { "Copy", QKeySequence::Copy, "copy" },
        { "Paste", QKeySequence::Paste, "paste" },
        { "Select All", QKeySequence::SelectAll, "selectAll" },
    };
    for (const auto& edit : edits) {
        if (!edit.label) {
            editMenu->addSeparator();
            continue;
        }
        QAction* action = editMenu->addAction(
            QString::fromLatin1(edit.label), &window, [slot = edit.slot] { editFocused(slot); });
        action->setShortcut(edit.key);
        // Text fields take these keys themselves; the menu items serve mouse users and fields
        // that do not.
        action->setShortcutContext(Qt::WindowShortcut);
    }

    QMenu* viewMenu = bar->addMenu(QStringLiteral("View"));
    QAction* fullScreen = viewMenu->addAction(QStringLiteral("Toggle Full Screen"), &window,
        [&window] { window.setWindowState(window.windowState() ^ Qt::WindowFullScreen); });
    fullScreen->setShortcut(QKeySequence::FullScreen);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("Window"));
    QAction* minimize
        = windowMenu->addAction(QStringLiteral("Minimize"), &window, &QWidget::showMinimized);
    minimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    windowMenu->addAction(QStringLiteral("Zoom"), &window,
        [&window] { window.setWindowState(window.windowState() ^ Qt::WindowMaximized); });
    windowMenu->addSeparator();
    QAction* newWindow = windowMenu->addAction(QStringLiteral("Move Panel to New Window"), &window,
        [&window] { ui::movePanelToNewWindow(window); });
    newWindow->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // Also from a panel's own window, where the focused panel may be.
    newWindow->setShortcutContext(Qt::ApplicationShortcut);

    QMenu* helpMenu = bar->addMenu(QStringLiteral("Help"));
    helpMenu->addAction(
        QStringLiteral("%1 Help").arg(product), &window, [about] { about->trigger(); });
}

/// Registers the host services; returns the desktop notification service, if this platform has
/// one, so that a click on a notification can bring the window forward.
DbusNotificationService* registerServices(QApplication& app, const StartupRecord& record)
{
    // Fixed now: after an update the path names the new program, while this one has moved away.
    static ProcessRelauncher process(QCoreApplication::applicationFilePath());
    core::Platform& services = core::platform();
    DbusNotificationService* desktop = nullptr;
#ifdef Q_OS_MACOS
    services.notifications = new MacNotificationService(&app);
#else
    desktop = new DbusNotificationService(
        record.identity.productName, QDBusConnection::sessionBus(), &app);
    services.notifications = desktop;
#endif
    services.updater = new Updater(record.updater, record.identity.version, &app);
    services.process = &process;
    return desktop;
}

/// Brings `window` to the front, out of the task bar if it was minimized.
void raise(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
} // namespace

StartupRecord buildStartupRecordOnThread(const std::function<StartupRecord()>& build)
{
    ContextJob job;
    job.build = &build;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_t thread {};
    const bool created = pthread_attr_setstacksize(&attributes, CONTEXT_STACK_BYTES) == 0
        && pthread_create(&thread, &attributes, &buildContext, &job) == 0;
    pthread_attr_destroy(&attributes);
    if (!created)
        stop(QStringLiteral("unable to create thread with 8MiB stack"));
    pthread_join(thread, nullptr);
    if (job.failure)
        stop(QStringLiteral("the generated context failed during creation: %1")
                 .arg(describe(job.failure)));
    return job.record;
}

std::unique_ptr<QMainWindow> createMainWindow(const StartupRecord& record)
{
    auto window = std::make_unique<QMainWindow>();
    window->setObjectName(record.window.label);
    window->setWindowTitle(record.window.title);
    window->setWindowIcon(QIcon(QStringLiteral(":/host/icons/128x128.png")));
    installMenus(*window, record);
    ui::mountApp(*window);
    // The sizes are those of the content: a menu bar inside the window (not the platform's own
    // at the top of the screen) adds its height to the window's.
    window->centralWidget()->setMinimumSize(record.window.minimumInnerSize);
    QMenuBar* menus = window->menuBar();
    const int menuHeight = menus->isNativeMenuBar() ? 0 : menus->sizeHint().height();
    window->resize(record.window.innerSize + QSize(0, menuHeight));
    if (record.window.dark)
        useDarkTitleBar(*window);
    return window;
}

int run(int argc, char** argv)
{
    core::startupMark("main");
    const Identity id = identity();
    const auto describe = [&id](QCommandLineParser& parser) {
        QCoreApplication::setApplicationName(id.productName);
        QCoreApplication::setApplicationVersion(id.version);
        parser.setApplicationDescription(id.description);
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(QCommandLineOption(QStringLiteral("verbose"),
            QStringLiteral("Print warnings and errors on stderr too, not only in the log.")));
    };
    bool verbose = false;
    {
        // --help and --version answer without a display, so they work in a text console and in
        // package checks; everything else is left to the full parse below, after the GUI
        // application has taken its own options (-platform, -style, …).
        // An unknown option is refused here too: without a display the GUI application below
        // would abort before its own parse could say what was wrong.
        QCoreApplication console(argc, argv);
        QCommandLineParser parser;
        describe(parser);
        acceptToolkitOptions(parser);
        if (!parser.parse(QCoreApplication::arguments())) {
            std::fprintf(stderr, "%s: %s\n\n%s", qPrintable(id.productName.toLower()),
                qPrintable(parser.errorText()), qPrintable(parser.helpText()));
            return USAGE_STATUS;
        }
        if (parser.isSet(QStringLiteral("help")))
            parser.showHelp(0);
        if (parser.isSet(QStringLiteral("version")))
            parser.showVersion();
        verbose = parser.isSet(QStringLiteral("verbose"));
    }
    // From here on warnings and errors are kept, whatever the display does.
    static LogFile log(LogFile::defaultPath());
    LogFile::install(&log, verbose);

    // Step 1: the application object, with the identity it reports.
    QApplication app(argc, argv);
    QApplication::setOrganizationDomain(QStringLiteral("verdanix.co"));
    QApplication::setDesktopFileName(id.bundleIdentifier);
    core::startupMark("application");

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);

    // Steps 2-5: services first, then the start-up record on its own thread.
    StartupRecord record = buildStartupRecordOnThread();
    for (const QString& warning : std::as_const(record.warnings)) {
        std::fprintf(stderr, "verdanix: %s\n", qPrintable(warning));
        log.write(QtWarningMsg, "verdanix.config", warning);
    }
    DbusNotificationService* desktopNotifications = registerServices(app, record);

    // Step 6: apply the record.
    core::setEndpoints(record.endpoints);
    core::setConnectPolicy(record.connectPolicy);
    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    core::installSecretStore(
        openSessionStore(id.bundleIdentifier, QString::fromLatin1(core::AUTH_KEY), dataDir));
    // Histories are state, not data: earlier versions kept them in the data folder.
    const QString historyDir = QDir(stateDirectory()).filePath(QStringLiteral("history"));
    migrateHistories(QDir(dataDir).filePath(QStringLiteral("history")), historyDir);
    core::setHistoryDirectory(historyDir);
    applyDarkAppearance(app);
    app.setWindowIcon(QIcon(QStringLiteral(":/host/icons/128x128.png")));
    core::startupMark("services");

    // Step 7: the window is created once the event loop runs.
    std::unique_ptr<QMainWindow> window;
    QTimer::singleShot(0, &app, [&window, &record, desktopNotifications] {
        try {
            window = createMainWindow(record);
            core::startupMark("window");
            window->winId();
            core::startupMarkOnEvent(window->windowHandle(), QEvent::Expose, "mapped",
                [handle = window->windowHandle()] { return handle->isExposed(); });
            window->show();
            core::startupMark("shown");
            if (desktopNotifications)
                QObject::connect(desktopNotifications, &DbusNotificationService::activated,
                    window.get(), [w = window.get()] { raise(*w); });
        } catch (const std::exception& e) {
            stop(QStringLiteral("Failed to setup app: %1").arg(QString::fromUtf8(e.what())));
        }
    });
    try {
        const int status = app.exec();
        window.reset();
        // The updater's HTTP thread stops now, while the application object is whole.
        delete std::exchange(core::platform().updater, nullptr);
        // A logout just before quitting has its removal still on the way to the credential
        // store; the session must not survive in it.
        core::flushSecretStore(SESSION_FLUSH_MS);
        return status;
    } catch (const std::exception& e) {
        stop(QStringLiteral("error while running Verdanix terminal: %1")
                 .arg(QString::fromUtf8(e.what())));
    }
}

} // namespace verdanix::host
