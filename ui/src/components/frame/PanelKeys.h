#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;

namespace verdanix::ui {

class Workspace;

/// The panel keys of the terminal: close the focused panel (Ctrl+W), make the next or previous
/// panel in reading order the focused one (Ctrl+Tab / Ctrl+PgDown, Ctrl+Shift+Tab / Ctrl+PgUp),
/// choose the n-th panel (Alt+1 … Alt+9) and maximise or restore the focused panel
/// (Ctrl+Shift+M). Choosing a panel leaves the keyboard focus where it is, so the command bar
/// keeps it and the next Enter retargets the chosen panel. The actions work from every window of
/// the terminal (a panel's own window too) and do nothing without a workspace or a panel; they
/// belong in menus or on a widget that is shown.
class PanelKeys final : public QObject
{
    Q_OBJECT
public:
    /// `workspace` finds the workspace the keys act on, or null (signed out).
    explicit PanelKeys(std::function<Workspace*()> workspace, QObject* parent = nullptr);

    QAction* closePanel() const { return m_close; }
    QAction* nextPanel() const { return m_next; }
    QAction* previousPanel() const { return m_previous; }
    QAction* maximizePanel() const { return m_maximize; }
    /// Alt+1 … Alt+9, in that order.
    const QList<QAction*>& choosePanel() const { return m_choose; }
    /// Every action above.
    QList<QAction*> actions() const;

private:
    QAction* make(const QString& text, const QList<QKeySequence>& keys, std::function<void()> run);

    std::function<Workspace*()> m_workspace;
    QAction* m_close;
    QAction* m_next;
    QAction* m_previous;
    QAction* m_maximize;
    QList<QAction*> m_choose;
};

} // namespace verdanix::ui
