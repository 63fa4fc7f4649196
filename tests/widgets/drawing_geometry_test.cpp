/*
 * Checks the geometry behind chart drawings as plain computation, without a chart widget. A linear
 * projection stands in for the chart's axes, so that expected pixels, times and prices can be
 * worked out by hand. Small drawings built on it go through the Fibonacci levels, the hit test and
 * dragging, while the mapping between times and bar indices is tested on lists of bar times alone.
 */
#include "chart/DrawingGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace verdanix::chart;

namespace {

/// 10 px per second of time from 0, 1 px per unit of price downwards from 1000: easy to reckon.
Projection linear()
{
    // An anchor at 10'000 ms and price 500 lands on pixel (100, 500). The two functions must stay
    // inverses of each other, since the drag cases expect exact anchors back.
    Projection p;
    p.toPixel = [](const Anchor& a) { return QPointF(double(a.timeMs) / 100.0, 1000 - a.price); };
    p.fromPixel = [](const QPointF& px) {
        return Anchor { qint64(std::llround(px.x() * 100.0)), 1000 - px.y() };
    };
    p.plot = QRectF(0, 0, 800, 600);
    // Seven pixels per character and 12 high, so no font is involved: "stop" measures 28 × 12.
    p.textSize = [](const QString& t) { return QSizeF(7.0 * double(t.size()), 12); };
    return p;
}

// Id and colour are the same for each drawing, so the tests tell drawings apart by their index in
// the list.
Drawing make(DrawingKind kind, QList<Anchor> anchors, QString text = {})
{
    return { QStringLiteral("d"), kind, std::move(anchors), Qt::white, std::move(text) };
}

} // namespace

TEST(DrawingGeometry, FibonacciLevelsRunFromTheSecondAnchorBackToTheFirst)
{
    const QList<std::pair<double, double>> levels
        = fibLevels(make(DrawingKind::Fib, { { 0, 100 }, { 1000, 200 } }));
    // Each price is 200 - level × 100, the distance between the anchors: level 0.236 gives 200 -
    // 23.6 = 176.4.
    const std::pair<double, double> expected[] = { { 0, 200 }, { 0.236, 176.4 }, { 0.382, 161.8 },
        { 0.5, 150 }, { 0.618, 138.2 }, { 0.786, 121.4 }, { 1, 100 } };
    ASSERT_EQ(levels.size(), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_DOUBLE_EQ(levels[i].first, expected[i].first);
        EXPECT_NEAR(levels[i].second, expected[i].second, 1e-9) << "level " << levels[i].first;
    }
    EXPECT_EQ(
        drawingLines(make(DrawingKind::Fib, { { 0, 100 }, { 1000, 200 } }), linear()).size(), 7);
}

TEST(DrawingGeometry, TimesMapToIndicesBetweenAndBeyondTheBars)
{
    // Hourly bars with a weekend-like gap between the third and the fourth.
    const QVector<Time> times { 3600, 7200, 10800, 100800, 104400 };
    // Bar times are in seconds, the tested instants in milliseconds. 5400 s lies midway between
    // 3600 and 7200, hence 0.5. The gap is 90000 s long, so its middle, 55800 s, is 2.5. Past the
    // last bar the spacing of 3600 s goes on: 111600 is 7200 s later, two more bars.
    const struct
    {
        qint64 ms;
        double index;
    } cases[] = {
        { 3600'000, 0 }, { 10800'000, 2 }, { 5400'000, 0.5 },
        { 55800'000, 2.5 }, // halfway through the gap
        { 104400'000, 4 }, { 111600'000, 6 }, // two bars past the last at its spacing
        { 0, -1 }, // one bar before the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ms);
        EXPECT_NEAR(indexOfTime(times, c.ms), c.index, 1e-9);
        // The way back must hit the same millisecond, beyond both ends and inside the gap too.
        EXPECT_EQ(timeOfIndex(times, c.index), c.ms);
    }
    // A drawing anchored on a range of hourly bars keeps its instant on a range of daily bars.
    const QVector<Time> daily { 0, 86400, 172800 };
    // 129600 s is halfway between the second and third daily bars.
    EXPECT_NEAR(indexOfTime(daily, 129600'000), 1.5, 1e-9);
}

TEST(DrawingGeometry, APressTakesAHandleOfTheSelectedDrawingThenTheTopmostDrawing)
{
    const Projection p = linear();
    // Trend from (100, 500) to (300, 300) px; horizontal line at y = 350; rectangle 500..600 ×
    // 100..200; note at (600, 550).
    const QList<Drawing> drawings {
        make(DrawingKind::Trend, { { 10'000, 500 }, { 30'000, 700 } }),
        make(DrawingKind::HLine, { { 0, 650 } }),
        make(DrawingKind::Rect, { { 50'000, 900 }, { 60'000, 800 } }),
        make(DrawingKind::Text, { { 60'000, 450 } }, QStringLiteral("stop")),
        make(DrawingKind::Ray, { { 0, 500 }, { 1000, 501 } }), // from (0, 500) px, 1 px up per 10
    };
    // A hit is the drawing's index and its handle, with -1 for the body. Handles count only on the
    // selected drawing. The tolerance is 4 px: (203, 402) is about 3.5 px off the trend line,
    // where x + y = 600, and still hits, while (320, 280) lies on its extension, some 28 px past
    // the end. The ray does go on: at x 700 it has risen 70 px, to y 430.
    const struct
    {
        const char* what;
        QPointF pos;
        std::optional<int> selected;
        std::optional<DrawingHit> hit;
    } cases[] = {
        { "on the trend line", { 200, 400 }, std::nullopt, DrawingHit { 0, -1 } },
        { "near the trend line", { 203, 402 }, std::nullopt, DrawingHit { 0, -1 } },
        { "beyond the trend's end", { 320, 280 }, std::nullopt, std::nullopt },
        { "on the selected trend's second handle", { 300, 300 }, 0, DrawingHit { 0, 1 } },
        { "a handle of an unselected trend is its body", { 300, 300 }, 1, DrawingHit { 0, -1 } },
        { "anywhere along the horizontal line", { 790, 351 }, std::nullopt, DrawingHit { 1, -1 } },
        { "the horizontal line's handle sits inside the plot", { 12, 350 }, 1,
            DrawingHit { 1, 0 } },
        { "inside the rectangle", { 550, 150 }, std::nullopt, DrawingHit { 2, -1 } },
        { "on the note's text", { 610, 545 }, std::nullopt, DrawingHit { 3, -1 } },
        { "left of the note", { 590, 545 }, std::nullopt, std::nullopt },
        { "on the ray past its second anchor", { 700, 430 }, std::nullopt, DrawingHit { 4, -1 } },
        { "behind the ray's start", { -50, 505 }, std::nullopt, std::nullopt },
        { "empty plot", { 700, 50 }, std::nullopt, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(hitTest(drawings, p, c.pos, 4, c.selected), c.hit);
    }
    // Overlapping: the one drawn last is on top.
    QList<Drawing> twice { drawings[1], drawings[1] };
    EXPECT_EQ(hitTest(twice, p, { 600, 350 }, 4, std::nullopt), (DrawingHit { 1, -1 }));
}

TEST(DrawingGeometry, DragsMoveAHandleOrTheWholeDrawingInTimeAndPrice)
{
    const Projection p = linear();
    const Drawing trend = make(DrawingKind::Trend, { { 10'000, 500 }, { 30'000, 700 } });
    // By the body, each anchor shifts by the drag: 50 px are 5000 ms and 20 px down are 20 off the
    // price. By a handle, the anchor goes to the pointer instead: (450, 680) is 45'000 ms at price
    // 320, wherever the anchor was. Horizontal lines take only the price, vertical ones only the
    // time.
    const struct
    {
        const char* what;
        Drawing start;
        int handle;
        QList<Anchor> anchors;
    } cases[] = {
        { "trend body", trend, -1, { { 15'000, 480 }, { 35'000, 680 } } },
        { "trend second handle", trend, 1, { { 10'000, 500 }, { 45'000, 320 } } },
        { "horizontal line keeps its time", make(DrawingKind::HLine, { { 1000, 600 } }), -1,
            { { 1000, 580 } } },
        { "vertical line keeps its price", make(DrawingKind::VLine, { { 1000, 600 } }), 0,
            { { 45'000, 600 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 50 px right and 20 px down; the handle case ends at (450, 680).
        const QPointF from = c.handle >= 0 ? QPointF(400, 660) : QPointF(200, 400);
        const Drawing moved = dragged(c.start, p, c.handle, from, from + QPointF(50, 20));
        EXPECT_EQ(moved.anchors, c.anchors);
        EXPECT_EQ(moved.id, c.start.id);
    }
}
