#include "dock/LayoutModel.h"

#include "dock/LayoutTree.h"

#include <algorithm>

// How much room the grids need, and making them fit the room they have.
namespace verdanix::dock {

using namespace tree;

namespace {

// A grid smaller than one group has not been laid out (or is squeezed to nothing for now);
// nothing is judged by it.
bool isLaidOut(QSize room)
{
    return room.width() >= MIN_GROUP_WIDTH_PX && room.height() >= MIN_GROUP_HEIGHT_PX;
}

int excess(QSize need, QSize room)
{
    return std::max(0, need.width() - room.width()) + std::max(0, need.height() - room.height());
}

// The share of its grid's area that the weights give a node.
double shareOf(const LayoutNode& node)
{
    double share = 1;
    for (const LayoutNode* n = &node; n->parent; n = n->parent) {
        double sum = 0;
        for (const auto& sibling : n->parent->children)
            sum += sibling->visible ? sibling->weight : 0;
        if (sum > 0)
            share *= n->weight / sum;
    }
    return share;
}

} // namespace

QSize LayoutModel::minimumSize(int windowId) const
{
    const FloatingWindow* floating = windowId == 0 ? nullptr : window(windowId);
    const LayoutNode* root = floating ? floating->root.get() : m_root.get();
    if (windowId != 0 && !floating)
        return { 0, 0 };
    return tree::minimumSize(*root, orientationOf(root));
}

QSize LayoutModel::roomOf(const LayoutNode* root) const
{
    if (root == m_root.get())
        return m_gridSize;
    for (const FloatingWindow& window : m_windows) {
        if (window.root.get() == root)
            return window.rect.size();
    }
    return {};
}

bool LayoutModel::hasRoom(const LayoutNode* node, const Pending& pending) const
{
    const LayoutNode* root = topOf(node);
    const QSize room = roomOf(root);
    if (!isLaidOut(room))
        return true;
    const QSize need = tree::minimumSize(*root, orientationOf(root), pending);
    return need.width() <= room.width() && need.height() <= room.height();
}

bool LayoutModel::canSplit(const QString& groupId, DropEdge edge, const QString& movingPanel) const
{
    const LayoutNode* target = findGroup(groupId);
    if (!target || edge == DropEdge::Center)
        return true;
    Pending pending;
    pending.split = target;
    pending.splitAxis = axisOf(edge);
    // A lone tab moving out of a group of the same grid takes that group's room along.
    const LayoutNode* source = findGroupOfPanel(movingPanel);
    if (source && source != target && source->views.size() == 1 && topOf(source) == topOf(target))
        pending.removed = source;
    return hasRoom(target, pending);
}

bool LayoutModel::fitGroups()
{
    bool changed = fitGrid(0);
    for (size_t i = 0; i < m_windows.size(); ++i)
        changed = fitGrid(m_windows[i].id) || changed;
    return changed;
}

bool LayoutModel::fitGrid(int windowId)
{
    bool changed = false;
    for (;;) {
        // Merging normalizes the tree, which may hand the grid to a new root.
        const FloatingWindow* floating = windowId == 0 ? nullptr : window(windowId);
        LayoutNode* root = floating ? floating->root.get() : m_root.get();
        const QSize room = roomOf(root);
        if (!isLaidOut(room) || excess(tree::minimumSize(*root, orientationOf(root)), room) == 0)
            return changed;
        // A branch whose groups cannot fit along its axis even with the whole grid's extent
        // there must lose some; several such branches (rows side by side) shrink one at a time.
        const auto along = [&](const LayoutNode& branch, const Pending& pending) {
            const Orientation axis = orientationOf(&branch);
            const QSize need = tree::minimumSize(branch, axis, pending);
            return axis == Orientation::Horizontal ? need.width() : need.height();
        };
        const auto roomAlong = [&](const LayoutNode& branch) {
            return orientationOf(&branch) == Orientation::Horizontal ? room.width() : room.height();
        };
        const auto helps = [&](const LayoutNode& leaf) {
            Pending gone;
            gone.removed = &leaf;
            for (const LayoutNode* branch = leaf.parent; branch; branch = branch->parent) {
                const int need = along(*branch, {});
                if (need > roomAlong(*branch) && along(*branch, gone) < need)
                    return true;
            }
            return false;
        };
        // Of the groups whose going helps, the smallest joins its nearest group; of equal ones
        // the last, so the start of the grid stays as it was arranged.
        const LayoutNode* victim = nullptr;
        const LayoutNode* into = nullptr;
        double least = 0;
        visitLeaves(root, [&](const LayoutNode& leaf) {
            const LayoutNode* nearest = leaf.visible ? nearestLeaf(leaf) : nullptr;
            if (!nearest || !helps(leaf))
                return;
            const double share = shareOf(leaf);
            if (!victim || share <= least) {
                victim = &leaf;
                into = nearest;
                least = share;
            }
        });
        if (!victim)
            return changed;
        mergeGroup(const_cast<LayoutNode*>(victim), const_cast<LayoutNode*>(into));
        changed = true;
    }
}

void LayoutModel::mergeGroup(LayoutNode* from, LayoutNode* into)
{
    // The tabs keep their reading order: a group lying before the other one leads.
    bool fromFirst = false;
    bool seen = false;
    visitLeaves(topOf(from), [&](const LayoutNode& leaf) {
        if (!seen && (&leaf == from || &leaf == into)) {
            seen = true;
            fromFirst = &leaf == from;
        }
    });
    into->views = fromFirst ? from->views + into->views : into->views + from->views;
    // What the user was looking at stays in view.
    if (m_activeGroup == from->groupId) {
        m_activeGroup = into->groupId;
        into->activeView = from->activeView;
    }
    if (from->parent == into->parent)
        into->weight += from->weight;
    takeChild(from->parent, size_t(from->indexInParent()));
    normalize();
}

} // namespace verdanix::dock
