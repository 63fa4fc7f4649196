/*
 * Shows the quotes of the gateway as a table whose columns are fitted to the panel's width.
 * MonitorModel turns quotes into ready-made cell texts: a watchlist change rebuilds its rows,
 * while a quote updates one row or, with an empty watchlist, may insert one. When a column's
 * longest text changes, the model says so, and a batcher leads to Watchlist::fit(). That measures
 * the needs of each type size, lets fitMonitor() choose a step and widths, and applies the step
 * before the widths. A viewport resize enters at the same place.
 */
#include "Watchlist.h"

#include "components/panel/CsvExport.h"
#include "components/panel/ViewStyle.h"
#include "dock/ChangeBatcher.h"

#include "lib/StartupTrace.h"
#include "lib/format.h"
#include "theme.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {
// The order is relied on beyond this enum: textsOf() fills its cells and headerData() lists its
// titles by position, and loops run from one column to another. A moved or added column has to be
// changed in all of them.
enum Column {
    Symbol = MonitorSymbol,
    Last = MonitorLast,
    Bid = MonitorBid,
    Ask = MonitorAsk,
    Source = MonitorSource,
    ColumnCount = MONITOR_COLUMNS
};

const QString WAITING = QStringLiteral("waiting for ticks…");

core::Quote placeholder(const QString& symbol)
{
    // The zeros are what fmtMonitor() turns into dashes, so a watched symbol without a quote shows
    // no false price.
    return core::Quote { symbol, 0, 0, 0, 0, QStringLiteral("—") };
}

// Sorting and the later search for an insertion point share this comparison; with two different
// orders a new symbol would land in the wrong row.
bool symbolBefore(const core::Quote& a, const core::Quote& b)
{
    return QString::localeAwareCompare(a.symbol, b.symbol) < 0;
}
} // namespace

QList<core::Quote> monitorRows(QList<core::Quote> quotes, const QStringList& watchlist)
{
    // Only this mode sorts. A watchlist keeps the user's order, and quotes for symbols outside it
    // are dropped.
    if (watchlist.isEmpty()) {
        std::sort(quotes.begin(), quotes.end(), symbolBefore);
        return quotes;
    }
    // An index by symbol spares a search through all quotes for each watched symbol. If a symbol
    // came twice in the quotes, the later one would win.
    QHash<QString, qsizetype> at;
    at.reserve(quotes.size());
    for (qsizetype i = 0; i < quotes.size(); ++i)
        at.insert(quotes[i].symbol, i);
    QList<core::Quote> rows;
    rows.reserve(watchlist.size());
    for (const QString& symbol : watchlist) {
        const auto it = at.constFind(symbol);
        rows.append(it == at.cend() ? placeholder(symbol) : quotes[*it]);
    }
    return rows;
}

QString fmtMonitor(double value) { return value == 0 ? core::fmt::DASH : core::fmt::price(value); }

// The state is kept by reference and read again on later signals, so it has to outlive the model.
// The first rebuild() takes in quotes that arrived before the connections.
MonitorModel::MonitorModel(const core::GatewayState& state, QObject* parent)
    : QAbstractTableModel(parent)
    , m_state(state)
{
    connect(&state, &core::GatewayState::watchlistChanged, this, &MonitorModel::rebuild);
    connect(&state, &core::GatewayState::quoteChanged, this, &MonitorModel::onQuote);
    rebuild();
}

MonitorModel::RowTexts MonitorModel::textsOf(const core::Quote& q)
{
    return RowTexts { { q.symbol, fmtMonitor(q.price), fmtMonitor(q.bid), fmtMonitor(q.ask),
        q.source } };
}

bool MonitorModel::widen(const RowTexts& row, int first, int last)
{
    bool grew = false;
    for (int column = first; column <= last; ++column) {
        // Length in characters stands in for width, which holds for monospaced cells. Only a
        // longer text counts: "101.25" after "100.50" has six characters again and causes no new
        // layout. The loop goes on after a hit, because one quote can widen several columns.
        if (row.cells[column].size() > m_widest[column].size()) {
            m_widest[column] = row.cells[column];
            grew = true;
        }
    }
    return grew;
}

void MonitorModel::rebuild()
{
    // Read before m_rows is replaced, since waiting() looks at nothing but those rows.
    const bool wasWaiting = waiting();
    beginResetModel();
    m_rows = monitorRows(m_state.quotes(), m_state.watchlist());
    m_texts.resize(m_rows.size());
    // widen() can only grow a text, so emptying the widest texts here is what lets a column shrink
    // after its longest row has gone.
    m_widest = {};
    for (int i = 0; i < m_rows.size(); ++i) {
        m_texts[i] = textsOf(m_rows[i]);
        widen(m_texts[i], Symbol, Source);
    }
    m_idOf.clear();
    m_idOf.reserve(m_rows.size());
    m_rowOfId.resize(m_rows.size());
    m_idOfRow.resize(m_rows.size());
    for (int i = 0; i < m_rows.size(); ++i) {
        m_idOf.insert(m_rows[i].symbol, i);
        // After a rebuild ids and rows are the same numbers; they drift apart only with later
        // insertions.
        m_rowOfId[i] = i;
        m_idOfRow[i] = i;
    }
    endResetModel();
    // Sent after the reset has ended, so that a listener reading the model finds the new rows
    // complete.
    emit widestChanged();
    if (wasWaiting != waiting())
        emit waitingChanged(waiting());
}

void MonitorModel::onQuote(const QString& symbol, const core::Quote* quote)
{
    // The hash gives an id, not a row. The row has to be looked up through m_rowOfId, because
    // insertions above may have moved it.
    const auto it = m_idOf.constFind(symbol);
    if (!quote) {
        // The feed was taken away: its row goes, or a watched symbol's falls back to the
        // placeholder. Rare enough to lay the rows out afresh.
        if (it != m_idOf.cend())
            rebuild();
        return;
    }
    if (it != m_idOf.cend()) {
        const int row = m_rowOfId[*it];
        m_rows[row] = *quote;
        m_texts[row] = textsOf(*quote);
        // Starts at Last because the symbol of an existing row does not change with its quote.
        const bool grew = widen(m_texts[row], Last, Source);
        emit dataChanged(index(row, Last), index(row, Source), { Qt::DisplayRole });
        if (grew)
            emit widestChanged();
        return;
    }
    if (!m_state.watchlist().isEmpty())
        return; // not watched: not shown
    // A new symbol joins the sorted list; the rows after it shift by one.
    const auto pos = std::upper_bound(m_rows.begin(), m_rows.end(), *quote, symbolBefore);
    // The position is the first row that sorts after the new symbol: with A, C and D shown, B
    // stops at C and gets row 1.
    const int row = int(pos - m_rows.begin());
    const bool wasWaiting = waiting();
    // While waiting, rowCount() reports one row for the message although m_rows is empty.
    // Announcing an insertion would make the view count two rows where the model has one, so the
    // first quote goes through a reset.
    if (wasWaiting)
        beginResetModel();
    else
        beginInsertRows({}, row, row);
    m_rows.insert(row, *quote);
    m_texts.insert(row, textsOf(*quote));
    const bool grew = widen(m_texts[row], Symbol, Source);
    // The rows after it move down one: renumbering them is a pass over plain integers, not a
    // rehash of every symbol below, so a feed bringing hundreds of symbols stays cheap.
    const int id = int(m_rowOfId.size());
    m_idOf.insert(quote->symbol, id);
    m_rowOfId.append(row);
    m_idOfRow.insert(row, id);
    // With A and C as ids 0 and 1, B enters at row 1 with id 2. m_idOfRow becomes 0, 2, 1, and
    // this loop then moves id 1 to row 2, so m_rowOfId reads 0, 2, 1. The two lists have to stay
    // inverses of each other, or a tick would overwrite another symbol's row.
    for (int i = row + 1; i < m_idOfRow.size(); ++i)
        m_rowOfId[m_idOfRow[i]] = i;
    if (wasWaiting) {
        endResetModel();
        emit widestChanged();
        emit waitingChanged(false);
    } else {
        endInsertRows();
        if (grew)
            emit widestChanged();
    }
}

void MonitorModel::setFontPx(int px)
{
    if (px == m_fontPx)
        return;
    m_fontPx = px;
    // Only the Last column carries a font of its own, so only its cells are announced. While
    // waiting there is no quote row to announce.
    if (!waiting())
        emit dataChanged(index(0, Last), index(rowCount() - 1, Last), { Qt::FontRole });
}

int MonitorModel::rowCount(const QModelIndex& parent) const
{
    // A table's cells have no children; answering with the row count here would make the model
    // look like a tree.
    if (parent.isValid())
        return 0;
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
    // Has to come before any access to m_texts, which is empty while the view still asks for the
    // one message row.
    if (waiting()) {
        if (index.column() != Symbol)
            return {};
        if (role == Qt::DisplayRole)
            return WAITING;
        if (role == Qt::ForegroundRole)
            return theme::MUTED;
        return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        return m_texts[index.row()].cells[index.column()];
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
        // Needed because the semi-bold weight differs from the table's font. The other cells
        // return nothing and take the font applyStep() gives the table.
        if (index.column() == Last)
            return theme::font(m_fontPx, QFont::DemiBold);
        return {};
    }
    return {};
}

QVariant MonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        static const char* const titles[] = { "SYMBOL", "LAST", "BID", "ASK", "SRC" };
        return QString::fromLatin1(titles[section]);
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(
            Qt::Alignment(section == Symbol ? Qt::AlignLeft | Qt::AlignVCenter
                                            : Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

// The model fills itself in its own constructor, before this widget can hear its signals. That is
// why the constructor ends by setting the span and fitting the columns itself.
Watchlist::Watchlist(const core::GatewayState& state, QWidget* parent)
    : QWidget(parent)
    , m_model(new MonitorModel(state, this))
    , m_table(new QTableView(this))
    , m_delegate(new MonitorDelegate(m_table))
    , m_header(new MonitorHeader(m_table))
    , m_headerCorner(new QWidget)
{
    m_table->setObjectName(QStringLiteral("monitor"));
    m_table->setHorizontalHeader(m_header);
    m_table->setModel(m_model);
    const auto symbolAt = [this](const QModelIndex& index) {
        // The waiting message occupies a valid index but stands for no quote, so it yields an
        // empty symbol and the click handlers stay silent.
        return index.isValid() && !m_model->waiting() && index.row() < m_model->rows().size()
            ? m_model->rows().at(index.row()).symbol
            : QString();
    };
    connect(m_table, &QAbstractItemView::clicked, this, [this, symbolAt](const QModelIndex& at) {
        if (const QString symbol = symbolAt(at); !symbol.isEmpty())
            emit symbolClicked(symbol);
    });
    connect(
        m_table, &QAbstractItemView::doubleClicked, this, [this, symbolAt](const QModelIndex& at) {
            if (const QString symbol = symbolAt(at); !symbol.isEmpty())
                emit symbolDoubleClicked(symbol);
        });
    m_table->setItemDelegate(m_delegate);
    m_table->verticalHeader()->hide();
    m_table->setShowGrid(false);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    // The columns are laid out here, from the widest value of each: measured when the set of
    // rows changes and widened only when a tick brings a longer value (never measuring every row
    // per tick, which is what makes a table slow). Sideways scrolling is the last resort.
    m_header->setSectionResizeMode(QHeaderView::Fixed);
    m_header->setStretchLastSection(false);
    m_header->setHighlightSections(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(24);
    // The vertical scroll bar starts below the header, beside the rows it scrolls: a blank the
    // height of the header above it, in the header's colours.
    m_headerCorner->installEventFilter(this);
    // The blank is created without a parent; the scroll area takes it over here.
    m_table->addScrollBarWidget(m_headerCorner, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(style::FLUSH);
    layout->addWidget(m_table);
    core::startupMarkOnEvent(m_table->viewport(), QEvent::Paint, "quote", [this] {
        const auto& rows = m_model->rows();
        // Placeholder rows have a price of 0, so a watchlist that is laid out but has no price yet
        // does not satisfy this condition.
        return std::any_of(
            rows.begin(), rows.end(), [](const core::Quote& q) { return q.price != 0; });
    });
    CsvExport::markScope(this);
    new CsvExport(
        m_table,
        [this] {
            QList<QStringList> records = modelRecords(*m_model);
            // The waiting line is no quote.
            return m_model->waiting() ? records.mid(0, 1) : records;
        },
        QStringLiteral("market-monitor"));
    connect(m_model, &MonitorModel::waitingChanged, this, &Watchlist::updateSpan);
    // A rebuild that starts and ends without rows sends no waitingChanged, so the span is also set
    // after each reset.
    connect(
        m_model, &QAbstractItemModel::modelReset, this, [this] { updateSpan(m_model->waiting()); });
    // The model reports when a column's widest text changes: a tick or a new row that widens
    // nothing lays nothing out again, and a burst of new symbols lays them out once per turn.
    auto* relayout = new dock::ChangeBatcher(this);
    relayout->setObjectName(QStringLiteral("monitor-relayout"));
    connect(relayout, &dock::ChangeBatcher::fired, this, &Watchlist::fit);
    connect(m_model, &MonitorModel::widestChanged, relayout, &dock::ChangeBatcher::poke);
    m_table->viewport()->installEventFilter(this);
    m_header->installEventFilter(this);
    updateSpan(m_model->waiting());
    fit();
}

bool Watchlist::eventFilter(QObject* watched, QEvent* event)
{
    // Covers both a resized panel and a scroll bar that takes width from the viewport or gives it
    // back.
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        fit();
    // The blank follows the header's height, which can change with the type size, so the scroll
    // bar keeps starting level with the first row.
    if (watched == m_header && event->type() == QEvent::Resize)
        m_headerCorner->setFixedHeight(m_header->height());
    if (watched == m_headerCorner && event->type() == QEvent::Paint) {
        QPainter painter(m_headerCorner);
        const QRect r = m_headerCorner->rect();
        painter.fillRect(r, theme::PANEL);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), theme::BORDER);
    }
    return QWidget::eventFilter(watched, event);
}

QList<MonitorNeeds> Watchlist::needs() const
{
    const QString ellipsis = QStringLiteral("…");
    QList<MonitorNeeds> out;
    // One entry for each step, in the order of MONITOR_STEPS, because the step chosen from them is
    // used as an index into that list.
    for (const MonitorStep& step : MONITOR_STEPS) {
        const QFontMetrics cells(theme::font(step.fontPx));
        // These weights have to match the ones drawn: semi-bold for Last in data() and medium for
        // the header in applyStep(). Measured in a lighter weight, a figure could come out wider
        // than its column.
        const QFontMetrics last(theme::font(step.fontPx, QFont::DemiBold));
        const QFontMetrics titles(theme::font(step.fontPx, QFont::Medium));
        const int pad = 2 * step.padPx;
        MonitorNeeds n;
        for (int column = Symbol; column < ColumnCount; ++column) {
            const QFontMetrics& metrics = column == Last ? last : cells;
            const QString title
                = m_model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
            // The title counts as well as the longest value: a 48 px value under a 52 px title
            // with 6 px of padding on each side needs 64 px. Before the first quote the values are
            // empty and the titles alone decide.
            n.whole[column] = std::max(metrics.horizontalAdvance(m_model->widest()[column]),
                                  titles.horizontalAdvance(title))
                + pad;
        }
        // The least keeps a few characters and the "…"; a text narrower than that stays whole.
        n.symbolLeast = std::min(n.whole[Symbol],
            cells.horizontalAdvance(
                QString(MONITOR_SYMBOL_LEAST_CHARS, QLatin1Char('M')) + ellipsis)
                + pad);
        // The sample is made of M, a broad letter, so the minimum still leaves room for the
        // characters in a proportional font.
        n.sourceLeast = std::min(n.whole[Source],
            cells.horizontalAdvance(
                QString(MONITOR_SOURCE_LEAST_CHARS, QLatin1Char('M')) + ellipsis)
                + pad);
        out << n;
    }
    return out;
}

void Watchlist::fit()
{
    // New widths can show or hide a scroll bar, which resizes the viewport from inside this
    // call: that width is fitted again once the first has been applied.
    if (m_fitting) {
        m_refit = true;
        return;
    }
    m_fitting = true;
    // The limit ends the case where a scroll bar appears at one width and vanishes at the next,
    // which would otherwise repeat without end. Usually the first round leaves m_refit false and
    // is the last.
    for (int round = 0; round < 3; ++round) {
        m_refit = false;
        const MonitorFit fit = fitMonitor(needs(), m_table->viewport()->width());
        // m_fitted forces the first application: the chosen step may equal the one m_fit starts
        // with, although no font or padding has been set yet.
        if (fit.step != m_fit.step || !m_fitted)
            applyStep(fit.step);
        m_fit = fit;
        m_fitted = true;
        for (int column = Symbol; column < ColumnCount; ++column)
            if (m_header->sectionSize(column) != fit.widths[column])
                m_header->resizeSection(column, fit.widths[column]);
        // m_refit is set by a nested call from the event filter while the sections were being
        // resized; the next round then reads the viewport's new width.
        if (!m_refit)
            break;
    }
    m_fitting = false;
}

// Table, header, model and delegate have to move to a step together, since needs() measured the
// text and padding of all of them for it. A part left at the old size would no longer match its
// column width.
void Watchlist::applyStep(int step)
{
    const MonitorStep& s = MONITOR_STEPS[step];
    theme::setFont(m_table, s.fontPx);
    theme::setFont(m_header, s.fontPx, QFont::Medium);
    m_model->setFontPx(s.fontPx);
    m_delegate->setPadding(s.padPx);
    m_header->setPadding(s.padPx);
    m_table->viewport()->update();
}

void Watchlist::updateSpan(bool waiting)
{
    // The old span goes first: left in place once quotes arrive, it would stretch the first row's
    // symbol over all columns and hide its figures.
    m_table->clearSpans();
    if (waiting)
        m_table->setSpan(0, 0, 1, ColumnCount);
}

} // namespace verdanix::ui
