#include "dock/DockTheme.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QToolTip>

namespace verdanix::dock::theme {

QString styleSheet(const DockPalette& p)
{
    // Groups sit on the gap colour, so the 1 px sashes between them read as rules. The strip's
    // scroll arrows are flat and square in the strip's colours, like the close glyph.
    return QStringLiteral(R"(
verdanix--dock--DockArea { background: %1; }
verdanix--dock--DockWindow { background: %1; }
QWidget#dockTabStrip { background: %2; border: none; }
verdanix--dock--DockTabBar { background: %2; border: none; qproperty-drawBase: 0; }
verdanix--dock--DockTabBar::tab {
    background: %2; color: %3; border: none; border-right: 1px solid %4;
    border-radius: 0; height: 26px; padding: 0 6px 0 2px; margin: 0;
}
verdanix--dock--DockTabBar::tab:selected { background: %5; color: %6; }
verdanix--dock--DockTabBar[active="true"]::tab:selected { background: %7; color: %8; }
verdanix--dock--DockTabBar::scroller { width: %10px; }
verdanix--dock--DockTabBar::tear { image: none; border: none; width: 0; }
verdanix--dock--DockTabBar QToolButton {
    background: %2; color: %11; border: none; border-left: 1px solid %4; border-radius: 0;
    padding: 0; margin: 0;
}
verdanix--dock--DockTabBar QToolButton:hover { background: %12; color: %13; }
verdanix--dock--DockTabBar QToolButton:disabled { color: %4; }
verdanix--dock--PanelHost { background: %7; }
QWidget#dockWatermark { background: %7; }
)")
        .arg(p.gap.name(), p.strip.name(), p.tabText.name(), p.divider.name(), p.inactiveTab.name(),
            p.inactiveTabText.name(), p.panel.name(), p.activeTabText.name())
        .arg(2 * TAB_SCROLL_BUTTON_PX)
        .arg(p.icon.name(), p.iconHoverBackground.name(), p.iconHover.name());
}

QFont tabFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(TAB_TITLE_PX);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

QString tabText(const QString& title)
{
    // QString::replace edits in place, hence the copy; "R&D" becomes "R&&D".
    QString text = title;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString plainToolTip(const QString& text)
{
    if (text.isEmpty())
        return text;
    // The lines are broken here, at blanks only: Qt lays a rich tooltip out at a width of its
    // own choosing, which puts a short text on two lines and breaks "10-K" after its hyphen.
    const QFontMetrics metrics(QToolTip::font());
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        const QStringList words = paragraph.split(QLatin1Char(' '));
        QString line = words.first();
        for (qsizetype i = 1; i < words.size(); ++i) {
            const QString longer = line + QLatin1Char(' ') + words[i];
            // A word wider than a line stays whole, on a line of its own.
            if (!line.isEmpty() && metrics.horizontalAdvance(longer) > TOOLTIP_LINE_PX) {
                lines << line;
                line = words[i];
            } else {
                line = longer;
            }
        }
        lines << line;
    }
    QString plain = lines.join(QLatin1Char('\n'));
    // Qt shows a tooltip whose first line looks like markup as rich text. An invisible word
    // joiner after each "<" and "&" keeps it from reading a tag or an entity there, so the text
    // stays plain, on screen and for screen readers, which read the tooltip as it is.
    if (Qt::mightBeRichText(plain)) {
        plain.replace(QLatin1Char('<'), QStringLiteral("<\u2060"));
        plain.replace(QLatin1Char('&'), QStringLiteral("&\u2060"));
    }
    return plain;
}

} // namespace verdanix::dock::theme
