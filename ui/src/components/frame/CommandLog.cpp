/*
 * Shows the gateway state's log as a list of wrapped rows, rebuilt from the state's lines and
 * repeat counts on each logChanged. A delegate measures and paints the rows through the same
 * layoutRow(), and the two must agree on width and font or text would be cut off. The measuring
 * width comes from the viewport, so a change of width schedules a new layout. logRowLines() runs
 * the same routine to give the breaks as strings.
 */
#include "CommandLog.h"

#include "theme.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

// The log is dense monospace-like history, a step under the body size.
constexpr int LOG_PX = 12;

} // namespace

namespace {
constexpr int ROW_PAD_PX = 2; // above and below the text
constexpr int RULE_PX = 1;

void layoutRow(QTextLayout& layout, int width)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A view that has no size yet may pass 0 or less; the floor of 1 keeps the line width
        // positive.
        line.setLineWidth(std::max(1, width));
        // QTextLayout does not stack lines by itself: three lines of 15 px go to y 0, 15 and 30,
        // and without the sum they would overlap.
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

/// Paints a row as wrapped text over a 1 px rule; the item view's own text layout wraps only at
/// blanks and cuts a long word off.
class LogRowDelegate final : public QStyledItemDelegate
{
public:
    explicit LogRowDelegate(CommandLog* log)
        : QStyledItemDelegate(log)
        , m_log(log)
    { }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int width = m_log->textWidth();
        QTextLayout layout(index.data(Qt::DisplayRole).toString(), option.font);
        layoutRow(layout, width);
        // Rounded up so that the last line is not clipped: two lines of 14.4 px give 28.8, so 29,
        // and the row is 29 + 4 + 1 = 34 px high.
        const int text = int(std::ceil(layout.boundingRect().height()));
        return QSize(width, text + 2 * ROW_PAD_PX + RULE_PX);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override
    {
        // The painter is shared with the view's other rows, so the pen set here must not leak into
        // them.
        painter->save();
        const QVariant foreground = index.data(Qt::ForegroundRole);
        painter->setPen(foreground.isValid() ? foreground.value<QBrush>().color() : theme::TEXT);
        QTextLayout layout(index.data(Qt::DisplayRole).toString(), option.font);
        layoutRow(layout, option.rect.width());
        layout.draw(painter, QPointF(option.rect.left(), option.rect.top() + ROW_PAD_PX));
        // QRect::bottom() is the last pixel row inside the rectangle: for a row at top 0 and 34 px
        // high it is 33, and the rule is drawn at y 33.
        painter->fillRect(QRect(option.rect.left(), option.rect.bottom() + 1 - RULE_PX,
                              option.rect.width(), RULE_PX),
            theme::ROW);
        painter->restore();
    }

private:
    CommandLog* m_log;
};
} // namespace

QStringList logRowLines(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    layoutRow(layout, width);
    QStringList lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        lines << text.mid(line.textStart(), line.textLength());
    }
    return lines;
}

QString logRowText(const QString& line, int repeats)
{
    return repeats > 1 ? line + QStringLiteral(" ×") + QString::number(repeats) : line;
}

// The state is kept by reference and must outlive the widget. The first refresh() is called by
// hand because logChanged reports later changes alone.
CommandLog::CommandLog(const core::GatewayState& state, QWidget* parent)
    : QListWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("CommandLog"));
    theme::setFont(this, LOG_PX);
    setItemDelegate(new LogRowDelegate(this));
    setWordWrap(true);
    setTextElideMode(Qt::ElideNone);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    connect(&state, &core::GatewayState::logChanged, this, &CommandLog::refresh);
    refresh();
}

int CommandLog::textWidth() const { return std::max(1, viewport()->width()); }

void CommandLog::resizeEvent(QResizeEvent* event)
{
    // A scroll area receives its viewport's resize events here, so a scroll bar that takes room
    // from the text also counts as a change of width.
    QListWidget::resizeEvent(event);
    // Row heights follow the width: the rows are measured again at the new one.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

QStringList CommandLog::rows() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

void CommandLog::refresh()
{
    clear();
    if (m_state.log().isEmpty()) {
        // Passing the list as parent already adds the item, so there is no addItem() call.
        auto* empty = new QListWidgetItem(QStringLiteral("type a command below…"), this);
        empty->setForeground(theme::MUTED);
        return;
    }
    // At most 100 short lines: rebuilding is cheaper than tracking the shift.
    const QStringList& lines = m_state.log();
    const QList<int>& repeats = m_state.logRepeats();
    // A line without a matching count is taken as written once. A count of 3 shows "help" as "help
    // ×3".
    for (qsizetype i = 0; i < lines.size(); ++i)
        addItem(logRowText(lines[i], i < repeats.size() ? repeats[i] : 1));
}

} // namespace verdanix::ui
