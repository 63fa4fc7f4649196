#pragma once

#include <QHeaderView>
#include <QList>
#include <QStyledItemDelegate>

#include <array>

namespace verdanix::ui {

/// The monitor's columns, left to right.
enum MonitorColumn { MonitorSymbol, MonitorLast, MonitorBid, MonitorAsk, MonitorSource };
inline constexpr int MONITOR_COLUMNS = 5;

/// One size of the monitor's cells: the font of cells and titles, and the padding on each side
/// of a cell's text.
struct MonitorStep
{
    int fontPx;
    int padPx;
};

/// The sizes the monitor tries, in order. The first is the terminal's table cell (13 px type,
/// 10 px either side); a right column too narrow for every figure at it takes the tighter
/// paddings first and the smaller type only after, so that a figure is always whole.
inline constexpr MonitorStep MONITOR_STEPS[] = {
    { .fontPx = 13, .padPx = 10 },
    { .fontPx = 13, .padPx = 6 },
    { .fontPx = 13, .padPx = 4 },
    { .fontPx = 13, .padPx = 3 },
    { .fontPx = 12, .padPx = 3 },
    { .fontPx = 11, .padPx = 3 },
    { .fontPx = 11, .padPx = 2 },
};
inline constexpr int MONITOR_STEP_COUNT = int(std::size(MONITOR_STEPS));

/// Characters of a symbol, and of a source, that stay before the "…" when they give way.
inline constexpr int MONITOR_SYMBOL_LEAST_CHARS = 4;
inline constexpr int MONITOR_SOURCE_LEAST_CHARS = 2;

/// What the columns need at one step, padding included: each column with its widest text (and
/// its title) whole, and the least the two text columns may be given, elided.
struct MonitorNeeds
{
    std::array<int, MONITOR_COLUMNS> whole {};
    int symbolLeast = 0;
    int sourceLeast = 0;
};

/// The widths the monitor gives its columns.
struct MonitorFit
{
    int step = 0; ///< index into MONITOR_STEPS
    std::array<int, MONITOR_COLUMNS> widths {};
    bool scrolls = false; ///< nothing fits: the table scrolls sideways at the last step
};

/// Fits the columns into `available` pixels with `needs[i]` the needs at MONITOR_STEPS[i]. The
/// figures (LAST, BID, ASK) are always whole. At each font size, from the largest: every text
/// whole at the widest padding that allows it; else the symbol elided (down to its least) with
/// the source whole; else both elided. The symbol column takes whatever is left over, so the
/// table spans the panel. When even the last step does not fit, the text columns get their
/// least and the table scrolls.
MonitorFit fitMonitor(const QList<MonitorNeeds>& needs, int available);

/// Draws a monitor cell: the row's background and rule as the style sheet has them, then the
/// text inside the step's padding. Figures are drawn whole, text is elided with "…".
class MonitorDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setPadding(int padPx) { m_padPx = padPx; }
    int padding() const { return m_padPx; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
        const QModelIndex& index) const override;

private:
    int m_padPx = MONITOR_STEPS[0].padPx;
};

/// The monitor's pinned header: muted titles on the panel colour over a 1 px border-colour rule,
/// inside the step's padding, elided like the cells below them.
class MonitorHeader final : public QHeaderView
{
    Q_OBJECT
public:
    explicit MonitorHeader(QWidget* parent = nullptr);
    void setPadding(int padPx);
    int padding() const { return m_padPx; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int m_padPx = MONITOR_STEPS[0].padPx;
};

} // namespace verdanix::ui
