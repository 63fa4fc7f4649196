#include "components/panel/DataTable.h"

#include "FocusStyle.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

// The keyboard on a table whose rows act: the row it is on, moving it, and the focus mark.
namespace verdanix::ui {

int DataTable::keyRow() const
{
    if (!hasFocus() || !m_clickable || m_model->showsEmptyRow())
        return -1;
    return m_keyRow >= 0 && m_keyRow < m_model->rowCount() ? m_keyRow : -1;
}

void DataTable::moveKeyRow(int row)
{
    const int rows = m_model->showsEmptyRow() ? 0 : m_model->rowCount();
    m_keyRow = rows == 0 ? -1 : std::clamp(row, 0, rows - 1);
    if (m_keyRow >= 0) {
        const QModelIndex index = m_model->index(m_keyRow, 0);
        scrollTo(index);
        // A table as tall as its rows scrolls with the panel around it.
        if (auto* area = qobject_cast<QScrollArea*>(m_scroller.data()); area && area->widget()) {
            const QRect cell = visualRect(index);
            const QPoint at = viewport()->mapTo(area->widget(), cell.center());
            area->ensureVisible(at.x(), at.y(), 0, cell.height());
        }
    }
    viewport()->update();
}

void DataTable::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!m_clickable || mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
        moveKeyRow(m_keyRow - 1);
        break;
    case Qt::Key_Down:
        moveKeyRow(m_keyRow + 1);
        break;
    case Qt::Key_Home:
        moveKeyRow(0);
        break;
    case Qt::Key_End:
        moveKeyRow(m_model->rowCount() - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (const int row = keyRow(); row >= 0)
            emit rowClicked(row);
        break;
    default:
        // Not the view's own keys: with no selection they would move an invisible current cell.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void DataTable::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    moveKeyRow(m_keyRow);
}

void DataTable::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void DataTable::paintEvent(QPaintEvent* event)
{
    QTableView::paintEvent(event);
    const int row = keyRow();
    if (row < 0)
        return;
    QPainter painter(viewport());
    FocusStyle::drawFocusMark(painter, this,
        visualRect(m_model->index(row, 0))
            .united(visualRect(m_model->index(row, m_model->columnCount() - 1))));
}

} // namespace verdanix::ui
