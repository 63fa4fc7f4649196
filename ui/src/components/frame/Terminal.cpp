/*
 * Assembles the terminal's widgets around one gateway and steers the keyboard focus between them.
 * Input from the command bar, the chat and the monitor's double-click goes to the gateway, whose
 * state object is handed to the widgets that display it. Commands given through runCommand wait in
 * a queue until the session is authenticated. Tab and F6 both rely on tabRegions, which is worked
 * out anew on each key press because the focused panel may have changed.
 */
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
#include "components/panel/ViewStyle.h"
#include "dock/DockArea.h"
#include "theme.h"

#include <QAction>
#include <QApplication>

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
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
    // The title may arrive without a parent; from here on the panel owns it.
    title->setParent(panel);
    theme::setRole(title, "panel-title");
    applyFont(title, style::SPACED);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(style::FLUSH);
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
    // A QWidget subclass without a paintEvent of its own shows a style sheet background only with
    // this attribute.
    setAttribute(Qt::WA_StyledBackground);
    core::GatewayState& state = gateway.state();

    m_topBar = new TopBar(state, this);
    connect(m_topBar, &TopBar::logoutRequested, this, &Terminal::logoutRequested);

    auto* main = new QWidget(this);
    main->setObjectName(QStringLiteral("MainArea"));
    main->setAttribute(Qt::WA_StyledBackground);
    auto* columns = new QHBoxLayout(main);
    columns->setContentsMargins(style::FLUSH);
    columns->setSpacing(1);
    m_workspace = new Workspace(gateway, main);
    m_workspaceArea = m_workspace;
    m_workspaceArea->setMinimumWidth(0);
    // Ignored takes the size hint out of the calculation, so opening panels cannot shift the split
    // between the columns. At 1601 px, less the 1 px gap, the 3:1 stretch gives 1200 and 400;
    // below 1201 px the right column holds its 300 px minimum and the workspace gives way.
    m_workspaceArea->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);

    auto* right = new QWidget(main);
    m_side = right;
    right->setObjectName(QStringLiteral("RightColumn"));
    right->setAttribute(Qt::WA_StyledBackground);
    right->setMinimumWidth(300);
    right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    auto* stack = new QVBoxLayout(right);
    stack->setContentsMargins(style::FLUSH);
    stack->setSpacing(1);

    m_monitor = new Watchlist(state, right);
    // A click moves the focused panel's linked group; a double-click opens the symbol's chart.
    connect(m_monitor, &Watchlist::symbolClicked, this,
        [this](const QString& symbol) { m_workspace->pickFromMonitor(symbol); });
    connect(m_monitor, &Watchlist::symbolDoubleClicked, this, [&gateway](const QString& symbol) {
        // Double-clicking a symbol XYZ sends "XYZ GP"; the true asks for a new panel, so the
        // focused one keeps its content.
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
    // With their height hints ignored, the three panels share the column purely by stretch,
    // whatever they contain. At 1002 px, less two 1 px gaps, they get 260, 460 and 280.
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
    layout->setContentsMargins(style::FLUSH);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    layout->addWidget(main, 1);
    layout->addWidget(m_commandBar);

    m_toasts = new AlertToasts(state, this);
    new KeyboardHome(this, m_commandBar->input());
    auto* panelAndHome = new QAction(this);
    panelAndHome->setShortcut(QKeySequence(Qt::Key_F6));
    // F6 fires only while the focus is inside the terminal's own widgets. The action has to be
    // added to the terminal below, since an action on no widget never triggers.
    panelAndHome->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(panelAndHome, &QAction::triggered, this, &Terminal::switchPanelAndHome);
    addAction(panelAndHome);
    connect(m_workspace, &Workspace::focusHomeRequested, m_commandBar->input(),
        [input = m_commandBar->input()] { input->setFocus(Qt::OtherFocusReason); });

    connect(&state, &core::GatewayState::activeChannelChanged, this, &Terminal::refreshChatTitle);
    connect(&state, &core::GatewayState::usersChanged, this, &Terminal::refreshChatTitle);
    // The signals report changes only, so the first title has to be set by hand.
    refreshChatTitle();
    connect(&state, &core::GatewayState::authedChanged, this, &Terminal::runPending);
}

void Terminal::tearDown() { m_workspace->tearDown(); }

void Terminal::runCommand(const QString& line)
{
    // Queued even when the session is ready, so that lines already waiting go out first and the
    // order of the calls is kept.
    m_pendingCommands << line;
    runPending();
}

void Terminal::runPending()
{
    // Sent before the gateway has taken the session, a command would be lost.
    if (!m_gateway.state().authed())
        return;
    // The queue is emptied before the first line is submitted. If a submission leads back here, no
    // line is sent twice and the list being walked does not change.
    for (const QString& line : std::exchange(m_pendingCommands, {}))
        m_commandBar->submitLine(line, true);
}

void Terminal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Done on every show, not just the first, so a terminal that was hidden comes back ready for
    // typing.
    m_commandBar->input()->setFocus();
    m_toasts->place();
}

TabRegions Terminal::tabRegions() const
{
    // Without a usable panel both panel parts stay null, and the walk covers just the top bar, the
    // right column and the command bar.
    TabRegions regions { m_topBar, nullptr, nullptr, m_side, m_commandBar };
    dock::DockArea* dock = m_workspace->dock();
    if (dock && !dock->isDisposed()) {
        const QString active = dock->activePanel();
        QWidget* panel = dock->panelWidget(active);
        // A panel in a window of its own has a Tab order of its own there.
        if (panel && panel->window() == window()) {
            regions.panel = panel;
            regions.panelClose = dock->closeButton(active);
        }
    }
    return regions;
}

bool Terminal::focusNextPrevChild(bool next)
{
    // With no focused widget the walk starts at the first stop, or at the last one when going
    // backwards. Without any stop, Qt's own order takes over.
    QWidget* target = nextTabStop(tabRegions(), QApplication::focusWidget(), next);
    if (!target)
        return QWidget::focusNextPrevChild(next);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // The scroll areas on the way would bring it into view themselves, had they walked the Tab.
    for (QWidget* w = target->parentWidget(); w && w != this; w = w->parentWidget()) {
        // Goes from the inside out, so with nested scroll areas the inner one has settled before
        // the outer one moves.
        if (auto* area = qobject_cast<QScrollArea*>(w))
            area->ensureWidgetVisible(target);
    }
    return true;
}

void Terminal::switchPanelAndHome()
{
    QWidget* home = m_commandBar->input();
    // Any focus outside the command input, even elsewhere in the command bar, leads home first;
    // only a second press enters the panel.
    if (!home->hasFocus()) {
        home->setFocus(Qt::ShortcutFocusReason);
        return;
    }
    const TabRegions regions = tabRegions();
    if (!regions.panel)
        return;
    // The panel's first stop inside its content, else its frame (which scrolls nothing but
    // keeps the panel focused for the keys that act on it).
    for (QWidget* stop : tabStops(regions)) {
        // isAncestorOf is false for the panel itself, so a frame that is a stop does not win over
        // its content.
        if (regions.panel->isAncestorOf(stop)) {
            stop->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    regions.panel->setFocus(Qt::TabFocusReason);
}

void Terminal::refreshChatTitle()
{
    const core::GatewayState& state = m_gateway.state();
    m_chatTitle->setText(chatTitle(state.activeChannel(), state.username(), state.users()));
}

} // namespace verdanix::ui
