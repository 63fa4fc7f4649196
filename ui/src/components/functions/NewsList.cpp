#include "components/functions/NewsList.h"

#include "FocusStyle.h"
#include "components/functions/NewsHeadline.h"
#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "lib/bidi.h"
#include "lib/format.h"
#include "theme.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include <algorithm>
#include <utility>

namespace verdanix::ui {

namespace {
constexpr int META_PX = 10;
constexpr int HEADLINE_PX = 12;
constexpr int ROW_PAD_H = 12;
constexpr int ROW_PAD_V = 4;
constexpr int ROW_GAP = 8;
/// The least a headline keeps beside its meta parts before it goes under them.
constexpr int HEADLINE_MIN_PX = 160;
/// The least room of the symbol and of the tone glyph, so the headlines of a list line up.
constexpr int SYMBOL_MIN_PX = 56;
constexpr int TONE_MIN_PX = 10;

/// Measures and paints the rows of a news list at the width of its view.
class NewsDelegate final : public QStyledItemDelegate
{
public:
    explicit NewsDelegate(NewsList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    { }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        // As wide as the view, so each row wraps its headline at the width it is painted.
        const NewsEntry& entry = m_list->newsModel()->entry(index.row());
        const int width = std::max(m_list->viewport()->width(), entry.minimumWidth());
        const QMargins pad = m_list->rowPadding(index.row());
        return { width, entry.height(width) + pad.top() + pad.bottom() };
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        m_list->newsModel()
            ->entry(index.row())
            .paint(*painter, option.rect - m_list->rowPadding(index.row()),
                m_list->hoveredRow() == index.row());
    }

private:
    NewsList* m_list;
};
} // namespace

QString newsTime(double tsMs)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(qint64(tsMs)).toLocalTime();
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(at, QStringLiteral("MMM dd, HH:mm"));
}

QString sentimentText(double score)
{
    return core::fmt::plusSign(score, 2) + core::fmt::fixed(score, 2);
}

NewsRow newsRow(const core::NewsItem& item)
{
    NewsRow row;
    row.time = newsTime(item.ts);
    row.symbol = item.symbol.isEmpty() ? QStringLiteral("MKT") : item.symbol;
    if (item.tone == QLatin1String("pos")) {
        row.glyph = QStringLiteral("▲");
        row.tone = NewsTone::Pos;
    } else if (item.tone == QLatin1String("neg")) {
        row.glyph = QStringLiteral("▼");
        row.tone = NewsTone::Neg;
    } else {
        row.glyph = QStringLiteral("·");
    }
    row.headline = item.headline;
    row.tooltip = item.source + QStringLiteral(" · sentiment ") + sentimentText(item.score);
    row.url = item.url;
    return row;
}

NewsEntry::NewsEntry(NewsRow row)
    : m_row(std::move(row))
    , m_headline(core::isolated(m_row.headline))
{
    // Measured as a one-line label measures its text.
    const QFontMetrics meta(theme::font(META_PX));
    const auto measure = [&meta](const QString& text) {
        return meta.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft | Qt::AlignTop, text);
    };
    const QRect time = measure(m_row.time);
    const QRect symbol = measure(m_row.symbol);
    const QRect tone = measure(m_row.glyph);
    m_timeWidth = time.width();
    m_symbolWidth = std::max(symbol.width(), SYMBOL_MIN_PX);
    m_toneWidth = std::max(tone.width(), TONE_MIN_PX);
    m_metaHeight = std::max({ time.height(), symbol.height(), tone.height() });
}

QString NewsEntry::accessibleName() const
{
    return m_row.symbol + QLatin1Char(' ') + m_row.time + QStringLiteral(": ") + m_row.headline;
}

int NewsEntry::height(int width) const
{
    for (const Measured& m : m_measured)
        if (m.width == width)
            return m.height;
    Measured& slot = m_measured[m_nextMeasured];
    m_nextMeasured = (m_nextMeasured + 1) % int(m_measured.size());
    slot = { width, parts(width, true).height };
    return slot.height;
}

int NewsEntry::minimumWidth() const { return metaWidth() + 2 * ROW_PAD_H; }

int NewsEntry::metaWidth() const { return m_timeWidth + m_symbolWidth + m_toneWidth + 3 * ROW_GAP; }

NewsEntry::Parts NewsEntry::parts(int width, bool measure) const
{
    // The headline beside its time, symbol and tone while it keeps a readable width; in a
    // narrower panel it goes under them and takes the whole row. Beside it the small parts sit
    // lower by the difference of the ascents, so all stand on one baseline.
    const int inner = std::max(1, width - 2 * ROW_PAD_H);
    const bool oneLine = metaWidth() + HEADLINE_MIN_PX <= inner;
    const int drop = QFontMetrics(theme::font(HEADLINE_PX)).ascent()
        - QFontMetrics(theme::font(META_PX)).ascent();
    const int metaTop = ROW_PAD_V + (oneLine ? drop : 0);
    Parts at;
    int x = ROW_PAD_H;
    for (const auto& [part, w] : { std::pair { &at.time, m_timeWidth },
             std::pair { &at.symbol, m_symbolWidth }, std::pair { &at.tone, m_toneWidth } }) {
        *part = QRect(x, metaTop, w, m_metaHeight);
        x += w + ROW_GAP;
    }
    const int metaBottom = metaTop + m_metaHeight;
    const int headLeft = oneLine ? x : ROW_PAD_H;
    const int headTop = oneLine ? ROW_PAD_V : metaBottom + 2;
    const int headWidth = oneLine ? ROW_PAD_H + inner - x : inner;
    const int headHeight
        = measure ? headlineHeight(m_headline, theme::font(HEADLINE_PX), headWidth) : 0;
    at.headline = QRect(headLeft, headTop, headWidth, headHeight);
    at.height = std::max(metaBottom, headTop + headHeight) + ROW_PAD_V;
    return at;
}

void NewsEntry::paint(QPainter& p, const QRect& rect, bool hovered) const
{
    p.save();
    if (hovered)
        p.fillRect(rect, theme::ROW);
    p.fillRect(QRect(rect.left(), rect.bottom(), rect.width(), 1), theme::ROW);
    p.translate(rect.topLeft());
    const Parts at = parts(rect.width(), false);
    const auto ink = [](Tone tone) { return toneColor(tone, theme::TEXT); };
    // Each part has the room its text measured; a text that did not fit would show, not be cut.
    // Centred in its line's height the time and symbol sit where a label put them, a fraction
    // of a pixel below the glyph.
    constexpr int flags = Qt::TextDontClip;
    p.setFont(theme::font(META_PX));
    p.setPen(ink(Tone::Faint));
    p.drawText(at.time, Qt::AlignLeft | Qt::AlignVCenter | flags, m_row.time);
    p.setPen(ink(Tone::Amber));
    p.drawText(at.symbol, Qt::AlignLeft | Qt::AlignVCenter | flags, m_row.symbol);
    switch (m_row.tone) {
    case NewsTone::Pos:
        p.setPen(ink(Tone::Pos));
        break;
    case NewsTone::Neg:
        p.setPen(ink(Tone::Neg));
        break;
    case NewsTone::Neutral:
        p.setPen(theme::FAINT);
        break;
    }
    p.drawText(at.tone, Qt::AlignHCenter | Qt::AlignTop | flags, m_row.glyph);
    p.setPen(ink(hovered ? Tone::White : Tone::Text));
    drawHeadline(
        p, m_headline, theme::font(HEADLINE_PX), at.headline.topLeft(), at.headline.width());
    p.restore();
}

void NewsModel::sync(const QList<core::NewsItem>& shown)
{
    // A live headline comes in at the top and, at the cap, the oldest goes: only those two rows
    // change, and the rows of items still shown keep their place and their measures.
    int at = 0; // the first row not yet settled; the rows above it equal shown's first ones
    qsizetype next = 0;
    while (next < shown.size()) {
        qsizetype match = at;
        while (match < m_items.size() && !(m_items[match] == shown[next]))
            ++match;
        if (match > at && match < m_items.size()) {
            beginRemoveRows({}, at, int(match) - 1);
            m_items.remove(at, match - at);
            m_entries.remove(at, match - at);
            endRemoveRows();
        }
        if (match < m_items.size()) {
            ++at;
            ++next;
            continue;
        }
        // The new items that come before the next held one arrive as one insertion.
        qsizetype run = next + 1;
        while (run < shown.size()
            && std::none_of(m_items.cbegin() + at, m_items.cend(),
                [&](const core::NewsItem& held) { return held == shown[run]; }))
            ++run;
        beginInsertRows({}, at, at + int(run - next) - 1);
        for (qsizetype i = next; i < run; ++i) {
            m_items.insert(at + (i - next), shown[i]);
            m_entries.insert(at + (i - next), NewsEntry(newsRow(shown[i])));
        }
        endInsertRows();
        at += int(run - next);
        next = run;
    }
    if (at < m_items.size()) {
        beginRemoveRows({}, at, int(m_items.size()) - 1);
        m_items.remove(at, m_items.size() - at);
        m_entries.remove(at, m_entries.size() - at);
        endRemoveRows();
    }
}

int NewsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NewsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const NewsEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.accessibleName();
    case Qt::ToolTipRole:
        return theme::plainToolTip(entry.row().tooltip);
    case Qt::AccessibleDescriptionRole:
        return entry.row().tooltip;
    default:
        return {};
    }
}

NewsList::NewsList(NewsModel* model, QWidget* parent)
    : QListView(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("NewsList"));
    setModel(model);
    setItemDelegate(new NewsDelegate(this));
    setFrameShape(QFrame::NoFrame);
    // The list scrolls its rows itself, its bar at the panel's edge as the panel's was; the
    // padding above and below belongs to the first and the last row, so it scrolls with them.
    setViewportMargins(style::BODY.left(), 0, style::BODY.right(), 0);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as tall as their headline wraps, and wrap again when the view's width changes.
    setUniformItemSizes(false);
    setWordWrap(true);
    // Reached by Tab; a click opens an article and leaves the keyboard where the user types.
    setFocusPolicy(Qt::TabFocus);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::PointingHandCursor);
    // The panel's colour shows through, as it did behind the rows.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &NewsList::holdPlace);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &NewsList::holdPlace);
    connect(model, &QAbstractItemModel::rowsInserted, this, &NewsList::keepPlace);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &NewsList::keepPlace);
}

QMargins NewsList::rowPadding(int row) const
{
    return { 0, row == 0 ? style::BODY.top() : 0, 0,
        row == m_model->rowCount() - 1 ? style::BODY.bottom() : 0 };
}

QRect NewsList::rowRect(const QModelIndex& index) const
{
    return visualRect(index) - rowPadding(index.row());
}

QModelIndex NewsList::rowAt(const QPoint& at) const
{
    const QModelIndex index = indexAt(at);
    return index.isValid() && rowRect(index).contains(at) ? index : QModelIndex();
}

void NewsList::holdPlace()
{
    // At the top a new headline shows where the user looks; further down the rows being read
    // stay put.
    m_anchor = verticalScrollBar()->value() > 0 ? indexAt(QPoint(0, 0)) : QModelIndex();
    m_anchorTop = m_anchor.isValid() ? visualRect(m_anchor).top() : 0;
}

void NewsList::keepPlace()
{
    if (m_anchor.isValid()) {
        executeDelayedItemsLayout();
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + visualRect(m_anchor).top() - m_anchorTop);
    }
    m_anchor = QPersistentModelIndex();
    // What is under the pointer now.
    if (m_pointer.x() >= 0) {
        executeDelayedItemsLayout();
        setHover(rowAt(m_pointer));
    }
}

void NewsList::setHover(const QModelIndex& index)
{
    if (index == m_hover)
        return;
    if (m_hover.isValid())
        viewport()->update(visualRect(m_hover));
    m_hover = index;
    if (m_hover.isValid())
        viewport()->update(visualRect(m_hover));
}

bool NewsList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        m_pointer = { -1, -1 };
        setHover({});
    }
    return QListView::viewportEvent(event);
}

void NewsList::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    // The wheel moves the rows under a pointer that stays put.
    if (m_pointer.x() >= 0)
        setHover(rowAt(m_pointer));
}

void NewsList::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->position().toPoint();
    setHover(rowAt(m_pointer));
    event->accept();
}

void NewsList::mousePressEvent(QMouseEvent* event)
{
    // The view's own press would move its current row and start a selection; a click here only
    // opens the row it was released on.
    m_pressed
        = event->button() == Qt::LeftButton ? rowAt(event->position().toPoint()) : QModelIndex();
    event->accept();
}

void NewsList::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void NewsList::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex at = rowAt(event->position().toPoint());
    const bool click = event->button() == Qt::LeftButton && m_pressed.isValid() && at == m_pressed;
    m_pressed = QPersistentModelIndex();
    event->accept();
    if (click)
        emit rowClicked(at.row());
}

void NewsList::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // The keyboard starts on the first row in view.
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !viewport()->rect().intersects(visualRect(current))) {
        const QModelIndex top = indexAt(QPoint(1, 1));
        if (top.isValid())
            selectionModel()->setCurrentIndex(top, QItemSelectionModel::NoUpdate);
    }
}

void NewsList::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int row = currentIndex().row();
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        if (currentIndex().isValid())
            emit rowClicked(row);
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Past the first or the last row the list's owner decides.
        if ((event->key() == Qt::Key_Up && row <= 0)
            || (event->key() == Qt::Key_Down && row >= m_model->rowCount() - 1)) {
            event->ignore();
            return;
        }
        [[fallthrough]];
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QListView::keyPressEvent(event);
        return;
    default:
        // Not the view's own keys: letters would jump the current row to a matching headline.
        QWidget::keyPressEvent(event);
    }
}

void NewsList::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    const QModelIndex current = currentIndex();
    if (!hasFocus() || !current.isValid())
        return;
    QPainter painter(viewport());
    FocusStyle::drawFocusMark(painter, this, rowRect(current));
}

} // namespace verdanix::ui
