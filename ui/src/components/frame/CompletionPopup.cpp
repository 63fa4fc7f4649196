/*
 * Lists completions in a frameless window that takes no focus, with one clickable row widget per
 * offer above a status line. setCompletions() rebuilds the rows, moveCurrent() steps through them,
 * and both mark the current row through setCurrent(). The completions and the row widgets are
 * parallel lists, and a click reports the shared index through activated. placeAt() measures rows
 * and status, so it has to run again after setCompletions().
 */
#include "CompletionPopup.h"

#include "components/panel/Tone.h"
#include "components/panel/ViewStyle.h"
#include "theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace verdanix::ui {

namespace {

// Rows are dense so many fit; the column's 1 px leaves the popup's border visible around them.
constexpr QMargins COMPLETION_ROW { 10, 3, 10, 3 };
constexpr QMargins INSIDE_BORDER { 1, 1, 1, 1 };

} // namespace

namespace {

/// One offer; a click on it is reported once the button is released over it.
class CompletionRow final : public QWidget
{
public:
    CompletionRow(const Completion& completion, std::function<void()> onClick, QWidget* parent)
        : QWidget(parent)
        , m_onClick(std::move(onClick))
    {
        // A plain QWidget subclass does not paint its style sheet background without this
        // attribute.
        setAttribute(Qt::WA_StyledBackground);
        theme::setRole(this, "completion-row");
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(COMPLETION_ROW);
        row->setSpacing(12);
        auto* text = theme::plainLabel(completion.text, this);
        text->setObjectName(QStringLiteral("text"));
        applyFont(text, style::SYMBOL);
        setTone(text, Tone::Amber);
        // Room for eight wide letters makes the details line up in a column; a longer text pushes
        // its own detail to the right.
        text->setMinimumWidth(text->fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM")));
        auto* detail = theme::plainLabel(completion.detail, this);
        detail->setObjectName(QStringLiteral("detail"));
        applyFont(detail, style::HINT);
        setTone(detail, Tone::Muted);
        // The detail's own width is ignored, so a long name is cut at the row's edge instead of
        // widening a list that has no horizontal scroll bar.
        detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(text);
        row->addWidget(detail, 1);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        m_pressed = event->button() == Qt::LeftButton;
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Needs a left press on this same row first; dragging off the row before letting go
        // cancels the click.
        const bool click = m_pressed && event->button() == Qt::LeftButton
            && rect().contains(event->position().toPoint());
        m_pressed = false;
        event->accept();
        if (click && m_onClick)
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

} // namespace

// The ToolTip flag makes this a top-level window even though it has a parent, which still owns it.
// m_rows is built on m_rowsHost, so the class must go on declaring m_rowsHost first.
CompletionPopup::CompletionPopup(QWidget* parent)
    : QFrame(parent,
        Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
    , m_scroll(new QScrollArea(this))
    , m_rowsHost(new QWidget)
    , m_rows(new QVBoxLayout(m_rowsHost))
    , m_status(theme::plainLabel(QString(), this))
{
    setObjectName(QStringLiteral("CompletionPopup"));
    // Shown without becoming the active window, and nothing in it can take the focus: keys keep
    // going to the command bar, which steers the list.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_rowsHost->setObjectName(QStringLiteral("rows"));
    m_rows->setContentsMargins(style::FLUSH);
    m_rows->setSpacing(0);
    // The stretch stays behind the rows, which are inserted at their own index, and so keeps a
    // short list packed at the top.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    m_status->setObjectName(QStringLiteral("status"));
    applyFont(m_status, style::HINT);
    m_status->setContentsMargins(style::BAR_ROW);
    m_status->hide();
    auto* column = new QVBoxLayout(this);
    // The popup is exactly as high as its rows: a window's layout would otherwise hold it to the
    // scroll area's minimum, which makes a popup opened above the bar grow down over it.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(INSIDE_BORDER);
    column->setSpacing(0);
    column->addWidget(m_scroll, 1);
    column->addWidget(m_status);
}

void CompletionPopup::setCompletions(
    const QList<Completion>& completions, const QString& status, bool failed)
{
    // Copied before the lists are replaced, because the current offer is looked up in the old one.
    const std::optional<Completion> was = current();
    // Deleting a widget also takes it out of its layout, so just the stretch is left and the new
    // rows can be inserted from index 0.
    qDeleteAll(m_rowWidgets);
    m_rowWidgets.clear();
    m_completions = completions;
    for (int i = 0; i < completions.size(); ++i) {
        auto* row = new CompletionRow(
            completions[i], [this, i] { emit activated(i); }, m_rowsHost);
        m_rows->insertWidget(i, row);
        m_rowWidgets.append(row);
    }
    int row = completions.isEmpty() ? -1 : 0;
    if (was) {
        // Compares the text alone, so the highlight follows an offer whose kind, detail or
        // position has changed: if "BTC-USD" moves from row 2 to row 0, row 0 becomes current.
        const auto same = std::find_if(completions.begin(), completions.end(),
            [&](const Completion& c) { return c.text == was->text; });
        if (same != completions.end())
            row = int(same - completions.begin());
    }
    // The old index belongs to deleted rows, so setCurrent() must not take it for a new row to
    // unmark.
    m_current = -1;
    setCurrent(row);
    m_status->setText(status);
    setTone(m_status, failed ? Tone::Neg : Tone::Muted);
    m_status->setVisible(!status.isEmpty());
}

std::optional<Completion> CompletionPopup::current() const
{
    if (m_current < 0 || m_current >= m_completions.size())
        return std::nullopt;
    return m_completions[m_current];
}

void CompletionPopup::moveCurrent(int delta)
{
    // Without rows the upper bound would be -1, below the lower one, which std::clamp does not
    // allow. With three rows, moving down from row 2 gives 3, held at 2.
    if (m_completions.isEmpty())
        return;
    setCurrent(std::clamp(m_current + delta, 0, int(m_completions.size()) - 1));
}

// Unmarks the old row before marking the new one, so at most one is highlighted. A row of -1
// leaves none current.
void CompletionPopup::setCurrent(int row)
{
    if (m_current >= 0 && m_current < m_rowWidgets.size())
        theme::setStyleState(m_rowWidgets[m_current], "current", false);
    m_current = row;
    if (row < 0 || row >= m_rowWidgets.size())
        return;
    theme::setStyleState(m_rowWidgets[row], "current", true);
    // Keeps the current row in sight when the keys move past the rows that fit.
    m_scroll->ensureWidgetVisible(m_rowWidgets[row], 0, 0);
}

void CompletionPopup::placeAt(const QRect& anchor)
{
    int rowsHeight = 0;
    for (int i = 0; i < std::min<int>(m_rowWidgets.size(), MAX_VISIBLE_ROWS); ++i)
        rowsHeight += m_rowWidgets[i]->sizeHint().height();
    // isVisibleTo() tells whether the status would show along with the popup; isVisible() would be
    // false while the popup itself is still hidden.
    const int statusHeight = m_status->isVisibleTo(this) ? m_status->sizeHint().height() : 0;
    // The 2 is the top and bottom pixel of INSIDE_BORDER. Ten rows of 20 px and a status of 16 px
    // make 218 px.
    QRect frame(
        anchor.bottomLeft() + QPoint(0, 1), QSize(anchor.width(), 2 + rowsHeight + statusHeight));
    const QScreen* screen = QGuiApplication::screenAt(anchor.center());
    // No screen is found when the anchor's centre lies outside them all.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Flips above when the bottom overflows and there is room at the top. With an anchor at y
        // 900, 30 px high, and a room of 0 to 1079, a 218 px popup would end at 1147, so it moves
        // to 682 to 899. If it fits neither way, it stays below.
        if (frame.bottom() > room.bottom() && anchor.top() - frame.height() >= room.top())
            frame.moveBottom(anchor.top() - 1);
        if (frame.right() > room.right())
            frame.moveRight(room.right());
        // Checked after the right edge, so a popup wider than the screen keeps its left side,
        // where the texts start, in view.
        if (frame.left() < room.left())
            frame.moveLeft(room.left());
    }
    setGeometry(frame);
}

} // namespace verdanix::ui
