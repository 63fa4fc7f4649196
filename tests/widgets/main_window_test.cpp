/*
 * Drives a real main window through its menu bar and synthetic key presses, then checks what the
 * user would find: sizes, focus, clipboard, visibility, popups and the text and colours of the
 * shortcut dialog. Each test builds its own startup record and window, so none depends on
 * another's state. Menus are reached by their visible titles, so a lookup still works when a
 * mnemonic moves to another letter. Tests that send keys first activate the window and wait for
 * it, since focus and shortcuts depend on the active window.
 */
#include "ink.h"
#include "run.h"
#include "testing.h"

#include "components/frame/ShortcutsDialog.h"
#include "theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>

#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix::host;

namespace {
/// A menu text as shown, the mnemonic mark left out.
QString shown(QString text) { return text.remove(QLatin1Char('&')); }

// Compares titles with the mnemonic mark removed, so both "&File" and "F&ile" are found as "File".
// The result is null when no title matches, and the menu still belongs to the window.
QMenu* menuNamed(QMainWindow& window, const QString& name)
{
    for (QAction* action : window.menuBar()->actions()) {
        if (shown(action->text()) == name)
            return action->menu();
    }
    return nullptr;
}
} // namespace

TEST(MainWindow, ContentOpensAtConfiguredSizeAndRefusesToShrinkBelowMinimum)
{
    // Declared before the window so that it outlives it: locals are destroyed in reverse order.
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Verdanix");
    // The sizes are the content's; the menu bar inside the window adds to the window's height.
    QWidget* content = window->centralWidget();
    // A native menu bar sits outside the window and adds no height. Otherwise its height is added
    // to the content's: a bar of 22 px would make the window 822 px high around 800 px of content.
    const int menuHeight = window->menuBar()->isNativeMenuBar() ? 0 : window->menuBar()->height();
    EXPECT_GT(menuHeight, 0); // no platform menu bar here
    ASSERT_TRUE(verdanix::test::waitFor([&] { return content->size() == QSize(1280, 800); }));
    EXPECT_EQ(window->size(), QSize(1280, 800 + menuHeight));
    // Too small in both directions, so one call tests both minimums: the width must stop at 900
    // and the content's height at 600.
    window->resize(500, 400);
    ASSERT_TRUE(verdanix::test::waitFor([&] { return content->size() == QSize(900, 600); }));
    EXPECT_EQ(window->size(), QSize(900, 600 + menuHeight));

    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << shown(action->text());
    // List equality covers order and count too, so an added, missing or moved menu fails here.
    EXPECT_EQ(menus, QStringList({ "Verdanix", "File", "Edit", "View", "Window", "Help" }));
}

TEST(MainWindow, EditMenuActsOnTheFocusedTextField)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    // The parent deletes the field along with the window. A child added to a window already on
    // screen stays hidden until it is shown itself.
    auto* field = new QLineEdit(window->centralWidget());
    field->setText("AAPL GP 1Y");
    field->show();
    field->setFocus();
    // Qt reports a focus widget only while one of the application's windows is active, so setFocus
    // alone would not satisfy the wait below.
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));

    QMenu* edit = menuNamed(*window, "Edit");
    ASSERT_NE(edit, nullptr);
    // Triggers the first item with this label. An unknown label records a failure without ending
    // the test, so the later steps still run.
    auto trigger = [&](const QString& label) {
        for (QAction* action : edit->actions()) {
            if (shown(action->text()) == label) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no edit item " << label.toStdString();
    };
    // Cut works on the selection, so the whole text has to be selected first.
    trigger("Select All");
    trigger("Cut");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "AAPL GP 1Y");
    // The field is empty after the cut, so two pastes of ten characters give twenty. The single
    // Undo must then take back only the second paste, leaving ten.
    trigger("Paste");
    trigger("Paste");
    EXPECT_EQ(field->text(), "AAPL GP 1YAAPL GP 1Y");
    trigger("Undo");
    EXPECT_EQ(field->text(), "AAPL GP 1Y");
}

TEST(MainWindow, WindowMenuMovesTheFocusedPanelToANewWindow)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    QMenu* menu = menuNamed(*window, "Window");
    ASSERT_NE(menu, nullptr);
    QAction* move = nullptr;
    for (QAction* action : menu->actions()) {
        if (shown(action->text()) == "Move Panel to New Window")
            move = action;
    }
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->shortcut(), QKeySequence("Ctrl+Shift+O"));
    // Also from a panel's own window.
    EXPECT_EQ(move->shortcutContext(), Qt::ApplicationShortcut);
    // Signed out there is no panel: nothing opens.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    move->trigger();
    // Compared with a count taken just before the trigger, not a fixed number, because the list
    // also holds hidden top-level widgets and any others alive at the time.
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

TEST(MainWindow, CtrlWIsThePanelsAndNeverClosesTheWindowWhileCtrlShiftWDoes)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Signed out, the sign-in form has the keyboard.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    // Pressed before Ctrl+Shift+W because the window must still be open to show that this key
    // leaves it so.
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window->isVisible());
}

TEST(MainWindow, EveryMenuAndItemHasAMnemonicOfItsOwn)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    std::function<void(const QList<QAction*>&, const QString&)> check
        = [&check](const QList<QAction*>& actions, const QString& where) {
              // A fresh set for each call: letters must differ among the items of one menu, while
              // items of different menus may share one.
              QSet<QChar> taken;
              for (QAction* action : actions) {
                  if (action->isSeparator())
                      continue;
                  const QString text = action->text();
                  SCOPED_TRACE((where + " › " + text).toStdString());
                  const qsizetype mark = text.indexOf('&');
                  // A failed assertion returns from this call only. The rest of this menu is
                  // skipped, but the caller goes on to its next item.
                  ASSERT_GE(mark, 0) << "no mnemonic";
                  // Guards the read of the following character: in "Save&" the mark is at 4 and
                  // the size is 5, so 5 < 5 fails.
                  ASSERT_LT(mark + 1, text.size());
                  EXPECT_EQ(text.count('&'), 1);
                  // Case is folded because Alt with a letter ignores it: "&Save" and "Clo&se" both
                  // give "s" and clash.
                  const QChar letter = text[mark + 1].toLower();
                  EXPECT_FALSE(taken.contains(letter)) << "mnemonic used twice";
                  taken.insert(letter);
                  if (action->menu())
                      check(action->menu()->actions(), where + " › " + shown(text));
              }
          };
    check(window->menuBar()->actions(), "menu bar");
}

TEST(MainWindow, AltAndAMenusLetterOpensThatMenuAndTypesNothing)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr); // the sign-in form's user name
    QTest::keyClick(field, Qt::Key_F, Qt::AltModifier);
    EXPECT_TRUE(verdanix::test::waitFor(
        [&] { return QApplication::activePopupWidget() == menuNamed(*window, "File"); }));
    // An empty field shows that the key went to the menu and was not also typed as an "f".
    EXPECT_EQ(field->text(), "");
    // An open popup takes the application's keyboard and mouse input, so it must not outlast this
    // test.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
}

TEST(MainWindow, F1ListsEveryShortcutInOneThemedDialogOfPlainText)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    verdanix::ui::ShortcutsDialog* help = nullptr;
    ASSERT_TRUE(verdanix::test::waitFor([&] {
        // Searched again on each poll, since the dialog may not exist yet. Once the wait succeeds
        // the pointer is set and serves the rest of the test.
        help = window->findChild<verdanix::ui::ShortcutsDialog*>();
        return help && help->isVisible();
    }));

    QStringList shownText;
    for (QLabel* label : help->findChildren<QLabel*>()) {
        // QLabel guesses the format by default and would render text that looks like markup, so
        // plain text has to be set explicitly.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        shownText << label->text();
    }
    const QString all = shownText.join('\n');
    // Every key of every menu item, the panel keys among them, and the keys no item has.
    std::function<void(QMenu*)> walk = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (QMenu* sub = action->menu()) {
                if (sub->actions().isEmpty())
                    continue; // a list made when it opens (the workspaces)
                // A list of panels reads as its first and last keys.
                EXPECT_TRUE(all.contains(
                    sub->actions().first()->shortcut().toString(QKeySequence::NativeText)));
                EXPECT_TRUE(all.contains(
                    sub->actions().last()->shortcut().toString(QKeySequence::NativeText)));
                continue;
            }
            // Goes through all of an action's bindings, not just the primary one; an action
            // without a shortcut adds no check.
            for (const QKeySequence& key : action->shortcuts()) {
                if (key[0].key() == Qt::Key_Backtab)
                    continue; // X11's spelling of Shift+Tab, bound beside it
                const QString keys = key.toString(QKeySequence::NativeText);
                SCOPED_TRACE(shown(action->text()).toStdString());
                EXPECT_TRUE(all.contains(keys)) << keys.toStdString();
            }
        }
    };
    // Every entry of the menu bar must have a menu, because walk uses the pointer without testing
    // it.
    for (QAction* top : window->menuBar()->actions())
        walk(top->menu());
    for (const char* keys :
        { "Ctrl+W", "Ctrl+Tab", "Ctrl+Shift+M", "Alt+1", "F6", "Shift+Enter", "Ctrl+Alt+1" })
        EXPECT_TRUE(all.contains(keys)) << keys;

    // The theme's panel behind, its amber for the keys.
    const QImage shot = verdanix::test::snapshot(help);
    EXPECT_EQ(QColor(shot.pixel(2, 2)), verdanix::ui::theme::PANEL);
    QLabel* keys = nullptr;
    for (QLabel* label : help->findChildren<QLabel*>())
        if (!keys && label->property("role") == "shortcut-keys")
            keys = label; // the first, in view
    ASSERT_NE(keys, nullptr);
    EXPECT_TRUE(
        verdanix::test::sameInk(verdanix::test::inkColor(keys), verdanix::ui::theme::AMBER));
    help->close();
}
