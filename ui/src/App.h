#pragma once

#include "lib/auth.h"
#include "lib/gateway.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace verdanix::ui {

class Login;
class Terminal;
class UpdatePrompt;

/// The root view: the login screen without a session, the terminal with one. A stored, unexpired
/// session opens the terminal at once. The App owns the session: its gateway client, which the
/// terminal borrows. Ending a session (LOGOUT, or a session the gateway rejects) stops it at once:
/// the gateway is closed and the workspace drops its pending save before the terminal goes.
class App final : public QWidget
{
    Q_OBJECT
public:
    /// Makes the gateway sockets of the sessions this App opens (tests); null for the real one.
    using SocketFactory = std::function<core::GatewaySocket*()>;

    explicit App(QWidget* parent = nullptr, SocketFactory sockets = {});
    ~App() override;

    bool showsLogin() const { return m_login != nullptr; }
    Login* login() const { return m_login; }
    Terminal* terminal() const { return m_terminal; }
    /// The gateway client of the current session, or null when signed out.
    core::Gateway* gateway() const { return m_gateway.get(); }
    /// The area above everything for the update prompt.
    QWidget* overlayHost() { return this; }
    UpdatePrompt* updatePrompt() const { return m_updatePrompt; }

    /// Clears the stored session and returns to the login screen.
    void logout();
    /// Submits `line` in the terminal as with Shift+Enter; without a session, once one opens.
    void runCommand(const QString& line);

signals:
    void sessionChanged();

private:
    void open(const std::optional<core::AuthState>& session);
    void endSession();

    SocketFactory m_sockets;
    std::unique_ptr<core::Gateway> m_gateway;
    QVBoxLayout* m_layout;
    Login* m_login = nullptr;
    Terminal* m_terminal = nullptr;
    UpdatePrompt* m_updatePrompt = nullptr;
    QStringList m_pendingCommands;
};

} // namespace verdanix::ui
