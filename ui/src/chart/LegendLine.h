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
    /// When the runs need more than MAX_LINES, those of the highest order are left out first,
    /// a whole order at a time; 0 is never left out for room (the close and its change).
    int dropOrder = 0;
    bool operator==(const LegendSegment&) const = default;
};

/// A line of coloured text runs laid over a chart's top left: it lets the pointer through and
/// paints no background, so the plot stays visible around its letters. Runs that do not fit the
/// width wrap to a further line, up to MAX_LINES; what would need more is left out, the runs of
/// the least weight first, so that a narrow chart is not covered by its legend and still reads
/// its most telling figures whole.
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
    /// The texts of the runs drawn at the current width, in order.
    QStringList shownTexts() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Placed
    {
        QList<int> runs; ///< indexes of the runs drawn, in order
        QList<QPoint> at; ///< their top-left corners
        int height = 0;
    };
    /// The runs laid out within `width`.
    Placed layout(int width) const;
    /// `runs` placed line by line; `fits` is false when they need more than MAX_LINES.
    Placed place(const QList<int>& runs, int width, bool* fits) const;

    QList<LegendSegment> m_segments;
};

} // namespace verdanix::chart
