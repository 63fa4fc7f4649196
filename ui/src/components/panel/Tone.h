#pragma once

#include <QColor>

class QWidget;

#include <optional>

namespace verdanix::ui {

/// The colour role of a value, as the pure row functions of the views name it; the kit turns it
/// into a palette colour. `Plain` leaves the piece in its container's colour.
enum class Tone {
    Plain,
    Text, ///< body text
    White, ///< emphasised values
    Muted,
    Faint, ///< #555 meta text
    Amber,
    Pos, ///< positive value: green
    Neg, ///< negative value, error: #f55
    Up, ///< rising value: green
    Down, ///< falling value: #ff5563
};

/// Pos above zero, Neg below, `otherwise` for zero and null.
Tone signTone(std::optional<double> value, Tone otherwise = Tone::Plain);
/// Up above zero, Down below, `otherwise` for zero and null.
Tone directionTone(std::optional<double> value, Tone otherwise = Tone::Plain);

/// The palette colour of a tone; `plain` for Tone::Plain.
QColor toneColor(Tone tone, const QColor& plain);

/// Colours a widget's text by its tone through the style sheet's "tone" rules (Plain clears it).
void setTone(QWidget* widget, Tone tone);

} // namespace verdanix::ui
