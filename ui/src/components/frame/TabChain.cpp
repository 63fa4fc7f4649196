/*
 * Works out the Tab order from the window's focus chain, regrouped by part. A walk gives every
 * candidate a place, the pair of part and chain position, and sorts by it; tabStops returns the
 * widgets alone, while nextTabStop compares places to find the neighbour. Nothing is cached, so
 * each call sees the current widgets.
 */
#include "TabChain.h"

#include <QWidget>

#include <optional>
#include <utility>

namespace verdanix::ui {

namespace {

using Place = std::pair<int, int>; ///< part, then position in the window's focus chain

bool within(const QWidget* widget, const QWidget* part)
{
    return part && (widget == part || part->isAncestorOf(widget));
}

// The first match wins: a widget lying in two parts belongs to the earlier one. The order of this
// array is the order of the walk.
std::optional<int> partOf(const TabRegions& regions, const QWidget* widget)
{
    const QWidget* const parts[]
        = { regions.topBar, regions.panelClose, regions.panel, regions.side, regions.home };
    for (int i = 0; i < int(std::size(parts)); ++i) {
        if (within(widget, parts[i]))
            return i;
    }
    return std::nullopt;
}

bool isStop(const QWidget* widget)
{
    // A widget with a focus proxy is passed over, since focus given to it would land on the proxy.
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled()
        && widget->isVisibleTo(widget->window()) && widget->isVisible() && !widget->focusProxy();
}

/// Every widget of the parts with its place, stops only unless `also` is given.
QList<std::pair<Place, QWidget*>> walk(const TabRegions& regions, const QWidget* also)
{
    QList<std::pair<Place, QWidget*>> found;
    QWidget* window = regions.home ? regions.home->window() : nullptr;
    if (!window)
        return found;
    int at = 0;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        ++at;
        if (w != also && !isStop(w))
            continue;
        if (const std::optional<int> part = partOf(regions, w))
            found.append({ { *part, at }, w });
    }
    std::stable_sort(
        found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return found;
}

} // namespace

QList<QWidget*> tabStops(const TabRegions& regions)
{
    QList<QWidget*> stops;
    for (const auto& [place, widget] : walk(regions, nullptr))
        stops << widget;
    return stops;
}

QWidget* nextTabStop(const TabRegions& regions, QWidget* from, bool next)
{
    // `from` is kept even when it is no stop, to learn its place. From place (2, 40), going
    // forward, (2, 55) comes before (3, 12): the part counts first, then the position.
    const QList<std::pair<Place, QWidget*>> all = walk(regions, from);
    std::optional<Place> here;
    QList<std::pair<Place, QWidget*>> stops;
    for (const auto& entry : all) {
        if (entry.second == from)
            here = entry.first;
        if (isStop(entry.second))
            stops << entry;
    }
    if (stops.isEmpty())
        return nullptr;
    if (!here)
        return next ? stops.first().second : stops.last().second;
    if (next) {
        for (const auto& [place, widget] : stops) {
            if (place > *here)
                return widget;
        }
        return stops.first().second;
    }
    for (auto it = stops.crbegin(); it != stops.crend(); ++it) {
        if (it->first < *here)
            return it->second;
    }
    return stops.last().second;
}

} // namespace verdanix::ui
