#include "index.h"

#include "App.h"
#include "components/frame/PanelKeys.h"
#include "components/frame/Workspace.h"
#include "theme.h"

#include <QFile>
#include <QMainWindow>

namespace verdanix::ui {

void mountApp(QMainWindow& window)
{
    theme::applyApplicationFont();
    window.setStyleSheet(theme::styleSheet());
    window.setCentralWidget(new App(&window));
}

PanelKeys* createPanelKeys(QMainWindow& window)
{
    return new PanelKeys(
        [&window]() -> Workspace* {
            // A workspace of a session that just ended may still be waiting for deletion.
            for (Workspace* workspace : window.findChildren<Workspace*>()) {
                if (workspace->dock())
                    return workspace;
            }
            return nullptr;
        },
        &window);
}

bool movePanelToNewWindow(QMainWindow& window)
{
    // A workspace of a session that just ended may still be waiting for deletion.
    for (Workspace* workspace : window.findChildren<Workspace*>()) {
        if (workspace->moveFocusedPanelToNewWindow())
            return true;
    }
    return false;
}

void runCommand(QMainWindow& window, const QString& line)
{
    if (auto* app = qobject_cast<App*>(window.centralWidget()))
        app->runCommand(line);
}

} // namespace verdanix::ui
