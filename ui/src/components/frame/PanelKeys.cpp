#include "PanelKeys.h"

#include "Workspace.h"

#include <QAction>
#include <QKeySequence>

namespace verdanix::ui {

PanelKeys::PanelKeys(std::function<Workspace*()> workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(std::move(workspace))
{
    const auto on = [this](auto act) {
        return [this, act] {
            if (Workspace* workspace = m_workspace ? m_workspace() : nullptr)
                act(*workspace);
        };
    };
    // Ctrl+W is the panel's, never the window's: in the command bar it used to close the whole
    // program.
    m_close = make(QStringLiteral("&Close Panel"), { QKeySequence(QStringLiteral("Ctrl+W")) },
        on([](Workspace& w) { w.closeFocusedPanel(); }));
    m_next = make(QStringLiteral("&Next Panel"),
        { QKeySequence(QStringLiteral("Ctrl+Tab")), QKeySequence(QStringLiteral("Ctrl+PgDown")) },
        on([](Workspace& w) { w.cyclePanel(1); }));
    // X11 reports Shift+Tab as Backtab; both spellings are bound.
    m_previous = make(QStringLiteral("&Previous Panel"),
        { QKeySequence(QStringLiteral("Ctrl+Shift+Tab")), QKeySequence(QStringLiteral("Ctrl+PgUp")),
            QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Backtab) },
        on([](Workspace& w) { w.cyclePanel(-1); }));
    m_maximize = make(QStringLiteral("Ma&ximize or Restore Panel"),
        { QKeySequence(QStringLiteral("Ctrl+Shift+M")) },
        on([](Workspace& w) { w.toggleMaximized(); }));
    for (int n = 1; n <= 9; ++n) {
        m_choose << make(QStringLiteral("Panel &%1").arg(n),
            { QKeySequence(QStringLiteral("Alt+%1").arg(n)) },
            on([n](Workspace& w) { w.choosePanel(n - 1); }));
    }
}

QList<QAction*> PanelKeys::actions() const
{
    return QList<QAction*> { m_close, m_next, m_previous, m_maximize } + m_choose;
}

QAction* PanelKeys::make(
    const QString& text, const QList<QKeySequence>& keys, std::function<void()> run)
{
    auto* action = new QAction(text, this);
    action->setShortcuts(keys);
    // Also from a panel's own window, where the focused panel may be.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this, std::move(run));
    return action;
}

} // namespace verdanix::ui
