/*
 * Lays coloured text runs out in wrapped lines, leaves out whole groups of them when the lines run
 * out, and paints the rest. The segments are stored as given; layout() calls place() with fewer
 * and fewer runs until the result fits. Height, shown runs and painting each ask layout() afresh,
 * so they agree for the same width, font and segments.
 */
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

// Fills the lines greedily. At width 100, runs of 40, 40 and 30 px start at 0, at 46, and on the
// next line, since the third would end at 122. A run at the start of a line is placed even when it
// is wider than `width`.
LegendLine::Placed LegendLine::place(const QList<int>& runs, int width, bool* fits) const
{
    const QFontMetrics m(font());
    Placed out;
    *fits = true;
    int x = 0;
    int line = 0;
    for (qsizetype k = 0; k < runs.size(); ++k) {
        const LegendSegment& s = m_segments[runs[k]];
        const int w = m.horizontalAdvance(s.text);
        // A key wraps with its value: the width of both decides.
        const int unit = s.keepWithNext && k + 1 < runs.size()
            ? w + GAP_PX + m.horizontalAdvance(m_segments[runs[k + 1]].text)
            : w;
        // The key was already checked together with this run's width; a second check would split a
        // pair that is wider than the line.
        const bool keptByKey = k > 0 && m_segments[runs[k - 1]].keepWithNext;
        if (x > 0 && !keptByKey && x + unit > width) {
            x = 0;
            ++line;
        }
        if (line >= MAX_LINES) {
            *fits = false;
            break;
        }
        out.runs.append(runs[k]);
        out.at.append(QPoint(x, line * m.height()));
        x += w + GAP_PX;
    }
    out.height = runs.isEmpty() ? 0 : std::min(line + 1, MAX_LINES) * m.height();
    return out;
}

LegendLine::Placed LegendLine::layout(int width) const
{
    QList<int> runs;
    for (int i = 0; i < m_segments.size(); ++i)
        runs.append(i);
    // Each round that does not fit removes at least one run, so the loop ends. Once only order 0
    // is left, the runs placed before the lines ran out are returned.
    for (;;) {
        bool fits = false;
        Placed placed = place(runs, width, &fits);
        int highest = 0;
        for (int i : std::as_const(runs))
            highest = std::max(highest, m_segments[i].dropOrder);
        if (fits || highest == 0)
            return placed;
        runs.removeIf([&](int i) { return m_segments[i].dropOrder == highest; });
    }
}

QSize LegendLine::sizeHint() const
{
    const QFontMetrics m(font());
    int w = 0;
    for (const LegendSegment& s : m_segments)
        w += m.horizontalAdvance(s.text) + GAP_PX;
    return { w, m.height() };
}

int LegendLine::heightForWidth(int width) const { return layout(width).height; }

int LegendLine::shownSegments() const { return int(layout(width()).runs.size()); }

QStringList LegendLine::shownTexts() const
{
    QStringList out;
    for (int i : layout(width()).runs)
        out << m_segments[i].text;
    return out;
}

void LegendLine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics m(font());
    const Placed placed = layout(width());
    for (qsizetype k = 0; k < placed.runs.size(); ++k) {
        const LegendSegment& s = m_segments[placed.runs[k]];
        p.setPen(s.color);
        // drawText() takes the baseline, while `at` holds top-left corners.
        p.drawText(placed.at[k] + QPoint(0, m.ascent()), s.text);
    }
}

} // namespace verdanix::chart
