#include "components/functions/ViewParts.h"

#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QLabel>
#include <QPushButton>

namespace verdanix::ui {

QLabel* sectionLabel(const QString& text, QWidget* parent)
{
    QLabel* label = theme::plainLabel(text, parent);
    theme::setRole(label, "wl-section");
    applyFont(label, style::LABEL);
    // A long label wraps in a narrow panel rather than widen it.
    label->setWordWrap(true);
    return label;
}

QString buttonText(const QString& text)
{
    // Works on a copy, since replace() changes the string in place: "P&L" becomes "P&&L", which a
    // button paints as "P&L".
    QString out = text;
    return out.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QPushButton* glyphButton(const QString& glyph, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(glyph, parent);
    theme::setRole(button, "wl-remove");
    theme::setPlainToolTip(button, tooltip);
    // A glyph says nothing to a screen reader; the tooltip's words name the button.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab, never focused by a click.
    button->setFocusPolicy(Qt::TabFocus);
    button->setFlat(true);
    return button;
}

} // namespace verdanix::ui
