#pragma once

#include <QWidget>

namespace verdanix::dock {

/// The translucent layer over the dock area that previews where a dragged tab would land:
/// the accent at 12 % with a 1 px accent border. Transparent to the mouse.
class DropOverlay : public QWidget
{
    Q_OBJECT
public:
    DropOverlay(QColor accent, QWidget* parent);

    /// Shows `rect` (in the overlay's coordinates); an empty rect shows nothing.
    void setPreview(const QRect& rect);
    QRect preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
    QRect m_preview;
};

} // namespace verdanix::dock
