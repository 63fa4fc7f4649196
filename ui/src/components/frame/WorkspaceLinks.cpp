/*
 * Keeps panels that share a link colour on one symbol. The colour's name lives in each panel's own
 * dock parameters, so it is saved with the layout, and the tab markers are derived from it. A pick
 * or a routed function looks up the colour with link(), and retargetGroup() then writes the new
 * symbol into the other panels' parameters.
 */
#include "Workspace.h"

#include "components/frame/LinkGroups.h"
#include "theme.h"

#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace verdanix::ui {

namespace {
constexpr int SWATCH_PX = 10;

QIcon swatch(QColor color)
{
    QPixmap pixmap(SWATCH_PX, SWATCH_PX);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    if (color.isValid()) {
        painter.fillRect(pixmap.rect(), color);
    } else {
        painter.setPen(theme::MUTED);
        // With a one-pixel pen drawRect() covers one pixel more than the rectangle's size: 9 by 9
        // fills the 10-pixel swatch, 10 by 10 would lose its right and bottom edges.
        painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    }
    return QIcon(pixmap);
}
} // namespace

QString Workspace::link(const QString& panelId) const
{
    if (!m_dock || m_dock->isDisposed() || panelId.isEmpty())
        return {};
    const QString name = m_dock->parameters(panelId).value(QLatin1String(LINK_KEY)).toString();
    // A stored name that is no known colour reads as unlinked.
    return theme::linkColor(name).isValid() ? name : QString();
}

void Workspace::setLink(const QString& panelId, const QString& link)
{
    if (!m_dock || m_dock->isDisposed() || !m_dock->model().panel(panelId))
        return;
    const bool known = theme::linkColor(link).isValid();
    // No colour leaves the key out, so an unlinked panel is stored as it always was.
    m_dock->updateParameters(panelId,
        { { QLatin1String(LINK_KEY), known ? QJsonValue(link) : QJsonValue(QJsonValue::Null) } });
    syncMarkers();
}

void Workspace::syncMarkers()
{
    if (!m_dock || m_dock->isDisposed())
        return;
    for (const QString& id : m_dock->panels())
        m_dock->setTabMarker(id, theme::linkColor(link(id)));
}

void Workspace::chooseLink(const QString& panelId, QPoint globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("linkMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString current = link(panelId);
    const auto add = [&](const QString& label, const QString& name, QColor color) {
        QAction* action = menu->addAction(swatch(color), label);
        action->setCheckable(true);
        action->setChecked(name == current);
        // The handler runs after this method has returned, so it holds its own copies of the panel
        // id and the colour name.
        connect(
            action, &QAction::triggered, this, [this, panelId, name] { setLink(panelId, name); });
    };
    add(QStringLiteral("No link"), QString(), QColor());
    menu->addSeparator();
    for (const theme::LinkColor& color : theme::linkColors())
        add(QString::fromLatin1(color.label), QString::fromLatin1(color.name), color.color);
    menu->popup(globalPos);
}

void Workspace::retargetGroup(
    const QString& link, const QString& symbol, const QString& exceptPanel)
{
    if (!m_dock || m_dock->isDisposed() || link.isEmpty())
        return;
    QList<LinkedPanel> panels;
    for (const QString& id : m_dock->panels()) {
        const FnParams params = FnParams::fromJson(m_dock->parameters(id));
        panels << LinkedPanel { id, this->link(id), params.fn, params.symbol };
    }
    // Only the symbol is passed; the dock merges it into the rest, so function and range stay.
    for (const QString& id : linkedRetargets(panels, link, symbol, exceptPanel))
        m_dock->updateParameters(id, { { QStringLiteral("symbol"), symbol } });
}

bool Workspace::pickInPanel(const QString& panelId, const QString& symbol)
{
    const QString colour = link(panelId);
    if (colour.isEmpty())
        return false;
    // The panel clicked in is the group's chooser: it stays as it is.
    retargetGroup(colour, symbol, panelId);
    return true;
}

void Workspace::pickFromMonitor(const QString& symbol)
{
    if (!m_dock || m_dock->isDisposed())
        return;
    // No panel is excepted, so the focused one follows as well; with none focused the link is
    // empty and nothing moves.
    retargetGroup(link(m_dock->activePanel()), symbol, QString());
}

} // namespace verdanix::ui
