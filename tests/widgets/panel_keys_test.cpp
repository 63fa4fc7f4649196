// The panel keys, pressed where the user types: close, cycle, choose and maximise panels while
// the command bar keeps the keyboard.
#include "frame_fixture.h"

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

namespace {

/// The terminal with the panel keys bound as the main window binds them.
struct KeyedTerminal
{
    std::unique_ptr<ui::Terminal> terminal;
    std::unique_ptr<ui::PanelKeys> keys;

    QLineEdit* home() const { return terminal->commandBar()->input(); }
    dock::DockArea* dock() const { return terminal->workspace()->dock(); }
    QStringList titles() const
    {
        QStringList out;
        for (const QString& id : dock()->panelsInReadingOrder())
            out << dock()->title(id);
        return out;
    }
    QString activeTitle() const { return dock()->title(dock()->activePanel()); }
};

/// Types `line` into the command bar and submits it, Shift+Enter for a new panel, then lets the
/// gateway acknowledge it.
void run(const KeyedTerminal& t, test::FakeSocket* socket, const QString& line, bool newPanel)
{
    QTest::keyClicks(t.home(), line);
    QTest::keyClick(t.home(), Qt::Key_Return, newPanel ? Qt::ShiftModifier : Qt::NoModifier);
    const QStringList words = line.split(' ');
    socket->deliver(frames::ack(line, true, line, words.value(0), words.value(1)));
}

/// Presses a key on whatever has the keyboard focus, as a keyboard does.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

} // namespace

class PanelKeysFrame : public Frame
{
protected:
    KeyedTerminal open()
    {
        KeyedTerminal t;
        t.terminal = openTerminal();
        goLive();
        ui::Workspace* workspace = t.terminal->workspace();
        t.keys = std::make_unique<ui::PanelKeys>([workspace] { return workspace; });
        t.terminal->addActions(t.keys->actions());
        QApplication::setActiveWindow(t.terminal.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(t.terminal.get()));
        t.home()->setFocus();
        EXPECT_TRUE(t.home()->hasFocus());
        return t;
    }
};

TEST_F(PanelKeysFrame, CtrlWClosesTheFocusedPanelWithNoneOneOrSeveral)
{
    const KeyedTerminal t = open();
    // With no panel nothing goes, and the line typed so far stays.
    QTest::keyClicks(t.home(), "AAPL");
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(t.terminal->isVisible());
    EXPECT_EQ(t.home()->text(), "AAPL");
    t.home()->clear();

    for (const char* line : { "AAPL DES", "MSFT DES", "NVDA DES" })
        run(t, socket, line, true);
    ASSERT_EQ(t.titles(), QStringList({ "AAPL DES", "MSFT DES", "NVDA DES" }));
    ASSERT_EQ(t.activeTitle(), "NVDA DES");

    // Several: the focused one goes, a neighbour takes over, the keyboard stays home.
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(t.titles(), QStringList({ "AAPL DES", "MSFT DES" }));
    EXPECT_EQ(t.activeTitle(), "MSFT DES");
    EXPECT_TRUE(t.home()->hasFocus());

    // From inside a panel the key closes that panel: a click into AAPL DES focuses it.
    const QString first = t.dock()->panelsInReadingOrder().first();
    dock::PanelHost* host = nullptr;
    for (dock::PanelHost* h : t.dock()->findChildren<dock::PanelHost*>())
        host = h->panelId() == first ? h : host;
    ASSERT_NE(host, nullptr);
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(t.activeTitle(), "AAPL DES");
    ASSERT_FALSE(t.home()->hasFocus());
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(t.titles(), QStringList({ "MSFT DES" }));

    // One: the last goes and the watermark comes back.
    t.home()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(t.dock()->panels().isEmpty());
    EXPECT_TRUE(t.dock()->watermark()->isVisible());
    EXPECT_TRUE(t.terminal->isVisible());
}

TEST_F(PanelKeysFrame, CyclingAndChoosingPanelsKeepTheCommandBarSoEnterRetargetsTheChosenOne)
{
    const KeyedTerminal t = open();
    for (const char* line : { "AAPL DES", "MSFT DES", "TSLA DES" })
        run(t, socket, line, true);
    ASSERT_EQ(t.titles(), QStringList({ "AAPL DES", "MSFT DES", "TSLA DES" }));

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
        EXPECT_EQ(t.activeTitle(), step.active);
        EXPECT_TRUE(t.home()->hasFocus());
        EXPECT_EQ(t.home()->text(), "");
        // The chosen panel is marked: its group is the active one, and only that one.
        for (const QString& id : t.dock()->panels()) {
            const QString group = t.dock()->model().groupOf(id);
            EXPECT_EQ(t.dock()->groupWidget(group)->isActive(), id == t.dock()->activePanel());
        }
    }

    // The middle panel chosen, plain Enter retargets it and no other.
    run(t, socket, "NVDA DES", false);
    EXPECT_EQ(t.titles(), QStringList({ "AAPL DES", "NVDA DES", "TSLA DES" }));
    EXPECT_TRUE(t.home()->hasFocus());
}

TEST_F(PanelKeysFrame, CtrlShiftMMaximisesTheFocusedPanelInsideTheWorkspaceAndRestoresIt)
{
    const KeyedTerminal t = open();
    for (const char* line : { "AAPL DES", "MSFT DES", "TSLA DES" })
        run(t, socket, line, true);
    press(Qt::Key_2, Qt::AltModifier);
    const auto grid = [&t] { return t.dock()->toJSON().value("grid"); };
    const QJsonValue stored = grid();
    const auto shown = [&t] {
        QStringList out;
        for (const QString& id : t.dock()->panelsInReadingOrder()) {
            if (t.dock()->groupWidget(t.dock()->model().groupOf(id))->isVisible())
                out << t.dock()->title(id);
        }
        return out;
    };
    const QSize whole = t.dock()->size();

    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringList({ "MSFT DES" }));
    {
        dock::DockGroup* group = t.dock()->groupWidget(t.dock()->activeGroup());
        EXPECT_TRUE(QTest::qWaitFor([&] { return group->width() == whole.width(); }));
    }
    // The maximised panel follows the choice; the arrangement itself is not changed.
    press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(shown(), QStringList({ "TSLA DES" }));
    EXPECT_EQ(grid(), stored);
    EXPECT_TRUE(t.home()->hasFocus());

    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(), QStringList({ "AAPL DES", "MSFT DES", "TSLA DES" }));
    EXPECT_EQ(grid(), stored);
}
