#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace verdanix::ui {

// Small pieces the tool views (N, SECF, W, ALRT, ADMN) share.

/// Gives a field its placeholder in the faint colour. A style sheet that sets a field's text
/// colour also resets its placeholder colour whenever it polishes the field, so the colour is
/// put back after every such change.
void setFaintPlaceholder(QLineEdit* field, const QString& text);

/// A muted 10 px section label with 1 px letter spacing ("WATCHING (2)").
QLabel* sectionLabel(const QString& text, QWidget* parent = nullptr);

/// A button label that shows `text` as written: "&" would otherwise mark a shortcut.
QString buttonText(const QString& text);

/// A borderless "✕" (or another glyph) button: muted, red under the pointer.
QPushButton* glyphButton(const QString& glyph, const QString& tooltip, QWidget* parent = nullptr);

} // namespace verdanix::ui
