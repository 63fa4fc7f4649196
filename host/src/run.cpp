#include "run.h"

#include "ApiService.h"
#include "KeychainStore.h"
#include "LogFile.h"
#include "RuntimeFolder.h"
#include "SingleInstance.h"
#include "StateFolders.h"
#include "appearance.h"
#ifdef Q_OS_MACOS
#include "MacNotificationService.h"
#endif
#include "WindowPlaces.h"
#include "WorkspaceMenu.h"
#include "notifications.h"
#include "process.h"
#include "updater.h"

#include "components/frame/PanelKeys.h"
#include "components/frame/ShortcutsDialog.h"
#include "components/functions/GpExport.h"
#include "dock/DockWindow.h"
#include "index.h"
#include "lib/CommandHistory.h"
#include "lib/ConnectPolicy.h"
#include "lib/Endpoints.h"
#include "lib/LatencyProbe.h"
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

/// The product's name with a mnemonic on its first letter that no other menu of the bar takes.
QString productMenuTitle(const QString& product)
{
    const QString taken = QStringLiteral("fevwh");
    for (qsizetype i = 0; i < product.size(); ++i) {
        if (product[i].isLetter() && !taken.contains(product[i].toLower()))
            return QString(product).insert(i, QLatin1Char('&'));
    }
    return product;
}

void installMenus(QMainWindow& window, const StartupRecord& record)
{
    QMenuBar* bar = window.menuBar();
    const QString product = record.identity.productName;

    QMenu* appMenu = bar->addMenu(productMenuTitle(product));
    QAction* about
        = appMenu->addAction(QStringLiteral("&About %1").arg(product), &window, [&window, record] {
              QMessageBox::about(&window, record.identity.productName,
                  QStringLiteral("%1 %2\n%3\n\n%4")
                      .arg(record.identity.productName, record.identity.version,
                          record.identity.description, apiStatus()));
          });
    about->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator();
    QAction* hide = appMenu->addAction(
        QStringLiteral("&Hide %1").arg(product), &window, &QWidget::showMinimized);
    hide->setShortcut(QKeySequence(QStringLiteral("Ctrl+H")));
    appMenu->addSeparator();
    QAction* quit = appMenu->addAction(
        QStringLiteral("&Quit %1").arg(product), qApp, &QCoreApplication::quit);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    ui::PanelKeys* panels = ui::createPanelKeys(window);

    QMenu* fileMenu = bar->addMenu(QStringLiteral("&File"));
    ui::addChartExportActions(fileMenu, &window);
    fileMenu->addSeparator();
    fileMenu->addAction(panels->closePanel());
    // Ctrl+W closes the panel; the window takes the shifted key, so the program never ends by
    // the key that deletes a word elsewhere.
    QAction* close = fileMenu->addAction(QStringLiteral("Close &Window"), &window, &QWidget::close);
    close->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+W")));

    QMenu* editMenu = bar->addMenu(QStringLiteral("&Edit"));
    const struct
    {
        const char* label;
        QKeySequence::StandardKey key;
        const char* slot;
    } edits[] = {
        { "&Undo", QKeySequence::Undo, "undo" },
        { "&Redo", QKeySequence::Redo, "redo" },
        { nullptr, QKeySequence::UnknownKey, nullptr },
        { "Cu&t", QKeySequence::Cut, "cut" },
        { "&Copy", QKeySequence::Copy, "copy" },
        { "&Paste", QKeySequence::Paste, "paste" },
        { "Select &All", QKeySequence::SelectAll, "selectAll" },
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

    QMenu* viewMenu = bar->addMenu(QStringLiteral("&View"));
    QAction* fullScreen = viewMenu->addAction(QStringLiteral("Toggle &Full Screen"), &window,
        [&window] { window.setWindowState(window.windowState() ^ Qt::WindowFullScreen); });
    fullScreen->setShortcut(QKeySequence::FullScreen);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("&Window"));
    QAction* minimize
        = windowMenu->addAction(QStringLiteral("&Minimize"), &window, &QWidget::showMinimized);
    minimize->setShortcut(QKeySequence(QStringLiteral("Ctrl+M")));
    windowMenu->addAction(QStringLiteral("&Zoom"), &window,
        [&window] { window.setWindowState(window.windowState() ^ Qt::WindowMaximized); });
    windowMenu->addSeparator();
    windowMenu->addAction(panels->nextPanel());
    windowMenu->addAction(panels->previousPanel());
    QMenu* choose = windowMenu->addMenu(QStringLiteral("&Go to Panel"));
    choose->addActions(panels->choosePanel());
    windowMenu->addAction(panels->maximizePanel());
    QAction* newWindow = windowMenu->addAction(QStringLiteral("Move Panel to New &Window"), &window,
        [&window] { ui::movePanelToNewWindow(window); });
    newWindow->setShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+O")));
    // Also from a panel's own window, where the focused panel may be.
    newWindow->setShortcutContext(Qt::ApplicationShortcut);
    windowMenu->addSeparator();
    installWorkspaceMenu(*windowMenu, window);

    QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
    helpMenu->addAction(
        QStringLiteral("%1 &Help").arg(product), &window, [about] { about->trigger(); });
    QAction* keys = helpMenu->addAction(QStringLiteral("&Keyboard Shortcuts"), &window,
        [&window, bar] { ui::ShortcutsDialog::showFor(window, *bar); });
    keys->setShortcut(QKeySequence(Qt::Key_F1));
    keys->setShortcutContext(Qt::ApplicationShortcut);
}

/// Registers the host services; returns the desktop notification service, if this platform has
/// one, so that a click on a notification can bring the window forward.
DbusNotificationService* registerServices(
    QApplication& app, const StartupRecord& record, std::function<void()> beforeRestart)
{
    // Fixed now: after an update the path names the new program, while this one has moved away.
    static ProcessRelauncher process(QCoreApplication::applicationFilePath());
    process.setBeforeRestart(std::move(beforeRestart));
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
        parser.addOption(QCommandLineOption(QStringLiteral("no-api"),
            QStringLiteral("Do not serve the automation API (verdanix-ctl, scripts).")));
        parser.addPositionalArgument(QStringLiteral("command"),
            QStringLiteral("A command to run in the terminal, as if typed with Shift+Enter (in "
                           "the terminal already running, if there is one)."),
            QStringLiteral("[command]"));
    };
    bool verbose = false;
    std::unique_ptr<SingleInstance> instance;
    QStringList commandWords;
    QString instanceProblem;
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
        // One terminal per user: a later start hands its command to the running one and ends,
        // before it opens a display.
        commandWords = parser.positionalArguments();
        const tl::expected<QString, QString> folder = privateRuntimeFolder();
        instance = std::make_unique<SingleInstance>(folder.value_or(QString()), commandWords);
        if (instance->role() == SingleInstance::Role::HandedOver)
            return 0;
        instanceProblem = folder ? instance->problem() : folder.error();
    }
    // From here on warnings and errors are kept, whatever the display does.
    static LogFile log(LogFile::defaultPath());
    LogFile::install(&log, verbose);
    if (!instanceProblem.isEmpty()) {
        std::fprintf(stderr, "verdanix: running on its own: %s\n", qPrintable(instanceProblem));
        log.write(QtWarningMsg, "verdanix.instance", instanceProblem);
    }

    // Step 1: the application object, with the identity it reports.
    QApplication app(argc, argv);
    QApplication::setOrganizationDomain(QStringLiteral("verdanix.co"));
    QApplication::setDesktopFileName(id.bundleIdentifier);
    core::startupMark("application");

    QCommandLineParser parser;
    describe(parser);
    parser.process(app);
    const bool serveAutomation = !parser.isSet(QStringLiteral("no-api"));
    instance->listen();

    // Steps 2-5: services first, then the start-up record on its own thread.
    StartupRecord record = buildStartupRecordOnThread();
    for (const QString& warning : std::as_const(record.warnings)) {
        std::fprintf(stderr, "verdanix: %s\n", qPrintable(warning));
        log.write(QtWarningMsg, "verdanix.config", warning);
    }
    // The relaunched program after an update is the one terminal from then on.
    DbusNotificationService* desktopNotifications
        = registerServices(app, record, [&instance] { instance.reset(); });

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
    // Off unless asked for: measures how long the GUI thread is kept from its event loop.
    core::LatencyProbe::fromEnvironment(&app);

    // Step 7: the window is created once the event loop runs.
    std::unique_ptr<QMainWindow> window;
    WindowPlaces places(WindowPlaces::defaultPath());
    QTimer::singleShot(0, &app,
        [&window, &record, &places, &instance, commandWords, desktopNotifications,
            serveAutomation] {
            try {
                window = createMainWindow(record);
                if (serveAutomation)
                    serveApi(*window);
                keepWindowPlace(*window, record.window.innerSize, places);
                core::startupMark("window");
                window->winId();
                core::startupMarkOnEvent(window->windowHandle(), QEvent::Expose, "mapped",
                    [handle = window->windowHandle()] { return handle->isExposed(); });
                window->show();
                core::startupMark("shown");
                if (desktopNotifications)
                    QObject::connect(desktopNotifications, &DbusNotificationService::activated,
                        window.get(), [w = window.get()] { raise(*w); });
                const auto runWords = [w = window.get()](const QStringList& words) {
                    const QString line = words.join(QLatin1Char(' ')).trimmed();
                    if (!line.isEmpty())
                        ui::runCommand(*w, line);
                };
                runWords(commandWords);
                QObject::connect(instance.get(), &SingleInstance::argumentsReceived, window.get(),
                    [w = window.get(), runWords](const QStringList& words) {
                        raise(*w);
                        runWords(words);
                    });
            } catch (const std::exception& e) {
                stop(QStringLiteral("Failed to setup app: %1").arg(QString::fromUtf8(e.what())));
            }
        });
    try {
        const int status = app.exec();
        places.flush();
        window.reset();
        dock::setWindowPlaceMemory({});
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
