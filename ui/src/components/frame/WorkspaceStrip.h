#pragma once

#include <QStringList>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace verdanix::ui {

/// The row of workspace tabs above the dock: one tab per workspace by name, the current one in
/// amber, and "+" to add one. Only shows and reports; the workspace does the switching.
class WorkspaceStrip final : public QWidget
{
    Q_OBJECT
public:
    explicit WorkspaceStrip(QWidget* parent = nullptr);

    /// Shows `names` in order with `current` marked.
    void setWorkspaces(const QStringList& names, const QString& current);
    /// The tab of `name`, or null.
    QPushButton* tab(const QString& name) const;
    friend struct TestAccess;

signals:
    void switchRequested(const QString& name);
    void addRequested();

private:
    QHBoxLayout* m_tabs;
    QPushButton* m_add;
    QList<QPushButton*> m_buttons;
};

} // namespace verdanix::ui
