#pragma once

#include "dock/LayoutNode.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace verdanix::dock {

/// The colours the dock draws with. The dock defines none of its own: the application hands
/// them over when it creates the area.
struct DockPalette
{
    QColor gap; ///< behind the groups: the 1 px sashes between them read as rules
    QColor panel; ///< panel contents, the watermark, the visible tab of the active group
    QColor strip; ///< the tab strip and hidden tabs
    QColor tabText; ///< hidden tabs
    QColor activeTabText; ///< the visible tab of the active group
    QColor inactiveTab; ///< the visible tab of an inactive group
    QColor inactiveTabText;
    QColor divider; ///< between tabs
    QColor accent; ///< the sash while dragged, the drop preview
    QColor icon; ///< the tab close glyph
    QColor iconHover;
    QColor iconHoverBackground;
};

namespace theme {

constexpr int TAB_STRIP_HEIGHT_PX = 26;
constexpr int TAB_TITLE_PX = 10;
constexpr int SASH_WIDTH_PX = SASH_PX;
/// Width of each of the two arrows that scroll a tab strip too narrow for its tabs.
constexpr int TAB_SCROLL_BUTTON_PX = 18;
/// Share of a group's width or height that counts as its edge when dropping a tab.
constexpr double EDGE_FRACTION = 0.2;
/// Opacity of the drop preview's fill.
constexpr double DROP_FILL_OPACITY = 0.12;

/// The style sheet of the dock area in the given colours; its selectors name the dock's own
/// classes and object names only, so panel contents keep the application's styles.
QString styleSheet(const DockPalette& palette);

/// Tab titles: `base` family at 10 px with 1 px letter spacing.
QFont tabFont(const QFont& base);

/// A tab title as QTabBar shows it: "&" is a mnemonic marker there, so a literal one is doubled.
QString tabText(const QString& title);

/// Widest line of a tooltip, in pixels of the tooltip font; longer text goes on more lines.
inline constexpr int TOOLTIP_LINE_PX = 480;

/// A tooltip that shows `text` exactly, on one line up to TOOLTIP_LINE_PX and broken at blanks
/// only beyond that. It stays plain text (as screen readers read it) unless Qt would take it for
/// markup: then it is escaped, as rich text that keeps the characters, blanks and lines.
QString plainToolTip(const QString& text);

} // namespace theme

} // namespace verdanix::dock
