#include "components/functions/NewsHeadline.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace verdanix::ui {

namespace {
constexpr qreal LINE_HEIGHT = 1.35;
} // namespace

NewsHeadline::NewsHeadline(const QString& text, QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int NewsHeadline::layOut(QTextLayout& layout, int width) const
{
    layout.setText(text());
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // The first line's top at 0 and the room the taller line height adds below each line, as
    // a proportional line height lays out a rich-text block.
    const qreal step = QFontMetricsF(font()).height() * LINE_HEIGHT;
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

int NewsHeadline::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    QTextLayout layout;
    return layOut(layout, width - m.left() - m.right()) + m.top() + m.bottom();
}

QSize NewsHeadline::sizeHint() const
{
    const int w = fontMetrics().horizontalAdvance(text()) + contentsMargins().left()
        + contentsMargins().right();
    return { w, heightForWidth(w) };
}

QSize NewsHeadline::minimumSizeHint() const
{
    const int w = fontMetrics().averageCharWidth() * 8;
    return { w, heightForWidth(w) };
}

void NewsHeadline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect();
    QTextLayout layout;
    layOut(layout, area.width());
    layout.draw(&painter, area.topLeft());
}

} // namespace verdanix::ui
