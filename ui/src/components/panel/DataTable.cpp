#include "components/panel/DataTable.h"

#include "components/panel/CellDelegate.h"
#include "components/panel/SymbolPick.h"
#include "components/panel/TableGrid.h"
#include "components/panel/TextFit.h"
#include "theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

// A spanning cell sits in column 0 but belongs to the whole row, so it ignores that column's size,
// weight and spacing. Otherwise a column size of 0 falls back to the table's: with fontPx 13, px 0
// gives 13 and px 11 gives 11.
QFont cellFont(const TableStyle& style, const Column& column, bool spanning)
{
    if (spanning)
        return theme::font(style.fontPx);
    return theme::font(column.px > 0 ? column.px : style.fontPx,
        column.bold ? QFont::DemiBold : QFont::Normal, column.letterSpacingPx);
}

bool mayElide(const Column& column)
{
    return column.elides.value_or(!(column.align & Qt::AlignRight));
}

Column symbolColumn(const QString& title, Tone tone)
{
    Column c(title, Qt::AlignLeft, tone);
    c.elides = false;
    return c;
}

// Only what the span sets replaces the base font. A span that is not bold keeps the weight of its
// column, so it stays semi-bold in a bold column.
QFont spanFont(const Span& s, const QFont& base)
{
    QFont f = base;
    if (s.px > 0)
        f.setPixelSize(s.px);
    if (s.bold)
        f.setWeight(QFont::Bold);
    if (s.letterSpacingPx != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, s.letterSpacingPx);
    return f;
}

Spans elidedSpans(const Spans& spans, const QFont& base, int width)
{
    Spans out;
    qreal left = width;
    for (const Span& s : spans) {
        const QFontMetricsF fm(spanFont(s, base));
        const qreal w = fm.horizontalAdvance(s.text);
        if (w <= left) {
            out << s;
            left -= w;
            continue;
        }
        Span cut = s;
        cut.text = fm.elidedText(s.text, Qt::ElideRight, left);
        if (!cut.text.isEmpty())
            out << cut;
        break;
    }
    return out;
}

void TableModel::setColumns(const QList<Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TableModel::setRows(const QList<TableRow>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void TableModel::setEmptyText(const QString& text)
{
    // The text decides whether the placeholder row exists, so rowCount() can change between 0 and
    // 1 here, and views need a reset just as they do for new rows.
    beginResetModel();
    m_emptyText = text;
    endResetModel();
}

bool TableModel::isSpanning(int row) const
{
    if (showsEmptyRow())
        return row == 0;
    return row >= 0 && row < m_rows.size() && m_rows[row].spanning;
}

// Returns a copy with the row's background filled in where the cell has none. A row with fewer
// cells than columns still gets its background across, because the absent ones read as empty
// cells. In the placeholder row only column 0 has text.
Cell TableModel::cell(int row, int column) const
{
    if (showsEmptyRow())
        return column == 0 ? Cell { m_emptyText, Tone::Muted } : Cell {};
    if (row < 0 || row >= m_rows.size())
        return {};
    const TableRow& r = m_rows[row];
    Cell c = r.cells.value(column);
    if (!c.background)
        c.background = r.background;
    return c;
}

// The cell's tone comes first, then the column's, then the normal text colour. Tone::Plain counts
// as not set, so a cell cannot use it to get out of its column's tone.
QColor TableModel::textColor(int row, int column) const
{
    const Cell c = cell(row, column);
    const Tone columnTone = isSpanning(row) ? Tone::Plain : m_columns.value(column).tone;
    return toneColor(c.tone != Tone::Plain ? c.tone : columnTone, theme::TEXT);
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent must report none.
    if (parent.isValid())
        return 0;
    return showsEmptyRow() ? 1 : int(m_rows.size());
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Cell c = cell(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Spans are flattened to text here, so readers of the display role, such as the CSV
        // export, also get cells that are drawn as spans.
        return c.spans.isEmpty() ? c.text : plainText(c.spans);
    case Qt::TextAlignmentRole:
        return int(isSpanning(index.row()) ? Qt::AlignLeft : m_columns.value(index.column()).align);
    case Qt::ForegroundRole:
        return textColor(index.row(), index.column());
    case Qt::BackgroundRole:
        // The invalid value matters: it tells the delegate to choose between the panel and hover
        // colours.
        return c.background ? QVariant(*c.background) : QVariant();
    case Qt::ToolTipRole:
        return c.tooltip.isEmpty() ? QVariant() : QVariant(theme::plainToolTip(c.tooltip));
    case SpansRole:
        return QVariant::fromValue(c.spans);
    case BoldRole:
        return !isSpanning(index.row()) && m_columns.value(index.column()).bold;
    case SpanningRole:
        return isSpanning(index.row());
    case RuleAboveRole:
        // The placeholder row has no TableRow behind it, so it is ruled out before m_rows is read.
        return !showsEmptyRow() && m_rows.value(index.row()).ruleAbove;
    default:
        return {};
    }
}

QVariant TableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const Column& c = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return c.title;
    case Qt::TextAlignmentRole:
        return int(c.headerAlign.value_or(c.align));
    case Qt::ToolTipRole:
        return c.tooltip.isEmpty() ? QVariant() : QVariant(theme::plainToolTip(c.tooltip));
    default:
        return {};
    }
}

TableHeader::TableHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // Clickable sections are what makes sectionClicked fire. Fixed mode stops the user from
    // dragging widths that the next relayout() would overwrite, and the minimum of 1 keeps a
    // style's own lower bound from widening narrow columns.
    setSectionsClickable(true);
    setHighlightSections(false);
    setMouseTracking(true);
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    setMinimumSectionSize(1);
}

void TableHeader::setStyle(const TableStyle& style)
{
    m_style = style;
    theme::setFont(this, style.headerPx, QFont::Medium, style.headerLetterSpacingPx);
}

void TableHeader::setGroups(const QList<ColumnGroup>& groups)
{
    m_groups = groups;
    updateGeometries();
    viewport()->update();
}

int TableHeader::rowHeight() const
{
    return QFontMetrics(font()).height() + 2 * m_style.headPadV + 1;
}

// Every section has the same height, whatever its title. With a font 16 px high and headPadV 5,
// one header row is 16 + 10 + 1 = 27 px, and 54 px when there are groups.
QSize TableHeader::sectionSizeFromContents(int logicalIndex) const
{
    const QString title
        = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    const int w = textWidth(font(), title) + 2 * m_style.headPadH;
    return { w, rowHeight() * (m_groups.isEmpty() ? 1 : 2) };
}

void TableHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, theme::PANEL);
    QRect r = rect;
    if (!m_groups.isEmpty())
        r.setTop(rect.top() + rowHeight());
    p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme::BORDER);
    const QAbstractItemModel* m = model();
    const auto* tm = qobject_cast<const TableModel*>(m);
    const bool sortable = tm && tm->columns().value(logicalIndex).sortable;
    p->setPen(sortable && logicalIndex == m_hovered ? theme::AMBER : theme::MUTED);
    p->setFont(font());
    const auto align
        = Qt::Alignment(m->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    QRect text
        = r.adjusted(m_style.headPadH, m_style.headPadV, -m_style.headPadH, -m_style.headPadV - 1);
    // A title goes with its column: left out where the column's figures are, cut short where the
    // column's text is.
    const auto* table = qobject_cast<const DataTable*>(parentWidget());
    if (tm && table && !table->showsCut(tm->columns().value(logicalIndex), font(), text)) {
        p->restore();
        return;
    }
    // A title over a column cut short is cut short the same way.
    p->drawText(text, int(align | Qt::AlignVCenter),
        QFontMetrics(font()).elidedText(
            m->headerData(logicalIndex, Qt::Horizontal).toString(), Qt::ElideRight, text.width()));
    p->restore();
}

void TableHeader::paintEvent(QPaintEvent* event)
{
    // The sections must be painted first, since each fills its full height and would cover the
    // group titles.
    QHeaderView::paintEvent(event);
    if (m_groups.isEmpty())
        return;
    QPainter p(viewport());
    for (const ColumnGroup& g : m_groups) {
        // Groups can be set before the columns they name. One that reaches past the last column is
        // skipped: first 2 and count 3 with 4 columns gives 5 > 4.
        if (g.first < 0 || g.first + g.count > count())
            continue;
        // The band is taken from the sections' current positions, so it follows horizontal
        // scrolling. Columns 2 and 3 starting at 200, 80 and 60 px wide, give right = 280 + 60 =
        // 340 and a band of 140 px.
        const int left = sectionViewportPosition(g.first);
        const int last = g.first + g.count - 1;
        const int right = sectionViewportPosition(last) + sectionSize(last);
        const QRect band(left, 0, right - left, rowHeight());
        QFont f = font();
        f.setLetterSpacing(QFont::AbsoluteSpacing, g.letterSpacingPx);
        p.setFont(f);
        p.setPen(toneColor(g.tone, theme::MUTED));
        p.drawText(
            band.adjusted(0, m_style.headPadV, 0, -m_style.headPadV), Qt::AlignCenter, g.title);
    }
}

void TableHeader::mouseMoveEvent(QMouseEvent* event)
{
    // This is -1 beyond the last section. value() then returns a default column, which is not
    // sortable, so the arrow cursor comes back.
    const int hovered = logicalIndexAt(event->position().toPoint());
    if (hovered != m_hovered) {
        m_hovered = hovered;
        const auto* tm = qobject_cast<const TableModel*>(model());
        setCursor(
            tm && tm->columns().value(hovered).sortable ? Qt::PointingHandCursor : Qt::ArrowCursor);
        viewport()->update();
    }
    QHeaderView::mouseMoveEvent(event);
}

void TableHeader::leaveEvent(QEvent* event)
{
    m_hovered = -1;
    viewport()->update();
    QHeaderView::leaveEvent(event);
}

DataTable::DataTable(const TableStyle& style, QWidget* parent)
    : QTableView(parent)
    , m_style(style)
    , m_model(new TableModel(this))
    , m_header(new TableHeader(this))
    , m_csv(new CsvExport(
          this, [this] { return csvRecords(); }, QStringLiteral("table")))
{
    setObjectName(QStringLiteral("DataTable"));
    m_header->setStyle(style);
    setHorizontalHeader(m_header);
    setModel(m_model);
    setItemDelegate(cellDelegate(this));
    theme::setFont(this, style.fontPx);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setWordWrap(false);
    setMouseTracking(true);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMaximumWidth(style.maxWidthPx);
    if (style.fill) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_model->columns().value(column).sortable)
            emit headerClicked(column);
    });
}

// First picks the columns worth exporting and builds their headings, then reads the rows through
// the display role. Caption rows yield a single field, so records can differ in length.
QList<QStringList> DataTable::csvRecords() const
{
    const QList<Column>& columns = m_model->columns();
    const bool empty = m_model->showsEmptyRow();
    const auto shown = [this](int row, int column) {
        return m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
    };
    // A column with no title and no text (a row's buttons) holds nothing to copy.
    QList<int> kept;
    QStringList header;
    for (int i = 0; i < columns.size(); ++i) {
        QString title = columns[i].title;
        for (const ColumnGroup& group : m_header->groups()) {
            // The range is half open: a group with first 1 and count 2 heads columns 1 and 2.
            // Where groups overlap, a later one goes in front of the earlier.
            if (i >= group.first && i < group.first + group.count && !group.title.isEmpty())
                title = title.isEmpty() ? group.title : group.title + QLatin1Char(' ') + title;
        }
        bool hasText = !title.isEmpty();
        // Stops at the first text found. Caption rows are left out because their text sits in
        // column 0 and would keep an otherwise blank column.
        for (int row = 0; !hasText && !empty && row < m_model->rowCount(); ++row)
            hasText = !m_model->isSpanning(row) && !shown(row, i).isEmpty();
        if (!hasText)
            continue;
        kept << i;
        header << title;
    }
    QList<QStringList> records { header };
    if (empty)
        return records;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (m_model->isSpanning(row)) {
            records << QStringList { shown(row, 0) };
            continue;
        }
        QStringList record;
        for (int column : kept)
            record << shown(row, column);
        records << record;
    }
    return records;
}

void DataTable::setExportName(const QString& name)
{
    m_csv->setName(name);
    // The file's name says what the table holds; a screen reader gets the same words unless the
    // view names the table itself.
    if (accessibleName().isEmpty())
        setAccessibleName(QString(name).replace(QLatin1Char('-'), QLatin1Char(' ')));
}

void DataTable::setColumns(const QList<Column>& columns)
{
    // The widgets go before the model is reset, while they still belong to cells that exist.
    dropCellWidgets();
    m_model->setColumns(columns);
    // Row height depends on the style and the column fonts only, so it is renewed here and not
    // when rows change.
    verticalHeader()->setDefaultSectionSize(rowHeight());
    relayout();
}

void DataTable::setGroups(const QList<ColumnGroup>& groups)
{
    m_header->setGroups(groups);
    relayout();
}

void DataTable::setRows(const QList<TableRow>& rows)
{
    dropCellWidgets();
    m_model->setRows(rows);
    relayout();
}

void DataTable::setEmptyText(const QString& text)
{
    dropCellWidgets();
    m_model->setEmptyText(text);
    relayout();
}

void DataTable::setRowsClickable(bool clickable)
{
    m_clickable = clickable;
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Rows that act are reached by Tab; a click still never takes the keyboard from where the
    // user types.
    setFocusPolicy(clickable ? Qt::TabFocus : Qt::NoFocus);
}

void DataTable::dropCellWidgets()
{
    // A widget may have been destroyed elsewhere in the meantime; its QPointer is then null and is
    // skipped.
    for (const QPointer<QWidget>& widget : std::as_const(m_cellWidgets))
        if (widget) {
            widget->hide();
            // It may be the button whose click asked for the new rows.
            widget->deleteLater();
        }
    m_cellWidgets.clear();
}

void DataTable::setCellWidget(int row, int column, QWidget* widget)
{
    m_cellWidgets.append(widget);
    setIndexWidget(m_model->index(row, column), widget);
    // The column may have to grow to the widget's size hint, which relayout() can read only once
    // the widget is attached to its index.
    relayout();
    // Place it over its cell now, not after the view's delayed layout: until then it would sit
    // at the top left, over the first row.
    executeDelayedItemsLayout();
    updateEditorGeometries();
}

// One height serves all rows, taken from the tallest font in use. Font heights of 17 and 21 with
// padV 4 give 21 + 8 + 1 = 30.
int DataTable::rowHeight() const
{
    int h = QFontMetrics(theme::font(m_style.fontPx)).height();
    for (const Column& c : m_model->columns())
        h = std::max(h, QFontMetrics(cellFont(m_style, c, false)).height());
    return h + 2 * m_style.padV + 1;
}

int DataTable::contentWidth() const
{
    int w = 0;
    for (int n : m_widths)
        w += n;
    return w;
}

QList<ColumnNeed> DataTable::columnNeeds() const
{
    QList<ColumnNeed> needs;
    const QList<Column>& columns = m_model->columns();
    for (int c = 0; c < m_natural.size(); ++c) {
        const Column& column = columns[c];
        ColumnNeed need { m_natural[c], m_natural[c], column.stretch };
        bool widgets = false;
        for (int r = 0; r < m_model->rowCount() && !widgets; ++r)
            widgets = indexWidget(m_model->index(r, c)) != nullptr;
        if (mayElide(column) && !widgets) {
            const QFontMetricsF fm(cellFont(m_style, column, false));
            const int kept
                = int(std::ceil(fm.horizontalAdvance(
                      QString(ELIDED_KEEPS_CHARS, QLatin1Char('0')) + QStringLiteral("…"))))
                + 2 * m_style.padH;
            need.least = std::min(need.natural, std::max(kept, column.minPx));
        }
        needs << need;
    }
    return needs;
}

void DataTable::relayout()
{
    clearSpans();
    const int rows = m_model->rowCount();
    const int cols = m_model->columnCount();
    m_natural.fill(0, cols);
    for (int c = 0; c < cols; ++c) {
        m_natural[c] = std::max(m_header->naturalSize(c).width(), m_model->columns()[c].minPx);
        for (int r = 0; r < rows; ++r)
            if (!m_model->isSpanning(r))
                m_natural[c] = std::max(
                    m_natural[c], itemDelegate()->sizeHint({}, m_model->index(r, c)).width());
        for (int r = 0; r < rows; ++r)
            if (const QWidget* w = indexWidget(m_model->index(r, c)))
                m_natural[c] = std::max(m_natural[c], w->sizeHint().width());
    }
    for (int r = 0; r < rows; ++r)
        if (m_model->isSpanning(r) && cols > 1)
            setSpan(r, 0, 1, cols);
    m_header->setFixedHeight(m_header->naturalSize(0).height());
    if (m_grid)
        m_grid->columnsChanged();
    else
        applyWidths();
}

bool DataTable::scrollsSideways() const { return contentWidth() > viewport()->width(); }

void DataTable::applyWidths()
{
    m_widths = gridWidths(viewport()->width());
    for (int c = 0; c < m_widths.size(); ++c)
        m_header->resizeSection(c, m_widths[c]);
    if (!m_style.fill) {
        const int scroll
            = !m_grid && scrollsSideways() ? horizontalScrollBar()->sizeHint().height() : 0;
        setFixedHeight(m_header->height() + m_model->rowCount() * rowHeight() + scroll);
    }
    updateGeometry();
}

QList<int> DataTable::gridWidths(int width) const
{
    if (!m_grid)
        return fitColumns(columnNeeds(), width);
    // In a grid, what the user sees is the grid's view: the columns share that, and the table is
    // as wide as they come to.
    const int seen = std::min(width, m_grid->viewport()->width());
    return fitColumns(m_grid->needs(m_model->columnCount()), seen > 0 ? seen : width);
}

void DataTable::setGrid(TableGrid* grid)
{
    m_grid = grid;
    // The grid scrolls its tables sideways together; none scrolls on its own.
    setHorizontalScrollBarPolicy(grid ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    relayout();
}

QSize DataTable::sizeHint() const
{
    int natural = 0;
    for (int n : m_natural)
        natural += n;
    // A filling table asks for no more height than its least: a panel that measures its content
    // by these hints would otherwise grow by every row and scroll the header away.
    const int rows = m_style.fill ? std::min(3, m_model->rowCount()) : m_model->rowCount();
    return { std::min(m_style.maxWidthPx, natural), m_header->height() + rows * rowHeight() };
}

QSize DataTable::minimumSizeHint() const
{
    const int rows = m_style.fill ? std::min(3, m_model->rowCount()) : m_model->rowCount();
    int least = 0;
    // In a grid the table is as wide as its columns come to in the grid's view; the grid scrolls
    // sideways.
    if (m_grid)
        for (const int w : gridWidths(m_grid->viewport()->width()))
            least += w;
    return { least, m_header->height() + rows * rowHeight() };
}

void DataTable::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The columns' needs do not change with the width; only their share of it does.
    applyWidths();
    pinHeader();
}

QRect DataTable::seenRect() const
{
    QRect seen = viewport()->rect();
    // In a grid the grid's view is the edge, not the table's own.
    if (m_grid) {
        const QWidget* view = m_grid->viewport();
        seen &= QRect(viewport()->mapFrom(view, QPoint(0, 0)), view->size());
    }
    return seen;
}

bool DataTable::showsCut(const Column& column, const QFont& font, QRect& text) const
{
    const QRect seen = seenRect();
    if (text.left() >= seen.left() && text.right() <= seen.right())
        return true;
    // A figure is whole or absent; text is cut short with "…" at the right edge, as long as a
    // few of its characters would show.
    if (!mayElide(column) || text.left() < seen.left())
        return false;
    text.setRight(seen.right());
    const QString kept = QString(ELIDED_KEEPS_CHARS, QLatin1Char('0')) + QStringLiteral("…");
    return text.width() >= QFontMetrics(font).horizontalAdvance(kept);
}

void DataTable::showSeenCells(bool repaint)
{
    // A row's buttons or drawing go with the figures: whole in view or not shown.
    const QRect seen = seenRect();
    for (int r = 0; r < m_model->rowCount(); ++r)
        for (int c = 0; c < m_model->columnCount(); ++c)
            if (QWidget* w = indexWidget(m_model->index(r, c))) {
                const QRect g = w->geometry();
                const bool inView = g.intersects(viewport()->rect());
                w->setVisible(inView && g.left() >= seen.left() && g.right() <= seen.right());
            }
    if (repaint) {
        viewport()->update();
        m_header->viewport()->update();
    }
}

void DataTable::updateEditorGeometries()
{
    QTableView::updateEditorGeometries();
    showSeenCells(false);
}

void DataTable::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A row's widgets scrolled into view show again; sideways, what shows of each cell depends
    // on where the edge cuts it, so everything is drawn anew rather than moved.
    showSeenCells(dx != 0);
}

void DataTable::moveEvent(QMoveEvent* event)
{
    QTableView::moveEvent(event);
    pinHeader();
}

void DataTable::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // The nearest scroll area above the table is the panel's; a filling table scrolls itself.
    QAbstractScrollArea* scroller = nullptr;
    // One that never scrolls up and down (a grid of tables scrolling sideways) is passed over.
    for (QWidget* w = parentWidget(); w && !m_style.fill; w = w->parentWidget()) {
        scroller = qobject_cast<QAbstractScrollArea*>(w);
        if (scroller && scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            break;
        scroller = nullptr;
    }
    if (scroller != m_scroller) {
        if (m_scroller)
            m_scroller->verticalScrollBar()->disconnect(this);
        m_scroller = scroller;
        if (scroller) {
            connect(scroller->verticalScrollBar(), &QScrollBar::valueChanged, this,
                &DataTable::pinHeader);
            connect(scroller->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                &DataTable::pinHeader);
        }
    }
    pinHeader();
}

void DataTable::updateGeometries()
{
    QTableView::updateGeometries();
    // The base class puts the header back at the top of the table.
    placeHeader();
}

void DataTable::pinHeader()
{
    int offset = 0;
    // mapFrom() below needs an ancestor of the table, which m_scroller is, having been found on
    // the parent chain.
    if (m_scroller && isVisible()) {
        // Where the top of the scroll area's viewport lies in the table: above the table's top
        // the header stays at home; further down it follows, up to the table's last row.
        const int home = viewport()->y() - m_header->height();
        const int top = mapFrom(m_scroller->viewport(), QPoint(0, 0)).y();
        // Example: with home 0 and a viewport 300 px high, a panel scrolled 120 px past the
        // table's top gives offset 120. At 350 px it stays at 300, and above the top it is 0.
        offset = std::clamp(top - home, 0, viewport()->height());
    }
    if (offset == m_headerOffset)
        return;
    m_headerOffset = offset;
    placeHeader();
}

void DataTable::placeHeader()
{
    // The position is always worked out from the viewport's top and not from where the header is
    // now, so repeated calls do not add up. A pushed-down header lies over the cells and must be
    // raised to cover them.
    m_header->move(m_header->x(), viewport()->y() - m_header->height() + m_headerOffset);
    if (m_headerOffset > 0)
        m_header->raise();
}

bool DataTable::edit(const QModelIndex&, EditTrigger, QEvent*)
{
    // A hover over a row's ✕ would give it the keyboard, and the next blank typed for the
    // command bar would press it.
    return false;
}

void DataTable::mouseMoveEvent(QMouseEvent* event)
{
    // rowAt() gives -1 below the last row, which clears the hover. The whole viewport is repainted
    // because the colour covers every cell of both the old and the new row.
    const int row = rowAt(event->position().toPoint().y());
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        viewport()->update();
    }
    QTableView::mouseMoveEvent(event);
}

void DataTable::leaveEvent(QEvent* event)
{
    m_hoveredRow = -1;
    viewport()->update();
    QTableView::leaveEvent(event);
}

void DataTable::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    const int row = rowAt(event->position().toPoint().y());
    if (m_clickable && event->button() == Qt::LeftButton && row >= 0 && !m_model->showsEmptyRow()) {
        emit rowClicked(row);
        if (row < m_model->rows().size())
            SymbolPick::announce(this, m_model->rows().at(row).symbol);
    }
}

} // namespace verdanix::ui
