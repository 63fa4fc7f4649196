#pragma once

#include <QSplitter>
#include <QSplitterHandle>

#include <vector>

namespace verdanix::dock {

/// The splitter of one branch. It keeps its children in the proportions of the branch's weights
/// whenever it is resized, and reports the end of a sash drag (QSplitter itself only reports
/// every move).
class DockSplitter : public QSplitter
{
    Q_OBJECT
public:
    /// `path` locates the branch in the layout tree (child indices from the root).
    /// The sash is drawn in `accent` while it is dragged.
    DockSplitter(Qt::Orientation orientation, std::vector<int> path, QColor accent,
        QWidget* parent = nullptr);

    const std::vector<int>& path() const { return m_path; }
    void setPath(std::vector<int> path) { m_path = std::move(path); }
    QColor accent() const { return m_accent; }
    void setWeights(std::vector<double> weights);
    const std::vector<double>& weights() const { return m_weights; }
    /// Lays the children out by the weights at the current size.
    void applyWeights();

signals:
    /// The user let go of a sash of this splitter.
    void sashReleased();

protected:
    QSplitterHandle* createHandle() override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::vector<int> m_path;
    QColor m_accent;
    std::vector<double> m_weights;
};

/// A sash: invisible at rest (the background between groups shows through), in the accent while
/// dragged.
class DockSplitterHandle : public QSplitterHandle
{
    Q_OBJECT
public:
    DockSplitterHandle(Qt::Orientation orientation, DockSplitter* parent);
    bool isDragging() const { return m_dragging; }
    /// The splitter's handle width both ways: the sheet gives a sash no box of its own, and
    /// asking the style (under the application's sheet) for every sash of the tree on each
    /// layout made opening a panel cost more the more panels were open.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    DockSplitter* m_splitter;
    bool m_dragging = false;
};

} // namespace verdanix::dock
