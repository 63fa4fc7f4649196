#pragma once

#include "components/panel/ColumnFit.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace verdanix::ui {

class DataTable;

/// Tables that read as one (the statements of a filing, one column per year) over one column
/// grid: the n-th columns of all of them are equally wide, so their figures line up, and when
/// their figures do not fit they scroll sideways together, their titles with them. Up and down
/// it is as tall as what it holds; the panel around it scrolls that way.
class TableGrid final : public QScrollArea
{
    Q_OBJECT
public:
    explicit TableGrid(QWidget* parent = nullptr);

    /// Adds a widget below the last one (a section title), taken over.
    void addWidget(QWidget* widget);
    void addSpacing(int px);
    /// Adds a table below the last widget, taken over; its columns join the grid.
    void addTable(DataTable* table);
    QList<DataTable*> tables() const;

    /// What the grid's first `count` columns ask: for each the most any table asks.
    QList<ColumnNeed> needs(int count) const;
    /// A table's columns changed: every table takes its widths anew.
    void columnsChanged();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    /// Whether the tables' least widths need more than `width`.
    bool scrollsAt(int width) const;
    int barHeight(int width) const;

    QWidget* m_inner;
    QVBoxLayout* m_column;
    QList<QPointer<DataTable>> m_tables;
    bool m_applying = false;
};

} // namespace verdanix::ui
