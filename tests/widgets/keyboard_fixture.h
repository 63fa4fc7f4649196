#pragma once

#include "CannedReports.h"
#include "TestAccess.h"
#include "frame_fixture.h"

#include "components/frame/CommandBar.h"
#include "components/frame/PanelKeys.h"
#include "components/frame/Workspace.h"
#include "dock/DockArea.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace verdanix::test {

/// A signed-in terminal driven by the keyboard alone: the panel keys bound as the main window
/// binds them, the services answering with the recorded reports, the command bar focused.
class KeyboardFrame : public Frame
{
protected:
    CannedResponse answer(const RecordedRequest& r) override
    {
        // The longest matching prefix wins, as the routes are listed.
        const QString* report = nullptr;
        qsizetype matched = -1;
        for (const auto& [prefix, name] : cannedRoutes()) {
            if (r.target.startsWith(prefix) && prefix.size() > matched) {
                matched = prefix.size();
                report = &name;
            }
        }
        if (r.method == "GET" && report)
            return { 200, cannedReport(*report) };
        if (r.method != "GET" && r.target.startsWith("/v1/admin/"))
            return { 200, "{}" };
        return Frame::answer(r);
    }

public:
    void open()
    {
        terminal = openTerminal();
        goLive(cannedAdminFeeds());
        ui::Workspace* workspace = terminal->workspace();
        keys = std::make_unique<ui::PanelKeys>([workspace] { return workspace; });
        terminal->addActions(keys->actions());
        QApplication::setActiveWindow(terminal.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(terminal.get()));
        home()->setFocus();
        ASSERT_TRUE(home()->hasFocus());
    }

    QLineEdit* home() const { return ui::TestAccess::commandBar(*terminal)->input(); }
    dock::DockArea* dock() const { return terminal->workspace()->dock(); }
    QStringList titles() const
    {
        QStringList out;
        for (const QString& id : dock()->panelsInReadingOrder())
            out << dock()->title(id);
        return out;
    }
    QString activeTitle() const { return dock()->title(dock()->activePanel()); }
    /// The content of the focused panel.
    QWidget* activeSurface() const { return dock()->panelWidget(dock()->activePanel()); }

    /// Types `line` into the command bar and submits it, Shift+Enter for a new panel, then lets
    /// the gateway acknowledge it.
    void run(const QString& line, bool newPanel)
    {
        home()->setFocus(Qt::ShortcutFocusReason);
        QTest::keyClicks(home(), line);
        QTest::keyClick(home(), Qt::Key_Return, newPanel ? Qt::ShiftModifier : Qt::NoModifier);
        QStringList words = line.split(' ');
        const QString fn = words.takeLast();
        socket->deliver(frames::ack(line, true, line, words.join(' '), fn));
    }

    /// Presses a key on whatever has the keyboard focus, as a keyboard does.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key, modifiers);
    }

    /// Presses Tab (or Shift+Tab) until `reached` holds for the focus widget, at most `limit`
    /// times; returns whether it did.
    static bool tabTo(
        const std::function<bool(QWidget*)>& reached, bool forward = true, int limit = 120)
    {
        for (int i = 0; i < limit; ++i) {
            if (QApplication::focusWidget() && reached(QApplication::focusWidget()))
                return true;
            press(forward ? Qt::Key_Tab : Qt::Key_Backtab,
                forward ? Qt::NoModifier : Qt::ShiftModifier);
        }
        return QApplication::focusWidget() && reached(QApplication::focusWidget());
    }

    std::unique_ptr<ui::Terminal> terminal;
    std::unique_ptr<ui::PanelKeys> keys;
};

} // namespace verdanix::test
