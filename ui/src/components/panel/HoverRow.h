#pragma once

#include <QWidget>

namespace verdanix::ui {

/// A row of a list that acts as one link: a 1 px row-colour rule along its bottom, the row colour
/// behind it and a pointer under the mouse, and a click reported when the button is released over
/// it. Buttons inside it take their own clicks. The keyboard reaches it by Tab (a click never
/// focuses it); focused, it shows the focus mark, Space or Enter clicks it, and Up and Down move
/// to the row above or below among its siblings.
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
    void keyPressEvent(QKeyEvent* event) override;

    /// The shown row `step` places below this one among its parent's rows, or null.
    HoverRow* sibling(int step) const;

private:
    void setHovered(bool hovered);

    bool m_hovered = false;
    bool m_pressed = false;
};

} // namespace verdanix::ui
