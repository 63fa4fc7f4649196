/*
 * Arranges label-over-value cells by hand, without a layout for the cells themselves, either
 * flowing at natural width or in a grid of equal columns. One routine, place, does the arithmetic
 * for both measuring and positioning, so the size reported to the parent layout follows the same
 * rules as the cells on screen. New cells and resizes position the widgets, while the size hints
 * only measure. Painting then reads the cell geometries to draw the grid rules, so it depends on
 * placement having run.
 */
#include "components/panel/Strip.h"

#include "theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace verdanix::ui {

namespace {

constexpr int ROW_GAP_PX = 8;
constexpr int CELL_GAP_PX = 28;
// Grid cells are padded inside their rules.
constexpr int GRID_PAD_H = 10;
constexpr int GRID_PAD_V = 6;

class CellWidget final : public QWidget
{
public:
    CellWidget(const StripStyle& style, QWidget* parent)
        : QWidget(parent)
        , label(theme::plainLabel(QString(), this))
        , value(new QLabel(this))
    {
        auto* column = new QVBoxLayout(this);
        const bool grid = style.minColumnPx > 0;
        column->setContentsMargins(grid ? GRID_PAD_H : 0, grid ? GRID_PAD_V : 0,
            grid ? GRID_PAD_H : 0, grid ? GRID_PAD_V : 0);
        column->setSpacing(2);
        label->setObjectName(QStringLiteral("stripLabel"));
        value->setObjectName(QStringLiteral("stripValue"));
        theme::setRole(label, "muted");
        theme::setFont(label, style.labelPx, QFont::Normal, 1);
        theme::setFont(value, style.valuePx);
        value->setTextFormat(Qt::RichText);
        value->setTextInteractionFlags(Qt::NoTextInteraction);
        // A grid column can be narrower than its value: the value wraps instead of being cut.
        value->setWordWrap(grid);
        column->addWidget(label);
        column->addWidget(value);
    }

    QLabel* label;
    QLabel* value;
};

} // namespace

StripCell stripCell(const QString& label, const QString& value, Tone tone)
{
    // Size 0 leaves the value at the strip's valuePx.
    return StripCell { label, { Span { value, tone, 0, false } } };
}

Strip::Strip(StripStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setObjectName(QStringLiteral("Strip"));
    setMaximumWidth(style.maxWidthPx);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the parent layout that the height depends on the width, so that it consults
    // heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void Strip::setCells(const QList<StripCell>& cells)
{
    m_cells = cells;
    while (m_cellWidgets.size() > cells.size())
        delete m_cellWidgets.takeLast();
    while (m_cellWidgets.size() < cells.size()) {
        auto* w = new CellWidget(m_style, this);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        w->show();
        m_cellWidgets.append(w);
    }
    for (qsizetype i = 0; i < cells.size(); ++i) {
        auto* w = static_cast<CellWidget*>(m_cellWidgets[i]);
        w->label->setText(cells[i].label);
        w->value->setText(richText(cells[i].value, theme::WHITE));
        w->adjustSize();
    }
    // The new texts may change the hints, so the parent layout is told. Placing the cells at once
    // is still needed, because no resize event comes if the strip keeps its size.
    updateGeometry();
    place(width(), true);
    update();
}

QLabel* Strip::labelAt(int index) const
{
    auto* w = static_cast<CellWidget*>(m_cellWidgets.value(index));
    return w ? w->label : nullptr;
}

QLabel* Strip::valueAt(int index) const
{
    auto* w = static_cast<CellWidget*>(m_cellWidgets.value(index));
    return w ? w->value : nullptr;
}

// For grid mode only, as it divides by minColumnPx. With a 120 px minimum, 500 px gives 500 / 120
// = 4 columns for six cells, but 3 for three cells; a width under 120 still gives 1.
int Strip::columnsFor(int width) const
{
    const int n = int(m_cellWidgets.size());
    // Without cells the upper bound of the clamp would fall below its lower bound.
    if (n == 0)
        return 1;
    return std::clamp(width / m_style.minColumnPx, 1, n);
}

int Strip::place(int width, bool apply) const
{
    if (m_cellWidgets.isEmpty())
        return 0;
    if (m_style.minColumnPx > 0) {
        const int cols = columnsFor(width);
        const int colWidth = width / cols;
        int y = 0;
        // Each grid row takes two passes: the first finds the tallest cell, the second gives that
        // height to all cells of the row. Cells are 1 px narrower than their column, which leaves
        // room for the vertical rule.
        for (qsizetype start = 0; start < m_cellWidgets.size(); start += cols) {
            int rowHeight = 0;
            for (qsizetype i = start; i < std::min(m_cellWidgets.size(), start + cols); ++i) {
                const int h = m_cellWidgets[i]->heightForWidth(colWidth - 1);
                // A cell that reports no height for a width falls back to its size hint.
                rowHeight = std::max(rowHeight, h > 0 ? h : m_cellWidgets[i]->sizeHint().height());
            }
            for (qsizetype i = start; i < std::min(m_cellWidgets.size(), start + cols); ++i) {
                const int col = int(i - start);
                if (apply)
                    m_cellWidgets[i]->setGeometry(col * colWidth, y, colWidth - 1, rowHeight);
            }
            y += rowHeight + 1;
        }
        // Each row added 1 px for the rule below it, and the last row has none: two rows of 40 px
        // bring y to 82 and return 81.
        return y - 1;
    }
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* w : m_cellWidgets) {
        const QSize hint = w->sizeHint();
        // Cells 100, 120 and 90 px wide in 260 px: the second starts at 128 and ends at 248, the
        // third would start at 276 and wraps. The test on x keeps a cell wider than the strip at
        // the start of its row instead of leaving an empty row above it.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + ROW_GAP_PX;
            rowHeight = 0;
        }
        if (apply)
            w->setGeometry(x, y, hint.width(), hint.height());
        x += hint.width() + CELL_GAP_PX;
        rowHeight = std::max(rowHeight, hint.height());
    }
    return y + rowHeight;
}

int Strip::heightForWidth(int width) const { return place(width, false); }

QSize Strip::sizeHint() const
{
    if (m_style.minColumnPx > 0) {
        const int w = std::min(m_style.maxWidthPx, m_style.minColumnPx * int(m_cellWidgets.size()));
        return { w, place(w, false) };
    }
    int w = 0;
    // The gap counts from the second cell on, so the three cells above give 100 + 148 + 118 = 366
    // px.
    for (QWidget* cell : m_cellWidgets)
        w += cell->sizeHint().width() + (w > 0 ? CELL_GAP_PX : 0);
    w = std::min(w, m_style.maxWidthPx);
    return { w, place(w, false) };
}

QSize Strip::minimumSizeHint() const
{
    int w = 0;
    // The width must fit only the widest single cell, as the others can wrap below it.
    for (QWidget* cell : m_cellWidgets)
        w = std::max(w, m_style.minColumnPx > 0 ? m_style.minColumnPx : cell->sizeHint().width());
    // The height is measured at the current width once there is one; measuring at the minimum
    // width would demand the height of a strip wrapped as far as it can be.
    return { w, place(width() > 0 ? width() : w, false) };
}

void Strip::resizeEvent(QResizeEvent*) { place(width(), true); }

void Strip::paintEvent(QPaintEvent*)
{
    if (m_style.minColumnPx <= 0 || m_cellWidgets.isEmpty())
        return;
    // The rules between grid cells, in the row colour.
    QPainter p(this);
    for (QWidget* w : m_cellWidgets) {
        const QRect r = w->geometry();
        // A last column that ends at the strip's edge gets no rule: at 500 px with four columns,
        // the first rule is at x = 124, while the fourth cell ends at 498 and is skipped.
        if (r.right() + 1 < width() - 1)
            p.fillRect(QRect(r.right() + 1, r.top(), 1, r.height()), theme::ROW);
        if (r.bottom() + 1 < height())
            p.fillRect(QRect(r.left(), r.bottom() + 1, r.width() + 1, 1), theme::ROW);
    }
}

} // namespace verdanix::ui
