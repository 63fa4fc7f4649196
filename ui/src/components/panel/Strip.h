#pragma once

#include "components/panel/Spans.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;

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
/// 1 px letter spacing; values white unless their pieces say otherwise.
class Strip final : public QWidget
{
    Q_OBJECT
public:
    explicit Strip(StripStyle style = {}, QWidget* parent = nullptr);

    void setCells(const QList<StripCell>& cells);
    const QList<StripCell>& cells() const { return m_cells; }

    QWidget* cellWidget(int index) const { return m_cellWidgets.value(index); }
    QLabel* labelAt(int index) const;
    QLabel* valueAt(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /// Places the cells for `width` (or only measures); returns the height used.
    int place(int width, bool apply) const;
    int columnsFor(int width) const;

    StripStyle m_style;
    QList<StripCell> m_cells;
    QList<QWidget*> m_cellWidgets;
};

} // namespace verdanix::ui
