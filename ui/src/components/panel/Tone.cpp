/*
 * Maps a number's sign to a tone, and a tone to a QColor or to a dynamic property that style sheet
 * rules match.
 */
#include "components/panel/Tone.h"

#include "theme.h"

#include <QStyle>
#include <QWidget>

namespace verdanix::ui {

Tone signTone(std::optional<double> value, Tone otherwise)
{
    // NaN fails both comparisons, so it also ends up as `otherwise`.
    if (value && *value > 0)
        return Tone::Pos;
    if (value && *value < 0)
        return Tone::Neg;
    return otherwise;
}

Tone directionTone(std::optional<double> value, Tone otherwise)
{
    if (value && *value > 0)
        return Tone::Up;
    if (value && *value < 0)
        return Tone::Down;
    return otherwise;
}

QColor toneColor(Tone tone, const QColor& plain)
{
    switch (tone) {
    case Tone::Plain:
        return plain;
    case Tone::Text:
        return theme::TEXT;
    case Tone::White:
        return theme::WHITE;
    case Tone::Muted:
        return theme::MUTED;
    case Tone::Faint:
        return theme::META;
    case Tone::Amber:
        return theme::AMBER;
    case Tone::Pos:
    case Tone::Up:
        return theme::GREEN;
    case Tone::Neg:
        return theme::RED;
    case Tone::Down:
        return theme::DOWN;
    }
    return plain;
}

void setTone(QWidget* widget, Tone tone)
{
    // Indexed by the enum's integer value, so the order must match Tone: Amber is 5 and picks
    // "amber".
    static const char* const names[]
        = { "", "text", "white", "muted", "faint", "amber", "pos", "neg", "up", "down" };
    const QString name = QString::fromLatin1(names[int(tone)]);
    // An unset property reads as "", so Plain on an untouched widget skips the repolish.
    if (widget->property("tone").toString() == name)
        return;
    widget->setProperty("tone", name);
    // Qt does not re-evaluate property selectors when a dynamic property changes; repolishing
    // applies the new rule.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace verdanix::ui
