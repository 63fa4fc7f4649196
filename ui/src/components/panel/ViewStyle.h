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
/// A symbol in a list or a result row: the body size, bold.
inline constexpr FontRole SYMBOL { .px = 13, .weight = QFont::Bold };
/// A view's leading symbol over its content.
inline constexpr FontRole TITLE { .px = 15, .weight = QFont::Bold };
/// A field the user types commands or searches into.
inline constexpr FontRole INPUT { .px = 14 };
/// Secondary text under a hint's size: a count, a key, an exchange.
inline constexpr FontRole SMALL { .px = 10 };
/// Spaced text at the hint's size: a key's label, a status, a button's word.
inline constexpr FontRole SPACED { .px = 11, .letterSpacingPx = 1 };
/// A bold spaced tag (a role badge, a tile's caption).
inline constexpr FontRole BADGE { .px = 9, .weight = QFont::Bold, .letterSpacingPx = 1 };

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
/// A roomier row: the command bar, a toast.
inline constexpr QMargins WIDE_ROW { 12, 8, 12, 8 };
/// A layout that adds nothing around its children; the container owns the spacing.
inline constexpr QMargins FLUSH { 0, 0, 0, 0 };
/// A view's body inside its frame.
inline constexpr QMargins BODY { 12, 10, 12, 10 };
/// A column whose sections run edge to edge, spaced only above and below.
inline constexpr QMargins SECTION_COLUMN { 0, 10, 0, 10 };
/// The note a view shows in place of content it has not got.
inline constexpr QMargins EMPTY_NOTE { 10, 12, 10, 12 };
/// A hint over a view's table, flush with the table below it.
inline constexpr QMargins HINT_BLOCK { 12, 10, 12, 0 };
/// A hint or a control row at a view's foot.
inline constexpr QMargins FOOT_HINT { 8, 4, 8, 10 };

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
