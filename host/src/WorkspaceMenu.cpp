/*
 * Adds the workspace items to the Window menu and carries out the user's choice. Each item finds
 * the workspace when it is clicked, asks in a modal dialog for a name, a path or a confirmation,
 * and passes the answer to the workspace. The workspace replies with a text that is empty on
 * success and otherwise says what was refused, which is then shown in a warning box. The submenu
 * of names is rebuilt each time it opens, so no list has to be kept in step with the workspaces.
 */
#include "WorkspaceMenu.h"

#include "components/frame/Workspace.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>

namespace verdanix::host {

namespace {
/// The workspace of the session in `window`; a terminal that just ended may still be waiting
/// for deletion and no longer counts.
ui::Workspace* workspaceIn(QMainWindow& window)
{
    // The search covers the whole object tree under the window, and the first workspace that still
    // has a dock wins. Null means nobody is signed in, and callers must check for it.
    for (ui::Workspace* workspace : window.findChildren<ui::Workspace*>()) {
        if (workspace->dock())
            return workspace;
    }
    return nullptr;
}

void tell(QMainWindow& window, const QString& refused)
{
    // Empty means the request was accepted, so callers can pass a workspace's reply straight in
    // without testing it.
    if (refused.isEmpty())
        return;
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Workspace"), refused, QMessageBox::Ok, &window);
    // The text may hold a name or a path of the user's.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

/// Asks for a name; none when the user cancels.
std::optional<QString> askName(QMainWindow& window, const QString& title, const QString& value)
{
    // Tells Cancel from an empty entry: OK on a cleared field returns an empty name, which goes on
    // to the workspace, while Cancel returns no value.
    bool ok = false;
    const QString name = QInputDialog::getText(&window, title,
        QStringLiteral("Name (letters, digits, blanks, - and _):"), QLineEdit::Normal, value, &ok);
    if (!ok)
        return std::nullopt;
    return name.trimmed();
}
} // namespace

void installWorkspaceMenu(QMenu& windowMenu, QMainWindow& window)
{
    // The workspace is looked up at each click instead of being captured, because it can go away
    // while the menu stays. With none present the click does nothing.
    const auto add = [&](const QString& label, auto act) {
        QAction* action = windowMenu.addAction(label, &window, [&window, act] {
            if (ui::Workspace* workspace = workspaceIn(window))
                act(*workspace);
        });
        return action;
    };
    add(QStringLiteral("N&ew Workspace…"), [&window](ui::Workspace& w) {
        // The suggested number is the count plus one: with two workspaces the field starts as
        // "Workspace 3".
        if (const auto name = askName(window, QStringLiteral("New workspace"),
                QStringLiteral("Workspace %1").arg(w.workspaceNames().size() + 1)))
            tell(window, w.newWorkspace(*name));
    });
    add(QStringLiteral("&Rename Workspace…"), [&window](ui::Workspace& w) {
        // Read once before the dialog, so that the name shown in it and the workspace renamed are
        // the same.
        const QString current = w.currentWorkspace();
        if (const auto name = askName(window, QStringLiteral("Rename workspace"), current))
            tell(window, w.renameWorkspace(current, *name));
    });
    add(QStringLiteral("&Duplicate Workspace…"), [&window](ui::Workspace& w) {
        const QString current = w.currentWorkspace();
        // Keeps the suggestion to at most 39 characters: 34 from the current name and 5 for "
        // copy".
        if (const auto name = askName(window, QStringLiteral("Duplicate workspace"),
                current.left(34) + QStringLiteral(" copy")))
            tell(window, w.duplicateWorkspace(current, *name));
    });
    add(QStringLiteral("De&lete Workspace"), [&window](ui::Workspace& w) {
        const QString current = w.currentWorkspace();
        QMessageBox ask(QMessageBox::Question, QStringLiteral("Delete workspace"),
            QStringLiteral("Delete the workspace \"%1\" and its panels?").arg(current),
            QMessageBox::Yes | QMessageBox::Cancel, &window);
        ask.setTextFormat(Qt::PlainText);
        // Escape or closing the box counts as Cancel, so only an explicit Yes deletes.
        if (ask.exec() == QMessageBox::Yes)
            tell(window, w.deleteWorkspace(current));
    });
    add(QStringLiteral("Expor&t Workspace…"), [&window](ui::Workspace& w) {
        const QString path
            = QFileDialog::getSaveFileName(&window, QStringLiteral("Export workspace"),
                QDir::home().filePath(w.currentWorkspace() + QStringLiteral(".json")),
                QStringLiteral("Workspace (*.json)"));
        // An empty path means the file dialog was cancelled.
        if (!path.isEmpty())
            tell(window, w.exportWorkspace(path));
    });
    add(QStringLiteral("&Import Workspace…"), [&window](ui::Workspace& w) {
        const QString path
            = QFileDialog::getOpenFileName(&window, QStringLiteral("Import workspace"),
                QDir::homePath(), QStringLiteral("Workspace (*.json)"));
        if (!path.isEmpty())
            tell(window, w.importWorkspace(path));
    });

    windowMenu.addSeparator();
    QMenu* menu = windowMenu.addMenu(QStringLiteral("Work&spaces"));
    // The list is the one of the moment the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &window] {
        // Also deletes the previous actions, which the menu owns, together with their connections;
        // without it the names would pile up at each opening.
        menu->clear();
        ui::Workspace* workspace = workspaceIn(window);
        if (!workspace) {
            menu->addAction(QStringLiteral("(signed out)"))->setEnabled(false);
            return;
        }
        const QStringList names = workspace->workspaceNames();
        for (qsizetype i = 0; i < names.size(); ++i) {
            // A single & would be taken as a mnemonic mark, so "R&D" is passed as "R&&D" to show
            // correctly. As the second workspace it ends up as "&2 R&&D" with Ctrl+Alt+2 beside
            // it.
            QString label = QString(names[i]).replace(QLatin1Char('&'), QStringLiteral("&&"));
            // Ctrl+Alt+1…9 are the workspace's own keys; the menu shows them, and the digit is
            // the item's mnemonic.
            if (i < 9)
                label = QStringLiteral("&%1 %2\tCtrl+Alt+%1").arg(i + 1).arg(label);
            QAction* action = menu->addAction(label);
            action->setCheckable(true);
            action->setChecked(names[i] == workspace->currentWorkspace());
            // With the workspace as context, the connection ends when it is deleted, so the
            // captured pointer is not used afterwards. The name is copied because the list is gone
            // by the time of the click.
            QObject::connect(action, &QAction::triggered, workspace,
                [workspace, name = names[i]] { workspace->switchTo(name); });
        }
    });
}

} // namespace verdanix::host
