#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace verdanix::dock {

/// The axis along which a branch lays out its children.
enum class Orientation { Horizontal, Vertical };

inline Orientation crossOf(Orientation o)
{
    return o == Orientation::Horizontal ? Orientation::Vertical : Orientation::Horizontal;
}

/// The least room a group gets on screen: the start of one tab's title and its close button over
/// a strip of content. A grid holds no more groups than fit at this size; more panels become tabs.
inline constexpr int MIN_GROUP_WIDTH_PX = 120;
inline constexpr int MIN_GROUP_HEIGHT_PX = 80;
/// The sash between two neighbouring groups.
inline constexpr int SASH_PX = 1;

/// Where a panel lands relative to a group: joined as a tab, or split off to one side.
enum class DropEdge { Center, Left, Right, Top, Bottom };

/// One dockable panel: its identity, the component its content is made by, the tab title and
/// the free-form parameters handed to that content.
struct PanelRecord
{
    QString id;
    QString component;
    QString title;
    QJsonObject params;
    bool operator==(const PanelRecord&) const = default;
};

/// A node of the layout grid: a branch lays its children out along one axis (the root's axis is
/// the model's root orientation, each level below takes the other one); a leaf is one group of
/// tabbed panels. `weight` is the node's share along its parent's axis, relative to its siblings.
struct LayoutNode
{
    enum class Kind { Branch, Leaf };

    Kind kind = Kind::Branch;
    LayoutNode* parent = nullptr;
    double weight = 1.0;
    bool visible = true;

    std::vector<std::unique_ptr<LayoutNode>> children; // branch only

    QString groupId; // leaf only
    QStringList views; // leaf only: panel ids in tab order
    QString activeView; // leaf only: the visible tab

    bool isLeaf() const { return kind == Kind::Leaf; }
    bool isBranch() const { return kind == Kind::Branch; }
    int indexInParent() const
    {
        if (!parent)
            return -1;
        for (size_t i = 0; i < parent->children.size(); ++i) {
            if (parent->children[i].get() == this)
                return int(i);
        }
        return -1;
    }
};

} // namespace verdanix::dock
