/*
 * Keeps a docking layout as trees of branches and tab groups, one tree for the main grid and one
 * for each floating window, beside a hash of panel records keyed by panel id. Lookups walk the
 * main tree first and then the windows. An edit typically finds its nodes, refuses bad input
 * before touching anything, changes leaves and weights, and then calls normalize() to restore the
 * tree's shape. The trees, the records and the active group id must agree whenever a public method
 * returns, and checkSanity() spells out that agreement. Nodes live on the heap and change owner by
 * move, so node pointers outlast a reshuffle of the window list.
 */
#include "dock/LayoutModel.h"

#include "dock/LayoutError.h"
#include "dock/LayoutTree.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace verdanix::dock {

using namespace tree;

namespace {
// Serves as the search condition in addPanel(), so that a hidden group is not picked to receive a
// tab.
bool isShown(const LayoutNode& leaf) { return leaf.visible; }
} // namespace

// An empty layout is a root branch without children, not a null root, so code that walks the grid
// needs no special case for it.
LayoutModel::LayoutModel(Orientation rootOrientation)
    : m_rootOrientation(rootOrientation)
    , m_root(makeBranch())
{ }

// Moving hands over the root pointer, so a moved-from model has no grid until it is assigned to or
// cleared. Parent pointers inside the trees stay valid because the nodes themselves do not move.
LayoutModel::LayoutModel(LayoutModel&&) noexcept = default;
LayoutModel& LayoutModel::operator=(LayoutModel&&) noexcept = default;
LayoutModel::~LayoutModel() = default;

// Takes ownership of the trees and builds a fresh model from them, throwing at the first part that
// does not fit. The order matters: normalize() settles which groups exist, then records are pruned
// against those groups, and checkSanity() judges the result last.
LayoutModel LayoutModel::fromParts(Orientation rootOrientation, std::unique_ptr<LayoutNode> root,
    QHash<QString, PanelRecord> panels, const QString& activeGroup, QSize gridSize,
    std::vector<FloatingWindow> windows)
{
    if (!root || !root->isBranch())
        throw LayoutError(QStringLiteral("the grid root is not a branch"));
    LayoutModel model(rootOrientation);
    model.m_root = std::move(root);
    // A root is recognised by its null parent: topOf() stops there and orientationOf() counts
    // depth from there.
    model.m_root->parent = nullptr;
    model.m_panels = std::move(panels);
    model.m_gridSize = gridSize;
    for (FloatingWindow& window : windows) {
        if (!window.root || !window.root->isBranch())
            throw LayoutError(QStringLiteral("a floating window's root is not a branch"));
        window.root->parent = nullptr;
        // Incoming window ids are discarded and windows are numbered from 1 in the order given,
        // which keeps 0 free to mean the main grid.
        window.id = model.m_nextWindowId++;
        model.m_windows.push_back(std::move(window));
    }
    model.normalize();
    // Records that no group shows would be panels nobody can see or close.
    QSet<QString> shown;
    model.forEachGroup([&](const LayoutNode& leaf) {
        for (const QString& id : leaf.views)
            shown.insert(id);
    });
    for (auto it = model.m_panels.begin(); it != model.m_panels.end();) {
        if (shown.contains(it.key()))
            ++it;
        else
            it = model.m_panels.erase(it);
    }
    // An unknown or empty id leaves the layout without an active group instead of failing the
    // restore.
    if (model.findGroup(activeGroup))
        model.m_activeGroup = activeGroup;
    const QString problem = model.checkSanity();
    if (!problem.isEmpty())
        throw LayoutError(problem);
    return model;
}

// Axes alternate by level, so only the root's axis is stored. Under a horizontal root, a branch at
// depth 1 is vertical and one at depth 2 is horizontal again. Moving a subtree by an odd number of
// levels therefore flips its axis.
Orientation LayoutModel::orientationOf(const LayoutNode* branch) const
{
    int depth = 0;
    for (const LayoutNode* n = branch->parent; n; n = n->parent)
        ++depth;
    Orientation top = m_rootOrientation;
    const LayoutNode* root = topOf(branch);
    // The root found by climbing tells which grid the branch belongs to; if no window owns it, the
    // main grid's axis applies.
    for (const FloatingWindow& window : m_windows) {
        if (window.root.get() == root)
            top = window.orientation;
    }
    return depth % 2 == 0 ? top : crossOf(top);
}

const FloatingWindow* LayoutModel::window(int windowId) const
{
    for (const FloatingWindow& window : m_windows) {
        if (window.id == windowId)
            return &window;
    }
    return nullptr;
}

// Returns 0 both for a group in the main grid and for an unknown group, so callers that must tell
// these apart have to look the group up first.
int LayoutModel::windowOf(const QString& groupId) const
{
    const LayoutNode* leaf = findGroup(groupId);
    if (!leaf)
        return 0;
    const LayoutNode* root = topOf(leaf);
    for (const FloatingWindow& window : m_windows) {
        if (window.root.get() == root)
            return window.id;
    }
    return 0;
}

QStringList LayoutModel::panelIds() const
{
    QStringList ids;
    forEachGroup([&](const LayoutNode& leaf) { ids += leaf.views; });
    return ids;
}

QStringList LayoutModel::groupIds() const
{
    QStringList ids;
    forEachGroup([&](const LayoutNode& leaf) { ids += leaf.groupId; });
    return ids;
}

const PanelRecord* LayoutModel::panel(const QString& id) const
{
    auto it = m_panels.constFind(id);
    return it == m_panels.cend() ? nullptr : &it.value();
}

const LayoutNode* LayoutModel::group(const QString& groupId) const { return findGroup(groupId); }

QString LayoutModel::groupOf(const QString& panelId) const
{
    const LayoutNode* leaf = findGroupOfPanel(panelId);
    return leaf ? leaf->groupId : QString();
}

QString LayoutModel::activePanel() const
{
    const LayoutNode* leaf = findGroup(m_activeGroup);
    return leaf ? leaf->activeView : QString();
}

const LayoutNode* LayoutModel::nodeAt(const std::vector<int>& path) const
{
    return nodeAt(0, path);
}

// Follows child indices down from the chosen root, so {1, 0} means the first child of the root's
// second child. An empty path gives the root itself, and an index out of range or a step below a
// leaf gives null.
const LayoutNode* LayoutModel::nodeAt(int windowId, const std::vector<int>& path) const
{
    const FloatingWindow* floating = windowId == 0 ? nullptr : window(windowId);
    const LayoutNode* node = floating ? floating->root.get() : m_root.get();
    // For an unknown window the line above has fallen back to the main root, so this check must
    // come before the walk or the path would be followed in the wrong grid.
    if (windowId != 0 && !floating)
        return nullptr;
    for (int index : path) {
        if (!node->isBranch() || index < 0 || size_t(index) >= node->children.size())
            return nullptr;
        node = node->children[size_t(index)].get();
    }
    return node;
}

void LayoutModel::forEachGroup(const std::function<void(const LayoutNode&)>& visit) const
{
    visitLeaves(m_root.get(), visit);
    for (const FloatingWindow& window : m_windows)
        visitLeaves(window.root.get(), visit);
}

// Works in two stages: it describes the intended change in a Pending and asks hasRoom() about it,
// and only then edits the tree. Both exceptions are thrown before the first edit, so a refused
// panel leaves the layout untouched.
QString LayoutModel::addPanel(const PanelRecord& panel, const QString& referencePanel)
{
    requireNewPanel(panel);
    LayoutNode* reference = nullptr;
    if (!referencePanel.isEmpty()) {
        reference = findGroupOfPanel(referencePanel);
        if (!reference)
            throw LayoutError(
                QStringLiteral("no panel \"%1\" to place beside").arg(referencePanel));
    }
    // Without room for another group the panel opens as a tab instead: right after the reference
    // panel, or first in the first group.
    LayoutNode* first = m_root->children.empty() ? nullptr : findLeaf(m_root.get(), isShown);
    Pending pending;
    if (reference) {
        pending.split = reference;
        pending.splitAxis = Orientation::Horizontal;
    } else {
        pending.addedTo = m_root.get();
    }
    // With neither a reference nor a shown first group there is nothing to join as a tab, so the
    // room check is skipped and the panel gets a group of its own.
    if ((reference || first) && !hasRoom(reference ? reference : m_root.get(), pending)) {
        LayoutNode* host = reference ? reference : first;
        // The new tab goes directly behind the reference: if that is tab 1, the panel is inserted
        // at 2. Without a reference it becomes tab 0.
        const int at = reference ? int(host->views.indexOf(referencePanel)) + 1 : 0;
        host->views.insert(at, panel.id);
        host->activeView = panel.id;
        m_panels.insert(panel.id, panel);
        m_activeGroup = host->groupId;
        return host->groupId;
    }
    std::unique_ptr<LayoutNode> leaf = makeLeaf(panel.id);
    // The id is copied now because the leaf is moved into the tree below and the local pointer is
    // then null.
    const QString groupId = leaf->groupId;
    if (!reference) {
        adoptChild(m_root.get(), 0, std::move(leaf));
        shareEqually(m_root.get());
    } else {
        LayoutNode* parent = reference->parent;
        const size_t index = size_t(reference->indexInParent());
        // A horizontal parent already lays its children out left to right, so a sibling is enough.
        // In a vertical parent a sibling would land underneath, hence the horizontal pair in the
        // reference's place.
        if (orientationOf(parent) == Orientation::Horizontal) {
            adoptChild(parent, index + 1, std::move(leaf));
            shareEqually(parent);
        } else {
            std::unique_ptr<LayoutNode> pair = makeBranch();
            // The pair inherits the reference's weight, so the parent's other children keep their
            // sizes; only the two groups inside the pair are evened out.
            pair->weight = reference->weight;
            LayoutNode* pairNode = pair.get();
            std::unique_ptr<LayoutNode> old = takeChild(parent, index);
            adoptChild(parent, index, std::move(pair));
            adoptChild(pairNode, 0, std::move(old));
            adoptChild(pairNode, 1, std::move(leaf));
            shareEqually(pairNode);
        }
    }
    m_panels.insert(panel.id, panel);
    m_activeGroup = groupId;
    normalize();
    return groupId;
}

// Joins the target as a tab or splits a new group off one of its sides. The returned id is the
// target's own in the first case and the new group's in the second.
QString LayoutModel::addPanelToGroup(
    const PanelRecord& panel, const QString& groupId, DropEdge edge, int index)
{
    requireNewPanel(panel);
    LayoutNode* target = findGroup(groupId);
    if (!target)
        throw LayoutError(QStringLiteral("no group \"%1\"").arg(groupId));
    if (!canSplit(groupId, edge))
        edge = DropEdge::Center;
    QString result = groupId;
    if (edge == DropEdge::Center) {
        // A negative index appends and a too large one is clamped: with three tabs, -1 and 7 both
        // give position 3.
        const int at
            = index < 0 ? int(target->views.size()) : std::min(index, int(target->views.size()));
        target->views.insert(at, panel.id);
        target->activeView = panel.id;
    } else {
        std::unique_ptr<LayoutNode> leaf = makeLeaf(panel.id);
        result = leaf->groupId;
        insertBeside(target, std::move(leaf), edge);
    }
    m_panels.insert(panel.id, panel);
    m_activeGroup = result;
    normalize();
    return result;
}

// Handles three cases: reordering within one group, joining another group as a tab, and splitting
// off a new group. The panel's record stays in m_panels throughout, because only its place in the
// tree changes.
bool LayoutModel::movePanel(
    const QString& panelId, const QString& groupId, DropEdge edge, int index)
{
    LayoutNode* source = findGroupOfPanel(panelId);
    if (!source)
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    LayoutNode* target = findGroup(groupId);
    if (!target)
        throw LayoutError(QStringLiteral("no group \"%1\"").arg(groupId));

    if (!canSplit(groupId, edge, panelId)) {
        // No room for another group: the tab joins the target instead, which on its own group
        // changes nothing.
        if (source == target)
            return false;
        edge = DropEdge::Center;
        index = -1;
    }
    if (source == target) {
        if (edge == DropEdge::Center) {
            const int from = int(source->views.indexOf(panelId));
            // Moving within a group does not lengthen the tab list, so the highest position is
            // size - 1, whereas joining another group allows size. With tabs A, B, C, moving A to
            // index 1 gives B, A, C.
            const int last = int(source->views.size()) - 1;
            const int to = index < 0 ? last : std::min(index, last);
            // Must be worked out before the lines below overwrite the state it compares. Dropping
            // a tab where it already is still counts as a change if that brings it to the front or
            // activates its group.
            const bool changed
                = from != to || source->activeView != panelId || m_activeGroup != source->groupId;
            source->views.move(from, to);
            source->activeView = panelId;
            m_activeGroup = source->groupId;
            return changed;
        }
        // A group's only panel split off its own edge would leave the layout as it was.
        if (source->views.size() == 1)
            return false;
    }

    // The target leaf keeps its address while the source group is dropped and the tree around it
    // collapses: nodes move between owners, they are never copied.
    detachPanel(panelId);
    // Detaching may have handed the active group to a neighbour, so both branches set it again to
    // the group that now holds the panel.
    if (edge == DropEdge::Center) {
        const int at
            = index < 0 ? int(target->views.size()) : std::min(index, int(target->views.size()));
        target->views.insert(at, panelId);
        target->activeView = panelId;
        m_activeGroup = target->groupId;
    } else {
        std::unique_ptr<LayoutNode> leaf = makeLeaf(panelId);
        m_activeGroup = leaf->groupId;
        insertBeside(target, std::move(leaf), edge);
    }
    normalize();
    return true;
}

// The membership test uses the records while detachPanel() searches the tree without a null check.
// This relies on the invariant that every recorded panel sits in a group.
void LayoutModel::closePanel(const QString& panelId)
{
    if (!m_panels.contains(panelId))
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    detachPanel(panelId);
    m_panels.remove(panelId);
}

bool LayoutModel::activatePanel(const QString& panelId)
{
    LayoutNode* leaf = findGroupOfPanel(panelId);
    if (!leaf)
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    const bool changed = leaf->activeView != panelId || m_activeGroup != leaf->groupId;
    leaf->activeView = panelId;
    m_activeGroup = leaf->groupId;
    return changed;
}

bool LayoutModel::setTitle(const QString& panelId, const QString& title)
{
    auto it = m_panels.find(panelId);
    if (it == m_panels.end())
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    if (it->title == title)
        return false;
    it->title = title;
    return true;
}

// The merge is shallow: {a: 1, b: 2} with {a: null, c: 3} becomes {b: 2, c: 3}, and a nested
// object is replaced whole. Removing a key that is not there changes nothing and returns false.
bool LayoutModel::updateParameters(const QString& panelId, const QJsonObject& partial)
{
    auto it = m_panels.find(panelId);
    if (it == m_panels.end())
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    QJsonObject merged = it->params;
    for (auto p = partial.begin(); p != partial.end(); ++p) {
        if (p.value().isNull() || p.value().isUndefined())
            merged.remove(p.key());
        else
            merged.insert(p.key(), p.value());
    }
    if (merged == it->params)
        return false;
    it->params = merged;
    return true;
}

// False means either that the weights were refused or that they were already the same. The branch
// is const, but its children are reached through owning pointers, so their weights can still be
// written.
bool LayoutModel::setWeights(const LayoutNode* branch, const std::vector<double>& weights)
{
    if (!branch || !branch->isBranch() || branch->children.size() != weights.size())
        return false;
    // All weights are checked before any is stored, so a bad value at the end cannot leave the
    // branch half updated.
    for (double w : weights) {
        if (!isUsableWeight(w))
            return false;
    }
    bool changed = false;
    for (size_t i = 0; i < weights.size(); ++i) {
        if (branch->children[i]->weight != weights[i]) {
            branch->children[i]->weight = weights[i];
            changed = true;
        }
    }
    return changed;
}

// The leaf moves as a whole, so the group keeps its id, its tabs and its shown tab. The old parent
// may be left with too few children until normalize() runs.
int LayoutModel::floatGroup(const QString& groupId, QRect rect)
{
    LayoutNode* leaf = findGroup(groupId);
    if (!leaf)
        throw LayoutError(QStringLiteral("no group \"%1\"").arg(groupId));
    m_activeGroup = groupId;
    const int current = windowOf(groupId);
    // Floating the only group of a window would just swap one window for another, so the group
    // stays and `rect` is not applied.
    if (current != 0 && leaf->parent == window(current)->root.get()
        && leaf->parent->children.size() == 1)
        return current;
    LayoutNode* parent = leaf->parent;
    std::unique_ptr<LayoutNode> taken = takeChild(parent, size_t(leaf->indexInParent()));
    const int id = addWindow(std::move(taken), rect);
    normalize();
    return id;
}

int LayoutModel::floatPanel(const QString& panelId, QRect rect)
{
    LayoutNode* source = findGroupOfPanel(panelId);
    if (!source)
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    // A lone panel takes its group along, so the group id survives. Past this point the source
    // keeps at least one tab and detachPanel() does not collapse anything.
    if (source->views.size() == 1)
        return floatGroup(source->groupId, rect);
    detachPanel(panelId);
    std::unique_ptr<LayoutNode> leaf = makeLeaf(panelId);
    m_activeGroup = leaf->groupId;
    const int id = addWindow(std::move(leaf), rect);
    normalize();
    return id;
}

// Moves the window's tree under the main root and gives it the average weight of the top-level
// children. normalize() then tidies the shape, and fitGroups() runs last because it has to judge
// the final tree.
bool LayoutModel::dockWindow(int windowId)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(),
        [&](const FloatingWindow& w) { return w.id == windowId; });
    if (it == m_windows.end())
        return false;
    std::unique_ptr<LayoutNode> root = std::move(it->root);
    const Orientation orientation = it->orientation;
    m_windows.erase(it);
    // The window's groups come back as one share of the grid, arranged as they were.
    double sum = 0;
    for (const auto& child : m_root->children)
        sum += child->weight;
    // With main children weighing 1 and 3, the share is 4 / 2 = 2. An empty grid has no average,
    // so 1.0 stands in.
    const double share = m_root->children.empty() ? 1.0 : sum / double(m_root->children.size());
    // On equal axes the children go in directly, since a nested branch would sit one level down
    // and have its axis flipped. On differing axes that flip is just what keeps the arrangement,
    // so the whole root is adopted as one child.
    if (orientation == m_rootOrientation) {
        double inner = 0;
        for (const auto& child : root->children)
            inner += child->weight;
        while (!root->children.empty()) {
            std::unique_ptr<LayoutNode> child = takeChild(root.get(), 0);
            // Scales the children so that together they weigh one share and keep their
            // proportions: with share 2, two children of weight 1 become 1 * 2 / 2 = 1 each.
            child->weight = inner > 0 ? child->weight * share / inner : share;
            adoptChild(m_root.get(), m_root->children.size(), std::move(child));
        }
    } else {
        root->weight = share;
        adoptChild(m_root.get(), m_root->children.size(), std::move(root));
    }
    normalize();
    fitGroups();
    return true;
}

// The panel always gets a new group here, even if it was alone in its old one. `source` must not
// be used after detachPanel(), which can drop that group and close its window.
bool LayoutModel::dockPanel(const QString& panelId)
{
    const LayoutNode* source = findGroupOfPanel(panelId);
    if (!source)
        throw LayoutError(QStringLiteral("no panel \"%1\"").arg(panelId));
    if (windowOf(source->groupId) == 0)
        return false;
    detachPanel(panelId);
    std::unique_ptr<LayoutNode> leaf = makeLeaf(panelId);
    m_activeGroup = leaf->groupId;
    adoptChild(m_root.get(), m_root->children.size(), std::move(leaf));
    shareEqually(m_root.get());
    normalize();
    fitGroups();
    return true;
}

// Returns false for an unknown window as well as for an unchanged rectangle.
bool LayoutModel::setWindowRect(int windowId, QRect rect)
{
    for (FloatingWindow& window : m_windows) {
        if (window.id != windowId)
            continue;
        if (window.rect == rect)
            return false;
        window.rect = rect;
        return true;
    }
    return false;
}

// The id counters are left running, so group and window ids handed out earlier are not issued
// again by this model. The grid size is kept too.
void LayoutModel::clear(Orientation rootOrientation)
{
    m_windows.clear();
    m_root = makeBranch();
    m_rootOrientation = rootOrientation;
    m_panels.clear();
    m_activeGroup.clear();
}

// Walks each tree from its root and stops at the first problem found. The main root may be empty,
// but a floating window may not, as normalize() closes such windows.
QString LayoutModel::checkSanity() const
{
    if (!m_root)
        return QStringLiteral("no root");
    if (!m_root->isBranch())
        return QStringLiteral("the root is a leaf");
    if (m_root->parent)
        return QStringLiteral("the root has a parent");
    if (m_root->children.size() == 1 && m_root->children.front()->isBranch())
        return QStringLiteral("the root has a single branch child");

    // Both sets are shared by all grids, so a group id or panel that occurs once in the main grid
    // and once in a window is caught as a duplicate.
    QSet<QString> groups;
    QSet<QString> seen;
    QString problem;
    std::function<void(const LayoutNode*, const LayoutNode*)> check
        = [&](const LayoutNode* node, const LayoutNode* parent) {
              if (!problem.isEmpty())
                  return;
              if (node->parent != parent) {
                  problem = QStringLiteral("a node does not point at its parent");
                  return;
              }
              // A root has no siblings to share space with, so its weight is not checked.
              if (parent && !isUsableWeight(node->weight)) {
                  problem = QStringLiteral("a node has weight %1").arg(node->weight);
                  return;
              }
              if (node->isBranch()) {
                  if (parent && node->children.size() < 2) {
                      problem = QStringLiteral("a branch below the root has %1 child(ren)")
                                    .arg(node->children.size());
                      return;
                  }
                  for (const auto& child : node->children)
                      check(child.get(), node);
                  return;
              }
              if (node->groupId.isEmpty()) {
                  problem = QStringLiteral("a group has no id");
                  return;
              }
              if (groups.contains(node->groupId)) {
                  problem = QStringLiteral("group \"%1\" appears twice").arg(node->groupId);
                  return;
              }
              groups.insert(node->groupId);
              if (node->views.isEmpty()) {
                  problem = QStringLiteral("group \"%1\" is empty").arg(node->groupId);
                  return;
              }
              if (!node->views.contains(node->activeView)) {
                  problem = QStringLiteral("group \"%1\" shows \"%2\", which it does not hold")
                                .arg(node->groupId, node->activeView);
                  return;
              }
              for (const QString& view : node->views) {
                  if (!m_panels.contains(view)) {
                      problem = QStringLiteral("group \"%1\" names no panel \"%2\"")
                                    .arg(node->groupId, view);
                      return;
                  }
                  if (seen.contains(view)) {
                      problem = QStringLiteral("panel \"%1\" is in two places").arg(view);
                      return;
                  }
                  seen.insert(view);
              }
          };
    check(m_root.get(), nullptr);
    for (const FloatingWindow& window : m_windows) {
        if (!problem.isEmpty())
            break;
        if (!window.root || !window.root->isBranch() || window.root->parent)
            return QStringLiteral("floating window %1 has no root branch").arg(window.id);
        if (window.root->children.empty())
            return QStringLiteral("floating window %1 is empty").arg(window.id);
        if (window.root->children.size() == 1 && window.root->children.front()->isBranch())
            return QStringLiteral("floating window %1 has a single branch child").arg(window.id);
        check(window.root.get(), nullptr);
    }
    if (!problem.isEmpty())
        return problem;
    // The walk has shown that every tab has a record; this is the reverse check, that every record
    // has a tab. Together with the duplicate test they make records and tabs match one to one.
    for (auto it = m_panels.cbegin(); it != m_panels.cend(); ++it) {
        if (it.key() != it->id)
            return QStringLiteral("panel \"%1\" is filed as \"%2\"").arg(it->id, it.key());
        if (!seen.contains(it.key()))
            return QStringLiteral("panel \"%1\" is in no group").arg(it.key());
    }
    if (!m_activeGroup.isEmpty() && !groups.contains(m_activeGroup))
        return QStringLiteral("the active group \"%1\" does not exist").arg(m_activeGroup);
    return {};
}

// An empty id stands for "no group", so it must not match a leaf. That is how an unset active
// group leads activePanel() to an empty string.
LayoutNode* LayoutModel::findGroup(const QString& groupId) const
{
    if (groupId.isEmpty())
        return nullptr;
    return findLeafAnywhere([&](const LayoutNode& leaf) { return leaf.groupId == groupId; });
}

LayoutNode* LayoutModel::findGroupOfPanel(const QString& panelId) const
{
    if (panelId.isEmpty())
        return nullptr;
    return findLeafAnywhere([&](const LayoutNode& leaf) { return leaf.views.contains(panelId); });
}

LayoutNode* LayoutModel::findLeafAnywhere(const std::function<bool(const LayoutNode&)>& match) const
{
    if (LayoutNode* leaf = findLeaf(m_root.get(), match))
        return leaf;
    for (const FloatingWindow& window : m_windows) {
        if (LayoutNode* leaf = findLeaf(window.root.get(), match))
            return leaf;
    }
    return nullptr;
}

const LayoutNode* LayoutModel::topOf(const LayoutNode* node) const
{
    while (node && node->parent)
        node = node->parent;
    return node;
}

// Wraps the leaf in a root branch, as even a window with one group needs a branch on top.
// Appending may relocate the window list, so pointers obtained from window() are stale afterwards,
// while node pointers remain good.
int LayoutModel::addWindow(std::unique_ptr<LayoutNode> leaf, QRect rect)
{
    FloatingWindow window;
    window.id = m_nextWindowId++;
    window.rect = rect;
    window.orientation = Orientation::Horizontal;
    window.root = makeBranch();
    leaf->weight = 1.0;
    adoptChild(window.root.get(), 0, std::move(leaf));
    m_windows.push_back(std::move(window));
    return m_windows.back().id;
}

// With groups "1", "2" and "4" restored and a fresh counter, the next ids are "3" and then "5".
// Advancing the counter each time also separates ids of leaves that are not in a tree yet.
QString LayoutModel::newGroupId()
{
    // Restored layouts bring their own ids, so the counter may have to skip some.
    QString id;
    do
        id = QString::number(m_nextGroupId++);
    while (findGroup(id));
    return id;
}

void LayoutModel::requireNewPanel(const PanelRecord& panel) const
{
    if (panel.id.isEmpty())
        throw LayoutError(QStringLiteral("a panel needs an id"));
    if (m_panels.contains(panel.id))
        throw LayoutError(QStringLiteral("panel id \"%1\" is already in use").arg(panel.id));
}

std::unique_ptr<LayoutNode> LayoutModel::makeLeaf(const QString& panelId)
{
    auto leaf = std::make_unique<LayoutNode>();
    leaf->kind = LayoutNode::Kind::Leaf;
    leaf->groupId = newGroupId();
    leaf->views = { panelId };
    leaf->activeView = panelId;
    return leaf;
}

// Needs a target that is already in a tree, since its parent and position are read first. Only the
// target's own share is split, so the other groups around it keep their sizes.
void LayoutModel::insertBeside(LayoutNode* target, std::unique_ptr<LayoutNode> leaf, DropEdge edge)
{
    const bool after = edge == DropEdge::Right || edge == DropEdge::Bottom;
    LayoutNode* parent = target->parent;
    const size_t index = size_t(target->indexInParent());
    // For a target of weight 4, the same axis leaves two siblings of weight 2. Across the axis, a
    // pair of weight 4 takes its slot and holds two groups of weight 2.
    if (orientationOf(parent) == axisOf(edge)) {
        // Same axis: the new group takes half of the target's share.
        target->weight /= 2;
        leaf->weight = target->weight;
        adoptChild(parent, after ? index + 1 : index, std::move(leaf));
        return;
    }
    // Across the parent's axis: the target is replaced by a branch of the same share holding
    // the target and the new group side by side.
    std::unique_ptr<LayoutNode> pair = makeBranch();
    pair->weight = target->weight;
    LayoutNode* pairNode = pair.get();
    // Taking the target out leaves its slot free for the pair at the same index. The `target`
    // pointer stays valid, with `old` owning the node in between.
    std::unique_ptr<LayoutNode> old = takeChild(parent, index);
    adoptChild(parent, index, std::move(pair));
    old->weight = leaf->weight = pairNode->weight / 2;
    if (after) {
        adoptChild(pairNode, 0, std::move(old));
        adoptChild(pairNode, 1, std::move(leaf));
    } else {
        adoptChild(pairNode, 0, std::move(leaf));
        adoptChild(pairNode, 1, std::move(old));
    }
}

// The panel must be in some group, as the lookup result is used unchecked. The record is left
// alone, so the caller has to place the panel again or remove its record.
void LayoutModel::detachPanel(const QString& panelId)
{
    LayoutNode* leaf = findGroupOfPanel(panelId);
    const int at = int(leaf->views.indexOf(panelId));
    leaf->views.removeAt(at);
    if (!leaf->views.isEmpty()) {
        // The neighbour to the left takes over, as tab strips usually do.
        if (leaf->activeView == panelId)
            leaf->activeView = leaf->views.at(std::max(0, at - 1));
        return;
    }
    const bool wasActive = leaf->groupId == m_activeGroup;
    // The group beside the closed one takes over, so the next command goes where the user was
    // looking; only the last group of a grid hands over to the first one left anywhere.
    const LayoutNode* nearest = wasActive ? nearestLeaf(*leaf) : nullptr;
    // The neighbour has to be found while the emptied leaf still has its place in the tree,
    // because normalize() drops that leaf. Keeping the id rather than the node makes the handover
    // independent of how the tree collapses.
    const QString next = nearest ? nearest->groupId : QString();
    normalize();
    if (wasActive && !next.isEmpty()) {
        m_activeGroup = next;
    } else if (wasActive) {
        // The main grid is searched before the windows, which go from oldest to newest. If no
        // group is left anywhere, the active group becomes empty, which checkSanity() accepts.
        const LayoutNode* first = firstLeaf(m_root.get());
        for (size_t i = 0; !first && i < m_windows.size(); ++i)
            first = firstLeaf(m_windows[i].root.get());
        m_activeGroup = first ? first->groupId : QString();
    }
}

// Restores the shape rules in all grids after an edit. The main root stays even when empty, while
// an empty window is removed; the remaining windows keep their order.
void LayoutModel::normalize()
{
    collapseRoot(m_root, m_rootOrientation);
    // A window whose last group went is closed.
    for (FloatingWindow& window : m_windows)
        collapseRoot(window.root, window.orientation);
    m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                        [](const FloatingWindow& w) { return w.root->children.empty(); }),
        m_windows.end());
}

} // namespace verdanix::dock
