#include "App.h"

#include "components/Login.h"
#include "components/Terminal.h"
#include "components/UpdatePrompt.h"

#include <QPointer>
#include <QVBoxLayout>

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

void App::logout()
{
    core::clearAuth();
    open(std::nullopt);
}

void App::open(const std::optional<core::AuthState>& session)
{
    // The old view may be the one calling (its button, its gateway): let it finish first.
    for (QWidget* old : { static_cast<QWidget*>(m_login), static_cast<QWidget*>(m_terminal) }) {
        if (old) {
            m_layout->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    m_login = nullptr;
    m_terminal = nullptr;
    if (session) {
        QPointer<App> self(this);
        m_terminal = new Terminal(*session, [self] {
            if (self)
                self->logout();
        }, m_sockets ? m_sockets() : nullptr, this);
        m_layout->addWidget(m_terminal);
    } else {
        m_login = new Login([this](const core::AuthState& auth) { open(auth); }, this);
        m_layout->addWidget(m_login);
    }
    if (isVisible()) {
        (m_terminal ? static_cast<QWidget*>(m_terminal) : m_login)->show();
    }
    emit sessionChanged();
}

} // namespace verdanix::ui
