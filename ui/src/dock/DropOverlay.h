#pragma once

#include <QWidget>

namespace verdanix::dock {

/// The translucent layer over the dock area that previews where a dragged tab would land:
/// amber at 12 % with a 1 px amber border. Transparent to the mouse.
class DropOverlay : public QWidget
{
    Q_OBJECT
public:
    explicit DropOverlay(QWidget* parent);

    /// Shows `rect` (in the overlay's coordinates); an empty rect shows nothing.
    void setPreview(const QRect& rect);
    QRect preview() const { return m_preview; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect m_preview;
};

} // namespace verdanix::dock
