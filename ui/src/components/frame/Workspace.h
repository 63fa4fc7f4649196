#pragma once

#include "components/frame/FunctionRegistry.h"
#include "dock/DockArea.h"
#include "dock/PanelRenderer.h"
#include "lib/Latest.h"
#include "lib/Timer.h"
#include "lib/gateway.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace verdanix::ui {

/// Version of the stored workspace document; a stored document of any other version is ignored.
inline constexpr int LAYOUT_V = 1;
/// Quiet time after the last change before the layout is saved.
inline constexpr int SAVE_DEBOUNCE_MS = 900;
/// The most named workspaces a user keeps.
inline constexpr int MAX_WORKSPACES = 20;
/// The workspace of terminals that had only one.
inline const QString MAIN_WORKSPACE = QStringLiteral("main");

/// What is wrong with `name` as a workspace name (1 to 40 letters, digits, blanks, "-" and
/// "_"), or "" when nothing is.
QString workspaceNameProblem(const QString& name);

class WorkspaceStrip;

/// The content renderer of every panel: a host that fills the panel and scrolls on overflow, and
/// the mounted view, rebuilt when the function or the symbol changes and updated in place when
/// only the range does.
class FnRenderer final : public dock::PanelRenderer
{
public:
    /// `pick` hears of symbols picked inside the panel (a row clicked) and answers whether it
    /// took them.
    using Pick = std::function<bool(const QString& panelId, const QString& symbol)>;
    FnRenderer(core::Gateway& gateway, std::function<void()> scheduleSave, Pick pick = {});
    ~FnRenderer() override;

    QWidget* widget() override;
    void init(const QJsonObject& params, const dock::PanelHandle& panel) override;
    void update(const QJsonObject& params) override;
    void dispose() override;

    const FnParams& params() const { return m_params; }
    QWidget* surface() const { return m_surface; }
    friend struct TestAccess;

private:
    void mount();
    void unmount();

    core::Gateway& m_gateway;
    std::function<void()> m_scheduleSave;
    Pick m_pick;
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_surface;
    dock::PanelHandle m_panel;
    FnParams m_params;
    int m_mounts = 0;
};

/// The dock workspace: routes each acknowledged function to the focused panel (Enter) or to a new
/// panel on its right (Shift+Enter, or no focused panel), restores the user's stored layout once
/// at creation and saves the layout 900 ms after the last change. A save that fails is reported
/// in the command log. The user keeps several named workspaces, each a whole layout, shown in a
/// strip above the dock; "main" opens first.
class Workspace final : public QWidget
{
    Q_OBJECT
public:
    explicit Workspace(core::Gateway& gateway, QWidget* parent = nullptr);
    ~Workspace() override;

    /// The docking widget, or null once torn down.
    dock::DockArea* dock() const { return m_dock; }
    bool savePending() const { return m_saveTimer.isActive(); }
    /// The answer to the stored-layout fetch has arrived and been applied or ignored.
    bool layoutFetched() const { return m_fetched && !m_restoring; }
    /// Disposes every panel and drops a pending save without saving.
    void tearDown();
    /// Moves the focused panel's group into a top-level window of its own. Returns false when
    /// there is no focused panel.
    bool moveFocusedPanelToNewWindow();
    /// Closes the focused panel; false when there is none.
    bool closeFocusedPanel();
    /// Makes the panel `step` places after the focused one (before it for a negative step) in
    /// reading order the focused panel, wrapping around; the keyboard focus stays where it is,
    /// so the next command retargets that panel. False when there is no panel.
    bool cyclePanel(int step);
    /// Makes the `index`-th panel in reading order (from 0) the focused panel, the keyboard
    /// focus staying where it is; false when there is no such panel.
    bool choosePanel(int index);
    /// Maximises the focused panel inside the workspace, or restores it; false without a panel.
    bool toggleMaximized();

    /// A symbol picked in the market monitor: the linked group of the focused panel follows it;
    /// nothing when that panel is not linked.
    void pickFromMonitor(const QString& symbol);
    /// Gives a panel a link colour by name ("" or an unknown name: none).
    void setLink(const QString& panelId, const QString& link);
    QString link(const QString& panelId) const;

    QString currentWorkspace() const { return m_current; }
    /// The user's workspaces in the order they were made (the current one among them).
    QStringList workspaceNames() const { return m_names; }
    WorkspaceStrip* strip() const { return m_strip; }
    /// Saves the current workspace, disposes its panels and restores `name`.
    void switchTo(const QString& name);
    /// The operations below return the text to show when they refuse (a bad or taken name, a
    /// 21st workspace, a file that is no layout), "" when they go ahead; what the service
    /// refuses later is reported in the command log.
    /// A new empty workspace, which becomes the current one.
    QString newWorkspace(const QString& name);
    QString renameWorkspace(const QString& from, const QString& to);
    /// A copy of `from` named `to`, which becomes the current one.
    QString duplicateWorkspace(const QString& from, const QString& to);
    /// Removes `name`; when it was the current one, the first remaining one opens.
    QString deleteWorkspace(const QString& name);
    /// Writes the current workspace's document to `path`.
    QString exportWorkspace(const QString& path) const;
    /// Reads a document written by exportWorkspace(), checks it as a stored layout is checked,
    /// and opens it as a new workspace named after the file. A bad file changes nothing.
    QString importWorkspace(const QString& path);

signals:
    /// The list of workspaces or the current one changed.
    void workspacesChanged();
    /// A switch disposed the panel that had the keyboard: the focus belongs at home.
    void focusHomeRequested();

private:
    QJsonObject document() const;
    /// Saves `doc` as workspace `name`; the list learns of a name it did not have.
    void saveAs(const QString& name, const QJsonObject& doc);
    /// Makes `name` current with `doc` shown, or the stored layout fetched when `doc` is none;
    /// the panels of the workspace left are disposed without saving.
    void open(const QString& name, const std::optional<QJsonObject>& doc = std::nullopt);
    void fetchList();
    void connectWorkspaces();
    void listChanged();
    void askForNewWorkspace();
    QString refuseNewName(const QString& name) const;
    /// A symbol picked inside a panel: that panel's linked group follows. Returns false when the
    /// panel is not linked.
    bool pickInPanel(const QString& panelId, const QString& symbol);
    /// Moves every panel of colour `link` but `exceptPanel` to `symbol`, keeping its function
    /// and range.
    void retargetGroup(const QString& link, const QString& symbol, const QString& exceptPanel);
    /// Shows each panel's link colour on its tab.
    void syncMarkers();
    void chooseLink(const QString& panelId, QPoint globalPos);
    void route();
    void scheduleSave();
    void save();
    void restore(const std::optional<QJsonValue>& stored);

    core::Gateway& m_gateway;
    QPointer<dock::DockArea> m_dock;
    core::SystemTimer m_saveTimer;
    bool m_restoring = false;
    bool m_fetched = false;
    QString m_current = MAIN_WORKSPACE;
    QStringList m_names;
    WorkspaceStrip* m_strip = nullptr;
    /// Set from a switch until the new workspace's layout is in: nothing is saved meanwhile.
    bool m_switching = false;
    core::Latest m_loads;
};

} // namespace verdanix::ui
