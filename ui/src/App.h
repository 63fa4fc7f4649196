#pragma once

#include "lib/auth.h"

#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace verdanix::core {
class GatewaySocket;
}

namespace verdanix::ui {

class Login;
class Terminal;
class UpdatePrompt;

/// The root view: the login screen without a session, the terminal with one. A stored, unexpired
/// session opens the terminal at once.
class App final : public QWidget
{
    Q_OBJECT
public:
    /// Makes the gateway sockets of the terminals this App opens (tests); null for the real one.
    using SocketFactory = std::function<core::GatewaySocket*()>;

    explicit App(QWidget* parent = nullptr, SocketFactory sockets = {});

    bool showsLogin() const { return m_login != nullptr; }
    Login* login() const { return m_login; }
    Terminal* terminal() const { return m_terminal; }
    /// The area above everything for the update prompt.
    QWidget* overlayHost() { return this; }
    UpdatePrompt* updatePrompt() const { return m_updatePrompt; }

    /// Clears the stored session and returns to the login screen.
    void logout();

signals:
    void sessionChanged();

private:
    void open(const std::optional<core::AuthState>& session);

    SocketFactory m_sockets;
    QVBoxLayout* m_layout;
    Login* m_login = nullptr;
    Terminal* m_terminal = nullptr;
    UpdatePrompt* m_updatePrompt = nullptr;
};

} // namespace verdanix::ui
