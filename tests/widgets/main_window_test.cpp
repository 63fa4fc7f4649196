#include "run.h"
#include "testing.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <QTest>

#include <gtest/gtest.h>

using namespace verdanix::host;

TEST(MainWindow, ContentOpensAtConfiguredSizeAndRefusesToShrinkBelowMinimum)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Verdanix");
    // The sizes are the content's; the menu bar inside the window adds to the window's height.
    QWidget* content = window->centralWidget();
    const int menuHeight = window->menuBar()->isNativeMenuBar() ? 0 : window->menuBar()->height();
    EXPECT_GT(menuHeight, 0); // no platform menu bar here
    ASSERT_TRUE(verdanix::test::waitFor([&] { return content->size() == QSize(1280, 800); }));
    EXPECT_EQ(window->size(), QSize(1280, 800 + menuHeight));
    window->resize(500, 400);
    ASSERT_TRUE(verdanix::test::waitFor([&] { return content->size() == QSize(900, 600); }));
    EXPECT_EQ(window->size(), QSize(900, 600 + menuHeight));

    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({ "Verdanix", "File", "Edit", "View", "Window", "Help" }));
}

TEST(MainWindow, EditMenuActsOnTheFocusedTextField)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();
    auto* field = new QLineEdit(window->centralWidget());
    field->setText("AAPL GP 1Y");
    field->show();
    field->setFocus();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));

    QMenu* edit = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == "Edit")
            edit = action->menu();
    }
    ASSERT_NE(edit, nullptr);
    auto trigger = [&](const QString& label) {
        for (QAction* action : edit->actions()) {
            if (action->text() == label) {
                action->trigger();
                return;
            }
        }
        ADD_FAILURE() << "no edit item " << label.toStdString();
    };
    trigger("Select All");
    trigger("Cut");
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "AAPL GP 1Y");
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
    QMenu* menu = nullptr;
    for (QAction* action : window->menuBar()->actions()) {
        if (action->text() == "Window")
            menu = action->menu();
    }
    ASSERT_NE(menu, nullptr);
    QAction* move = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Move Panel to New Window")
            move = action;
    }
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->shortcut(), QKeySequence("Ctrl+Shift+O"));
    // Also from a panel's own window.
    EXPECT_EQ(move->shortcutContext(), Qt::ApplicationShortcut);
    // Signed out there is no panel: nothing opens.
    const qsizetype windows = QApplication::topLevelWidgets().size();
    move->trigger();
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
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(focus, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window->isVisible());
}
