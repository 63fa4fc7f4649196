#pragma once

#include <QString>

class QFont;
class QPainter;
class QPoint;

namespace verdanix::ui {

// A headline's text as a row paints it: plain, word-wrapped, its lines 135 % of the font's
// height apart, the first line's baseline one ascent below the top. Laid out when measured or
// painted and never kept, so a list of many headlines holds their strings only (a rich-text
// label would hold a document each).

/// The height of `text` laid out `width` px wide in `font`.
int headlineHeight(const QString& text, const QFont& font, int width);

/// Paints `text` laid out `width` px wide in `font`, its first line's top at `topLeft`, in the
/// painter's pen.
void drawHeadline(
    QPainter& painter, const QString& text, const QFont& font, const QPoint& topLeft, int width);

} // namespace verdanix::ui
