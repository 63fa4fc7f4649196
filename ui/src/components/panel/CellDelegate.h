#pragma once

class QStyledItemDelegate;

namespace verdanix::ui {

class DataTable;

/// The delegate that paints every cell of `table` itself, so padding, rules and colours are
/// exactly the table's whatever the style sheet says about item views; owned by the table.
QStyledItemDelegate* cellDelegate(DataTable* table);

} // namespace verdanix::ui
