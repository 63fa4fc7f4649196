#include "dock/PanelHost.h"

#include <QVBoxLayout>

namespace verdanix::dock {

PanelHost::PanelHost(
    const QString& panelId, std::unique_ptr<PanelRenderer> renderer, QWidget* parent)
    : QWidget(parent)
    , m_panelId(panelId)
    , m_renderer(std::move(renderer))
{
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_content = m_renderer->widget();
    if (m_content)
        layout->addWidget(m_content);
}

PanelHost::~PanelHost() { disposeRenderer(); }

void PanelHost::disposeRenderer()
{
    if (!m_renderer)
        return;
    // The renderer may own its widget and delete it when destroyed; the guard sees that.
    std::unique_ptr<PanelRenderer> renderer = std::move(m_renderer);
    renderer->dispose();
    renderer.reset();
    delete m_content.data();
}

} // namespace verdanix::dock
