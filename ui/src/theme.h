#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
class QLabel;

namespace verdanix::ui::theme {

// Palette roles. Every view takes its colours from here or from the style sheet's roles.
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
inline const QColor WHITE { 0xff, 0xff, 0xff };
inline const QColor FAINT { 0x44, 0x44, 0x44 };
inline const QColor META { 0x55, 0x55, 0x55 };
inline const QColor BLUE { 0x5a, 0xa9, 0xe6 };
inline const QColor WARM { 0x1a, 0x16, 0x06 };
/// The update banner's text and its failure.
inline const QColor LIGHT { 0xe8, 0xe8, 0xe8 };
inline const QColor SOFT_RED { 0xff, 0x6b, 0x6b };

/// The monospaced stack at `px` pixels, with letter spacing in pixels.
QFont font(int px = 13, int weight = QFont::Normal, qreal letterSpacingPx = 0);

/// Sets the widget's font (size, weight, letter spacing). Style sheets cannot set letter spacing,
/// so every font goes through here and the style sheet never sets one.
void setFont(QWidget* widget, int px, int weight = QFont::Normal, qreal letterSpacingPx = 0);

/// Shows the widget's text in upper case without changing its value.
void setUpperCase(QWidget* widget, bool upper = true);

/// Tags a widget with a style role of the style sheet ("muted", "fn-error", "sym", …) and
/// re-polishes it so the role applies at once.
void setRole(QWidget* widget, const char* role);

/// A label that never interprets its text as markup.
QLabel* plainLabel(const QString& text, QWidget* parent = nullptr);

/// Loads the terminal's style sheet from the resources.
QString styleSheet();

/// The application font (the monospaced stack at 13 px).
void applyApplicationFont();

} // namespace verdanix::ui::theme
