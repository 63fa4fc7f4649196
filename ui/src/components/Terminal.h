#pragma once

#include "lib/auth.h"
#include "lib/gateway.h"

#include <QWidget>

#include <functional>
#include <memory>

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
/// log), command bar and the alert toasts. Owns the session's gateway client and closes it when
/// torn down. `onLogout` runs for the LOGOUT button and for a session the gateway rejects.
class Terminal final : public QWidget
{
    Q_OBJECT
public:
    /// `socket` replaces the gateway's WebSocket (tests); null for the real one.
    Terminal(const core::AuthState& session, std::function<void()> onLogout,
        core::GatewaySocket* socket = nullptr, QWidget* parent = nullptr);
    ~Terminal() override;

    core::Gateway& gateway() { return *m_gateway; }
    TopBar* topBar() const { return m_topBar; }
    CommandBar* commandBar() const { return m_commandBar; }
    CommandLog* commandLog() const { return m_log; }
    Watchlist* monitor() const { return m_monitor; }
    ChatPanel* chat() const { return m_chat; }
    QLabel* chatTitleLabel() const { return m_chatTitle; }
    AlertToasts* toasts() const { return m_toasts; }
    /// The area the dock workspace fills.
    QWidget* workspaceArea() const { return m_workspaceArea; }
    Workspace* workspace() const { return m_workspace; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refreshChatTitle();

    std::unique_ptr<core::Gateway> m_gateway;
    TopBar* m_topBar;
    QWidget* m_workspaceArea;
    Workspace* m_workspace;
    Watchlist* m_monitor;
    ChatPanel* m_chat;
    QLabel* m_chatTitle;
    CommandLog* m_log;
    CommandBar* m_commandBar;
    AlertToasts* m_toasts;
};

} // namespace verdanix::ui
