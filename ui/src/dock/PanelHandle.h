#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>

namespace verdanix::dock {

class DockArea;

/// A panel's view of itself, handed to its renderer. Cheap to copy; once the panel or its dock
/// is gone every call does nothing and the getters return empty values.
class PanelHandle
{
public:
    PanelHandle() = default;
    PanelHandle(DockArea* area, QString id);

    QString id() const { return m_id; }
    bool isAlive() const;
    QString title() const;
    QJsonObject params() const;
    void setTitle(const QString& title) const;
    /// Merges into the panel's parameters (null removes a key); the renderer's update() runs
    /// before this returns.
    void updateParameters(const QJsonObject& partial) const;

private:
    QPointer<DockArea> m_area;
    QString m_id;
};

} // namespace verdanix::dock
