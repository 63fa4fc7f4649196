#include "components/panel/TableGrid.h"

#include "components/panel/DataTable.h"
#include "components/panel/ViewStyle.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

TableGrid::TableGrid(QWidget* parent)
    : QScrollArea(parent)
    , m_inner(new QWidget)
    , m_column(new QVBoxLayout(m_inner))
{
    setObjectName(QStringLiteral("TableGrid"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_inner->setObjectName(QStringLiteral("grid"));
    m_column->setContentsMargins(style::FLUSH);
    m_column->setSpacing(0);
    setWidget(m_inner);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TableGrid::addWidget(QWidget* widget)
{
    m_column->addWidget(widget);
    updateGeometry();
}

void TableGrid::addSpacing(int px) { m_column->addSpacing(px); }

void TableGrid::addTable(DataTable* table)
{
    m_column->addWidget(table);
    m_tables << table;
    table->setGrid(this);
}

QList<DataTable*> TableGrid::tables() const
{
    QList<DataTable*> out;
    for (const QPointer<DataTable>& t : m_tables)
        if (t)
            out << t;
    return out;
}

QList<ColumnNeed> TableGrid::needs(int count) const
{
    QList<ColumnNeed> out(count);
    for (const DataTable* table : tables()) {
        const QList<ColumnNeed> own = table->columnNeeds();
        for (int c = 0; c < std::min<qsizetype>(count, own.size()); ++c) {
            out[c].natural = std::max(out[c].natural, own[c].natural);
            out[c].least = std::max(out[c].least, own[c].least);
            out[c].stretch = out[c].stretch || own[c].stretch;
        }
    }
    return out;
}

void TableGrid::columnsChanged()
{
    // Each table's widths come from all of them; one table's change re-lays every table once.
    if (m_applying)
        return;
    m_applying = true;
    for (DataTable* table : tables())
        table->applyWidths();
    m_applying = false;
    m_inner->updateGeometry();
    updateGeometry();
}

void TableGrid::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    // The tables show a figure whole or not at all at the grid's edge, which has moved.
    for (DataTable* table : tables())
        table->showSeenCells();
}

bool TableGrid::scrollsAt(int width) const { return m_inner->minimumSizeHint().width() > width; }

int TableGrid::barHeight(int width) const
{
    return scrollsAt(width) ? horizontalScrollBar()->sizeHint().height() : 0;
}

int TableGrid::heightForWidth(int width) const
{
    return m_inner->sizeHint().height() + barHeight(width);
}

QSize TableGrid::sizeHint() const
{
    const QSize inner = m_inner->sizeHint();
    return { inner.width(), inner.height() + barHeight(width()) };
}

QSize TableGrid::minimumSizeHint() const { return { 0, heightForWidth(width()) }; }

void TableGrid::resizeEvent(QResizeEvent* event)
{
    const int before = height();
    QScrollArea::resizeEvent(event);
    // The tables share out the width the grid shows, so their width follows it.
    if (event->size().width() != event->oldSize().width()) {
        columnsChanged();
        m_inner->updateGeometry();
    }
    // The scroll bar comes and goes with the width, and the grid's height with it.
    if (heightForWidth(width()) != before)
        updateGeometry();
}

} // namespace verdanix::ui
