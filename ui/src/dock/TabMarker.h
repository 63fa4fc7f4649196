#pragma once

#include "dock/DockTheme.h"

#include <QAbstractButton>

namespace verdanix::dock {

/// The small square at the left of a tab: filled with the panel's marker colour, or an outline
/// in the icon colour while it has none. A click on it asks for the marker to be chosen; it
/// takes no keyboard focus (the tab's own keys stay with the tab strip).
class TabMarker final : public QAbstractButton
{
    Q_OBJECT
public:
    TabMarker(const DockPalette& palette, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DockPalette m_palette;
    QColor m_color;
};

} // namespace verdanix::dock
