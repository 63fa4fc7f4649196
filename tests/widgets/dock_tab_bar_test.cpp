// The tab strip of a group with many tabs: built in one pass, its buttons on the tabs in view.

#include "dock/DockTabBar.h"
#include "dock/TabMarker.h"
#include "theme.h"

#include <QProxyStyle>
#include <QStyleOptionTab>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace verdanix;

namespace {

// Counts how often a tab's button places are asked for: the work of laying the buttons out.
class CountingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(
        SubElement element, const QStyleOption* option, const QWidget* widget) const override
    {
        if (element == SE_TabBarTabLeftButton || element == SE_TabBarTabRightButton)
            ++asked;
        if (element == SE_TabBarTabText)
            ++textRooms;
        return QProxyStyle::subElementRect(element, option, widget);
    }
    mutable int asked = 0;
    /// Each tab's option asks for the room of its title (to elide it) twice.
    mutable int textRooms = 0;
};

// The style option a tab is painted with, as the strip gives it to the style.
class ProbedTabBar : public dock::DockTabBar
{
public:
    using dock::DockTabBar::DockTabBar;
    using dock::DockTabBar::initStyleOption;
};

struct Strip
{
    explicit Strip(int tabs)
        : palette(ui::theme::dockPalette())
    {
        host.resize(600, 40);
        bar = new ProbedTabBar(palette, &host);
        bar->setStyle(style.get());
        bar->resize(600, bar->height());
        host.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host));
        for (int i = 0; i < tabs; ++i) {
            ids << QStringLiteral("p%1").arg(i);
            titles << QStringLiteral("AAPL GP %1").arg(i);
        }
    }
    dock::DockPalette palette;
    std::unique_ptr<CountingStyle> style = std::make_unique<CountingStyle>();
    QWidget host;
    ProbedTabBar* bar = nullptr;
    QStringList ids;
    QStringList titles;
};

int buttonPlacesAskedToBuild(int tabs)
{
    Strip strip(tabs);
    strip.style->asked = 0;
    strip.bar->setTabs(strip.ids, strip.titles, strip.ids.first());
    QCoreApplication::processEvents();
    return strip.style->asked;
}

} // namespace

TEST(DockTabBar, BuildingAStripDoesNotLayTheButtonsOutOncePerTab)
{
    // Four times the tabs may cost at most about four times the work (each tab in view is
    // placed once); laying every button out again for each one added costs sixteen times.
    const int few = buttonPlacesAskedToBuild(40);
    const int many = buttonPlacesAskedToBuild(160);
    ASSERT_GT(few, 0);
    EXPECT_LE(many, 4 * few) << few << " for 40 tabs, " << many << " for 160";
}

TEST(DockTabBar, EveryTabHasItsButtonsAndOnlyTabsInViewShowThem)
{
    Strip strip(60);
    strip.bar->setTabs(strip.ids, strip.titles, strip.ids.first());
    QCoreApplication::processEvents();
    ASSERT_EQ(strip.bar->count(), 60);
    QToolButton* forward = nullptr;
    for (QToolButton* arrow : strip.bar->findChildren<QToolButton*>()) {
        if (arrow->arrowType() == Qt::RightArrow)
            forward = arrow;
    }
    ASSERT_TRUE(forward && forward->isVisible());
    // Before and after a scroll: the buttons follow their tabs.
    for (int scrolls : { 0, 3 }) {
        SCOPED_TRACE(scrolls);
        for (int i = 0; i < scrolls; ++i)
            QTest::mouseClick(forward, Qt::LeftButton);
        const int shownRight = forward->x() - 1;
        int closable = 0;
        for (int i = 0; i < strip.bar->count(); ++i) {
            SCOPED_TRACE(i);
            QWidget* close = strip.bar->closeButton(i);
            dock::TabMarker* marker = strip.bar->marker(i);
            ASSERT_TRUE(close && marker);
            EXPECT_EQ(close->accessibleName(), "close panel " + strip.titles[i]);
            const QRect tab = strip.bar->tabRect(i);
            const bool whole = tab.left() >= 0 && tab.right() <= shownRight;
            EXPECT_EQ(close->isVisible(), whole);
            if (close->isVisible()) {
                ++closable;
                EXPECT_TRUE(tab.contains(close->geometry())) << tab.x() << " " << close->x();
                EXPECT_TRUE(tab.contains(marker->geometry())) << tab.x() << " " << marker->x();
                EXPECT_LT(marker->geometry().right(), close->geometry().left());
            }
        }
        EXPECT_GT(closable, 1);
    }
}

TEST(DockTabBar, ATitleTooLongForItsTabIsElidedBetweenTheMarkerAndTheCloseButton)
{
    // Tabs squeezed below their titles' width: each title must end before its close button.
    Strip strip(0);
    strip.host.resize(220, 40);
    strip.bar->resize(220, strip.bar->height());
    strip.bar->setUsesScrollButtons(false);
    const QStringList ids { "a", "b" };
    const QStringList titles { "BTC-USD GP · 1D", "AAPL DES · Apple Inc." };
    strip.bar->setTabs(ids, titles, "b");
    QCoreApplication::processEvents();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        QStyleOptionTab option;
        strip.bar->initStyleOption(&option, i);
        ASSERT_NE(option.text, titles[i]) << "the strip is too wide for the case";
        const int room = strip.bar->closeButton(i)->x() - strip.bar->marker(i)->geometry().right();
        EXPECT_LE(strip.bar->fontMetrics().horizontalAdvance(option.text), room)
            << option.text.toStdString();
    }
}

TEST(DockTabBar, APaintWorksOutEachTabsLookOnce)
{
    // A row of groups repaints every strip in it whenever one group comes or goes.
    for (int tabs : { 1, 3 }) {
        SCOPED_TRACE(tabs);
        Strip strip(tabs);
        strip.bar->setTabs(strip.ids, strip.titles, strip.ids.last());
        QCoreApplication::processEvents();
        strip.style->textRooms = 0;
        strip.bar->repaint();
        // Twice for each tab's option, once as the style draws its title. QTabBar asks again
        // for the current tab's option (for its scroll area, and to draw it on top), and each
        // time the title would be elided anew.
        EXPECT_EQ(strip.style->textRooms, 3 * tabs);
    }
}
