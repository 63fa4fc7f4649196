#include "dock/ReadingOrder.h"

#include <QRectF>

#include <algorithm>
#include <cmath>

namespace verdanix::dock {

namespace {

struct PlacedGroup
{
    QPointF topLeft;
    const LayoutNode* leaf;
};

// Lays a branch out in the unit square by its weights; the grid's pixel size does not change
// the order, only the proportions do.
void place(const LayoutNode& node, Orientation axis, QRectF rect, std::vector<PlacedGroup>& out)
{
    if (node.isLeaf()) {
        if (node.visible)
            out.push_back({ rect.topLeft(), &node });
        return;
    }
    double total = 0;
    for (const auto& child : node.children) {
        if (child->visible)
            total += std::max(child->weight, 0.0);
    }
    double at = 0;
    for (const auto& child : node.children) {
        const double share
            = total > 0 && child->visible ? std::max(child->weight, 0.0) / total : 0.0;
        const QRectF part = axis == Orientation::Horizontal
            ? QRectF(
                rect.left() + at * rect.width(), rect.top(), share * rect.width(), rect.height())
            : QRectF(
                rect.left(), rect.top() + at * rect.height(), rect.width(), share * rect.height());
        place(*child, crossOf(axis), part, out);
        at += share;
    }
}

void appendGrid(const LayoutNode& root, Orientation axis, QStringList& order)
{
    std::vector<PlacedGroup> groups;
    place(root, axis, QRectF(0, 0, 1, 1), groups);
    // Corners that differ only by rounding are on the same row or column.
    constexpr double SAME = 1e-6;
    std::stable_sort(groups.begin(), groups.end(), [](const PlacedGroup& a, const PlacedGroup& b) {
        if (std::abs(a.topLeft.y() - b.topLeft.y()) > SAME)
            return a.topLeft.y() < b.topLeft.y();
        return a.topLeft.x() < b.topLeft.x() - SAME;
    });
    for (const PlacedGroup& group : groups)
        order << group.leaf->views;
}

} // namespace

QStringList readingOrder(const LayoutModel& model)
{
    QStringList order;
    appendGrid(model.root(), model.rootOrientation(), order);
    for (const FloatingWindow& window : model.windows()) {
        if (window.root)
            appendGrid(*window.root, window.orientation, order);
    }
    return order;
}

} // namespace verdanix::dock
