#include "dock/LayoutSerializer.h"

#include "dock/LayoutError.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace verdanix::dock {

namespace {

// Deeper grids than this are not layouts anyone arranged by hand; refusing them keeps a
// hostile document from exhausting the stack.
constexpr int MAX_DEPTH = 32;

const QString HORIZONTAL = QStringLiteral("HORIZONTAL");
const QString VERTICAL = QStringLiteral("VERTICAL");

// The largest grid extent a stored layout keeps; larger ones are read as this.
constexpr double MAX_EXTENT = 1e7;

// A branch narrower than this cannot give each of its groups a pixel: the dock area was not laid
// out yet, was hidden or squeezed to nothing. Whole pixels of such an extent would round the
// saved proportions away (at 0 px every size is 0, which reads as "missing" and restores equal
// splits), so its children are written on UNLAID_SCALE instead. Sizes are read as proportions
// and fitted to the grid they restore into, so the stored format stays the same.
constexpr int MIN_PIXEL_EXTENT = MAX_PANELS;
constexpr int UNLAID_SCALE = 10000;
static_assert(UNLAID_SCALE >= MIN_PIXEL_EXTENT && UNLAID_SCALE <= MAX_EXTENT);

// Whole-pixel sizes proportional to the weights of the visible children, adding up to `extent`
// exactly (largest remainders get the leftover pixels). Hidden children keep their cached size
// on the same scale. No child is written with size 0 while there is a pixel for it: the reader
// takes 0 for a missing size and gives the child the mean of its siblings, so a narrow group
// would come back wide at the next sign-in.
std::vector<int> distributeExactly(const LayoutNode& branch, int extent)
{
    const size_t n = branch.children.size();
    std::vector<int> sizes(n, 0);
    double visibleSum = 0;
    for (const auto& child : branch.children) {
        if (child->visible)
            visibleSum += child->weight;
    }
    if (visibleSum <= 0)
        return sizes;
    const double scale = extent / visibleSum;
    std::vector<std::pair<double, size_t>> remainders;
    int used = 0;
    for (size_t i = 0; i < n; ++i) {
        const double exact = branch.children[i]->weight * scale;
        if (!branch.children[i]->visible) {
            sizes[i] = int(std::lround(std::clamp(exact, 1.0, MAX_EXTENT)));
            continue;
        }
        sizes[i] = int(std::floor(exact));
        used += sizes[i];
        remainders.emplace_back(exact - sizes[i], i);
    }
    std::stable_sort(remainders.begin(), remainders.end(),
        [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; used < extent && k < remainders.size(); ++k, ++used)
        ++sizes[remainders[k].second];
    if (extent >= int(remainders.size())) {
        // Each visible child left at 0 takes a pixel from the widest one, which has at least two
        // while any child has none.
        for (const auto& narrow : remainders) {
            if (sizes[narrow.second] != 0)
                continue;
            size_t widest = remainders.front().second;
            for (const auto& other : remainders) {
                if (sizes[other.second] > sizes[widest])
                    widest = other.second;
            }
            --sizes[widest];
            ++sizes[narrow.second];
        }
    }
    return sizes;
}

// The sizes written for a branch of the grid `pixels` wide along its axis.
std::vector<int> distribute(const LayoutNode& branch, int pixels)
{
    return distributeExactly(branch, pixels < MIN_PIXEL_EXTENT ? UNLAID_SCALE : pixels);
}

QJsonObject writeGroup(const LayoutNode& leaf)
{
    QJsonObject group { { "id", leaf.groupId },
        { "views", QJsonArray::fromStringList(leaf.views) } };
    if (!leaf.activeView.isEmpty())
        group.insert("activeView", leaf.activeView);
    return group;
}

// `along` is the branch's extent on its own axis (shared among the children), `across` its
// extent on the other axis (the extent a child branch shares among its own children).
QJsonObject writeBranch(const LayoutNode& branch, int along, int across, int ownSize)
{
    const std::vector<int> sizes = distribute(branch, along);
    QJsonArray data;
    for (size_t i = 0; i < branch.children.size(); ++i) {
        const LayoutNode& child = *branch.children[i];
        if (child.isBranch()) {
            data.append(writeBranch(child, across, sizes[i], sizes[i]));
            continue;
        }
        QJsonObject leaf { { "type", "leaf" }, { "data", writeGroup(child) },
            { "size", sizes[i] } };
        // Only a hidden group says so; a visible one leaves the flag out.
        if (!child.visible)
            leaf.insert("visible", false);
        data.append(leaf);
    }
    return { { "type", "branch" }, { "data", data }, { "size", ownSize } };
}

class Reader
{
public:
    explicit Reader(QJsonObject panelRecords)
        : m_records(std::move(panelRecords))
    { }

    std::unique_ptr<LayoutNode> readNode(const QJsonValue& value, int depth)
    {
        if (depth > MAX_DEPTH)
            throw LayoutError(QStringLiteral("the grid is nested too deeply"));
        if (!value.isObject())
            throw LayoutError(QStringLiteral("a grid node is not an object"));
        const QJsonObject node = value.toObject();
        const QJsonValue type = node.value("type");
        auto result = std::make_unique<LayoutNode>();
        result->weight = readSize(node);
        if (type == QLatin1String("branch")) {
            const QJsonValue data = node.value("data");
            if (!data.isArray())
                throw LayoutError(QStringLiteral("a branch has no list of children"));
            result->kind = LayoutNode::Kind::Branch;
            for (const QJsonValue& child : data.toArray()) {
                std::unique_ptr<LayoutNode> c = readNode(child, depth + 1);
                c->parent = result.get();
                result->children.push_back(std::move(c));
            }
            return result;
        }
        if (type == QLatin1String("leaf")) {
            const QJsonValue visible = node.value("visible");
            if (!visible.isUndefined() && !visible.isBool())
                throw LayoutError(QStringLiteral("a leaf's \"visible\" is not true or false"));
            result->kind = LayoutNode::Kind::Leaf;
            result->visible = visible.toBool(true);
            readGroup(node.value("data"), *result);
            return result;
        }
        throw LayoutError(QStringLiteral("a grid node is neither a branch nor a leaf"));
    }

    /// Reads a group into `leaf`. Nothing of the reader changes unless the whole group reads
    /// cleanly, so a floating group that fails can be dropped on its own at no cost.
    void readGroup(const QJsonValue& value, LayoutNode& leaf)
    {
        if (!value.isObject())
            throw LayoutError(QStringLiteral("a group record is not an object"));
        const QJsonObject group = value.toObject();
        const QJsonValue id = group.value("id");
        if (!id.isString() || id.toString().isEmpty())
            throw LayoutError(QStringLiteral("a group id is not text"));
        const QString groupId = id.toString();
        if (m_groupIds.contains(groupId))
            throw LayoutError(QStringLiteral("group \"%1\" appears twice").arg(groupId));

        const QJsonValue views = group.value("views");
        if (!views.isArray())
            throw LayoutError(QStringLiteral("group \"%1\" has no list of views").arg(groupId));
        const QJsonArray list = views.toArray();
        if (m_panels.size() + list.size() > MAX_PANELS)
            throw LayoutError(
                QStringLiteral("the layout holds more than %1 panels").arg(MAX_PANELS));
        std::vector<PanelRecord> panels;
        panels.reserve(size_t(list.size()));
        QSet<QString> own;
        for (const QJsonValue& view : list) {
            if (!view.isString())
                throw LayoutError(
                    QStringLiteral("group \"%1\" names a view that is not text").arg(groupId));
            const QString panelId = view.toString();
            if (m_panels.contains(panelId) || own.contains(panelId))
                throw LayoutError(QStringLiteral("panel \"%1\" is shown twice").arg(panelId));
            own.insert(panelId);
            panels.push_back(readPanel(panelId));
        }
        const QJsonValue active = group.value("activeView");
        if (!active.isUndefined() && !active.isString())
            throw LayoutError(
                QStringLiteral("group \"%1\" has an activeView that is not text").arg(groupId));

        m_groupIds.insert(groupId);
        leaf.groupId = groupId;
        for (PanelRecord& panel : panels) {
            leaf.views.append(panel.id);
            m_panels.insert(panel.id, std::move(panel));
        }
        // An unknown or missing active view falls back to the last tab opened.
        leaf.activeView = own.contains(active.toString())
            ? active.toString()
            : (leaf.views.isEmpty() ? QString() : leaf.views.back());
    }

    qsizetype panelCount() const { return m_panels.size(); }

    QHash<QString, PanelRecord> takePanels() { return std::move(m_panels); }

private:
    static double readSize(const QJsonObject& node)
    {
        const QJsonValue size = node.value("size");
        if (size.isUndefined())
            return 0; // repaired to the siblings' mean
        if (!size.isDouble())
            throw LayoutError(QStringLiteral("a node's size is not a number"));
        return size.toDouble();
    }

    PanelRecord readPanel(const QString& id) const
    {
        const QJsonValue value = m_records.value(id);
        if (value.isUndefined())
            throw LayoutError(QStringLiteral("view \"%1\" names no panel").arg(id));
        if (!value.isObject())
            throw LayoutError(QStringLiteral("panel \"%1\" is not an object").arg(id));
        const QJsonObject record = value.toObject();
        const QJsonValue storedId = record.value("id");
        if (!storedId.isUndefined() && storedId != QJsonValue(id))
            throw LayoutError(QStringLiteral("panel \"%1\" is filed under another id").arg(id));
        const QJsonValue component = record.value("contentComponent");
        if (!component.isString())
            throw LayoutError(QStringLiteral("panel \"%1\" has no content component").arg(id));
        const QJsonValue title = record.value("title");
        if (!title.isUndefined() && !title.isString())
            throw LayoutError(QStringLiteral("panel \"%1\" has a title that is not text").arg(id));
        const QJsonValue params = record.value("params");
        if (!params.isUndefined() && !params.isObject())
            throw LayoutError(
                QStringLiteral("panel \"%1\" has params that are not an object").arg(id));
        return { id, component.toString(), title.isString() ? title.toString() : id,
            params.toObject() };
    }

    QJsonObject m_records;
    QSet<QString> m_groupIds;
    QHash<QString, PanelRecord> m_panels;
};

Orientation readOrientation(const QJsonObject& grid)
{
    const QJsonValue value = grid.value("orientation");
    if (value.isUndefined() || value == HORIZONTAL)
        return Orientation::Horizontal;
    if (value == VERTICAL)
        return Orientation::Vertical;
    throw LayoutError(QStringLiteral("the grid orientation is neither HORIZONTAL nor VERTICAL"));
}

int readExtent(const QJsonObject& grid, const char* key)
{
    const QJsonValue value = grid.value(QLatin1String(key));
    if (value.isUndefined())
        return 0;
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < 0)
        throw LayoutError(QStringLiteral("the grid %1 is not a size").arg(QLatin1String(key)));
    return int(std::lround(std::min(value.toDouble(), MAX_EXTENT)));
}

// Farther than any desktop reaches; a floating group's place or size beyond it is not read.
constexpr int MAX_PLACE_PX = 1'000'000;

// A stored pixel value, or none when absent or not a usable number.
std::optional<int> readPixels(const QJsonObject& position, const char* key)
{
    const QJsonValue value = position.value(QLatin1String(key));
    if (!value.isDouble() || !std::isfinite(value.toDouble())
        || std::abs(value.toDouble()) > MAX_PLACE_PX)
        return std::nullopt;
    return int(std::lround(value.toDouble()));
}

// Where a floating group sat relative to the grid: `left` or else `right`, `top` or else
// `bottom`, the size at least MIN_FLOATING_PX a side.
QRect readPosition(const QJsonObject& position, QSize grid)
{
    const int width = std::max(MIN_FLOATING_PX, readPixels(position, "width").value_or(400));
    const int height = std::max(MIN_FLOATING_PX, readPixels(position, "height").value_or(300));
    int x = 0;
    if (const auto left = readPixels(position, "left"))
        x = *left;
    else if (const auto right = readPixels(position, "right"))
        x = grid.width() - *right - width;
    int y = 0;
    if (const auto top = readPixels(position, "top"))
        y = *top;
    else if (const auto bottom = readPixels(position, "bottom"))
        y = grid.height() - *bottom - height;
    // Kept within what is read back, so a place computed from the far edge survives a round trip.
    return { std::clamp(x, -MAX_PLACE_PX, MAX_PLACE_PX), std::clamp(y, -MAX_PLACE_PX, MAX_PLACE_PX),
        width, height };
}

// Floating groups come back as windows of their own, up to MAX_FLOATING_WINDOWS; the rest are
// docked after the grid's other groups. One that does not read cleanly is dropped on its own, so
// it can never cost the user the rest of the layout.
std::vector<FloatingWindow> readFloatingGroups(const QJsonValue& floating, Reader& reader,
    LayoutNode& root, Orientation orientation, QSize grid)
{
    std::vector<FloatingWindow> windows;
    if (!floating.isArray())
        return windows;
    for (const QJsonValue& entry : floating.toArray()) {
        // Past the cap nothing more can be placed; the rest is not even read.
        if (reader.panelCount() >= MAX_PANELS)
            break;
        auto leaf = std::make_unique<LayoutNode>();
        leaf->kind = LayoutNode::Kind::Leaf;
        try {
            reader.readGroup(entry.toObject().value("data"), *leaf);
        } catch (const LayoutError&) {
            continue;
        }
        const QJsonObject position = entry.toObject().value("position").toObject();
        if (windows.size() < size_t(MAX_FLOATING_WINDOWS)) {
            FloatingWindow window;
            window.rect = readPosition(position, grid);
            window.root = std::make_unique<LayoutNode>();
            leaf->parent = window.root.get();
            window.root->children.push_back(std::move(leaf));
            windows.push_back(std::move(window));
            continue;
        }
        leaf->weight = position.value(orientation == Orientation::Horizontal ? "width" : "height")
                           .toDouble(0);
        leaf->parent = &root;
        root.children.push_back(std::move(leaf));
    }
    return windows;
}

// The rectangle of every group of a floating window, in the window's place relative to the grid.
void leafRects(const LayoutModel& model, const LayoutNode& node, QRect rect,
    std::vector<std::pair<const LayoutNode*, QRect>>& out)
{
    if (node.isLeaf()) {
        out.emplace_back(&node, rect);
        return;
    }
    const bool horizontal = model.orientationOf(&node) == Orientation::Horizontal;
    // Real places on the desktop, so real pixels, however small the window.
    const std::vector<int> sizes
        = distributeExactly(node, horizontal ? rect.width() : rect.height());
    int at = horizontal ? rect.left() : rect.top();
    for (size_t i = 0; i < node.children.size(); ++i) {
        if (!node.children[i]->visible)
            continue;
        const QRect part = horizontal ? QRect(at, rect.top(), sizes[i], rect.height())
                                      : QRect(rect.left(), at, rect.width(), sizes[i]);
        at += sizes[i];
        leafRects(model, *node.children[i], part, out);
    }
}

} // namespace

QJsonObject serializeLayout(const LayoutModel& model)
{
    const QSize grid = model.gridSize();
    const bool horizontal = model.rootOrientation() == Orientation::Horizontal;
    const int along = horizontal ? grid.width() : grid.height();
    const int across = horizontal ? grid.height() : grid.width();

    QJsonObject panels;
    model.forEachGroup([&](const LayoutNode& leaf) {
        for (const QString& id : leaf.views) {
            const PanelRecord* panel = model.panel(id);
            QJsonObject record { { "id", panel->id }, { "contentComponent", panel->component },
                { "title", panel->title } };
            if (!panel->params.isEmpty())
                record.insert("params", panel->params);
            panels.insert(id, record);
        }
    });

    QJsonObject layout {
        { "grid",
            QJsonObject { { "root", writeBranch(model.root(), along, across, across) },
                { "width", grid.width() }, { "height", grid.height() },
                { "orientation", horizontal ? HORIZONTAL : VERTICAL } } },
        { "panels", panels },
    };
    if (!model.activeGroup().isEmpty())
        layout.insert("activeGroup", model.activeGroup());
    // The stored format keeps one group per floating entry: a window split into several groups
    // is written as its groups, each where it sits.
    QJsonArray floating;
    for (const FloatingWindow& window : model.windows()) {
        std::vector<std::pair<const LayoutNode*, QRect>> groups;
        leafRects(model, *window.root, window.rect, groups);
        for (const auto& [leaf, rect] : groups) {
            floating.append(QJsonObject { { "data", writeGroup(*leaf) },
                { "position",
                    QJsonObject { { "left", rect.left() }, { "top", rect.top() },
                        { "width", rect.width() }, { "height", rect.height() } } } });
        }
    }
    if (!floating.isEmpty())
        layout.insert("floatingGroups", floating);
    return layout;
}

LayoutModel parseLayout(const QJsonValue& value)
{
    if (!value.isObject())
        throw LayoutError(QStringLiteral("the layout is not an object"));
    const QJsonObject layout = value.toObject();
    const QJsonValue gridValue = layout.value("grid");
    if (!gridValue.isObject())
        throw LayoutError(QStringLiteral("the layout has no grid"));
    const QJsonObject grid = gridValue.toObject();
    const QJsonValue rootValue = grid.value("root");
    if (!rootValue.isObject() || rootValue.toObject().value("type") != QLatin1String("branch")
        || !rootValue.toObject().value("data").isArray())
        throw LayoutError(QStringLiteral("the grid root is not a branch with a list of children"));
    const Orientation orientation = readOrientation(grid);
    const QSize size(readExtent(grid, "width"), readExtent(grid, "height"));

    const QJsonValue panels = layout.value("panels");
    if (!panels.isUndefined() && !panels.isObject())
        throw LayoutError(QStringLiteral("the layout's panels are not an object"));
    const QJsonValue activeGroup = layout.value("activeGroup");
    if (!activeGroup.isUndefined() && !activeGroup.isString())
        throw LayoutError(QStringLiteral("the active group is not text"));

    Reader reader(panels.toObject());
    std::unique_ptr<LayoutNode> root = reader.readNode(rootValue, 0);
    std::vector<FloatingWindow> windows
        = readFloatingGroups(layout.value("floatingGroups"), reader, *root, orientation, size);
    return LayoutModel::fromParts(orientation, std::move(root), reader.takePanels(),
        activeGroup.toString(), size, std::move(windows));
}

} // namespace verdanix::dock
