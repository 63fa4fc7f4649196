#include "components/functions/NewsHeadline.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace verdanix::ui {

namespace {
constexpr qreal LINE_HEIGHT = 1.35;

/// Lays `text` out in `layout`, `width` px wide; returns its height.
int layOut(QTextLayout& layout, const QString& text, const QFont& font, int width)
{
    layout.setText(text);
    layout.setFont(font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The first line's top at 0 and the room the taller line height adds below each line, as
    // a proportional line height lays out a rich-text block.
    const qreal step = QFontMetricsF(font).height() * LINE_HEIGHT;
    qreal top = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        line.setPosition(QPointF(0, top));
        top += step;
    }
    layout.endLayout();
    return int(std::ceil(top));
}
} // namespace

int headlineHeight(const QString& text, const QFont& font, int width)
{
    QTextLayout layout;
    return layOut(layout, text, font, width);
}

void drawHeadline(
    QPainter& painter, const QString& text, const QFont& font, const QPoint& topLeft, int width)
{
    QTextLayout layout;
    layOut(layout, text, font, width);
    layout.draw(&painter, topLeft);
}

} // namespace verdanix::ui
