/*
 * Measures, places and paints label-over-value cells, as a wrapping flow or as a grid. setCells
 * stores each cell's one-line width in m_natural, then place turns cells and width into m_placed,
 * the rectangles and text layouts paintEvent draws from. A resize places again, while the size
 * hints run the same arithmetic through measure and store nothing, so hinted and placed heights
 * agree. m_natural and m_placed are indexed like m_cells, so new cells must come in through
 * setCells.
 */
#include "components/panel/Strip.h"

#include "theme.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {

constexpr int ROW_GAP_PX = 8;
constexpr int CELL_GAP_PX = 28;
// Grid cells are padded inside their rules.
constexpr int GRID_PAD_H = 10;
constexpr int GRID_PAD_V = 6;

constexpr int LABEL_GAP = 2;

// A label's lines break at its blanks, as a word-wrapping label breaks them.
constexpr int LABEL_FLAGS = Qt::AlignLeft | Qt::TextWordWrap;

/// The value's pieces as one text with a format per piece.
QList<QTextLayout::FormatRange> valueFormats(const Spans& spans)
{
    QList<QTextLayout::FormatRange> out;
    // Ranges follow each other without gaps, which holds only while plainText joins the pieces
    // with nothing between: "12.5" and " %" give 0+4 and 4+2.
    int start = 0;
    for (const Span& s : spans) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = int(s.text.size());
        range.format.setForeground(toneColor(s.tone, theme::WHITE));
        // With px at 0 no size is set, and the piece keeps the layout's base font, m_valueFont.
        if (s.px > 0)
            range.format.setProperty(QTextFormat::FontPixelSize, s.px);
        if (s.bold)
            range.format.setFontWeight(QFont::Bold);
        out << range;
        start += range.length;
    }
    return out;
}

} // namespace

StripCell stripCell(const QString& label, const QString& value, Tone tone)
{
    return StripCell { label, { Span { value, tone, 0, false } } };
}

Strip::Strip(StripStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_labelFont(theme::font(style.labelPx, QFont::Normal, 1))
    , m_valueFont(theme::font(style.valuePx))
{
    setObjectName(QStringLiteral("Strip"));
    setMaximumWidth(style.maxWidthPx);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Defaulted here rather than in the header because Placed owns a QTextLayout, which is only
// forward-declared there.
Strip::~Strip() = default;

void Strip::setCells(const QList<StripCell>& cells)
{
    m_cells = cells;
    m_natural.clear();
    QStringList spoken;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        qreal value = 0;
        // Width 0 asks for a single unwrapped line. The call fills value with a height, which the
        // next line replaces with the text's width.
        const std::unique_ptr<QTextLayout> line = valueLines(int(i), 0, &value);
        value = line->lineCount() > 0 ? line->lineAt(0).naturalTextWidth() : 0;
        const int label
            = int(std::ceil(QFontMetricsF(m_labelFont).horizontalAdvance(cells[i].label)));
        // Both widths are rounded up so that a cell placed at its natural width does not wrap its
        // last word. A label of 40.2 and a value of 63.5 give 64 in a flow, 84 in a grid.
        m_natural << 2 * padH() + std::max(label, int(std::ceil(value)));
        spoken << cells[i].label + QLatin1Char(' ') + plainText(cells[i].value);
    }
    setAccessibleName(spoken.join(QStringLiteral(", ")));
    updateGeometry();
    // Setting cells need not change the strip's size, so no resize event can be relied on to place
    // them. The flow reads m_natural, which therefore has to be complete by now.
    place(width(), true);
    update();
}

QString Strip::valueText(int index) const
{
    return index >= 0 && index < m_cells.size() ? plainText(m_cells[index].value) : QString();
}

int Strip::padH() const { return m_style.minColumnPx > 0 ? GRID_PAD_H : 0; }
int Strip::padV() const { return m_style.minColumnPx > 0 ? GRID_PAD_V : 0; }

int Strip::naturalWidth(int index) const { return m_natural.value(index); }

int Strip::labelHeight(int index, int width) const
{
    // As a word-wrapping label measures itself.
    return QFontMetrics(m_labelFont, this)
        .boundingRect(0, 0, width, 2000, LABEL_FLAGS, m_cells[index].label)
        .height();
}

// Needs a valid index and a non-null height. Word wrap does not break inside a word, so one wider
// than the line sticks out, which cutsText detects.
std::unique_ptr<QTextLayout> Strip::valueLines(int index, int width, qreal* height) const
{
    const Spans& spans = m_cells[index].value;
    auto layout = std::make_unique<QTextLayout>(plainText(spans), m_valueFont, this);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(width > 0 ? QTextOption::WordWrap : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(valueFormats(spans));
    // Keeps the shaped glyphs after endLayout, since the placed layout is drawn again at every
    // paint.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        // Without a width the value stays on one line, to be measured.
        line.setLineWidth(width > 0 ? width : QWIDGETSIZE_MAX);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout->endLayout();
    *height = y;
    return layout;
}

int Strip::cellHeight(int index, int width, Placed* placed, QPoint origin) const
{
    // At least 1, because valueLines takes 0 to mean no wrapping at all. A grid cell 132 px wide
    // leaves 112 for its texts.
    const int inner = std::max(1, width - 2 * padH());
    const int labelH = labelHeight(index, inner);
    qreal value = 0;
    std::unique_ptr<QTextLayout> lines = valueLines(index, inner, &value);
    const int valueH = int(std::ceil(value));
    if (placed) {
        placed->label = QRect(origin.x() + padH(), origin.y() + padV(), inner, labelH);
        placed->value
            = QRect(origin.x() + padH(), origin.y() + padV() + labelH + LABEL_GAP, inner, valueH);
        const int labelNeeds
            = QFontMetrics(m_labelFont, this)
                  .boundingRect(0, 0, inner, 2000, LABEL_FLAGS, m_cells[index].label)
                  .width();
        qreal valueNeeds = 0;
        for (int i = 0; i < lines->lineCount(); ++i)
            valueNeeds = std::max(valueNeeds, lines->lineAt(i).naturalTextWidth());
        placed->needs = std::max(labelNeeds, int(std::ceil(valueNeeds)));
        placed->lines = std::move(lines);
    }
    return padV() + labelH + LABEL_GAP + valueH + padV();
}

// For grids only, as a minColumnPx of 0 would divide by zero. At 400 px with a minimum of 120,
// five cells get 3 columns and two cells get 2; a strip narrower than the minimum still gets 1.
int Strip::columnsFor(int width) const
{
    const int n = int(m_cells.size());
    if (n == 0)
        return 1;
    return std::clamp(width / m_style.minColumnPx, 1, n);
}

// The const_cast holds because place writes to members only when apply is true.
int Strip::measure(int width) const { return const_cast<Strip*>(this)->place(width, false); }

int Strip::place(int width, bool apply)
{
    if (apply)
        m_placed.clear();
    if (m_cells.isEmpty())
        return 0;
    const int n = int(m_cells.size());
    if (apply)
        m_placed.resize(size_t(n));
    if (m_style.minColumnPx > 0) {
        const int cols = columnsFor(width);
        // The division drops the remainder: 400 px in 3 columns gives 133 each, of which the cell
        // takes 132 and the rule 1.
        const int colWidth = width / cols;
        int y = 0;
        for (int start = 0; start < n; start += cols) {
            const int end = std::min(n, start + cols);
            int rowHeight = 0;
            for (int i = start; i < end; ++i) {
                const int col = i - start;
                rowHeight = std::max(rowHeight,
                    cellHeight(i, colWidth - 1, apply ? &m_placed[size_t(i)] : nullptr,
                        QPoint(col * colWidth, y)));
            }
            // Cell boxes wait until the whole row is measured, so that all of them get the height
            // of the tallest and the rules line up.
            if (apply)
                for (int i = start; i < end; ++i)
                    m_placed[size_t(i)].cell
                        = QRect((i - start) * colWidth, y, colWidth - 1, rowHeight);
            y += rowHeight + 1;
        }
        // Each row added 1 px for the rule below it, and the last row has none: two rows of 40
        // take 81.
        return y - 1;
    }
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < n; ++i) {
        // A cell wider than the strip takes the strip's width and wraps its lines.
        const int cellWidth = std::min(naturalWidth(i), std::max(1, width));
        const int height = cellHeight(i, cellWidth);
        // The x > 0 test keeps a full-width first cell from leaving an empty row above it. At 300
        // px, cells of 120, 100 and 90 start at 0, 148 and 276; the third would end at 366, so it
        // wraps.
        if (x > 0 && x + cellWidth > width) {
            x = 0;
            y += rowHeight + ROW_GAP_PX;
            rowHeight = 0;
        }
        if (apply) {
            Placed& placed = m_placed[size_t(i)];
            // Laid out a second time because the origin is known only after the wrap decision.
            cellHeight(i, cellWidth, &placed, QPoint(x, y));
            placed.cell = QRect(x, y, cellWidth, height);
        }
        x += cellWidth + CELL_GAP_PX;
        rowHeight = std::max(rowHeight, height);
    }
    return y + rowHeight;
}

// Answers from the last applied placement; measuring for another width does not change it.
QRect Strip::cellRect(int index) const
{
    return index >= 0 && size_t(index) < m_placed.size() ? m_placed[size_t(index)].cell : QRect();
}

QRect Strip::labelRect(int index) const
{
    return index >= 0 && size_t(index) < m_placed.size() ? m_placed[size_t(index)].label : QRect();
}

QRect Strip::valueRect(int index) const
{
    return index >= 0 && size_t(index) < m_placed.size() ? m_placed[size_t(index)].value : QRect();
}

bool Strip::cutsText() const
{
    return std::any_of(m_placed.cbegin(), m_placed.cend(), [this](const Placed& p) {
        // Label and value share one width, so a single comparison covers both. bottom() is the
        // last pixel row inside the cell, hence >= against the height.
        return p.needs > p.label.width() || !p.cell.contains(p.label.united(p.value))
            || p.cell.bottom() >= height();
    });
}

int Strip::heightForWidth(int width) const { return measure(width); }

QSize Strip::sizeHint() const
{
    if (m_style.minColumnPx > 0) {
        const int w = std::min(m_style.maxWidthPx, m_style.minColumnPx * int(m_cells.size()));
        return { w, measure(w) };
    }
    int w = 0;
    // The gap is added only once something precedes the cell: 60, 80 and 50 give 60 + 108 + 78 =
    // 246.
    for (int i = 0; i < m_cells.size(); ++i)
        w += naturalWidth(i) + (w > 0 ? CELL_GAP_PX : 0);
    w = std::min(w, m_style.maxWidthPx);
    return { w, measure(w) };
}

QSize Strip::minimumSizeHint() const
{
    // Cells wrap onto rows and their lines wrap inside them: the strip fits any width it is given.
    return { 0, measure(width() > 0 ? width() : sizeHint().width()) };
}

void Strip::resizeEvent(QResizeEvent*) { place(width(), true); }

void Strip::paintEvent(QPaintEvent*)
{
    if (m_placed.empty())
        return;
    QPainter p(this);
    const bool grid = m_style.minColumnPx > 0;
    for (qsizetype i = 0; i < m_cells.size() && size_t(i) < m_placed.size(); ++i) {
        const Placed& placed = m_placed[size_t(i)];
        // Each part is kept to its cell, as a child widget would be.
        p.setClipRect(placed.label & placed.cell);
        p.setFont(m_labelFont);
        p.setPen(theme::MUTED);
        p.drawText(placed.label, LABEL_FLAGS | Qt::AlignVCenter | Qt::TextForceLeftToRight,
            m_cells[i].label);
        p.setClipRect(placed.value & placed.cell);
        if (placed.lines)
            placed.lines->draw(&p, placed.value.topLeft());
        if (!grid)
            continue;
        // The rules between grid cells, in the row colour.
        p.setClipping(false);
        const QRect r = placed.cell;
        // The rule lies just outside the cell, in the pixel place left free. At 399 px in 3
        // columns the last cell's right() is 397, and 398 < 398 fails, so the edge gets no rule.
        if (r.right() + 1 < width() - 1)
            p.fillRect(QRect(r.right() + 1, r.top(), 1, r.height()), theme::ROW);
        // One pixel wider than the cell, to fill the corner where the two rules meet.
        if (r.bottom() + 1 < height())
            p.fillRect(QRect(r.left(), r.bottom() + 1, r.width() + 1, 1), theme::ROW);
    }
}

} // namespace verdanix::ui
