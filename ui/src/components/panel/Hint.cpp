/*
 * Turns styled text pieces into the rich text of a wrapping label, and measures its height at the
 * width the label can really take.
 */
#include "components/panel/Hint.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <algorithm>

namespace verdanix::ui {

Span hintText(const QString& text) { return Span { text, Tone::Plain, 0, false }; }

Span hintBold(const QString& text) { return Span { text, Tone::Amber, 0, true }; }

Hint::Hint(const Spans& pieces, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("Hint"));
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setMaximumWidth(480);
    setTextInteractionFlags(Qt::NoTextInteraction);
    theme::setRole(this, "wl-hint");
    applyFont(this, style::HINT);
    setPieces(pieces);
}

int Hint::heightForWidth(int width) const
{
    // In a 900 px column this answers for 480 px.
    return QLabel::heightForWidth(std::min(width, maximumWidth()));
}

void Hint::setPieces(const Spans& pieces)
{
    // The label holds only the finished rich text, so the pieces are kept for pieces().
    m_pieces = pieces;
    setText(richText(pieces, theme::MUTED));
}

} // namespace verdanix::ui
