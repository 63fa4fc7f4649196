/*
 * Starts the automation API for the window's terminal and records the outcome in one status line.
 * It needs the window's central widget to be the App, then a private runtime folder, then a socket
 * that can be listened on. A failure at any step leaves the terminal running and puts the reason
 * in the status.
 */
#include "ApiService.h"

#include "RuntimeFolder.h"

#include "App.h"
#include "api/ApiServer.h"
#include "api/LiveTerminal.h"
#include "api/RuntimeFolder.h"

#include <QDir>
#include <QMainWindow>
#include <QStandardPaths>

namespace verdanix::host {

QString& apiStatus()
{
    // This text stands unless serveApi runs, since each of its exits replaces it.
    static QString status = QStringLiteral("Automation API: off (--no-api)");
    return status;
}

QString serveApi(QMainWindow& window)
{
    auto* app = qobject_cast<ui::App*>(window.centralWidget());
    if (!app)
        return apiStatus() = QStringLiteral("Automation API: off");
    const tl::expected<QString, QString> folder = privateRuntimeFolder();
    if (!folder) {
        qWarning("api: %s", qPrintable(folder.error()));
        return apiStatus() = QStringLiteral("Automation API: off — ") + folder.error();
    }
    auto* port = new api::LiveTerminal(*app, &window);
    auto* server = new api::ApiServer(*port, {}, {}, port);
    const QString path = QDir(*folder).filePath(QString::fromLatin1(api::SOCKET_NAME));
    if (const api::ApiResult<void> served = server->listen(path); !served) {
        qWarning("api: %s", qPrintable(served.error().message));
        delete port;
        return apiStatus() = QStringLiteral("Automation API: off — ") + served.error().message;
    }
    return apiStatus() = QStringLiteral("Automation API: ") + path;
}

} // namespace verdanix::host
