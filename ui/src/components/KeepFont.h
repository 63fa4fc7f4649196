#pragma once

#include <QFont>

class QWidget;

namespace verdanix::ui {

/// Sets the widget's font as theme::setFont does, and keeps it. While a style sheet is in effect,
/// Qt re-resolves a widget's font against its parent's whenever the widget is polished or
/// reparented, which drops a size, weight or letter spacing set earlier; the kept font is put
/// back after every such change.
void keepFont(QWidget* widget, int px, int weight = QFont::Normal, qreal letterSpacingPx = 0);

/// Shows the widget's text (and placeholder) in upper case, kept like keepFont.
void keepUpperCase(QWidget* widget);

} // namespace verdanix::ui
