#pragma once

#include "components/panel/Tone.h"

#include <QList>
#include <QString>

namespace verdanix::ui {

/// One run of text with its own look inside a line (a value and its muted unit, a bold command in
/// a hint). Text is always plain: it is escaped when the line is composed.
struct Span
{
    QString text;
    Tone tone = Tone::Plain;
    int px = 0; ///< font size; 0 keeps the line's
    bool bold = false;
    qreal letterSpacingPx = 0; ///< drawn in tables only (captions); rich text ignores it
    bool operator==(const Span&) const = default;
};
using Spans = QList<Span>;

/// The line as rich text for a label whose own colour is `plain`; every piece is escaped.
QString richText(const Spans& spans, const QColor& plain);
/// The line's text without its looks.
QString plainText(const Spans& spans);

} // namespace verdanix::ui
