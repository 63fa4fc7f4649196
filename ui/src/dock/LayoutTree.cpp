#include "dock/LayoutTree.h"

#include <algorithm>
#include <cmath>

namespace verdanix::dock::tree {

std::unique_ptr<LayoutNode> makeBranch()
{
    auto branch = std::make_unique<LayoutNode>();
    branch->kind = LayoutNode::Kind::Branch;
    return branch;
}

void adoptChild(LayoutNode* branch, size_t index, std::unique_ptr<LayoutNode> child)
{
    child->parent = branch;
    index = std::min(index, branch->children.size());
    branch->children.insert(branch->children.begin() + std::ptrdiff_t(index), std::move(child));
}

std::unique_ptr<LayoutNode> takeChild(LayoutNode* branch, size_t index)
{
    std::unique_ptr<LayoutNode> child = std::move(branch->children[index]);
    branch->children.erase(branch->children.begin() + std::ptrdiff_t(index));
    child->parent = nullptr;
    return child;
}

bool isUsableWeight(double w) { return std::isfinite(w) && w > 0; }

// Stored sizes may be missing, zero or garbage; such a child gets the mean of its siblings so
// that it neither vanishes nor swamps them.
void repairWeights(LayoutNode* branch)
{
    double sum = 0;
    int usable = 0;
    for (const auto& child : branch->children) {
        if (isUsableWeight(child->weight)) {
            sum += child->weight;
            ++usable;
        }
    }
    const double fallback = usable ? sum / usable : 1.0;
    for (const auto& child : branch->children) {
        if (!isUsableWeight(child->weight))
            child->weight = fallback;
    }
}

// The new space is cut out of the branch's current total, so a branch keeps its scale.
void shareEqually(LayoutNode* branch)
{
    double sum = 0;
    for (const auto& child : branch->children)
        sum += isUsableWeight(child->weight) ? child->weight : 0;
    const double each = sum > 0 ? sum / double(branch->children.size()) : 1.0;
    for (const auto& child : branch->children)
        child->weight = each;
}

// Post-order, so that every child is already in shape when its parent looks at it: empty groups
// and branches go, a branch with one child hands it up, and a branch child of a one-child branch
// has its children spliced in (it lies on the same axis as the grandparent). The children are
// rebuilt in one pass, so a branch of thousands of groups costs no more than their number.
void normalizeBranch(LayoutNode* branch)
{
    std::vector<std::unique_ptr<LayoutNode>> kept;
    kept.reserve(branch->children.size());
    const auto keep = [&](std::unique_ptr<LayoutNode> node) {
        node->parent = branch;
        kept.push_back(std::move(node));
    };
    for (std::unique_ptr<LayoutNode>& owned : branch->children) {
        LayoutNode* child = owned.get();
        if (child->isBranch())
            normalizeBranch(child);
        const bool empty = child->isLeaf() ? child->views.isEmpty() : child->children.empty();
        if (empty)
            continue;
        if (child->isBranch() && child->children.size() == 1) {
            const double weight = child->weight;
            std::unique_ptr<LayoutNode> only = std::move(child->children.front());
            if (only->isLeaf()) {
                only->weight = weight;
                keep(std::move(only));
                continue;
            }
            double sum = 0;
            for (const auto& g : only->children)
                sum += g->weight;
            const double count = double(only->children.size());
            for (std::unique_ptr<LayoutNode>& g : only->children) {
                g->weight = sum > 0 ? g->weight * weight / sum : weight / count;
                keep(std::move(g));
            }
            continue;
        }
        keep(std::move(owned));
    }
    branch->children = std::move(kept);
    repairWeights(branch);
}

const LayoutNode* firstLeaf(const LayoutNode* node)
{
    if (node->isLeaf())
        return node;
    for (const auto& child : node->children) {
        if (const LayoutNode* leaf = firstLeaf(child.get()))
            return leaf;
    }
    return nullptr;
}

void visitLeaves(const LayoutNode* node, const std::function<void(const LayoutNode&)>& visit)
{
    if (node->isLeaf()) {
        visit(*node);
        return;
    }
    for (const auto& child : node->children)
        visitLeaves(child.get(), visit);
}

LayoutNode* findLeaf(LayoutNode* node, const std::function<bool(const LayoutNode&)>& match)
{
    if (node->isLeaf())
        return match(*node) ? node : nullptr;
    for (const auto& child : node->children) {
        if (LayoutNode* leaf = findLeaf(child.get(), match))
            return leaf;
    }
    return nullptr;
}

// A root left holding one branch hands its grid to it, and the axis flips with it.
void collapseRoot(std::unique_ptr<LayoutNode>& root, Orientation& orientation)
{
    normalizeBranch(root.get());
    while (root->children.size() == 1 && root->children.front()->isBranch()) {
        std::unique_ptr<LayoutNode> child = std::move(root->children.front());
        root->children.clear();
        child->parent = nullptr;
        child->weight = 1.0;
        root = std::move(child);
        orientation = crossOf(orientation);
    }
}

Orientation axisOf(DropEdge edge)
{
    return edge == DropEdge::Left || edge == DropEdge::Right ? Orientation::Horizontal
                                                             : Orientation::Vertical;
}

QSize minimumSize(const LayoutNode& node, Orientation axis, const Pending& pending)
{
    if (node.isLeaf()) {
        if (&node == pending.removed || !node.visible)
            return { 0, 0 };
        if (&node != pending.split)
            return { MIN_GROUP_WIDTH_PX, MIN_GROUP_HEIGHT_PX };
        return pending.splitAxis == Orientation::Horizontal
            ? QSize(2 * MIN_GROUP_WIDTH_PX + SASH_PX, MIN_GROUP_HEIGHT_PX)
            : QSize(MIN_GROUP_WIDTH_PX, 2 * MIN_GROUP_HEIGHT_PX + SASH_PX);
    }
    const bool horizontal = axis == Orientation::Horizontal;
    int along = 0;
    int across = 0;
    int shown = 0;
    const auto add = [&](QSize size) {
        along += (shown++ ? SASH_PX : 0) + (horizontal ? size.width() : size.height());
        across = std::max(across, horizontal ? size.height() : size.width());
    };
    for (const auto& child : node.children) {
        const QSize size = minimumSize(*child, crossOf(axis), pending);
        if (!size.isEmpty())
            add(size);
    }
    if (&node == pending.addedTo)
        add({ MIN_GROUP_WIDTH_PX, MIN_GROUP_HEIGHT_PX });
    return horizontal ? QSize(along, across) : QSize(across, along);
}

namespace {

// The shown leaf of `node` closest to a neighbour lying before it (`fromBefore`) or after it
// along `axis`, the axis of the branch holding both.
const LayoutNode* facingLeaf(const LayoutNode& node, bool fromBefore, bool alongAxis)
{
    if (node.isLeaf())
        return node.visible ? &node : nullptr;
    // Along the shared axis the child next to the neighbour faces it; across it, any child does
    // and the first one is taken.
    const bool reversed = alongAxis && fromBefore;
    const size_t n = node.children.size();
    for (size_t i = 0; i < n; ++i) {
        const LayoutNode& child = *node.children[reversed ? n - 1 - i : i];
        if (const LayoutNode* leaf = facingLeaf(child, fromBefore, !alongAxis))
            return leaf;
    }
    return nullptr;
}

} // namespace

const LayoutNode* nearestLeaf(const LayoutNode& leaf)
{
    for (const LayoutNode* node = &leaf; node->parent; node = node->parent) {
        const LayoutNode& parent = *node->parent;
        const int at = node->indexInParent();
        const int count = int(parent.children.size());
        // Siblings by distance, the one before first; a sibling is laid across the parent's axis.
        for (int distance = 1; distance < count; ++distance) {
            for (const int index : { at - distance, at + distance }) {
                if (index < 0 || index >= count)
                    continue;
                const LayoutNode& sibling = *parent.children[size_t(index)];
                if (const LayoutNode* found = facingLeaf(sibling, index < at, false))
                    return found;
            }
        }
    }
    return nullptr;
}

} // namespace verdanix::dock::tree
