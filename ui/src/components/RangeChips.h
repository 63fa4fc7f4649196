#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace verdanix::ui {

/// A row of selector chips (the "range-chip" role): one chip per range, the active one checked,
/// any chip can be disabled with a tooltip that says why. Clicking an enabled chip only reports
/// it; the owner decides what becomes active.
class RangeChips final : public QWidget
{
    Q_OBJECT
public:
    explicit RangeChips(const QStringList& ranges, QWidget* parent = nullptr);

    void setActive(const QString& range);
    const QString& active() const { return m_active; }
    /// Disables `range` with `tooltip`; an empty range enables every chip again.
    void setDisabledRange(const QString& range, const QString& tooltip);
    QPushButton* chip(const QString& range) const { return m_chips.value(range); }

signals:
    void rangeClicked(const QString& range);

private:
    QHash<QString, QPushButton*> m_chips;
    QString m_active;
};

} // namespace verdanix::ui
