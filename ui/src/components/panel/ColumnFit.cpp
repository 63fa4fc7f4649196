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
    // A table that must scroll sideways shares half its view among its text columns, so the
    // labels stay readable and figures fill the rest.
    if (totalUnder(columns, lo) > width) {
        int cut = 0;
        for (const ColumnNeed& c : columns)
            cut += c.least < c.natural;
        const int share = cut > 0 ? width / 2 / cut : 0;
        for (int i = 0; i < columns.size(); ++i)
            widths[i] = std::max(columns[i].least, std::min(columns[i].natural, share));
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
