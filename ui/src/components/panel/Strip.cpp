#include "components/panel/Strip.h"

#include "components/panel/TextFit.h"
#include "theme.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace verdanix::ui {

namespace {

constexpr int ROW_GAP_PX = 8;
constexpr int CELL_GAP_PX = 28;
// Grid cells are padded inside their rules.
constexpr int GRID_PAD_H = 10;
constexpr int GRID_PAD_V = 6;

constexpr int LABEL_GAP = 2;

/// A label over its value. Either wraps at its blanks when the cell is narrower than its text,
/// so nothing reaches past the cell.
class CellWidget final : public QWidget
{
public:
    CellWidget(const StripStyle& style, QWidget* parent)
        : QWidget(parent)
        , label(theme::plainLabel(QString(), this))
        , value(new QLabel(this))
        , padH(style.minColumnPx > 0 ? GRID_PAD_H : 0)
        , padV(style.minColumnPx > 0 ? GRID_PAD_V : 0)
    {
        label->setObjectName(QStringLiteral("stripLabel"));
        value->setObjectName(QStringLiteral("stripValue"));
        theme::setRole(label, "muted");
        theme::setFont(label, style.labelPx, QFont::Normal, 1);
        theme::setFont(value, style.valuePx);
        value->setTextFormat(Qt::RichText);
        value->setTextInteractionFlags(Qt::NoTextInteraction);
        label->setWordWrap(true);
        value->setWordWrap(true);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    QLabel* label;
    QLabel* value;

    /// As wide as its longer line.
    int naturalWidth() const { return 2 * padH + std::max(lineWidth(label), lineWidth(value)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override
    {
        const int w = naturalWidth();
        return { w, place(w, false) };
    }

protected:
    void resizeEvent(QResizeEvent*) override { place(width(), true); }

private:
    int place(int width, bool apply) const
    {
        const int inner = std::max(1, width - 2 * padH);
        const int labelH = label->heightForWidth(inner);
        const int valueH = value->heightForWidth(inner);
        if (apply) {
            label->setGeometry(padH, padV, inner, labelH);
            value->setGeometry(padH, padV + labelH + LABEL_GAP, inner, valueH);
        }
        return padV + labelH + LABEL_GAP + valueH + padV;
    }

    int padH;
    int padV;
};

} // namespace

StripCell stripCell(const QString& label, const QString& value, Tone tone)
{
    return StripCell { label, { Span { value, tone, 0, false } } };
}

Strip::Strip(StripStyle style, QWidget* parent)
    : QWidget(parent)
    , m_style(style)
{
    setObjectName(QStringLiteral("Strip"));
    setMaximumWidth(style.maxWidthPx);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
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
        w->show();
        m_cellWidgets.append(w);
    }
    for (qsizetype i = 0; i < cells.size(); ++i) {
        auto* w = static_cast<CellWidget*>(m_cellWidgets[i]);
        w->label->setText(cells[i].label);
        w->value->setText(richText(cells[i].value, theme::WHITE));
        w->updateGeometry();
    }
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

int Strip::columnsFor(int width) const
{
    const int n = int(m_cellWidgets.size());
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
        for (qsizetype start = 0; start < m_cellWidgets.size(); start += cols) {
            int rowHeight = 0;
            for (qsizetype i = start; i < std::min(m_cellWidgets.size(), start + cols); ++i) {
                const int h = m_cellWidgets[i]->heightForWidth(colWidth - 1);
                rowHeight = std::max(rowHeight, h > 0 ? h : m_cellWidgets[i]->sizeHint().height());
            }
            for (qsizetype i = start; i < std::min(m_cellWidgets.size(), start + cols); ++i) {
                const int col = int(i - start);
                if (apply)
                    m_cellWidgets[i]->setGeometry(col * colWidth, y, colWidth - 1, rowHeight);
            }
            y += rowHeight + 1;
        }
        return y - 1;
    }
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (QWidget* w : m_cellWidgets) {
        // A cell wider than the strip takes the strip's width and wraps its lines.
        const int cellWidth
            = std::min(static_cast<const CellWidget*>(w)->naturalWidth(), std::max(1, width));
        const int cellHeight = w->heightForWidth(cellWidth);
        if (x > 0 && x + cellWidth > width) {
            x = 0;
            y += rowHeight + ROW_GAP_PX;
            rowHeight = 0;
        }
        if (apply)
            w->setGeometry(x, y, cellWidth, cellHeight);
        x += cellWidth + CELL_GAP_PX;
        rowHeight = std::max(rowHeight, cellHeight);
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
    for (QWidget* cell : m_cellWidgets)
        w += static_cast<const CellWidget*>(cell)->naturalWidth() + (w > 0 ? CELL_GAP_PX : 0);
    w = std::min(w, m_style.maxWidthPx);
    return { w, place(w, false) };
}

QSize Strip::minimumSizeHint() const
{
    // Cells wrap onto rows and their lines wrap inside them: the strip fits any width it is given.
    return { 0, place(width() > 0 ? width() : sizeHint().width(), false) };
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
        if (r.right() + 1 < width() - 1)
            p.fillRect(QRect(r.right() + 1, r.top(), 1, r.height()), theme::ROW);
        if (r.bottom() + 1 < height())
            p.fillRect(QRect(r.left(), r.bottom() + 1, r.width() + 1, 1), theme::ROW);
    }
}

} // namespace verdanix::ui
