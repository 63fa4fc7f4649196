#pragma once

#include "dock/LayoutModel.h"

#include <QStringList>

namespace verdanix::dock {

/// Every panel as a reader meets them: the main grid's groups row by row, top to bottom and left
/// to right within a row (by where each group's top-left corner lies once the weights are laid
/// out), then each floating window's groups the same way, oldest window first; tabs in tab order.
/// Hidden groups are left out.
QStringList readingOrder(const LayoutModel& model);

} // namespace verdanix::dock
