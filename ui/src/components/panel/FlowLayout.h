#pragma once

#include <QLayout>
#include <QList>

namespace verdanix::ui {

/// Lays its items out left to right and wraps them onto new rows when the width runs out (legends
/// of varying length). Items keep their size hints.
class FlowLayout final : public QLayout
{
public:
    FlowLayout(QWidget* parent, int horizontalGapPx, int verticalGapPx);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    /// The widest item: the layout wraps down to one item per row.
    QSize minimumSize() const override;
    /// Every item on one row, so a row that has the room (a head beside a stretch) keeps them
    /// side by side.
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;
    /// Centres the items of a row on the row's middle instead of its top (a form of fields and
    /// smaller chips).
    void setCenteredRows(bool centered) { m_centered = centered; }

private:
    /// Places the items in `rect` (or only measures when `apply` is false); returns the height
    /// used.
    int place(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hGap;
    int m_vGap;
    bool m_centered = false;
};

} // namespace verdanix::ui
