#include "Terminal.h"

#include "AlertToasts.h"
#include "ChatPanel.h"
#include "CommandBar.h"
#include "CommandCompleter.h"
#include "CommandLog.h"
#include "KeyboardHome.h"
#include "TopBar.h"
#include "Watchlist.h"
#include "Workspace.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace verdanix::ui {

namespace {
/// A right-column panel: title strip over its content.
QWidget* framePanel(QLabel* title, QWidget* content, QWidget* parent)
{
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("FramePanel"));
    panel->setAttribute(Qt::WA_StyledBackground);
    title->setParent(panel);
    theme::setRole(title, "panel-title");
    theme::setFont(title, 11, QFont::Normal, 1);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addWidget(content, 1);
    return panel;
}
} // namespace

Terminal::Terminal(core::Gateway& gateway, QWidget* parent)
    : QWidget(parent)
    , m_gateway(gateway)
{
    setObjectName(QStringLiteral("Terminal"));
    setAttribute(Qt::WA_StyledBackground);
    core::GatewayState& state = gateway.state();

    m_topBar = new TopBar(state, this);
    connect(m_topBar, &TopBar::logoutRequested, this, &Terminal::logoutRequested);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("MainArea"));
    main->setAttribute(Qt::WA_StyledBackground);
    auto* columns = new QHBoxLayout(main);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(1);
    m_workspace = new Workspace(gateway, main);
    m_workspaceArea = m_workspace;
    m_workspaceArea->setMinimumWidth(0);
    m_workspaceArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    auto* right = new QWidget(main);
    right->setObjectName(QStringLiteral("RightColumn"));
    right->setAttribute(Qt::WA_StyledBackground);
    right->setMinimumWidth(300);
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(right);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(1);

    m_monitor = new Watchlist(state, right);
    // A click moves the focused panel's linked group; a double-click opens the symbol's chart.
    connect(m_monitor, &Watchlist::symbolClicked, this,
        [this](const QString& symbol) { m_workspace->pickFromMonitor(symbol); });
    connect(m_monitor, &Watchlist::symbolDoubleClicked, this, [&gateway](const QString& symbol) {
        gateway.command(symbol + QStringLiteral(" GP"), true);
    });
    m_chat = new ChatPanel(state,
        ChatPanel::Actions {
            [&gateway](const QString& body) { gateway.chat(body); },
            [&gateway](const QString& channel) { gateway.setChannel(channel); },
            [&gateway](const QString& username) { gateway.openDm(username); },
        },
        right);
    m_chatTitle = theme::plainLabel(QString(), right);
    m_log = new CommandLog(state, right);

    QWidget* monitorPanel
        = framePanel(new QLabel(QStringLiteral("MARKET MONITOR")), m_monitor, right);
    QWidget* chatPanel = framePanel(m_chatTitle, m_chat, right);
    QWidget* logPanel = framePanel(new QLabel(QStringLiteral("COMMAND LOG")), m_log, right);
    for (QWidget* panel : { monitorPanel, chatPanel, logPanel })
        panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    stack->addWidget(monitorPanel, 26);
    stack->addWidget(chatPanel, 46);
    stack->addWidget(logPanel, 28);

    columns->addWidget(m_workspaceArea, 3);
    columns->addWidget(right, 1);

    m_commandBar = new CommandBar(
        [&gateway](const QString& line, bool newPanel) { gateway.command(line, newPanel); }, this);
    m_commandBar->openHistory(core::historyPath(core::historyDirectory(), state.username()));
    m_commandBar->completer()->setLocalSource([&state] { return localCompletions(state); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(main, 1);
    layout->addWidget(m_commandBar);

    m_toasts = new AlertToasts(state, this);
    new KeyboardHome(this, m_commandBar->input());
    connect(m_workspace, &Workspace::focusHomeRequested, m_commandBar->input(),
        [input = m_commandBar->input()] { input->setFocus(Qt::OtherFocusReason); });

    connect(&state, &core::GatewayState::activeChannelChanged, this, &Terminal::refreshChatTitle);
    connect(&state, &core::GatewayState::usersChanged, this, &Terminal::refreshChatTitle);
    refreshChatTitle();
    connect(&state, &core::GatewayState::authedChanged, this, &Terminal::runPending);
}

void Terminal::tearDown() { m_workspace->tearDown(); }

void Terminal::runCommand(const QString& line)
{
    m_pendingCommands << line;
    runPending();
}

void Terminal::runPending()
{
    // Sent before the gateway has taken the session, a command would be lost.
    if (!m_gateway.state().authed())
        return;
    for (const QString& line : std::exchange(m_pendingCommands, {}))
        m_commandBar->submitLine(line, true);
}

void Terminal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_commandBar->input()->setFocus();
    m_toasts->place();
}

void Terminal::refreshChatTitle()
{
    const core::GatewayState& state = m_gateway.state();
    m_chatTitle->setText(chatTitle(state.activeChannel(), state.username(), state.users()));
}

} // namespace verdanix::ui
