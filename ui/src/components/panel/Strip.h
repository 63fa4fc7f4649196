#pragma once

#include "components/panel/Spans.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

namespace verdanix::ui {

/// One cell of a strip: a small label above its value.
struct StripCell
{
    QString label;
    Spans value;
    bool operator==(const StripCell&) const = default;
};

/// A cell whose value is one piece of text in `tone` (white by default).
StripCell stripCell(const QString& label, const QString& value, Tone tone = Tone::White);

/// How a strip arranges its cells.
struct StripStyle
{
    /// 0: cells flow left to right at their natural width and wrap (8 px between rows, 28 px
    /// between cells); a cell wider than the strip takes its width and wraps its lines. Above 0:
    /// a grid of equal columns at least this wide sharing the width, with 1 px rules between
    /// cells; a value wider than its column wraps.
    int minColumnPx = 0;
    int maxWidthPx = QWIDGETSIZE_MAX;
    int labelPx = 10;
    int valuePx = 13;
};

/// A row of label-over-value cells (the headline figures of a report). Labels are muted with
/// 1 px letter spacing; values white unless their pieces say otherwise. The cells are painted,
/// not widgets: every widget under the style sheet keeps several kilobytes of computed rules,
/// and a report's strip held three per cell. Texts are drawn as they are, never as markup. The
/// strip names its cells' texts to screen readers ("LABEL value, …").
class Strip final : public QWidget
{
    Q_OBJECT
public:
    explicit Strip(StripStyle style = {}, QWidget* parent = nullptr);
    ~Strip() override;

    void setCells(const QList<StripCell>& cells);
    const QList<StripCell>& cells() const { return m_cells; }
    /// The text cell `index` shows as its value, without its looks.
    QString valueText(int index) const;

    /// Where cell `index`, its label and its value lie at the strip's width, in its coordinates
    /// (empty for no such cell).
    QRect cellRect(int index) const;
    QRect labelRect(int index) const;
    QRect valueRect(int index) const;
    /// Whether a label or a value needs more room than its cell gives it at the strip's width
    /// (a word wider than its column): that text is cut.
    bool cutsText() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// A cell as placed at the strip's width: its box, its label's and its value's (the value's
    /// lines laid out for painting), and the width either text needs at least.
    struct Placed
    {
        QRect cell;
        QRect label;
        QRect value;
        std::unique_ptr<QTextLayout> lines;
        int needs = 0;
    };

    /// Places the cells for `width` (or only measures); returns the height used.
    int place(int width, bool apply);
    int measure(int width) const;
    int columnsFor(int width) const;
    int padH() const;
    int padV() const;
    /// The width cell `index` takes on one line, padding included.
    int naturalWidth(int index) const;
    int labelHeight(int index, int width) const;
    /// The value of cell `index` laid out in lines of `width`; `height` is what they take.
    std::unique_ptr<QTextLayout> valueLines(int index, int width, qreal* height) const;
    /// The cell's height at `width`; with `placed`, also where its parts lie from `origin`.
    int cellHeight(int index, int width, Placed* placed = nullptr, QPoint origin = {}) const;

    StripStyle m_style;
    QFont m_labelFont;
    QFont m_valueFont;
    QList<StripCell> m_cells;
    QList<int> m_natural;
    std::vector<Placed> m_placed;
};

} // namespace verdanix::ui
