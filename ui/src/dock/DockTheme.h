#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace verdanix::dock::theme {

// The terminal's palette as the dock uses it.
inline const QColor PANEL { 0x10, 0x10, 0x10 };
inline const QColor BORDER { 0x1f, 0x1f, 0x1f };
inline const QColor AMBER { 0xff, 0xb0, 0x00 };
inline const QColor TEXT { 0xd0, 0xd0, 0xd0 };
inline const QColor MUTED { 0x6a, 0x6a, 0x6a };
inline const QColor ICON_HOVER { 0x1d, 0x1d, 0x1d };

constexpr int TAB_STRIP_HEIGHT_PX = 26;
constexpr int TAB_TITLE_PX = 10;
constexpr int SASH_WIDTH_PX = 1;
/// Share of a group's width or height that counts as its edge when dropping a tab.
constexpr double EDGE_FRACTION = 0.2;
/// Opacity of the drop preview's fill.
constexpr double DROP_FILL_OPACITY = 0.12;

/// The style sheet of the dock area; its selectors name the dock's own classes and object names
/// only, so panel contents keep the application's styles.
QString styleSheet();

/// Tab titles: `base` family at 10 px with 1 px letter spacing.
QFont tabFont(const QFont& base);

} // namespace verdanix::dock::theme
