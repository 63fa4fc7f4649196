#pragma once

#include "dock/LayoutModel.h"
#include "dock/LayoutSerializer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace verdanix::dock::test {

/// The tree in one line: branches as H(...) / V(...), groups as [a b*] with the visible tab of a
/// multi-tab group starred and the active group's brackets doubled.
inline QString shape(const LayoutModel& model, const LayoutNode& node)
{
    if (node.isLeaf()) {
        QStringList tabs;
        for (const QString& id : node.views)
            tabs << (id == node.activeView && node.views.size() > 1 ? id + "*" : id);
        const bool active = node.groupId == model.activeGroup();
        return (active ? "[[" : "[") + tabs.join(' ') + (active ? "]]" : "]");
    }
    QStringList parts;
    for (const auto& child : node.children)
        parts << shape(model, *child);
    return (model.orientationOf(&node) == Orientation::Horizontal ? "H(" : "V(") + parts.join(' ')
        + ")";
}

inline QString shape(const LayoutModel& model) { return shape(model, model.root()); }

/// The floating windows' grids, oldest first.
inline QString windowsShape(const LayoutModel& model)
{
    QStringList parts;
    for (const FloatingWindow& window : model.windows())
        parts << shape(model, *window.root);
    return parts.join(' ');
}

/// The groups of every floating window in order, however the windows are split.
inline QString floatingGroups(const LayoutModel& model)
{
    QStringList groups;
    for (const FloatingWindow& window : model.windows()) {
        std::function<void(const LayoutNode&)> visit = [&](const LayoutNode& node) {
            if (node.isLeaf())
                groups << shape(model, node);
            for (const auto& child : node.children)
                visit(*child);
        };
        visit(*window.root);
    }
    return groups.join(' ');
}

inline std::string text(const QJsonObject& json)
{
    return QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
}

/// A golden layout from tests/fixtures, parsed.
inline QJsonObject loadFixture(const QString& name)
{
    QFile file(QStringLiteral(VERDANIX_FIXTURES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot open fixture " << name.toStdString();
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << name.toStdString();
    return doc.object();
}

/// The written sizes of the root's children.
inline QList<int> rootSizes(const LayoutModel& model)
{
    const QJsonObject layout = serializeLayout(model);
    QList<int> sizes;
    for (const QJsonValue& child :
        layout.value("grid").toObject().value("root").toObject().value("data").toArray())
        sizes << child.toObject().value("size").toInt();
    return sizes;
}

/// The invariant holds, and writing, reading and writing again gives the same document.
inline void expectSoundAndRoundTrips(const LayoutModel& model)
{
    EXPECT_EQ(model.checkSanity().toStdString(), "");
    const QJsonObject written = serializeLayout(model);
    const LayoutModel restored = parseLayout(written);
    EXPECT_EQ(restored.checkSanity().toStdString(), "");
    EXPECT_EQ(shape(restored), shape(model));
    // The stored format holds a floating window's groups one by one.
    EXPECT_EQ(floatingGroups(restored), floatingGroups(model));
    EXPECT_EQ(text(serializeLayout(restored)), text(written));
}

} // namespace verdanix::dock::test
