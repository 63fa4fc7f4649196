#include "components/panel/ColumnFit.h"

#include <algorithm>
#include <numeric>

namespace verdanix::ui {

namespace {

/// The total when every column that may be cut is held to at most `cap`.
int totalUnder(const QList<ColumnNeed>& columns, int cap)
{
    int total = 0;
    for (const ColumnNeed& c : columns)
        total += std::max(c.least, std::min(c.natural, cap));
    return total;
}

} // namespace

QList<int> fitColumns(const QList<ColumnNeed>& columns, int width)
{
    QList<int> widths;
    int natural = 0;
    for (const ColumnNeed& c : columns) {
        widths << c.natural;
        natural += c.natural;
    }
    if (columns.isEmpty())
        return widths;
    if (natural <= width) {
        QList<int> takers;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].stretch)
                takers << i;
        if (takers.isEmpty()) {
            takers.resize(columns.size());
            std::iota(takers.begin(), takers.end(), 0);
        }
        const int extra = width - natural;
        for (int i = 0; i < takers.size(); ++i)
            widths[takers[i]] += extra / int(takers.size()) + (i < extra % takers.size() ? 1 : 0);
        return widths;
    }
    // The largest cap on the columns that may be cut at which the whole still fits.
    int lo = 0;
    int hi = 0;
    for (const ColumnNeed& c : columns)
        hi = std::max(hi, c.natural);
    // A table that must scroll sideways still cuts its text: as many figures as can be are in
    // view before any scrolling.
    if (totalUnder(columns, lo) > width) {
        for (int i = 0; i < columns.size(); ++i)
            widths[i] = columns[i].least;
        return widths;
    }
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (totalUnder(columns, mid) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    int spare = width - totalUnder(columns, lo);
    for (int i = 0; i < columns.size(); ++i) {
        const ColumnNeed& c = columns[i];
        widths[i] = std::max(c.least, std::min(c.natural, lo));
        // The pixels left under the cap go to the cut columns, left first.
        if (spare > 0 && widths[i] == lo && lo < c.natural && lo >= c.least) {
            ++widths[i];
            --spare;
        }
    }
    return widths;
}

} // namespace verdanix::ui
