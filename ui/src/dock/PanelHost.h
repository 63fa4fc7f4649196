#pragma once

#include "dock/PanelRenderer.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace verdanix::dock {

/// The frame of one panel inside its group: fills the group below the tab strip, panel
/// background, and holds the renderer with its content widget. Takes the focus on a click, so a
/// click anywhere in a panel makes its group the active one.
class PanelHost : public QWidget
{
    Q_OBJECT
public:
    PanelHost(
        const QString& panelId, std::unique_ptr<PanelRenderer> renderer, QWidget* parent = nullptr);
    /// Disposes the renderer if that has not happened yet.
    ~PanelHost() override;

    QString panelId() const { return m_panelId; }
    PanelRenderer* renderer() const { return m_renderer.get(); }
    /// dispose(), then the renderer is destroyed and its widget deleted if still alive.
    void disposeRenderer();

private:
    QString m_panelId;
    std::unique_ptr<PanelRenderer> m_renderer;
    QPointer<QWidget> m_content;
};

} // namespace verdanix::dock
