#pragma once

#include "dock/LayoutNode.h"

#include <QHash>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

namespace verdanix::dock {

namespace tree {
struct Pending;
}

/// A grid of its own in a separate top-level window: same rules as the main grid.
struct FloatingWindow
{
    int id = 0; ///< stable while the model lives; 0 is never used (it names the main grid)
    QRect rect; ///< where the window's content sits, in pixels relative to the main grid
    Orientation orientation = Orientation::Horizontal;
    std::unique_ptr<LayoutNode> root; ///< always a branch
};

/// The headless docking layout: a grid of branches whose leaves are groups of tabbed panels,
/// the panel records, and which group is active. Knows nothing of widgets; the dock area renders
/// it and the serializer stores it.
///
/// Invariants (see checkSanity()): the root is always a branch; every other branch has at least
/// two children; the root never has a single branch child (that child would be the root); every
/// group holds at least one panel and shows one of its own; every panel sits in exactly one group.
/// Every operation leaves them intact; operations that refuse their input throw LayoutError and
/// change nothing.
class LayoutModel
{
public:
    explicit LayoutModel(Orientation rootOrientation = Orientation::Horizontal);
    LayoutModel(LayoutModel&&) noexcept;
    LayoutModel& operator=(LayoutModel&&) noexcept;
    ~LayoutModel();

    /// Assembles a model from parts (used by the deserializer); the tree is normalized and
    /// checked, and LayoutError is thrown when the parts are inconsistent.
    static LayoutModel fromParts(Orientation rootOrientation, std::unique_ptr<LayoutNode> root,
        QHash<QString, PanelRecord> panels, const QString& activeGroup, QSize gridSize,
        std::vector<FloatingWindow> windows = {});

    Orientation rootOrientation() const { return m_rootOrientation; }
    /// The axis of `branch`, derived from its depth.
    Orientation orientationOf(const LayoutNode* branch) const;
    const LayoutNode& root() const { return *m_root; }

    /// Size of the whole grid in pixels, used when sizes are written out.
    QSize gridSize() const { return m_gridSize; }
    void setGridSize(QSize size) { m_gridSize = size; }

    bool isEmpty() const { return m_panels.isEmpty(); }
    /// Every panel, in the grid and in floating windows.
    qsizetype panelCount() const { return m_panels.size(); }
    /// The floating windows, oldest first.
    const std::vector<FloatingWindow>& windows() const { return m_windows; }
    const FloatingWindow* window(int windowId) const;
    /// The id of the floating window holding group `groupId`; 0 for the main grid or no group.
    int windowOf(const QString& groupId) const;

    /// Every panel id, group by group in grid order (depth first, the main grid first, then
    /// each floating window), tabs in order.
    QStringList panelIds() const;
    /// Every group id in grid order.
    QStringList groupIds() const;
    const PanelRecord* panel(const QString& id) const;
    /// The leaf holding group `groupId`, or null.
    const LayoutNode* group(const QString& groupId) const;
    /// The id of the group holding `panelId`, or "".
    QString groupOf(const QString& panelId) const;
    /// The active group's id, or "" when no group is active.
    QString activeGroup() const { return m_activeGroup; }
    /// The visible panel of the active group, or "".
    QString activePanel() const;
    /// The node reached from the root by child indices, or null.
    const LayoutNode* nodeAt(const std::vector<int>& path) const;
    /// The same in floating window `windowId` (0: the main grid).
    const LayoutNode* nodeAt(int windowId, const std::vector<int>& path) const;
    /// Visits every leaf in grid order.
    void forEachGroup(const std::function<void(const LayoutNode&)>& visit) const;

    /// Adds a panel in a new group. Without a reference the group goes first in the grid; with
    /// one it is split off to the right of the reference panel's group (a horizontal parent
    /// takes it as the next sibling, a vertical one gets the reference group replaced by a
    /// horizontal pair), and the sizes of the branch that changed are shared equally. When the
    /// grid has no room for another group, the panel becomes a tab instead: right after the
    /// reference panel, or first in the first group. The panel becomes active. Returns the id of
    /// the group holding it. Throws on a duplicate id or unknown reference.
    QString addPanel(const PanelRecord& panel, const QString& referencePanel = {});
    /// Adds a panel to an existing group: `Center` joins it as a tab at `index` (-1: last), an
    /// edge splits a new group off that side, halving the group's space (or joins as the last
    /// tab when the grid has no room for that). Returns the group id.
    QString addPanelToGroup(
        const PanelRecord& panel, const QString& groupId, DropEdge edge, int index = -1);
    /// Moves a panel onto a group's centre (at tab `index`, -1: last) or edge; an edge the grid
    /// has no room to split joins the group as its last tab instead. Returns false when nothing
    /// changes (e.g. a lone panel dropped on its own group's edge).
    bool movePanel(const QString& panelId, const QString& groupId, DropEdge edge, int index = -1);
    /// Removes a panel; an emptied group goes, and the tree is collapsed around it. When the
    /// active panel goes, its neighbour tab takes over, or else the nearest group.
    void closePanel(const QString& panelId);
    /// Shows the panel in its group and makes that group active. Returns whether anything changed.
    bool activatePanel(const QString& panelId);
    /// Returns whether the title changed.
    bool setTitle(const QString& panelId, const QString& title);
    /// Merges `partial` into the panel's parameters; a null value removes its key. Returns whether
    /// the stored parameters changed.
    bool updateParameters(const QString& panelId, const QJsonObject& partial);
    /// Replaces the weights of a branch's children (e.g. the pixel sizes after a sash drag).
    /// Returns whether they changed.
    bool setWeights(const LayoutNode* branch, const std::vector<double>& weights);
    /// Takes group `groupId` out of its grid into a new floating window at `rect` and makes it
    /// active. The only group of a floating window stays where it is. Returns the window's id.
    int floatGroup(const QString& groupId, QRect rect);
    /// Takes one panel into a new floating window at `rect`, in a new group unless it is the only
    /// tab of its group (then the group goes along). Returns the window's id.
    int floatPanel(const QString& panelId, QRect rect);
    /// Puts every group of a floating window back at the end of the main grid, as it was
    /// arranged (as far as the grid has room, see fitGroups()); the window goes. Returns false
    /// for an unknown window.
    bool dockWindow(int windowId);
    /// Takes one panel out of its floating window into a new group at the end of the main grid
    /// and makes it active; the sizes of the main grid's top level are shared equally. Returns
    /// false when the panel already sits in the main grid.
    bool dockPanel(const QString& panelId);
    /// Returns whether the window's place changed.
    bool setWindowRect(int windowId, QRect rect);

    /// The least size the grid of window `windowId` (0: the main grid) can be laid out in with
    /// every group at its minimum, MIN_GROUP_WIDTH_PX x MIN_GROUP_HEIGHT_PX.
    QSize minimumSize(int windowId = 0) const;
    /// Whether a panel (`movingPanel`, "" for a new one) dropped on `edge` of group `groupId`
    /// leaves the group's grid room for every group. Always true for the centre, and for a grid
    /// smaller than one group (not laid out yet).
    bool canSplit(const QString& groupId, DropEdge edge, const QString& movingPanel = {}) const;
    /// Makes every grid fit its size (the main grid's gridSize(), a window's rect): while one
    /// does not, the smallest group whose tabs going elsewhere helps joins the nearest group as
    /// tabs, so every panel stays reachable. Grids smaller than one group are left alone.
    /// Returns whether anything changed.
    bool fitGroups();
    /// Removes every panel and group; the root orientation returns to `rootOrientation`.
    void clear(Orientation rootOrientation = Orientation::Horizontal);

    /// Describes the first broken invariant, or returns "" when the model is sound.
    QString checkSanity() const;

private:
    LayoutNode* findGroup(const QString& groupId) const;
    LayoutNode* findLeafAnywhere(const std::function<bool(const LayoutNode&)>& match) const;
    const LayoutNode* topOf(const LayoutNode* node) const;
    FloatingWindow* windowWithRoot(const LayoutNode* root);
    int addWindow(std::unique_ptr<LayoutNode> leaf, QRect rect);
    LayoutNode* findGroupOfPanel(const QString& panelId) const;
    QString newGroupId();
    void requireNewPanel(const PanelRecord& panel) const;
    std::unique_ptr<LayoutNode> makeLeaf(const QString& panelId);
    void insertBeside(LayoutNode* target, std::unique_ptr<LayoutNode> leaf, DropEdge edge);
    /// Takes a panel out of its group, dropping the group and collapsing the tree if emptied.
    void detachPanel(const QString& panelId);
    void normalize();
    /// The room of the grid whose root is `root`.
    QSize roomOf(const LayoutNode* root) const;
    /// Whether the grid holding `node` still fits its room once `pending` is made.
    bool hasRoom(const LayoutNode* node, const tree::Pending& pending) const;
    bool fitGrid(int windowId);
    void mergeGroup(LayoutNode* from, LayoutNode* into);

    Orientation m_rootOrientation;
    std::unique_ptr<LayoutNode> m_root;
    QHash<QString, PanelRecord> m_panels;
    QString m_activeGroup;
    QSize m_gridSize;
    std::vector<FloatingWindow> m_windows;
    int m_nextGroupId = 1;
    int m_nextWindowId = 1;
};

} // namespace verdanix::dock
