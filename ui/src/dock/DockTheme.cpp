#include "dock/DockTheme.h"

namespace verdanix::dock::theme {

QString styleSheet()
{
    // Groups sit on the border colour, so the 1 px sashes between them read as rules.
    return QStringLiteral(R"(
verdanix--dock--DockArea { background: #1f1f1f; }
QWidget#dockTabStrip { background: #000000; border: none; }
verdanix--dock--DockTabBar { background: #000000; border: none; qproperty-drawBase: 0; }
verdanix--dock--DockTabBar::tab {
    background: #000000; color: #6a6a6a; border: none; border-right: 1px solid #1f1f1f;
    border-radius: 0; height: 26px; padding: 0 6px 0 10px; margin: 0;
}
verdanix--dock--DockTabBar::tab:selected { background: #0c0c0c; color: #9a9a9a; }
verdanix--dock--DockTabBar[active="true"]::tab:selected { background: #101010; color: #ffb000; }
verdanix--dock--PanelHost { background: #101010; }
QWidget#dockWatermark { background: #101010; }
verdanix--dock--DockArea QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
verdanix--dock--DockArea QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
verdanix--dock--DockArea QScrollBar::handle { background: #333333; border-radius: 0; min-height: 20px; min-width: 20px; }
verdanix--dock--DockArea QScrollBar::add-line, verdanix--dock--DockArea QScrollBar::sub-line { width: 0; height: 0; }
)");
}

QFont tabFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(TAB_TITLE_PX);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return font;
}

} // namespace verdanix::dock::theme
