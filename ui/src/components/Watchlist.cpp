/*
 * Shows live quotes as a table fed by core::GatewayState. MonitorModel keeps its own copy of the
 * rows: a watchlist change rebuilds them, while a quote change either updates one row in place or,
 * with an empty watchlist, inserts a new one. An empty row list is the waiting state, shown as one
 * message row. The Watchlist widget listens to the model's signals to span that message over the
 * columns and to keep the column widths in step with the text. The symbol-to-row hash has to be
 * refreshed whenever rows are rebuilt or shifted, because ticks find their row through it.
 */
#include "Watchlist.h"

#include "lib/format.h"
#include "theme.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {
// The order is shared: headerData indexes its titles by these values, m_widestChars is indexed by
// them, and the width code loops from Symbol up to but not including Source.
enum Column { Symbol, Last, Bid, Ask, Source, ColumnCount };

// The style's 10 px on each side plus the item view's own text margins.
constexpr int CELL_PADDING = 2 * 10 + 16;

const QString WAITING = QStringLiteral("waiting for ticks…");

// The zero prices are what fmtMonitor turns into dashes, so a watched symbol without a quote shows
// its name and dashes until a tick replaces the row.
core::Quote placeholder(const QString& symbol)
{
    return core::Quote { symbol, 0, 0, 0, 0, QStringLiteral("—") };
}

// Both the full sort in monitorRows and the binary search in onQuote use this order. If they
// differed, upper_bound would search a list that is not sorted by its own rule and new rows would
// land in the wrong place.
bool symbolBefore(const core::Quote& a, const core::Quote& b)
{
    return QString::localeAwareCompare(a.symbol, b.symbol) < 0;
}
} // namespace

// The quotes come in by value, so sorting reorders a local copy and not the caller's list.
QList<core::Quote> monitorRows(QList<core::Quote> quotes, const QStringList& watchlist)
{
    if (watchlist.isEmpty()) {
        std::sort(quotes.begin(), quotes.end(), symbolBefore);
        return quotes;
    }
    // One pass maps symbol to index, so each watched symbol is a hash lookup rather than a scan of
    // the quotes.
    QHash<QString, qsizetype> at;
    at.reserve(quotes.size());
    for (qsizetype i = 0; i < quotes.size(); ++i)
        at.insert(quotes[i].symbol, i);
    QList<core::Quote> rows;
    rows.reserve(watchlist.size());
    for (const QString& symbol : watchlist) {
        const auto it = at.constFind(symbol);
        // For quotes AAPL and MSFT and the watchlist MSFT, TSLA, the result is the MSFT quote
        // followed by a TSLA placeholder; AAPL is left out.
        rows.append(it == at.cend() ? placeholder(symbol) : quotes[*it]);
    }
    return rows;
}

QString fmtMonitor(double value)
{
    // The comparison is exact: 0.001 is not zero and goes through the number format.
    return value == 0 ? QStringLiteral("—") : core::fmtNumber(value, 2, 2);
}

MonitorModel::MonitorModel(const core::GatewayState& state, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(state)
{
    connect(&state, &core::GatewayState::watchlistChanged, this, &MonitorModel::rebuild);
    connect(&state, &core::GatewayState::quoteChanged, this, &MonitorModel::onQuote);
    // Fills the rows from quotes the state already holds. A waitingChanged emitted here reaches no
    // listener yet, which is why the Watchlist constructor sets its span and widths itself.
    rebuild();
}

void MonitorModel::rebuild()
{
    // Read before the rows are replaced, since waiting() is computed from m_rows and would
    // otherwise report the new state on both sides of the comparison below.
    const bool wasWaiting = waiting();
    beginResetModel();
    m_rows = monitorRows(m_state.quotes(), m_state.watchlist());
    // Row numbers of the old list are meaningless after a rebuild, and symbols that left must no
    // longer be found by onQuote.
    m_rowOf.clear();
    for (int i = 0; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows[i].symbol, i);
    endResetModel();
    if (wasWaiting != waiting())
        emit waitingChanged(waiting());
}

void MonitorModel::onQuote(const QString& symbol)
{
    const core::Quote* quote = m_state.quote(symbol);
    if (!quote)
        return;
    const auto it = m_rowOf.constFind(symbol);
    if (it != m_rowOf.cend()) {
        m_rows[*it] = *quote;
        // The symbol cell is left out because a tick cannot change it. The range from Last to
        // Source is also what the widget walks to widen columns.
        emit dataChanged(index(*it, Last), index(*it, Source), { Qt::DisplayRole });
        return;
    }
    if (!m_state.watchlist().isEmpty())
        return; // not watched: not shown
    // A new symbol joins the sorted list; the rows after it shift by one.
    const auto pos = std::upper_bound(m_rows.begin(), m_rows.end(), *quote, symbolBefore);
    // With rows AAPL and MSFT, a first quote for GOOG gives row 1, and MSFT moves from row 1 to
    // row 2.
    const int row = int(pos - m_rows.begin());
    const bool wasWaiting = waiting();
    // While waiting, rowCount already reports 1 for the message row. Announcing an insert would
    // promise the view two rows where there is still one, so the first quote goes through a reset
    // instead.
    if (wasWaiting)
        beginResetModel();
    else
        beginInsertRows({}, row, row);
    m_rows.insert(row, *quote);
    // Starts at the inserted row: it adds the new symbol and overwrites the numbers of those
    // behind it, while rows in front keep theirs.
    for (int i = row; i < m_rows.size(); ++i)
        m_rowOf.insert(m_rows[i].symbol, i);
    if (wasWaiting) {
        endResetModel();
        emit waitingChanged(false);
    } else {
        endInsertRows();
    }
}

int MonitorModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // The waiting message counts as a row although m_rows is empty, so callers must check
    // waiting() before using a row number to index m_rows.
    return waiting() ? 1 : int(m_rows.size());
}

int MonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant MonitorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    // Has to come before m_rows is indexed, because in this state row 0 exists for the view but
    // not in the list. Only the first cell carries text; updateSpan stretches it over the whole
    // row.
    if (waiting()) {
        if (index.column() != Symbol)
            return {};
        if (role == Qt::DisplayRole)
            return WAITING;
        if (role == Qt::ForegroundRole)
            return theme::MUTED;
        return {};
    }
    const core::Quote& q = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case Symbol:
            return q.symbol;
        case Last:
            return fmtMonitor(q.price);
        case Bid:
            return fmtMonitor(q.bid);
        case Ask:
            return fmtMonitor(q.ask);
        case Source:
            return q.source;
        }
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment(index.column() == Symbol ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter));
    case Qt::ForegroundRole:
        switch (index.column()) {
        case Symbol:
            return theme::AMBER;
        case Last:
            return theme::WHITE;
        case Source:
            return theme::MUTED;
        default:
            return theme::TEXT;
        }
    case Qt::FontRole:
        if (index.column() == Last)
            return theme::font(13, QFont::DemiBold);
        return {};
    }
    return {};
}

QVariant MonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        // Listed in Column order; section is used as an index, so it must lie between 0 and 4.
        static const char* const titles[] = { "SYMBOL", "LAST", "BID", "ASK", "SRC" };
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment(section == Symbol ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

Watchlist::Watchlist(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_model(new MonitorModel(state, this))
    , m_table(new QTableView(this))
{
    m_table->setModel(m_model);
    m_table->setFont(theme::font(13));
    m_table->horizontalHeader()->setFont(theme::font(13, QFont::Medium));
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // Columns are as wide as their widest value, so prices are never cut; they are measured
    // when the set of rows changes and widened only when a tick brings a longer value (never
    // measuring every row per tick, which is what makes a table slow). SRC takes what is left
    // and the table scrolls sideways when the column is narrower than the figures.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(24);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    connect(m_model, &MonitorModel::waitingChanged, this, &Watchlist::updateSpan);
    // A reset can replace the rows without changing the waiting state, so the span and the widths
    // are redone here and not just on waitingChanged.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        updateSpan(m_model->waiting());
        sizeTextColumns();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &Watchlist::sizeTextColumns);
    connect(m_model, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& from, const QModelIndex& to) {
            for (int column = from.column(); column <= to.column(); ++column)
                widenFor(from.row(), column);
        });
    // The model filled itself before the connections above existed, so its first state is applied
    // by hand.
    updateSpan(m_model->waiting());
    sizeTextColumns();
}

int Watchlist::cellWidth(int row, int column) const
{
    const QModelIndex index = m_model->index(row, column);
    const QVariant font = m_model->data(index, Qt::FontRole);
    // Last is drawn in a heavier font that the model supplies. Measuring it with the table's font
    // could make the column too narrow; the other columns return no font and use the table's.
    const QFontMetrics metrics(font.isValid() ? font.value<QFont>() : m_table->font());
    return metrics.horizontalAdvance(m_model->data(index, Qt::DisplayRole).toString()) + CELL_PADDING;
}

void Watchlist::widenFor(int row, int column)
{
    if (m_model->waiting() || column == Source)
        return;
    // Figures are fixed-width: only a value with more characters than any seen can need more room.
    const qsizetype chars
        = m_model->data(m_model->index(row, column), Qt::DisplayRole).toString().size();
    // This is the cheap exit on most ticks: if the longest text so far had 6 characters, a new one
    // of 5 or 6 stops here without font measuring.
    if (chars <= m_widestChars[column])
        return;
    m_widestChars[column] = chars;
    QHeaderView* header = m_table->horizontalHeader();
    const int needed = cellWidth(row, column);
    // More characters need not mean a wider column, since the header title may already have
    // claimed more room. The column is never narrowed here.
    if (needed > header->sectionSize(column))
        header->resizeSection(column, needed);
}

void Watchlist::sizeTextColumns()
{
    QHeaderView* header = m_table->horizontalHeader();
    const QFontMetrics headerMetrics(header->font());
    // Source is skipped because the stretched last section takes the remaining width.
    for (int column = Symbol; column < Source; ++column) {
        int width = headerMetrics.horizontalAdvance(
                        m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString())
            + CELL_PADDING;
        // Forgetting the old maximum lets a column shrink after its longest value has gone. The
        // count is rebuilt in the same pass as the width, so widenFor continues from the rows now
        // shown.
        m_widestChars[column] = 0;
        if (!m_model->waiting()) {
            for (int row = 0; row < m_model->rowCount(); ++row) {
                width = std::max(width, cellWidth(row, column));
                m_widestChars[column] = std::max(m_widestChars[column],
                    m_model->data(m_model->index(row, column), Qt::DisplayRole).toString().size());
            }
        }
        header->resizeSection(column, width);
    }
}

void Watchlist::updateSpan(bool waiting)
{
    // A leftover span would hide the other cells of row 0 once real quotes arrive, so it is
    // cleared in either state.
    m_table->clearSpans();
    if (waiting)
        m_table->setSpan(0, 0, 1, ColumnCount);
}

} // namespace verdanix::ui
