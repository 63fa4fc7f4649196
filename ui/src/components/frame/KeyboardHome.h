#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace verdanix::ui {

/// The way home to the command bar. While the terminal lives, a printable key typed where no text
/// field has the focus (a chart, a table, a panel's background, the chat's lines or rail) goes
/// to the command bar with its character, and Esc in a panel moves the focus there, unless a
/// popup is open. Typing is never lost after a click. A focused button keeps Space, which presses
/// it, and Enter presses it too. Keys in other top-level windows of the program (dialogs) are left
/// alone; a panel's own window counts as the terminal's.
class KeyboardHome final : public QObject
{
    Q_OBJECT
public:
    /// `terminal` holds the workspace and `home` is the command bar's field.
    KeyboardHome(QWidget* terminal, QWidget* home);
    ~KeyboardHome() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool inTerminal(const QWidget* widget) const;
    bool inPanel(const QWidget* widget) const;

    QWidget* m_terminal;
    QWidget* m_home;
};

} // namespace verdanix::ui
