/*
 * Checks how fitColumns turns each column's natural and least width into pixel widths for a view.
 * A table of cases pins the shares when there is room to spare, when text columns must shrink, and
 * when even the least widths are too much and the total runs past the view. A sweep over
 * consecutive widths then checks the sums.
 */
#include "components/panel/ColumnFit.h"

#include <gtest/gtest.h>

#include <numeric>

using verdanix::ui::ColumnNeed;
using verdanix::ui::fitColumns;

namespace {
// A text column (its least below its natural width) and a figure (both the same).
ColumnNeed text(int natural, int least, bool stretch = false)
{
    return { natural, least, stretch };
}
ColumnNeed figure(int natural) { return { natural, natural, false }; }
} // namespace

// When the columns must scroll, figures keep their full width and the text columns share half the
// view: at 170 the half is 85, so two texts get 42 each and the odd pixel is dropped.
TEST(ColumnFit, WidthIsSharedOutByNeed)
{
    const struct
    {
        const char* name;
        QList<ColumnNeed> columns;
        int width;
        QList<int> expected;
    } rows[] = {
        { "room to spare goes to every column when none stretches",
            { text(100, 40), figure(50), figure(50) }, 203, { 101, 51, 51 } },
        { "room to spare goes to the stretching column", { text(100, 40, true), figure(50) }, 200,
            { 150, 50 } },
        { "exact fit", { text(100, 40), figure(50) }, 150, { 100, 50 } },
        { "short of room, the text column gives way", { text(100, 40), figure(50), figure(50) },
            160, { 60, 50, 50 } },
        { "the widest text gives way first", { text(120, 40), text(60, 40), figure(50) }, 200,
            { 90, 60, 50 } },
        { "two text columns shrink evenly, spare pixels left first",
            { text(120, 40), text(110, 40), figure(50) }, 171, { 61, 60, 50 } },
        { "down to its least, exactly", { text(100, 40), figure(50) }, 90, { 40, 50 } },
        { "figures that cannot fit scroll, the text cut to half the view",
            { text(100, 40), figure(50), figure(50) }, 120, { 60, 50, 50 } },
        { "scrolling, two text columns share the half",
            { text(100, 30), text(100, 30), figure(150) }, 170, { 42, 42, 150 } },
        { "scrolling, no text column below its least", { text(100, 70), figure(90), figure(90) },
            120, { 70, 90, 90 } },
        { "scrolling, a short text column keeps its natural width",
            { text(30, 20), figure(90), figure(90) }, 120, { 30, 90, 90 } },
        { "a narrow text column is never below its natural width",
            { text(30, 30), text(200, 40), figure(50) }, 150, { 30, 70, 50 } },
        { "no columns", {}, 300, {} },
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QList<int> widths = fitColumns(r.columns, r.width);
        EXPECT_EQ(widths, r.expected);
    }
}

TEST(ColumnFit, FitsExactlyWheneverTheLeastWidthsFit)
{
    // The least widths add up to 45 + 45 + 60 + 33 + 71 = 254 and the natural ones to 399, so the
    // sweep runs from the tightest fit to 21 pixels of spare room.
    const QList<ColumnNeed> columns { text(140, 45), text(95, 45), figure(60), text(33, 33),
        figure(71) };
    for (int width = 254; width <= 420; ++width) {
        SCOPED_TRACE(width);
        const QList<int> widths = fitColumns(columns, width);
        EXPECT_EQ(std::accumulate(widths.begin(), widths.end(), 0), width);
        // The right total alone could hide one column squeezed to widen another.
        for (qsizetype i = 0; i < columns.size(); ++i)
            EXPECT_GE(widths[i], columns[i].least);
    }
}
