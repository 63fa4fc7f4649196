/*
 * Picks the panels that should follow a symbol change in one link colour; the caller does the
 * retargeting.
 */
#include "components/frame/LinkGroups.h"

#include "lib/functions.h"

namespace verdanix::ui {

QStringList linkedRetargets(const QList<LinkedPanel>& panels, const QString& link,
    const QString& symbol, const QString& exceptPanel)
{
    QStringList out;
    if (link.isEmpty() || symbol.trimmed().isEmpty())
        return out;
    for (const LinkedPanel& panel : panels) {
        // Symbols compare exactly, so "aapl" counts as different from "AAPL".
        if (panel.link != link || panel.id == exceptPanel || panel.symbol == symbol
            || core::SYMBOLLESS.contains(panel.fn))
            continue;
        out << panel.id;
    }
    return out;
}

} // namespace verdanix::ui
