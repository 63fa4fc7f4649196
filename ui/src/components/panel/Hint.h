#pragma once

#include "components/panel/Spans.h"

#include <QLabel>

namespace verdanix::ui {

/// A plain piece of a hint.
Span hintText(const QString& text);
/// A bold amber piece of a hint (a command to type, a word to notice).
Span hintBold(const QString& text);

/// An explanatory paragraph: muted 11 px, at most 480 px wide, wrapping, its bold parts amber.
/// Pieces are joined as given (they carry their own blanks); service text in them is escaped.
class Hint final : public QLabel
{
    Q_OBJECT
public:
    explicit Hint(const Spans& pieces = {}, QWidget* parent = nullptr);
    void setPieces(const Spans& pieces);
    const Spans& pieces() const { return m_pieces; }

    /// The height at the width it is given, which is never more than its maximum width: a layout
    /// asks with the width of its column and would leave room for fewer lines than it wraps to.
    int heightForWidth(int width) const override;

private:
    Spans m_pieces;
};

} // namespace verdanix::ui
