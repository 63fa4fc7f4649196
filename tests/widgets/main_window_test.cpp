#include "run.h"

#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace verdanix::host;

TEST(MainWindow, OpensAtConfiguredSizeAndRefusesToShrinkBelowMinimum)
{
    const StartupRecord record = buildStartupRecordOnThread();
    std::unique_ptr<QMainWindow> window = createMainWindow(record);
    window->show();

    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Verdanix");
    EXPECT_EQ(window->size(), QSize(1280, 800));
    window->resize(500, 400);
    EXPECT_EQ(window->size(), QSize(900, 600));

    QStringList menus;
    for (QAction* action : window->menuBar()->actions())
        menus << action->text();
    EXPECT_EQ(menus, QStringList({ "Verdanix", "File", "Edit", "View", "Window", "Help" }));
}
