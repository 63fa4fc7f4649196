#pragma once

#include <QWidget>

namespace verdanix::ui {

/// A row of a list that acts as one link: a 1 px row-colour rule along its bottom, the row colour
/// behind it and a pointer under the mouse, and a click reported when the button is released over
/// it. Buttons inside it take their own clicks.
class HoverRow : public QWidget
{
    Q_OBJECT
public:
    explicit HoverRow(QWidget* parent = nullptr);
    bool hovered() const { return m_hovered; }

signals:
    void clicked();
    void hoveredChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace verdanix::ui
