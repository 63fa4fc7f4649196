#pragma once

#include "dock/DockTheme.h"

#include <QHash>
#include <QList>
#include <QStyleOptionTab>
#include <QTabBar>

class QAbstractButton;

namespace verdanix::dock {

class TabMarker;

/// The tab strip of one group. Each tab carries its panel id as tab data, a marker square at its
/// left and a close button at its right. The strip places those two itself rather than handing
/// them to QTabBar, which lays every tab out again for each one it is given: a strip of many tabs
/// would be built in quadratic time.
/// Pressing a tab reports it; dragging it sideways within the strip asks for a reorder; dragging
/// it out of the strip turns into a dock drag (mouse and keyboard grabbed, Esc cancels) whose
/// moves and drop are reported in global coordinates.
class DockTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit DockTabBar(const DockPalette& palette, QWidget* parent = nullptr);

    QString panelAt(int index) const;
    int indexOfPanel(const QString& panelId) const;
    /// Makes the tabs show `panelIds` with `titles` and marker colours `markers` (invalid: no
    /// marker colour), the current one `current`; emits nothing.
    void setTabs(const QStringList& panelIds, const QStringList& titles, const QString& current,
        const QList<QColor>& markers = {});
    /// Retitles the one tab of `panelId`, if the strip has it.
    void setTabTitle(const QString& panelId, const QString& title);
    /// The close button of the tab at `index`, or nullptr.
    QWidget* closeButton(int index) const;
    /// The marker square of the tab at `index`, or nullptr.
    TabMarker* marker(int index) const;
    bool isDockDragging() const { return m_state == State::Docking; }
    /// Forgets the measured tab sizes; for a change of style the strip is not told of (a
    /// re-polish for a dynamic property).
    void forgetTabSizes() { m_tabSizes.clear(); }

signals:
    void tabPressed(const QString& panelId);
    void tabCloseClicked(const QString& panelId);
    /// The square at the left of the tab was clicked, at `globalPos`.
    void tabMarkerClicked(const QString& panelId, QPoint globalPos);
    void tabReorderRequested(const QString& panelId, int toIndex);
    void dockDragStarted(const QString& panelId);
    void dockDragMoved(QPoint globalPos);
    void dockDragDropped(QPoint globalPos);
    void dockDragCancelled();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void tabLayoutChange() override;
    QSize tabSizeHint(int index) const override;
    void initStyleOption(QStyleOptionTab* option, int tabIndex) const override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    enum class State { Idle, Pressed, Reordering, Docking };
    struct TabButtons
    {
        QAbstractButton* close = nullptr;
        TabMarker* marker = nullptr;
    };
    void endDockDrag();
    TabButtons makeButtons(const QString& panelId);
    /// A screen reader names the button by the panel it closes.
    void nameCloseButton(int index, const QString& title);
    /// Puts each tab's marker and close button on it; shows the close buttons of the tabs the
    /// strip shows whole only, and neither for a tab out of view.
    void placeButtons();

    QList<TabButtons> m_buttons;
    /// Where the first tab stood when the buttons were last placed: a scroll moves it.
    QRect m_placedFirstTab;
    DockPalette m_palette;
    State m_state = State::Idle;
    QPoint m_pressPos;
    QString m_dragPanel;
    /// Tab sizes by what decides them (text, current or not); QTabBar measures every tab again
    /// on every insert, text change and button.
    mutable QHash<QString, QSize> m_tabSizes;
    /// The options of the tabs of the paint in progress, by index.
    bool m_painting = false;
    mutable QHash<int, QStyleOptionTab> m_paintOptions;
};

} // namespace verdanix::dock
