#pragma once

#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace verdanix::ui {

// Small pieces the tool views (N, SECF, W, ALRT, ADMN) share.

/// A muted 10 px section label with 1 px letter spacing ("WATCHING (2)").
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);

/// A button label that shows `text` as written: "&" would otherwise mark a shortcut.
QString buttonText(const QString& text);

/// A borderless "✕" (or another glyph) button: muted, red under the pointer.
QPushButton* glyphButton(const QString& glyph, const QString& tooltip, QWidget* parent = nullptr);

} // namespace verdanix::ui
