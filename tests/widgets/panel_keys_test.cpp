// The panel keys, pressed where the user types: close, cycle, choose and maximise panels while
// the command bar keeps the keyboard.
#include "keyboard_fixture.h"

#include "components/frame/CommandBar.h"
#include "components/frame/PanelKeys.h"
#include "components/frame/Workspace.h"
#include "dock/DockArea.h"
#include "dock/DockGroup.h"
#include "dock/PanelHost.h"

#include <QAction>
#include <QApplication>
#include <QTest>

using namespace verdanix;
using test::Frame;
namespace frames = test::frames;

using test::KeyboardFrame;

TEST_F(KeyboardFrame, CtrlWClosesTheFocusedPanelWithNoneOneOrSeveral)
{
    open();
    // With no panel nothing goes, and the line typed so far stays.
    QTest::keyClicks(home(), "AAPL");
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(terminal->isVisible());
    EXPECT_EQ(home()->text(), "AAPL");
    home()->clear();

    for (const char* line : { "AAPL DES", "MSFT DES", "NVDA DES" })
        run(line, true);
    ASSERT_EQ(titles(), QStringList({ "AAPL DES", "MSFT DES", "NVDA DES" }));
    ASSERT_EQ(activeTitle(), "NVDA DES");

    // Several: the focused one goes, a neighbour takes over, the keyboard stays home.
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(titles(), QStringList({ "AAPL DES", "MSFT DES" }));
    EXPECT_EQ(activeTitle(), "MSFT DES");
    EXPECT_TRUE(home()->hasFocus());

    // From inside a panel the key closes that panel: a click into AAPL DES focuses it.
    const QString first = dock()->panelsInReadingOrder().first();
    dock::PanelHost* host = nullptr;
    for (dock::PanelHost* h : dock()->findChildren<dock::PanelHost*>())
        host = h->panelId() == first ? h : host;
    ASSERT_NE(host, nullptr);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(activeTitle(), "AAPL DES");
    ASSERT_FALSE(home()->hasFocus());
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(titles(), QStringList({ "MSFT DES" }));

    // One: the last goes and the watermark comes back.
    home()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(dock()->panels().isEmpty());
    EXPECT_TRUE(dock()->watermark()->isVisible());
    EXPECT_TRUE(terminal->isVisible());
}

TEST_F(KeyboardFrame, CyclingAndChoosingPanelsKeepTheCommandBarSoEnterRetargetsTheChosenOne)
{
    open();
    for (const char* line : { "AAPL DES", "MSFT DES", "TSLA DES" })
        run(line, true);
    ASSERT_EQ(titles(), QStringList({ "AAPL DES", "MSFT DES", "TSLA DES" }));

    const struct
    {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* active;
    } steps[] = {
        { "Ctrl+Tab wraps to the first", Qt::Key_Tab, Qt::ControlModifier, "AAPL DES" },
        { "Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, "MSFT DES" },
        // X11 reports Shift+Tab as Backtab.
        { "Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, "AAPL DES" },
        { "Ctrl+Shift+Tab wraps to the last", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier,
            "TSLA DES" },
        { "Ctrl+PgDown", Qt::Key_PageDown, Qt::ControlModifier, "AAPL DES" },
        { "Ctrl+PgUp", Qt::Key_PageUp, Qt::ControlModifier, "TSLA DES" },
        { "Alt+1", Qt::Key_1, Qt::AltModifier, "AAPL DES" },
        { "Alt+3", Qt::Key_3, Qt::AltModifier, "TSLA DES" },
        { "Alt+9 names no panel", Qt::Key_9, Qt::AltModifier, "TSLA DES" },
        { "Alt+2", Qt::Key_2, Qt::AltModifier, "MSFT DES" },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        press(step.key, step.modifiers);
        EXPECT_EQ(activeTitle(), step.active);
        EXPECT_TRUE(home()->hasFocus());
        EXPECT_EQ(home()->text(), "");
        // The chosen panel is marked: its group is the active one, and only that one.
        for (const QString& id : dock()->panels()) {
            const QString group = dock()->model().groupOf(id);
            EXPECT_EQ(dock()->groupWidget(group)->isActive(), id == dock()->activePanel());
        }
    }

    // The middle panel chosen, plain Enter retargets it and no other.
    run("NVDA DES", false);
    EXPECT_EQ(titles(), QStringList({ "AAPL DES", "NVDA DES", "TSLA DES" }));
    EXPECT_TRUE(home()->hasFocus());
}

TEST_F(KeyboardFrame, CtrlShiftMMaximisesTheFocusedPanelInsideTheWorkspaceAndRestoresIt)
{
    open();
    for (const char* line : { "AAPL DES", "MSFT DES", "TSLA DES" })
        run(line, true);
    press(Qt::Key_2, Qt::AltModifier);
    const auto grid = [this] { return dock()->toJSON().value("grid"); };
    const QJsonValue stored = grid();
    const auto shown = [this] {
        QStringList out;
        for (const QString& id : dock()->panelsInReadingOrder()) {
            if (dock()->groupWidget(dock()->model().groupOf(id))->isVisible())
                out << dock()->title(id);
        }
        return out;
    };
    const QSize whole = dock()->size();

    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringList({ "MSFT DES" }));
    {
        dock::DockGroup* group = dock()->groupWidget(dock()->activeGroup());
        EXPECT_TRUE(QTest::qWaitFor([&] { return group->width() == whole.width(); }));
    }
    // The maximised panel follows the choice; the arrangement itself is not changed.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringList({ "TSLA DES" }));
    EXPECT_EQ(grid(), stored);
    EXPECT_TRUE(home()->hasFocus());

    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringList({ "AAPL DES", "MSFT DES", "TSLA DES" }));
    EXPECT_EQ(grid(), stored);
}
