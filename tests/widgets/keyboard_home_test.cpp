// The way home to the command bar: keys typed where no field takes them, and Esc in a panel.
#include "TestAccess.h"
#include "frame_fixture.h"

#include "chart/ChartWidget.h"
#include "chart/DrawingLayer.h"
#include "components/frame/ChatPanel.h"
#include "components/frame/CommandBar.h"
#include "components/frame/CommandLog.h"
#include "components/frame/Watchlist.h"
#include "components/frame/Workspace.h"
#include "components/functions/AlertsPanel.h"
#include "components/functions/GpDrawings.h"
#include "components/functions/GpPanel.h"
#include "components/panel/Chips.h"
#include "components/panel/DataTable.h"
#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/DockTabBar.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <qcustomplot.h>

using namespace verdanix;
using test::Frame;
namespace frames = test::frames;

namespace {
/// Types `text` key by key into whatever has the focus, as a keyboard does.
void typeIntoFocus(QWidget* window, const QString& text)
{
    // The focus is looked up again for every key, since a key may move it: the first can land on a
    // chart and the next already belong to the command bar. With no focus widget the window gets
    // the key.
    for (const QChar c : text) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, c.toLatin1());
    }
}
} // namespace

TEST_F(Frame, KeysTypedWhereNoFieldTakesThemReachTheCommandBar)
{
    auto terminal = openTerminal();
    goLive();
    QApplication::setActiveWindow(terminal.get());
    // Keyboard focus depends on the window being active, so nothing is clicked or typed before
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(terminal.get()));
    socket->deliver(frames::ack("BTC-USD GP", true, "BTC-USD GP", "BTC-USD", "GP"));
    gateway->command("BTC-USD ALRT", true); // a panel of its own beside the chart
    socket->deliver(frames::ack("BTC-USD ALRT", true, "BTC-USD ALRT", "BTC-USD", "ALRT"));
    auto* chart = terminal->findChild<chart::ChartWidget*>();
    // Both lookups rely on the acknowledgements above having opened their panels; the asserts stop
    // the test before a null pointer is used.
    auto* alerts = terminal->findChild<ui::AlertsPanel*>();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(alerts, nullptr);
    QLineEdit* home = ui::TestAccess::commandBar(*terminal)->input();
    dock::DockArea* dock = terminal->workspace()->dock();
    QWidget* tabs = dock->groupWidget(dock->activeGroup())->tabBar();

    // The widgets are looked up once, before the first click, so they have to outlive all the
    // cases. For the scrolling ones the viewport is listed, as that is the widget which receives
    // the mouse.
    const struct
    {
        const char* clicked;
        QWidget* widget;
    } cases[] = {
        { "a chart", chart->plot() },
        { "a panel's background", alerts },
        { "the market monitor", terminal->monitor() },
        { "the chat's lines", terminal->chat()->lines()->viewport() },
        { "the chat rail", terminal->chat()->rail() },
        { "a channel of the chat rail", terminal->chat()->entries().first() },
        { "a table", alerts->findChild<ui::DataTable*>()->viewport() },
        { "a panel's tab", tabs },
        { "the command log", ui::TestAccess::commandLog(*terminal) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clicked);
        // Without this the text of one case would be added to that of the case before.
        home->clear();
        QTest::mouseClick(c.widget, Qt::LeftButton, {}, QPoint(5, 5));
        typeIntoFocus(terminal.get(), "aapl gp 1Y");
        // Compares the whole line, so the key that brings the focus home must not be lost on the
        // way: if it were, the bar would read "apl gp 1Y".
        EXPECT_EQ(home->text(), "aapl gp 1Y");
        EXPECT_TRUE(home->hasFocus());
    }

    // A field keeps what is typed into it.
    home->clear();
    QLineEdit* message = ui::TestAccess::messageField(*terminal->chat());
    QTest::mouseClick(message, Qt::LeftButton);
    ASSERT_TRUE(message->hasFocus());
    typeIntoFocus(terminal.get(), "gm");
    EXPECT_EQ(message->text(), "gm");
    // The bar was cleared above, so an empty text shows that neither letter was also passed on to
    // it.
    EXPECT_EQ(home->text(), "");
}

TEST_F(Frame, EscInAPanelGoesHomeAndAFocusedButtonKeepsSpace)
{
    auto terminal = openTerminal();
    goLive();
    QApplication::setActiveWindow(terminal.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(terminal.get()));
    socket->deliver(frames::ack("BTC-USD ALRT", true, "BTC-USD ALRT", "BTC-USD", "ALRT"));
    auto* alerts = terminal->findChild<ui::AlertsPanel*>();
    ASSERT_NE(alerts, nullptr);
    QLineEdit* home = ui::TestAccess::commandBar(*terminal)->input();

    // Esc from a field of a panel.
    QLineEdit* field = alerts->findChild<QLineEdit*>();
    // Any line edit inside the panel will do, since the case is about leaving a field.
    ASSERT_NE(field, nullptr);
    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_TRUE(home->hasFocus());

    // Esc in the chat (not a panel) leaves the focus where it is.
    QLineEdit* message = ui::TestAccess::messageField(*terminal->chat());
    QTest::mouseClick(message, Qt::LeftButton);
    QTest::keyClick(message, Qt::Key_Escape);
    EXPECT_TRUE(message->hasFocus());

    // Space on a focused button presses it; a letter goes home.
    QPushButton* arm = ui::TestAccess::armButton(*alerts);
    // Focus is set directly, as a click would already press the button. The Tab reason makes it
    // look like keyboard navigation.
    arm->setFocus(Qt::TabFocusReason);
    int pressed = 0;
    QObject::connect(arm, &QPushButton::clicked, [&] { ++pressed; });
    QTest::keyClick(arm, Qt::Key_Space);
    // Exactly one press, with the focus still on the button, shows that Space was used there and
    // not taken as typing for the command bar.
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(arm->hasFocus());
    QTest::keyClick(arm, Qt::Key_A);
    EXPECT_TRUE(home->hasFocus());
    // The letter that moves the focus is itself entered. Nothing was typed into the bar earlier in
    // this test, so it holds just "a".
    EXPECT_EQ(home->text(), "a");
}

// Esc works in two stages here: the first press clears the chosen tool and keeps the focus on the
// plot, the second moves the focus to the command bar. The setup picks a tool through the menu, as
// a user would, so that there is something to drop.
TEST_F(Frame, EscOnAChartDropsItsDrawingToolBeforeItGoesHome)
{
    auto terminal = openTerminal();
    goLive();
    QApplication::setActiveWindow(terminal.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(terminal.get()));
    socket->deliver(frames::ack("BTC-USD GP", true, "BTC-USD GP", "BTC-USD", "GP"));
    ui::GpPanel* gp = nullptr;
    // The condition assigns the pointer as it polls, so gp is set once the wait succeeds.
    ASSERT_TRUE(test::waitFor([&] { return (gp = terminal->findChild<ui::GpPanel*>()); }));
    auto* layer = gp->findChild<chart::DrawingLayer*>();
    auto* tools = gp->findChild<ui::DrawingTools*>();
    ASSERT_TRUE(layer && tools);
    // The chart may open before its drawings can be edited, so the tool menu is used only after
    // the layer reports that they can.
    ASSERT_TRUE(test::waitFor([&] { return layer->editable(); }));
    QTest::mouseClick(tools->chip(), Qt::LeftButton);
    // The menu pointer is tested first because it may still be null while the click takes effect.
    ASSERT_TRUE(test::waitFor([&] { return tools->menu() && tools->menu()->isVisible(); }));
    QMenu* menu = tools->menu();
    // The geometry is in the menu's own coordinates, which are the ones the mouse calls below
    // expect.
    const QPoint item = menu->actionGeometry(menu->actions().first()).center();
    // Moving first makes the entry the current one, as a real pointer does on its way to a click.
    QTest::mouseMove(menu, item);
    QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    ASSERT_TRUE(test::waitFor([&] { return layer->tool().has_value(); }));
    QWidget* plot = gp->chart()->chartWidget()->plot();
    // Esc is sent to whichever widget has the focus, so the test waits for the plot to have it
    // after the menu; a key sent sooner could go elsewhere.
    ASSERT_TRUE(test::waitFor([&] { return plot->hasFocus(); }));
    QLineEdit* home = ui::TestAccess::commandBar(*terminal)->input();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(layer->tool().has_value());
    // Had the first Esc done both jobs at once, the focus would already have left the plot.
    EXPECT_TRUE(plot->hasFocus());
    // Nothing left to drop: Esc goes home as from any panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(home->hasFocus());
}
