#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace verdanix::ui {

/// A click on something that names a symbol (a table row, a finder hit), told to the panel the
/// click was in. The panel marks its area once; a view only announces what was clicked and needs
/// to know nothing of panels.
namespace SymbolPick {

/// What a panel does with a symbol picked inside it: returns whether it took it (the panel is in
/// a linked group); when it does not, the view may act on the click itself.
using Handler = std::function<bool(const QString& symbol)>;

/// Makes `scope` (a panel's area) hear of symbols picked anywhere inside it.
void markScope(QWidget* scope, Handler handler);

/// Tells the nearest marked scope around `source` that `symbol` was picked. Returns whether
/// that scope took it; false outside any scope.
bool announce(const QWidget* source, const QString& symbol);

} // namespace SymbolPick

} // namespace verdanix::ui
