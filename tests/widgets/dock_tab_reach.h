// Whether every panel of a dock area can be found and closed by a user looking at the screen.
#pragma once

#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/DockTabBar.h"

#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace verdanix::dock::test {

inline QRect globalRect(const QWidget* widget)
{
    return { widget->mapToGlobal(QPoint(0, 0)), widget->size() };
}

/// Brings each panel's tab into view as a user would, with its strip's scroll arrows, and checks
/// that it then shows the start of its title and its close button, inside `bounds` for panels of
/// the main grid; and that no group is smaller than its minimum or reaches past `bounds`.
inline void expectEveryTabReachable(const DockArea& area, const QWidget& bounds)
{
    const QRect outer = globalRect(&bounds);
    for (const QString& id : area.panels()) {
        SCOPED_TRACE(id.toStdString());
        DockGroup* group = area.groupWidget(area.model().groupOf(id));
        ASSERT_NE(group, nullptr);
        ASSERT_TRUE(group->isVisible());
        EXPECT_GE(group->width(), MIN_GROUP_WIDTH_PX);
        EXPECT_GE(group->height(), MIN_GROUP_HEIGHT_PX);
        const bool inMainGrid = group->window() == bounds.window();
        if (inMainGrid) {
            EXPECT_TRUE(outer.contains(globalRect(group)))
                << "group at " << globalRect(group).x() << "," << globalRect(group).y() << " "
                << group->width() << "x" << group->height();
        }
        DockTabBar* bar = group->tabBar();
        const int index = bar->indexOfPanel(id);
        ASSERT_GE(index, 0);
        QWidget* close = bar->closeButton(index);
        ASSERT_NE(close, nullptr);
        QToolButton* back = nullptr;
        QToolButton* forward = nullptr;
        for (QToolButton* arrow : bar->findChildren<QToolButton*>()) {
            if (arrow->arrowType() == Qt::LeftArrow)
                back = arrow;
            else if (arrow->arrowType() == Qt::RightArrow)
                forward = arrow;
        }
        const auto usable
            = [](QToolButton* arrow) { return arrow && arrow->isVisible() && arrow->isEnabled(); };
        // The part of the strip where tabs show: left of the scroll arrows, when there are any.
        const auto tabArea = [&] {
            QRect shown = bar->rect();
            if (inMainGrid)
                shown &= QRect(bar->mapFromGlobal(outer.topLeft()), outer.size());
            for (QToolButton* arrow : { back, forward }) {
                if (arrow && arrow->isVisible())
                    shown.setRight(std::min(shown.right(), arrow->geometry().left() - 1));
            }
            return shown;
        };
        const auto inView = [&] {
            const QRect tab = bar->tabRect(index);
            const QRect shown = tabArea();
            return close->isVisible() && shown.contains(close->geometry())
                && tab.left() >= shown.left();
        };
        for (int clicks = 0; usable(back) && clicks <= bar->count(); ++clicks)
            QTest::mouseClick(back, Qt::LeftButton);
        for (int clicks = 0; !inView() && usable(forward) && clicks <= bar->count(); ++clicks)
            QTest::mouseClick(forward, Qt::LeftButton);
        ASSERT_TRUE(inView()) << "tab " << index << " of " << bar->count() << " at "
                              << bar->tabRect(index).x() << " in a strip " << bar->width()
                              << " wide";
        // No close button shows for a tab cut off at the edge of the strip, whose panel the
        // user could not tell.
        for (int other = 0; other < bar->count(); ++other) {
            const QRect tab = bar->tabRect(other);
            const QRect shown = tabArea();
            if (bar->closeButton(other)->isVisible()) {
                EXPECT_TRUE(tab.left() >= shown.left() && tab.right() <= shown.right())
                    << "tab " << other << " at " << tab.x() << " is cut off but closable";
            }
        }
        // The title starts before its close button with room for a couple of characters.
        const int title = close->geometry().left() - bar->tabRect(index).left();
        EXPECT_GE(title, bar->fontMetrics().horizontalAdvance(QStringLiteral("BT...")));
        if (inMainGrid) {
            EXPECT_TRUE(outer.contains(globalRect(close)));
        }
    }
}

} // namespace verdanix::dock::test
