#pragma once

#include <QList>

namespace verdanix::ui {

/// What a column asks of the width a table shares out.
struct ColumnNeed
{
    int natural = 0; ///< its widest cell or title, padding included
    int least = 0; ///< the narrowest it may be cut to (a column of figures: its natural width)
    bool stretch = false; ///< takes the width beyond the content
    bool operator==(const ColumnNeed&) const = default;
};

/// The widths of columns sharing `width` px. With room to spare every column gets its natural
/// width and the stretching columns (all when none stretches) share the rest. Short of room,
/// the widest columns that may be cut give way first, evenly, down to their least width; when
/// even that does not fit, the table will scroll sideways: the columns that may be cut share
/// half of `width` (none below its least, none above its natural width), the others keep their
/// natural width, and the sum exceeds `width`.
QList<int> fitColumns(const QList<ColumnNeed>& columns, int width);

} // namespace verdanix::ui
