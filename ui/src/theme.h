#pragma once

#include "dock/DockTheme.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPalette>
#include <QString>

class QWidget;
class QLabel;
class QStyle;
class QLineEdit;

namespace verdanix::ui::theme {

// The palette: every colour of the terminal is defined here and nowhere else. Views take their
// colours from these constants or from the style sheet's roles; the style sheet names them as
// "@name" (the table below) and gets them substituted when it is loaded.

// Roles.
inline const QColor BG { 0x0a, 0x0a, 0x0a };
inline const QColor PANEL { 0x10, 0x10, 0x10 };
inline const QColor BORDER { 0x1f, 0x1f, 0x1f };
inline const QColor ROW { 0x16, 0x16, 0x16 };
inline const QColor AMBER { 0xff, 0xb0, 0x00 };
inline const QColor GREEN { 0x39, 0xd3, 0x53 };
inline const QColor TEXT { 0xd0, 0xd0, 0xd0 };
inline const QColor MUTED { 0x6a, 0x6a, 0x6a };
/// Negative values, errors, destructive hovers.
inline const QColor RED { 0xff, 0x55, 0x55 };
/// Falling values, down candles, negative bars.
inline const QColor DOWN { 0xff, 0x55, 0x63 };

// Other colours, by use.
/// Bars, strips, inputs; text on amber.
inline const QColor BLACK { 0x00, 0x00, 0x00 };
/// Emphasised values.
inline const QColor WHITE { 0xff, 0xff, 0xff };
/// Placeholders, chat times, empty-rail text, the login hint.
inline const QColor FAINT { 0x44, 0x44, 0x44 };
/// Faint meta text, the watermark's key line.
inline const QColor META { 0x55, 0x55, 0x55 };
/// Text of the visible tab of an inactive dock group.
inline const QColor DIM_TEXT { 0x9a, 0x9a, 0x9a };
/// Background of the visible tab of an inactive dock group; the GP panel head.
inline const QColor HEAD { 0x0c, 0x0c, 0x0c };
/// The chat channel rail.
inline const QColor RAIL { 0x0d, 0x0d, 0x0d };
/// Selected rail entry; hover background of dock icons.
inline const QColor SELECTED { 0x1d, 0x1d, 0x1d };
/// Neutral status dot; scroll bars.
inline const QColor NEUTRAL { 0x33, 0x33, 0x33 };
/// Chart guide lines.
inline const QColor GUIDE { 0x3a, 0x3a, 0x3a };
/// Chart grid lines.
inline const QColor GRID { 0x1a, 0x1a, 0x1a };
/// Warm highlight: alert toasts, the at-the-money options row.
inline const QColor WARM { 0x1a, 0x16, 0x06 };
/// Blue accent: chat senders, links, SMA and MACD lines.
inline const QColor BLUE { 0x5a, 0xa9, 0xe6 };
/// EMA line.
inline const QColor VIOLET { 0xe0, 0x6a, 0xff };
/// RSI line.
inline const QColor YELLOW { 0xff, 0xd7, 0x5e };
/// MACD signal line; "sell".
inline const QColor ORANGE { 0xff, 0x8c, 0x42 };
/// Sixth comparison line.
inline const QColor TEAL { 0x42, 0xd4, 0xc4 };
/// MACD histogram bars at or above zero, and below.
inline const QColor HIST_UP { 0x1f, 0x5f, 0x2f };
inline const QColor HIST_DOWN { 0x6b, 0x24, 0x30 };
/// Price chart volume bars under up and down candles, and the fill under an area chart.
inline const QColor VOLUME_UP { 0x39, 0xd3, 0x53, 0x70 };
inline const QColor VOLUME_DOWN { 0xff, 0x55, 0x63, 0x70 };
inline const QColor AREA_FILL { 0xff, 0xb0, 0x00, 0x30 };
/// The update banner's text and its failure.
inline const QColor LIGHT { 0xe8, 0xe8, 0xe8 };
inline const QColor SOFT_RED { 0xff, 0x6b, 0x6b };
/// Analyst ratings strong buy and hold, beside GREEN (buy), ORANGE (sell) and DOWN (strong sell).
inline const QColor RATING_STRONG_BUY { 0x1f, 0x8f, 0x3a };
inline const QColor RATING_HOLD { 0x8a, 0x8a, 0x8a };
/// The alert toasts' drop shadow (black at 55 %).
inline const QColor SHADOW { 0x00, 0x00, 0x00, 0x8c };

/// The colours a panel can be linked by, by the name stored with the panel ("blue", …). Chosen to
/// read on the dark panels and to stay apart from amber (focus), green and red (moves).
struct LinkColor
{
    const char* name;
    const char* label; ///< as the colour menu shows it
    QColor color;
};
const QList<LinkColor>& linkColors();
/// The colour of a stored link name; invalid for none or an unknown name.
QColor linkColor(const QString& name);

/// The palette by the names the style sheet uses ("amber", "dim-text", …).
struct NamedColor
{
    const char* name;
    QColor color;
};
const QList<NamedColor>& namedColors();

/// Replaces every "@name" in `sheet` by the named colour ("#rrggbb"), and "@name/NN" by the
/// colour at NN % opacity. An unknown name is a programmer error: it is logged and left as it is.
QString substituteColors(const QString& sheet);

/// The terminal's style sheet from the resources, with the palette substituted.
QString styleSheet();

/// The application palette: the dark roles under the style sheet, placeholders in FAINT.
QPalette palette();

/// The colours the docking widget draws with.
dock::DockPalette dockPalette();

/// The monospaced stack at `px` pixels, with letter spacing in pixels.
QFont font(int px = 13, int weight = QFont::Normal, qreal letterSpacingPx = 0);

/// Sets the widget's font (size, weight, letter spacing) and keeps it. Style sheets cannot set
/// letter spacing, so every font goes through here and the style sheet never sets one; and while
/// a style sheet is in effect Qt re-resolves a widget's font against its parent's whenever the
/// widget is polished or reparented, which would drop what was set, so the font is put back after
/// every such change. Keeps the widget's upper-case setting.
void setFont(QWidget* widget, int px, int weight = QFont::Normal, qreal letterSpacingPx = 0);

/// Shows the widget's text in upper case without changing its value; kept like setFont.
void setUpperCase(QWidget* widget, bool upper = true);

/// Gives the field its placeholder, shown in FAINT. A style sheet that sets a field's text colour
/// also sets its placeholder to that colour at half opacity, whenever it polishes the field; the
/// placeholder colour is put back after every such change.
void setPlaceholder(QLineEdit* field, const QString& text);

/// Tags a widget with a style role of the style sheet ("muted", "fn-error", "sym", …) and
/// re-polishes it so the role applies at once.
void setRole(QWidget* widget, const char* role);

/// Sets a dynamic property that style sheet selectors read ("active", "tone", …) and re-polishes
/// the widget when the value changed.
void setStyleState(QWidget* widget, const char* name, const QVariant& value);

/// A label that never interprets its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);
/// Gives `widget` the tooltip `text` as plain text (plainToolTip), and the same words, without
/// the line breaks and invisible marks the tooltip needs, as its description for screen readers.
void setPlainToolTip(QWidget* widget, const QString& text);

/// A tooltip that shows `text` exactly, on one line up to about 480 px and broken at blanks only
/// beyond. Qt renders a tooltip that looks like markup as rich text, so such text from a service
/// or another user is escaped; any other stays plain text.
QString plainToolTip(const QString& text);

/// The application's widget style (`FocusStyle`: Fusion, focus frames only for keyboard focus).
QStyle* createStyle();

/// The application font (the monospaced stack at 13 px).
void applyApplicationFont();

} // namespace verdanix::ui::theme
