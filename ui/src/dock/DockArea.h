#pragma once

#include "dock/DockTheme.h"
#include "dock/LayoutModel.h"
#include "dock/PanelRenderer.h"

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace verdanix::dock {

class ChangeBatcher;
class DockGroup;
class DockSplitter;
class DockWindow;
class DropOverlay;
class PanelHost;

/// Where addPanel() puts a new panel, relative to a reference panel.
enum class Direction { Right };

/// What addPanel() needs: identity, content component, title, parameters, and optionally a
/// reference panel to split off from.
struct AddPanelOptions
{
    QString id;
    QString component;
    QString title;
    QJsonObject params;
    QString referencePanel; ///< empty: the new group goes first in the grid
    Direction direction = Direction::Right;
};

/// The docking widget: groups of tabbed panels in nested splitters, rendered from a LayoutModel.
/// Panel contents come from the renderer factory; the dock knows nothing about them.
///
/// Every change of the layout (a panel or group added, removed or moved, the active panel, a
/// title or parameters, the end of a sash drag) is announced by one layoutChanged() at the end
/// of the event-loop turn in which it happened, however many changes the turn made. Resizing
/// the area alone announces nothing. Operations that refuse their input throw LayoutError to the
/// caller; nothing is thrown from event handlers.
class DockArea : public QWidget
{
    Q_OBJECT
public:
    /// Draws with `palette`; panel contents come from `renderers`.
    DockArea(DockPalette palette, RendererFactory renderers, WatermarkFactory watermark = {},
        QWidget* parent = nullptr);
    ~DockArea() override;

    /// Every panel id, group by group in grid order.
    QStringList panels() const;
    /// The visible panel of the active group, or "".
    QString activePanel() const;
    QString activeGroup() const { return m_model.activeGroup(); }
    QString title(const QString& panelId) const;
    QJsonObject parameters(const QString& panelId) const;
    QString component(const QString& panelId) const;
    PanelRenderer* renderer(const QString& panelId) const;

    /// Adds a panel in a new group (first in the grid, or split off to the right of the
    /// reference panel's group), creates its renderer and makes it the active panel. Throws
    /// LayoutError on a duplicate id, an unknown reference or a factory that makes no renderer;
    /// nothing changes then.
    void addPanel(const AddPanelOptions& options);
    /// Merges `partial` into the panel's parameters (null removes a key), then runs the
    /// renderer's update() with the full result before returning. This and the operations below
    /// throw LayoutError for an unknown panel or group.
    void updateParameters(const QString& panelId, const QJsonObject& partial);
    void setTitle(const QString& panelId, const QString& title);
    /// Moves a panel onto a group's centre (at tab `index`, -1: last) or edge.
    void movePanel(const QString& panelId, const QString& groupId, DropEdge edge, int index = -1);
    /// Closes a panel: its renderer is disposed, an emptied group goes.
    void closePanel(const QString& panelId);
    /// Shows the panel and makes its group active.
    void activatePanel(const QString& panelId);
    /// Moves the panel's group into a new top-level window of its own, about where the group
    /// was, and makes it active. The only group of such a window stays. Returns the window's id.
    int movePanelToNewWindow(const QString& panelId);
    /// Moves one panel into a new window whose top-left corner is at `globalPos` (a tab dragged
    /// out of every window); a lone tab takes its group along.
    int floatPanel(const QString& panelId, QPoint globalPos);
    /// Puts a window's groups back into the main grid, as arranged there; the window goes.
    void dockWindow(int windowId);
    /// Takes one panel out of its window into a new group at the end of the main grid (a tab
    /// dropped on the main window while its grid is empty).
    void dockPanel(const QString& panelId);
    /// The frame a panel's content sits in, or null.
    QWidget* panelWidget(const QString& panelId) const;
    /// The close button on a panel's tab, or null.
    QWidget* closeButton(const QString& panelId) const;
    /// Every panel in reading order: the main grid row by row, then each window's.
    QStringList panelsInReadingOrder() const;
    /// While maximised, the active group alone fills its grid (the main area, or its window);
    /// the other groups keep their places and come back as they were when restored. The
    /// maximised group follows the active one, so choosing another panel shows that one. Not part
    /// of the stored layout. Ends by itself when the last panel goes.
    void setMaximized(bool maximized);
    bool isMaximized() const { return m_maximized; }
    /// Colours the square at the left of the panel's tab (invalid: none). Not part of the stored
    /// layout: the application keeps what the colour means.
    void setTabMarker(const QString& panelId, QColor color);
    QColor tabMarker(const QString& panelId) const { return m_markers.value(panelId); }
    /// The ids of the floating windows, oldest first.
    QList<int> windowIds() const;
    /// The top-level widget of a floating window, or null.
    DockWindow* windowWidget(int windowId) const;

    /// The stored layout of the grid at the area's current size.
    QJsonObject toJSON() const;
    /// Replaces everything by the stored layout: one renderer per panel, initialised with the
    /// stored parameters and showing the stored title; the stored active group is re-activated
    /// and sizes are fitted to the area as proportions. Floating groups open as windows again.
    /// Malformed input throws LayoutError and leaves the area without any panel.
    void fromJSON(const QJsonValue& layout);
    /// Removes every panel and group.
    void clear();
    /// Disposes every renderer and stops all notifications; the area stays empty and inert
    /// until it is deleted.
    void dispose();
    bool isDisposed() const { return m_disposed; }

    const LayoutModel& model() const { return m_model; }
    /// The widget of a group, or null.
    DockGroup* groupWidget(const QString& groupId) const;
    /// The widget shown while the main grid holds no group.
    QWidget* watermark() const { return m_watermarkHolder; }
    const DockPalette& palette() const { return m_palette; }

signals:
    void layoutChanged();
    /// The square at the left of a panel's tab was clicked, at `globalPos`.
    void tabMarkerClicked(const QString& panelId, QPoint globalPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Rearranging;
    PanelHost* createHost(const PanelRecord& record);
    std::unique_ptr<PanelRenderer> makeRenderer(const QString& component) const;
    void removeAllPanels();
    /// Fits a restored layout to the area once it is shown at a usable size. Returns whether
    /// groups had to join others.
    bool fitPending();
    void rebuild();
    /// The widget of `node`: `reuse` when it is a splitter of the same kind not used yet, with
    /// its children brought in line, else a new one.
    QWidget* buildNode(
        const LayoutNode& node, std::vector<int>& path, QWidget* reuse, QWidget* parent);
    void rebuildWindows();
    void placeWindow(DockWindow* window);
    void onWindowPlaceChanged(int windowId);
    /// Whether `widget` is inside the area or one of its windows.
    bool holds(const QWidget* widget) const;
    void syncGroups();
    /// Hides the groups beside the active one while maximised, and shows them again otherwise.
    void applyMaximized();
    /// A window is titled after its active panel, or its first group's shown panel.
    void syncWindowTitles();
    void changed();
    void onFocusChanged(QWidget* old, QWidget* now);
    /// Called when a rearrangement ends; @p before had the focus when it began.
    void settleFocus(QWidget* before);
    void onSashReleased(DockSplitter* splitter);
    void connectGroup(DockGroup* group);
    struct DropTarget
    {
        QString groupId;
        DropEdge edge = DropEdge::Center;
        int index = -1;
        QRect preview; ///< global
        bool onStrip = false;
        int window = 0; ///< the floating window of the group, 0 for the main grid
        bool outside = false; ///< over no window of the terminal at all
        bool emptyGrid = false; ///< over the main grid while all its groups are in windows
    };
    DropTarget dropTargetAt(QPoint globalPos) const;
    void dragMoved(QPoint globalPos);
    void dragDropped(QPoint globalPos);
    void dragEnded();

    DockPalette m_palette;
    RendererFactory m_renderers;
    LayoutModel m_model;
    QHash<QString, PanelHost*> m_hosts;
    QHash<QString, QColor> m_markers;
    QHash<QString, QPointer<DockGroup>> m_groups;
    QPointer<DockSplitter> m_root;
    /// Every splitter of the main grid and the windows, and those a rebuild took out of them.
    QList<QPointer<DockSplitter>> m_splitters;
    QHash<int, QPointer<DockWindow>> m_windows;
    /// The splitters the rebuild in progress keeps, with how many children each shows.
    QHash<DockSplitter*, int> m_claimed;
    /// The window whose grid buildNode() is building (0: the main grid).
    int m_building = 0;
    QWidget* m_watermarkHolder;
    DropOverlay* m_overlay;
    ChangeBatcher* m_changes;
    QString m_dragPanel;
    bool m_disposed = false;
    /// A restored layout has not been fitted to the area's real size yet.
    bool m_fitPending = false;
    bool m_maximized = false;
    /// The splitter children a maximised group hid, to show again on restore.
    QList<QPointer<QWidget>> m_hiddenByMaximize;
    /// Non-zero while widgets are being reparented or hidden; the focus moves Qt makes then are
    /// not the user's and must not activate anything.
    int m_rearranging = 0;
};

} // namespace verdanix::dock
