/*
 * Draws the workspace tabs and turns clicks into signals. setWorkspaces() rebuilds all the tabs
 * from the names it gets. A click on a tab emits switchRequested() with its name but moves no
 * mark, so the marked tab changes when setWorkspaces() is next called.
 */
#include "components/frame/WorkspaceStrip.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace verdanix::ui {

namespace {
constexpr int TAB_TEXT_PX = 10;
constexpr qreal TAB_SPACING_PX = 1;

QPushButton* stripButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // A workspace name is the user's text: "&" in it is no mnemonic.
    button->setText(QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")));
    theme::setRole(button, "ws-tab");
    theme::setFont(button, TAB_TEXT_PX, QFont::Normal, TAB_SPACING_PX);
    button->setCursor(Qt::PointingHandCursor);
    // The keyboard reaches workspaces through the Window menu and Ctrl+Alt+digit; the strip
    // leaves the focus where typing goes.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}
} // namespace

WorkspaceStrip::WorkspaceStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WorkspaceStrip"));
    setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(style::FLUSH);
    row->setSpacing(0);
    // The tabs have a layout of their own, so rebuilding them leaves "+" and the stretch after
    // them in place.
    m_tabs = new QHBoxLayout;
    m_tabs->setSpacing(0);
    row->addLayout(m_tabs);
    m_add = stripButton(QStringLiteral("+"), this);
    m_add->setObjectName(QStringLiteral("addWorkspace"));
    m_add->setToolTip(QStringLiteral("New workspace"));
    connect(m_add, &QPushButton::clicked, this, &WorkspaceStrip::addRequested);
    row->addWidget(m_add);
    row->addStretch(1);
}

void WorkspaceStrip::setWorkspaces(const QStringList& names, const QString& current)
{
    for (QPushButton* button : std::as_const(m_buttons)) {
        // Taken out and hidden at once, as deleteLater() leaves the old tab alive until the event
        // loop runs.
        m_tabs->removeWidget(button);
        button->hide();
        // The clicked tab may be the caller.
        button->deleteLater();
    }
    m_buttons.clear();
    for (const QString& name : names) {
        QPushButton* button = stripButton(name, this);
        // Keeps the name as given for tab(): the button's text doubles each "&", so "R&D" is
        // stored there as "R&&D".
        button->setProperty("workspace", name);
        theme::setStyleState(button, "current", name == current);
        button->setToolTip(theme::plainToolTip(name));
        // The name is captured by value, as `names` belongs to the caller.
        connect(button, &QPushButton::clicked, this, [this, name] { emit switchRequested(name); });
        m_tabs->addWidget(button);
        m_buttons << button;
    }
}

QPushButton* WorkspaceStrip::tab(const QString& name) const
{
    for (QPushButton* button : m_buttons) {
        if (button->property("workspace").toString() == name)
            return button;
    }
    return nullptr;
}

} // namespace verdanix::ui
