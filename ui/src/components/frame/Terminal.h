#pragma once

#include "components/frame/TabChain.h"
#include "lib/gateway.h"

#include <QWidget>

class QLabel;

namespace verdanix::ui {

class AlertToasts;
class ChatPanel;
class CommandBar;
class CommandLog;
class TopBar;
class Watchlist;
class Workspace;

/// The terminal of one session: top bar, workspace, right column (market monitor, chat, command
/// log), command bar and the alert toasts. It borrows the session's gateway client, which must
/// outlive it (the application owns the session).
class Terminal final : public QWidget
{
    Q_OBJECT
public:
    explicit Terminal(core::Gateway& gateway, QWidget* parent = nullptr);

    core::Gateway& gateway() { return m_gateway; }
    TopBar* topBar() const { return m_topBar; }
    friend struct TestAccess;
    Watchlist* monitor() const { return m_monitor; }
    ChatPanel* chat() const { return m_chat; }
    AlertToasts* toasts() const { return m_toasts; }
    /// The area the dock workspace fills.
    Workspace* workspace() const { return m_workspace; }
    /// Ends the terminal's own work at once: the workspace drops a pending save and disposes its
    /// panels. The terminal stays inert until it is deleted.
    void tearDown();
    /// Submits `line` with Shift+Enter's meaning (a new panel), at once when the gateway has
    /// taken the session, else once it has.
    void runCommand(const QString& line);

signals:
    /// The user pressed LOGOUT.
    void logoutRequested();

protected:
    void showEvent(QShowEvent* event) override;
    /// Tab and Shift+Tab walk the terminal in reading order, through the focused panel only.
    bool focusNextPrevChild(bool next) override;

private:
    void refreshChatTitle();
    /// F6: from the command bar into the focused panel, from anywhere else back home.
    void switchPanelAndHome();
    TabRegions tabRegions() const;
    void runPending();

    core::Gateway& m_gateway;
    TopBar* m_topBar;
    QWidget* m_workspaceArea;
    QWidget* m_side;
    Workspace* m_workspace;
    Watchlist* m_monitor;
    ChatPanel* m_chat;
    QLabel* m_chatTitle;
    CommandLog* m_log;
    CommandBar* m_commandBar;
    AlertToasts* m_toasts;
    QStringList m_pendingCommands;
};

} // namespace verdanix::ui
