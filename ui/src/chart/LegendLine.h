#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QWidget>

namespace verdanix::chart {

/// One run of text of a legend line in its colour.
struct LegendSegment
{
    QString text;
    QColor color;
    /// Wraps together with the run after it (a key with its value).
    bool keepWithNext = false;
    bool operator==(const LegendSegment&) const = default;
};

/// A line of coloured text runs laid over a chart's top left: it lets the pointer through and
/// paints no background, so the plot stays visible around its letters. Runs that do not fit the
/// width wrap to a further line, up to MAX_LINES; what would need more is left out, so that a
/// narrow chart is not covered by its legend.
class LegendLine final : public QWidget
{
    Q_OBJECT
public:
    explicit LegendLine(const QFont& font, QWidget* parent = nullptr);

    void setSegments(const QList<LegendSegment>& segments);
    const QList<LegendSegment>& segments() const { return m_segments; }
    /// The runs joined by spaces, as read.
    QString text() const;

    static constexpr int MAX_LINES = 3;
    /// How many runs are drawn at the current width.
    int shownSegments() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    /// Top-left corners of the runs laid out within `width`; the last entry is the bottom.
    QList<QPoint> layout(int width) const;

    QList<LegendSegment> m_segments;
};

} // namespace verdanix::chart
