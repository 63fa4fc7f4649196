#pragma once

class QFont;
class QLabel;
class QLineEdit;
class QString;

namespace verdanix::ui {

/// The width `text` needs in `font`, rounded up: a width rounded down would elide its last glyph.
int textWidth(const QFont& font, const QString& text);

/// The width a label's text takes on one line, rounded up, as the label lays it out (plain or
/// rich). A word-wrapping label at least this wide shows its text on one line.
int lineWidth(const QLabel* label);

/// The width `field` needs to show `text` whole (its frame, padding and margins included).
int fieldWidthFor(const QLineEdit* field, const QString& text);

} // namespace verdanix::ui
