#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace verdanix::ui {

/// The panel parameter that holds a panel's link colour ("blue", …); absent: not linked. Apart
/// from {fn, symbol, range}, so a terminal that does not know it restores the panel as before.
inline constexpr char LINK_KEY[] = "link";

/// What the linked-group routing needs to know of a panel.
struct LinkedPanel
{
    QString id;
    QString link; ///< "" when not linked
    QString fn;
    QString symbol;
};

/// The panels that move to `symbol` when the group of colour `link` is retargeted: every other
/// panel of that colour (all but `exceptPanel`, the one that moved by itself, if any) whose
/// function is about a symbol and that shows another one. Nothing for no colour or no symbol.
/// In panel order.
QStringList linkedRetargets(const QList<LinkedPanel>& panels, const QString& link,
    const QString& symbol, const QString& exceptPanel = {});

} // namespace verdanix::ui
