#pragma once

#include "dock/LayoutNode.h"

#include <QSize>

#include <cstddef>
#include <functional>
#include <memory>

/// The primitives the layout model builds its operations from: nodes move between owners, never
/// copied, and a branch's shares are kept in shape.
namespace verdanix::dock::tree {

std::unique_ptr<LayoutNode> makeBranch();
/// Inserts `child` at `index` (clamped to the end) and makes `branch` its parent.
void adoptChild(LayoutNode* branch, size_t index, std::unique_ptr<LayoutNode> child);
/// Removes the child at `index` and hands it over without a parent.
std::unique_ptr<LayoutNode> takeChild(LayoutNode* branch, size_t index);
/// A share that can be laid out: finite and above zero.
bool isUsableWeight(double w);
/// Gives every child with an unusable share the mean of its siblings' usable ones.
void repairWeights(LayoutNode* branch);
/// Gives every child the same share, keeping the branch's total.
void shareEqually(LayoutNode* branch);
/// Drops empty groups and branches below `branch`, hands the only child of a branch up to its
/// parent and splices a branch into a parent of the same axis.
void normalizeBranch(LayoutNode* branch);
/// The first leaf in grid order, or null.
const LayoutNode* firstLeaf(const LayoutNode* node);
/// Visits every leaf in grid order.
void visitLeaves(const LayoutNode* node, const std::function<void(const LayoutNode&)>& visit);
/// The first leaf in grid order that `match` accepts, or null.
LayoutNode* findLeaf(LayoutNode* node, const std::function<bool(const LayoutNode&)>& match);
/// Normalizes a grid's root; a root left holding one branch hands the grid to it, and
/// `orientation` flips with it.
void collapseRoot(std::unique_ptr<LayoutNode>& root, Orientation& orientation);
/// The axis along which a drop on `edge` splits.
Orientation axisOf(DropEdge edge);

/// A change about to be made to a grid, so that its size can be known beforehand.
struct Pending
{
    const LayoutNode* split = nullptr; ///< this group becomes two side by side along `splitAxis`
    Orientation splitAxis = Orientation::Horizontal;
    const LayoutNode* removed = nullptr; ///< this group goes
    const LayoutNode* addedTo = nullptr; ///< this branch takes one more group
};

/// The least size `node` lays out in with every group at MIN_GROUP_WIDTH_PX x
/// MIN_GROUP_HEIGHT_PX and a sash between neighbours, once `pending` is made; `axis` is the
/// node's own axis. Hidden groups take no room; a node with nothing shown in it is 0 x 0.
QSize minimumSize(const LayoutNode& node, Orientation axis, const Pending& pending = {});
/// The shown group nearest to `leaf` in its grid, or null when it is the only one: in the
/// closest sibling (the one before it first), the group on the side that faces it.
const LayoutNode* nearestLeaf(const LayoutNode& leaf);

} // namespace verdanix::dock::tree
