#pragma once

#include "lib/GatewayState.h"
#include "lib/records.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <variant>

class QLabel;
class QLineEdit;
class QPushButton;

namespace verdanix::ui {

/// The text shown when the form cannot arm.
inline const QString ARM_ERROR = QStringLiteral("need a symbol and a positive threshold");

/// The level typed into the threshold field: every "$", "," and white space removed, the rest read
/// as a decimal number ("$62,784", "62 784.50"). An empty rest reads 0; anything else that is not
/// a number as a whole reads none.
std::optional<double> parseThreshold(const QString& text);

/// A rule the form may send.
struct ArmRequest
{
    QString symbol;
    QString op;
    double threshold = 0;
    bool operator==(const ArmRequest&) const = default;
};

/// Checks the form: the symbol trimmed and upper-cased and a finite positive level, or
/// ARM_ERROR.
std::variant<ArmRequest, QString> armRequest(
    const QString& symbolField, const QString& op, const QString& thresholdField);

/// "≥ 62,784" or "≤ 2.5".
QString conditionText(const core::AlertRule& rule);
/// The trigger time: a local 24-hour time of day in the system's locale; "" for none or 0.
QString triggerTime(std::optional<double> triggeredAtMs);
/// "⚡ 62,790 · 14:05:09" for a triggered rule, "● ARMED" for any other.
QString alertStatusText(const core::AlertRule& rule);
/// The threshold field's placeholder: "last " and the price when it is known and not 0, else
/// "threshold".
QString thresholdPlaceholder(std::optional<double> lastPrice);

/// Tells new alert firings from the ones already seen. The list of firings is capped, so its size
/// stops growing; a firing is new when the front of the list is one not seen at the front before.
class FiringWatch
{
public:
    explicit FiringWatch(const QList<core::AlertFireItem>& alerts);
    /// Whether `alerts` starts with a firing that was not at its front before; remembers it.
    bool takeNew(const QList<core::AlertFireItem>& alerts);

private:
    std::optional<core::AlertFireItem> m_front;
};

class Chips;
class DataTable;
class PanelFrame;

/// ALRT: arms price alerts and shows the user's rules, armed or triggered, with re-arm and remove.
/// It reloads the rules after every change it makes and on every new alert firing. When the rule
/// list itself cannot be read, the table's place shows "✗ " and the failure in red; the form
/// stays usable and the next change or firing reads the list again.
class AlertsPanel final : public QWidget
{
    Q_OBJECT
public:
    /// `symbol` fills the symbol field ("ETH-USD ALRT"); empty leaves it empty.
    AlertsPanel(const core::GatewayState& state, const QString& symbol, QWidget* parent = nullptr);

    QLineEdit* symbolField() const { return m_symbol; }
    friend struct TestAccess;
    const QString& op() const { return m_op; }
    QLineEdit* thresholdField() const { return m_threshold; }
    /// The red line of the last failed action; hidden when there is none.
    QLabel* errorLine() const { return m_error; }
    /// Holds the rules table; shows a failed read of the list in place of it.
    PanelFrame* frame() const { return m_frame; }
    DataTable* table() const { return m_table; }
    const QList<core::AlertRule>& rules() const { return m_rules; }
    /// The re-arm and remove buttons of a table row (re-arm is null for an armed rule).
    QPushButton* rearmButton(int row) const;
    QPushButton* removeButton(int row) const;

    /// Arms the rule of the form (Enter in a field, or ARM).
    void arm();

private:
    void reload();
    void render(const QList<core::AlertRule>& rules);
    void remove(qint64 id);
    void rearm(const core::AlertRule& rule);
    void setError(const QString& error);
    void setOp(const QString& op);
    void updatePlaceholder();

    const core::GatewayState& m_state;
    FiringWatch m_firings;
    QLineEdit* m_symbol;
    Chips* m_ops;
    QString m_op = QStringLiteral("above");
    QLineEdit* m_threshold;
    QPushButton* m_arm;
    QLabel* m_error;
    PanelFrame* m_frame;
    DataTable* m_table;
    QList<core::AlertRule> m_rules;
};

} // namespace verdanix::ui
