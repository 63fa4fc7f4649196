#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace verdanix::ui {

/// One row of a key-value list: the label, the formatted value and, for signed figures, the
/// number whose sign colours the value (green above zero, #f55 below, white otherwise).
struct KvRow
{
    QString label;
    QString value;
    std::optional<double> sign;
    bool operator==(const KvRow&) const = default;
};

/// A column of key-value rows at most 560 px wide: the muted 11 px label on the left, the white
/// value right-aligned, 2 px between rows, each row padded 5 px × 8 px over a 1 px rule. A row
/// too narrow for both on one line puts its value under its label and wraps it at its blanks.
class KvList final : public QWidget
{
    Q_OBJECT
public:
    explicit KvList(QWidget* parent = nullptr);

    void setRows(const QList<KvRow>& rows);
    const QList<KvRow>& rows() const { return m_rows; }

    int count() const { return int(m_rows.size()); }
    QWidget* rowWidget(int index) const;
    QLabel* labelAt(int index) const;
    QLabel* valueAt(int index) const;

private:
    QList<KvRow> m_rows;
    QVBoxLayout* m_column;
    QList<QWidget*> m_rowWidgets;
};

} // namespace verdanix::ui
