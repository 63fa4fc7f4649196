#pragma once

#include "dock/PanelHandle.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace verdanix::dock {

/// The content of one panel, made by the user of the dock. Lifecycle, all on the GUI thread:
/// widget() once (the dock reparents the widget into the panel), init() once, update() on every
/// parameter change, dispose() once before the renderer is destroyed. The dock deletes the widget
/// after destroying the renderer unless the renderer has deleted it already.
class PanelRenderer
{
public:
    virtual ~PanelRenderer() = default;
    virtual QWidget* widget() = 0;
    /// The panel's stored parameters and a handle through which the content may change its own
    /// title or parameters.
    virtual void init(const QJsonObject& params, const PanelHandle& panel) = 0;
    /// The panel's full parameters after a merge; runs synchronously inside updateParameters().
    virtual void update(const QJsonObject& params) = 0;
    virtual void dispose() { }
};

/// Makes the renderer for a panel of the given component name; must not return null.
using RendererFactory = std::function<std::unique_ptr<PanelRenderer>(const QString& component)>;

/// Makes the widget shown while the grid holds no panel; the dock owns it.
using WatermarkFactory = std::function<QWidget*()>;

} // namespace verdanix::dock
