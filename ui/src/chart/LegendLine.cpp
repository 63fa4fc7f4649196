#include "chart/LegendLine.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace verdanix::chart {

namespace {
constexpr int GAP_PX = 6;
}

LegendLine::LegendLine(const QFont& font, QWidget* parent)
    : QWidget(parent)
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void LegendLine::setSegments(const QList<LegendSegment>& segments)
{
    if (segments == m_segments)
        return;
    const bool reflow = segments.size() != m_segments.size();
    m_segments = segments;
    if (reflow)
        updateGeometry();
    update();
}

QString LegendLine::text() const
{
    QStringList parts;
    for (const LegendSegment& s : m_segments)
        parts << s.text;
    return parts.join(QLatin1Char(' '));
}

QList<QPoint> LegendLine::layout(int width) const
{
    const QFontMetrics m(font());
    QList<QPoint> out;
    int x = 0;
    int line = 0;
    for (int i = 0; i < m_segments.size(); ++i) {
        const LegendSegment& s = m_segments[i];
        int w = m.horizontalAdvance(s.text);
        // A key wraps with its value: the width of both decides.
        const int unit = s.keepWithNext && i + 1 < m_segments.size()
            ? w + GAP_PX + m.horizontalAdvance(m_segments[i + 1].text)
            : w;
        const bool keptByKey = i > 0 && m_segments[i - 1].keepWithNext;
        if (x > 0 && !keptByKey && x + unit > width) {
            x = 0;
            ++line;
        }
        if (line >= MAX_LINES)
            break;
        out.append(QPoint(x, line * m.height()));
        x += w + GAP_PX;
    }
    const int lines = m_segments.isEmpty() ? 0 : std::min(line + 1, MAX_LINES);
    out.append(QPoint(0, lines * m.height()));
    return out;
}

QSize LegendLine::sizeHint() const
{
    const QFontMetrics m(font());
    int w = 0;
    for (const LegendSegment& s : m_segments)
        w += m.horizontalAdvance(s.text) + GAP_PX;
    return { w, m.height() };
}

int LegendLine::heightForWidth(int width) const { return layout(width).last().y(); }

int LegendLine::shownSegments() const { return int(layout(width()).size()) - 1; }

void LegendLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics m(font());
    const QList<QPoint> at = layout(width());
    for (int i = 0; i + 1 < at.size(); ++i) {
        p.setPen(m_segments[i].color);
        p.drawText(at[i] + QPoint(0, m.ascent()), m_segments[i].text);
    }
}

} // namespace verdanix::chart
