#pragma once

#include "components/panel/ColumnFit.h"
#include "components/panel/CsvExport.h"
#include "components/panel/Spans.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHeaderView>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <optional>

namespace verdanix::ui {

/// One column of a data table.
struct Column
{
    Column(QString title = {}, Qt::Alignment align = Qt::AlignLeft, Tone tone = Tone::Plain)
        : title(std::move(title))
        , align(align)
        , tone(tone)
    { }

    QString title;
    Qt::Alignment align = Qt::AlignLeft;
    /// Of its header cell when it differs from the cells' (a left heading over right-aligned
    /// figures).
    std::optional<Qt::Alignment> headerAlign;
    Tone tone = Tone::Plain; ///< the colour of its cells unless a cell says otherwise
    QString tooltip; ///< of the header cell
    bool stretch = false; ///< takes the width the table has beyond its content
    bool sortable = false; ///< pointer cursor and amber hover on its header; clicks are reported
    bool bold = false; ///< its cells at weight 600
    bool framed = false; ///< 1 px border-colour rules left and right of its cells
    int px = 0; ///< its cells' font size; 0 keeps the table's
    qreal letterSpacingPx = 0; ///< of its cells
    int minPx = 0; ///< least width of the column, padding included (room for a drawing)
    /// Whether its cells may be cut short with "…" when the table is narrower than its content.
    /// Unset: text (a column not aligned right) may, figures keep every cell whole.
    std::optional<bool> elides;
};

/// Whether a table short of width may cut the cells of `column` short.
bool mayElide(const Column& column);
/// A left-aligned column of symbols in `tone`, kept whole like figures: a symbol cut short names
/// no security.
Column symbolColumn(const QString& title, Tone tone = Tone::Amber);
/// How many characters a column that may be cut keeps at least, before the ellipsis.
inline constexpr int ELIDED_KEEPS_CHARS = 4;

/// One cell: plain text in a tone, or a line of spans (a name and its small grey unit).
struct Cell
{
    Cell(QString text = {}, Tone tone = Tone::Plain)
        : text(std::move(text))
        , tone(tone)
    { }
    Cell(Spans spans)
        : spans(std::move(spans))
    { }

    QString text;
    Tone tone = Tone::Plain;
    std::optional<QColor> background;
    QString tooltip; ///< plain text; escaped when shown
    Spans spans; ///< drawn instead of `text` when not empty
    bool operator==(const Cell&) const = default;
};

/// One row. A spanning row has one cell across the whole width (a group caption).
struct TableRow
{
    TableRow(QList<Cell> cells = {}, std::optional<QColor> background = std::nullopt,
        bool spanning = false)
        : cells(std::move(cells))
        , background(background)
        , spanning(spanning)
    { }

    QList<Cell> cells;
    std::optional<QColor> background; ///< of every cell without its own
    bool spanning = false;
    bool ruleAbove = false; ///< a 1 px border-colour rule along its top (sets off a totals row)
    /// The symbol the row is about: a click on it (rows clickable) is announced to the panel.
    QString symbol;
    bool operator==(const TableRow&) const = default;
};

/// A title over several neighbouring columns: a second header row above the column titles.
struct ColumnGroup
{
    ColumnGroup(
        QString title, int first, int count, Tone tone = Tone::Amber, qreal letterSpacingPx = 2)
        : title(std::move(title))
        , first(first)
        , count(count)
        , tone(tone)
        , letterSpacingPx(letterSpacingPx)
    { }

    QString title;
    int first = 0;
    int count = 1;
    Tone tone = Tone::Amber;
    qreal letterSpacingPx = 2;
};

/// The look of a table.
struct TableStyle
{
    int fontPx = 13;
    int headerPx = 13;
    qreal headerLetterSpacingPx = 0;
    int padV = 4; ///< cell padding
    int padH = 10;
    int headPadV = 5; ///< header cell padding
    int headPadH = 10;
    int maxWidthPx = QWIDGETSIZE_MAX;
    /// false: the table is as tall as its rows and the panel scrolls; true: it takes the height
    /// left to it, up to its rows, and scrolls its rows under the pinned header.
    bool fill = false;
};

/// Roles of the data model beside Qt's.
enum TableRole { SpansRole = Qt::UserRole + 1, BoldRole, SpanningRole, RuleAboveRole };

/// The font of a cell of `column` in a table of `style`.
QFont cellFont(const TableStyle& style, const Column& column, bool spanning);

/// A line of spans as it fits in `width` px of a cell in `base`'s font: the pieces that fit, the
/// first that does not cut short with "…", and none after it.
Spans elidedSpans(const Spans& spans, const QFont& base, int width);
/// The font of one span over its line's font.
QFont spanFont(const Span& span, const QFont& base);

class TableGrid;

/// The rows of a data table with their column specification. With no rows and an empty text set,
/// it holds one spanning muted row with that text.
class TableModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setColumns(const QList<Column>& columns);
    void setRows(const QList<TableRow>& rows);
    void setEmptyText(const QString& text);
    const QList<Column>& columns() const { return m_columns; }
    const QList<TableRow>& rows() const { return m_rows; }
    bool showsEmptyRow() const { return m_rows.isEmpty() && !m_emptyText.isEmpty(); }
    bool isSpanning(int row) const;
    /// The cell as drawn (the empty row's text included); a missing cell reads empty.
    Cell cell(int row, int column) const;
    /// The colour a cell's text is drawn in.
    QColor textColor(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<Column> m_columns;
    QList<TableRow> m_rows;
    QString m_emptyText;
};

/// The header of a data table: muted titles on the panel colour over a 1 px border-colour rule,
/// and optionally a row of group titles above them.
class TableHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit TableHeader(QWidget* parent = nullptr);
    void setStyle(const TableStyle& style);
    void setGroups(const QList<ColumnGroup>& groups);
    const QList<ColumnGroup>& groups() const { return m_groups; }
    /// Height of one header row.
    int rowHeight() const;
    /// The size a section's title needs (both header rows when there are groups).
    QSize naturalSize(int logicalIndex) const { return sectionSizeFromContents(logicalIndex); }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TableStyle m_style;
    QList<ColumnGroup> m_groups;
    int m_hovered = -1;
};

/// A table of a report on a QTableView: columns from a specification, cells in tones and with
/// backgrounds (heat maps, a highlighted row), a pinned muted header, a spanning empty-text row,
/// rules between rows. Read-only; clicks on rows and sortable headers are reported.
/// A table as tall as its rows keeps its header at the top of the panel that scrolls it while
/// its rows pass under it.
/// Narrower than its content, it cuts its text cells short with "…" (the widest columns first)
/// and keeps every figure whole; when the figures alone do not fit, it scrolls sideways with its
/// header, and a figure its edge would cut is left out until it is scrolled into view. It asks
/// its container for no width of its own, so it never widens its panel.
class DataTable final : public QTableView
{
    Q_OBJECT
public:
    explicit DataTable(const TableStyle& style = {}, QWidget* parent = nullptr);

    /// The header row and the rows as shown, for CSV: a column under a group title is headed by
    /// both ("CALLS BID"), a caption row holds its text in the first field, and the muted line
    /// of an empty table is no row.
    QList<QStringList> csvRecords() const;
    /// The file name offered by "Export CSV…", without extension.
    void setExportName(const QString& name);

    void setColumns(const QList<Column>& columns);
    void setGroups(const QList<ColumnGroup>& groups);
    void setRows(const QList<TableRow>& rows);
    /// The muted line shown across the table when it has no rows.
    void setEmptyText(const QString& text);
    /// Rows show a pointer and the row colour when hovered, and report clicks.
    void setRowsClickable(bool clickable);
    /// Puts a widget (a row's buttons) over a cell, taken over; its column is at least as wide as
    /// the widget wants. New rows drop every cell widget: set them again after setRows.
    void setCellWidget(int row, int column, QWidget* widget);

    TableModel* tableModel() const { return m_model; }
    const TableStyle& tableStyle() const { return m_style; }
    int hoveredRow() const { return m_hoveredRow; }
    /// The row the keyboard is on while the table has the focus (clickable tables are reached by
    /// Tab; Up, Down, Home and End move, Space or Enter clicks the row), or -1.
    int keyRow() const;
    bool rowsClickable() const { return m_clickable; }

    /// What each column asks of the width: its natural and least widths (these rows and title).
    QList<ColumnNeed> columnNeeds() const;
    /// The part of the viewport the user can see: in a grid, what the grid's view leaves of it.
    QRect seenRect() const;
    /// Whether text drawn in `text` (viewport coordinates) shows: wholly in view, or cut short at
    /// the right edge when its column may be and a few characters fit; `text` then ends there.
    bool showsCut(const Column& column, const QFont& font, QRect& text) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rowClicked(int row);
    void headerClicked(int column);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateEditorGeometries() override;
    void updateGeometries() override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// Opens nothing: the table is read-only, and Qt would otherwise "edit" a cell that holds a
    /// widget by focusing that widget whenever the pointer moves over the cell.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;

private:
    friend class TableGrid;
    friend struct TestAccess;
    void relayout();
    /// Shows the cell widgets wholly in view and hides those an edge cuts, and repaints the cells
    /// when what shows of them may have changed.
    void showSeenCells(bool repaint = true);
    /// Gives the columns their widths out of the table's width, by its own needs or its grid's.
    void applyWidths();
    void setGrid(TableGrid* grid);
    /// The columns' widths in a table `width` px wide (in a grid, in the part the grid shows).
    QList<int> gridWidths(int width) const;
    bool scrollsSideways() const;
    /// Follows the panel's scroll area: the header stays at its top while the table is under it.
    void pinHeader();
    void placeHeader();
    int contentWidth() const; ///< of the columns as laid out
    int rowHeight() const;

    TableStyle m_style;
    TableModel* m_model;
    TableHeader* m_header;
    CsvExport* m_csv;
    QList<int> m_natural; ///< content width of each column
    QList<int> m_widths; ///< width of each column as laid out
    QPointer<TableGrid> m_grid;
    int m_hoveredRow = -1;
    int m_keyRow = -1;
    bool m_clickable = false;
    void moveKeyRow(int row);
    /// A reset of the model only hides the cell widgets; they are ours to delete.
    QList<QPointer<QWidget>> m_cellWidgets;
    void dropCellWidgets();
    /// The scroll area around the table (the panel's), whose viewport the header keeps to.
    QPointer<QAbstractScrollArea> m_scroller;
    int m_headerOffset = 0; ///< how far the header is pushed down its table
};

} // namespace verdanix::ui
