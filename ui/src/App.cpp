#include "App.h"

#include "components/frame/Login.h"
#include "components/frame/Terminal.h"
#include "components/frame/UpdatePrompt.h"
#include "lib/StartupTrace.h"

#include <QPointer>
#include <QVBoxLayout>

#include <utility>

namespace verdanix::ui {

App::App(QWidget* parent, SocketFactory sockets)
    : QWidget(parent)
    , m_sockets(std::move(sockets))
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("App"));
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Mounted whatever the session; above the login screen and the terminal alike.
    m_updatePrompt = new UpdatePrompt(this);
    open(core::loadAuth());
}

App::~App() { endSession(); }

void App::logout()
{
    core::clearAuth();
    open(std::nullopt);
}

void App::runCommand(const QString& line)
{
    if (m_terminal)
        m_terminal->runCommand(line);
    else
        m_pendingCommands << line;
}

void App::endSession()
{
    if (!m_terminal)
        return;
    // Nothing of the ended session runs from here on: no frame, no reconnect, no layout save.
    m_gateway->close();
    m_terminal->tearDown();
    m_layout->removeWidget(m_terminal);
    m_terminal->hide();
    // The terminal may be the caller (its LOGOUT button, its gateway's rejection), so it goes at
    // the next turn, or with the App; the gateway it borrows goes right after its views.
    core::Gateway* gateway = m_gateway.release();
    connect(m_terminal, &QObject::destroyed, [gateway] { delete gateway; });
    m_terminal->deleteLater();
    m_terminal = nullptr;
}

void App::open(const std::optional<core::AuthState>& session)
{
    endSession();
    if (m_login) {
        // The login screen may be the caller (its answer opens the session): it goes later.
        m_layout->removeWidget(m_login);
        m_login->hide();
        m_login->deleteLater();
        m_login = nullptr;
    }
    if (session) {
        QPointer<App> self(this);
        m_gateway = std::make_unique<core::Gateway>(
            *session,
            [self] {
                if (self)
                    self->logout();
            },
            m_sockets ? m_sockets() : nullptr);
        m_terminal = new Terminal(*m_gateway, this);
        core::startupMark("terminal");
        connect(m_terminal, &Terminal::logoutRequested, this, &App::logout);
        m_layout->addWidget(m_terminal);
        for (const QString& line : std::exchange(m_pendingCommands, {}))
            m_terminal->runCommand(line);
    } else {
        m_login = new Login([this](const core::AuthState& auth) { open(auth); }, this);
        m_layout->addWidget(m_login);
    }
    if (isVisible())
        (m_terminal ? static_cast<QWidget*>(m_terminal) : m_login)->show();
    emit sessionChanged();
}

} // namespace verdanix::ui
