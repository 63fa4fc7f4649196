/*
 * Gathers the terminal's shortcuts into rows and shows them in a scrolling two-column dialog. The
 * rows come from two sources: a hand-written list for keys that sit on no menu item, and a walk
 * over the menu bar that reads the shortcuts off the actions themselves. showFor joins them, fixed
 * rows first, and the constructor turns them into labels, putting a caption wherever the section
 * changes. Rows of one section therefore have to be adjacent. The menus are read only when a
 * dialog is built, so one that is already open keeps the rows it started with.
 */
#include "ShortcutsDialog.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace verdanix::ui {

namespace {

// The close button lines up with the list's body; the list itself runs to the dialog's edges.
constexpr QMargins BUTTON_ROW { 12, 0, 12, 0 };
constexpr QMargins DIALOG { 0, 0, 0, 8 };

} // namespace

namespace {

// Joins all shortcuts of an action in the order they were set. The previous-panel action of
// PanelKeys binds three, and with the Backtab spelling dropped it reads "Ctrl+Shift+Tab /
// Ctrl+PgUp".
QString keysOf(const QAction* action)
{
    QStringList keys;
    for (const QKeySequence& key : action->shortcuts()) {
        // The spelling X11 gives Shift+Tab is bound beside it; the reader needs one.
        if (key[0].key() != Qt::Key_Backtab)
            keys << key.toString(QKeySequence::NativeText);
    }
    return keys.join(QStringLiteral(" / "));
}

QString withoutMnemonic(QString text)
{
    // "&&" is a written ampersand; a lone "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // The doubled ampersands must already be parked as \x01 here, or this would remove them too.
    // "Ma&ximize" becomes "Maximize", and "A && B" comes out as "A & B".
    text.remove(QLatin1Char('&'));
    return text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// Appends rows in menu order and descends into submenus. The section is handed down unchanged, so
// items of a nested submenu are listed under the top-level menu they hang from.
void collect(const QMenu& menu, const QString& section, QList<ShortcutRow>& rows)
{
    for (const QAction* action : menu.actions()) {
        // Hidden actions are left out, but disabled ones stay: their keys are still worth knowing
        // when the action is unavailable for the moment.
        if (action->isSeparator() || !action->isVisible())
            continue;
        if (const QMenu* sub = action->menu()) {
            QList<const QAction*> keyed;
            for (const QAction* item : sub->actions()) {
                if (!item->isSeparator() && !item->shortcut().isEmpty())
                    keyed << item;
            }
            // The size is compared with all actions of the submenu, separators included, so a
            // single separator or an item without a key means the items are listed one by one.
            // Nine items keyed Alt+1 to Alt+9 collapse into one row, "Alt+1 … Alt+9", named after
            // the submenu; the order of the items decides which keys stand at the ends.
            if (!keyed.isEmpty() && keyed.size() == sub->actions().size()) {
                rows.append(
                    { section, keysOf(keyed.first()) + QStringLiteral(" … ") + keysOf(keyed.last()),
                        withoutMnemonic(action->text()) });
                continue;
            }
            collect(*sub, section, rows);
            continue;
        }
        if (!action->shortcut().isEmpty())
            rows.append({ section, keysOf(action), withoutMnemonic(action->text()) });
    }
}

} // namespace

// These texts are literals, not read from the bindings, so a key changed elsewhere has to be
// changed here by hand. The same key may appear in both sections, as Esc does, because its effect
// depends on where the focus is.
QList<ShortcutRow> fixedShortcuts()
{
    const QString bar = QStringLiteral("Command bar");
    const QString focus = QStringLiteral("Moving around");
    return {
        { bar, QStringLiteral("Enter"), QStringLiteral("run the command in the focused panel") },
        { bar, QStringLiteral("Shift+Enter"),
            QStringLiteral("run the command in a new panel to the right") },
        { bar, QStringLiteral("Tab / Ctrl+Space"),
            QStringLiteral("complete the word at the cursor (Tab on a blank line moves on)") },
        { bar, QStringLiteral("Up / Down"),
            QStringLiteral("earlier and later commands; in the completion list, move") },
        { bar, QStringLiteral("Esc"), QStringLiteral("close the completion list") },
        { focus, QStringLiteral("Tab / Shift+Tab"),
            QStringLiteral("next and previous control, in reading order through the focused "
                           "panel") },
        { focus, QStringLiteral("F6"),
            QStringLiteral("from the command bar into the focused panel, and back") },
        { focus, QStringLiteral("Esc"), QStringLiteral("from a panel back to the command bar") },
        { focus, QStringLiteral("any character"),
            QStringLiteral("typed where no field takes it, goes to the command bar") },
        { focus, QStringLiteral("Space / Enter"),
            QStringLiteral("press the focused button, chip, entry or row") },
        { focus, QStringLiteral("Up / Down"),
            QStringLiteral("move through finder results and table rows") },
        { focus, QStringLiteral("Ctrl+Shift+C"), QStringLiteral("copy the focused panel's table") },
        { focus, QStringLiteral("Alt+letter"),
            QStringLiteral("open the menu with that underlined letter") },
        // The workspace list is made when its menu opens, so its keys are listed here.
        { focus, QStringLiteral("Ctrl+Alt+1 … Ctrl+Alt+9"),
            QStringLiteral("switch to the n-th workspace") },
    };
}

QList<ShortcutRow> menuShortcuts(const QMenuBar& menus)
{
    QList<ShortcutRow> rows;
    for (const QAction* top : menus.actions()) {
        // A top-level entry without a menu adds nothing. A menu without any shortcut adds no rows
        // either, and so gets no caption in the dialog.
        if (const QMenu* menu = top->menu())
            collect(*menu, withoutMnemonic(top->text()), rows);
    }
    return rows;
}

ShortcutsDialog::ShortcutsDialog(const QList<ShortcutRow>& rows, QWidget* parent)
    : QDialog(parent)
    , m_rows(rows)
{
    setObjectName(QStringLiteral("ShortcutsDialog"));
    setWindowTitle(QStringLiteral("Keyboard Shortcuts"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::styleSheet());

    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("shortcuts"));
    auto* grid = new QGridLayout(list);
    grid->setContentsMargins(style::BODY);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(4);
    QString section;
    int line = 0;
    // `line` is the next free grid row. With the fixed rows in front, the first caption takes row
    // 0, its five entries rows 1 to 5, and the second caption row 6.
    for (const ShortcutRow& row : m_rows) {
        if (row.section != section) {
            section = row.section;
            QLabel* caption = theme::plainLabel(section.toUpper(), list);
            theme::setRole(caption, "shortcut-section");
            applyFont(caption, style::LABEL);
            grid->addWidget(caption, line++, 0, 1, 2);
        }
        QLabel* keys = theme::plainLabel(row.keys, list);
        theme::setRole(keys, "shortcut-keys");
        keys->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        QLabel* action = theme::plainLabel(row.action, list);
        theme::setRole(action, "shortcut-action");
        action->setWordWrap(true);
        // The row number advances only with the second label, so that the keys and their action
        // share a row.
        grid->addWidget(keys, line, 0, Qt::AlignTop);
        grid->addWidget(action, line++, 1, Qt::AlignTop);
    }
    grid->setColumnStretch(1, 1);
    // After the loop `line` is one past the last used row. Giving that empty row the stretch makes
    // it absorb spare height, so a short list stays packed at the top.
    grid->setRowStretch(line, 1);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("shortcutsScroll"));
    // The list follows the width of the viewport, which lets the action texts wrap; with the
    // horizontal bar switched off, anything wider could not be reached.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    scroll->setAccessibleName(QStringLiteral("keyboard shortcuts"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setContentsMargins(BUTTON_ROW);
    for (QAbstractButton* button : buttons->buttons()) {
        theme::setRole(button, "secondary");
        button->setIcon(QIcon());
    }
    // Close has the reject role in a button box, so pressing it arrives as rejected, the same way
    // out as Esc.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(DIALOG);
    layout->addWidget(scroll, 1);
    layout->addWidget(buttons);
    resize(720, 600);
}

ShortcutsDialog* ShortcutsDialog::showFor(QWidget& window, const QMenuBar& menus)
{
    // The pointer clears itself when the dialog is deleted on closing, so the next call builds a
    // new one from the menus as they are then.
    static QPointer<ShortcutsDialog> open;
    if (!open) {
        open = new ShortcutsDialog(fixedShortcuts() + menuShortcuts(menus), &window);
        open->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Runs for a new and an existing dialog alike: one that is already visible is only brought to
    // the front and activated.
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace verdanix::ui
