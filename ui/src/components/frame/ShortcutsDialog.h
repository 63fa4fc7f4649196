#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class QMenuBar;

namespace verdanix::ui {

/// One line of the keyboard help: the keys (as the platform writes them) and what they do.
struct ShortcutRow
{
    QString section;
    QString keys;
    QString action;
    bool operator==(const ShortcutRow&) const = default;
};

/// The keys that belong to no menu item: the command bar, moving the focus, choosing panels.
QList<ShortcutRow> fixedShortcuts();
/// Every menu item of `menus` that has a shortcut, by menu, with its text as the action (the
/// mnemonic marks removed). A submenu whose items all have one is a single row, first … last.
QList<ShortcutRow> menuShortcuts(const QMenuBar& menus);

/// The keyboard help: every shortcut of the terminal in one list, by section, in the theme's
/// colours, all text plain. Esc or Enter closes it.
class ShortcutsDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit ShortcutsDialog(const QList<ShortcutRow>& rows, QWidget* parent = nullptr);

    const QList<ShortcutRow>& rows() const { return m_rows; }

    /// Shows the help for the menus of `window` and the fixed keys, raising the one already open.
    static ShortcutsDialog* showFor(QWidget& window, const QMenuBar& menus);

private:
    QList<ShortcutRow> m_rows;
};

} // namespace verdanix::ui
