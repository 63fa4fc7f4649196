#pragma once

#include "components/panel/DataTable.h"

#include <QFont>
#include <QMargins>

class QColor;
class QLabel;
class QString;
class QWidget;

namespace verdanix::ui {

/// A font a view names by its role instead of spelling its size: pixels, weight, letter spacing.
struct FontRole
{
    int px = 13;
    int weight = QFont::Normal;
    qreal letterSpacingPx = 0;
};

/// The metrics the function views share, as colours are shared through the theme. Presets are
/// built once with designated initializers; a view that needs a variant copies one and changes
/// the fields that differ, so the shared part keeps one source.
namespace style {

/// Running text: hints, notes, input fields.
inline constexpr FontRole HINT { .px = 11 };
/// A muted spaced label over or beside a figure ("WEIGHT", a section's title).
inline constexpr FontRole LABEL { .px = 10, .letterSpacingPx = 1 };
/// A smaller spaced label (a cell's caption, a chip).
inline constexpr FontRole CAPTION { .px = 9, .letterSpacingPx = 1 };
/// A figure or a table cell at the terminal's body size.
inline constexpr FontRole VALUE { .px = 13 };

/// A table of figures under a small spaced header.
inline constexpr TableStyle LABELLED_TABLE { .headerPx = 10, .headerLetterSpacingPx = 1 };

/// A dense table (a matrix, a chain, a screen): cells and header at `px`, padded `padV` × `padH`.
constexpr TableStyle denseTable(int px, int padV, int padH)
{
    return TableStyle {
        .fontPx = px, .headerPx = px, .padV = padV, .padH = padH, .headPadV = padV, .headPadH = padH
    };
}

/// A head or tool bar's row: the chart's range head.
inline constexpr QMargins HEAD_ROW { 8, 4, 8, 4 };
/// A panel's bar of controls over its content.
inline constexpr QMargins BAR_ROW { 10, 4, 10, 4 };

} // namespace style

/// Sets the widget's font to the role's (through theme::setFont, which keeps it).
void applyFont(QWidget* widget, const FontRole& role);

/// Paints the widget's background in `color` from its palette. Backgrounds and rules are painted
/// this way, not by style sheets on containers: a container's style sheet re-resolves the fonts
/// of its children, losing their sizes and spacing.
void fillBackground(QWidget* widget, const QColor& color);

/// A 1 px horizontal line in `color`.
QWidget* rule(const QColor& color, QWidget* parent = nullptr);

/// A section's muted title (object name "sectionTitle") in `font`.
QLabel* sectionTitle(const QString& text, const FontRole& font = style::LABEL);

/// `inner` in a block at most `maxWidthPx` wide, with `sidePx` of padding left and right.
QWidget* padded(QWidget* inner, int sidePx, int maxWidthPx);

} // namespace verdanix::ui
